// Where a GLTF file's bytes are: the container (a JSON text, or a binary file of a JSON chunk and a binary
// chunk) and the buffers its accessors read, each from the binary chunk, from a data URI inside the JSON
// text, or from a file beside the model. A buffer's URI never leads out of the model's folder.
//
// Plain C++: no Qt and no OpenGL here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FileReading.h"
#include "GltfDocument.h"
#include "LargeBuffer.h"

namespace quorvi::gltf {

// A binary file's header: "glTF", the version, the file's length; then its chunks.
inline constexpr std::string_view kBinaryMagic = "glTF";
inline constexpr uint32_t kBinaryVersion = 2;
inline constexpr size_t kBinaryHeaderSize = 12;

// Whether the bytes begin with a binary file's magic and version 2.
bool IsBinaryContainer(std::string_view data);

// The JSON text and, in a binary file that has one, the binary chunk.
struct Container {
  std::string_view json;
  std::optional<std::string_view> binary;
};
// Opens a file's bytes: a binary file (IsBinaryContainer) is split into its chunks, every chunk's length
// checked against the file, anything else is taken as the JSON text whole. Error when a binary file's
// length or chunks are wrong.
Container OpenContainer(std::string_view data);

// The file name a relative URI names, percent-decoded, or why it is refused: an absolute path, a scheme
// (only data: URIs are read, and those are not file names), a path that climbs out of the model's folder,
// a NUL byte or an empty name.
struct UriPath {
  std::string path;
  std::string refusal;  // empty when the path is taken
};
UriPath RelativeUriPath(std::string_view uri);

// The bytes a data URI holds (base64 or percent-encoded); Error when it is not a data URI or is broken.
LargeVector<char> DataUriBytes(std::string_view uri);

// The buffers of one load, each read the first time an accessor needs it and kept for the load.
class Buffers {
 public:
  // `folder` is the model's folder; none for a model from memory, whose files beside it cannot be read.
  Buffers(const std::vector<Buffer>& buffers, std::optional<std::string_view> binary,
          std::optional<std::string> folder);
  // The first byteLength bytes of buffer `index`; Error when there is no such buffer, when its bytes
  // cannot be had, or when they are fewer than its byteLength.
  std::string_view Bytes(uint64_t index);

 private:
  std::string_view Load(uint64_t index);
  std::string_view FromFile(const std::string& uri, const std::string& place);

  const std::vector<Buffer>& buffers_;
  std::optional<std::string_view> binary_;
  std::optional<std::string> folder_;
  std::vector<std::optional<std::string_view>> loaded_;
  std::vector<LargeVector<char>> decoded_;  // what data URIs held
  std::vector<HeldFile> files_;             // the files beside the model
};

}  // namespace quorvi::gltf
