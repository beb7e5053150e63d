// IFF forms as the LightWave readers meet them: a "FORM" header naming the form's type and its length,
// then chunks of a 4-byte id and a big-endian 32-bit length. What the two generations' readers share:
// the header check, the form's length against the file, the chunk header and how a chunk is named in an
// error.
//
// Plain C++: no Qt and no OpenGL here.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ByteCursor.h"
#include "ModelState.h"

namespace quorvi::iff {

// Every number in a form is big-endian.
inline constexpr std::endian kFileOrder = std::endian::big;

// "FORM", the form length and the form's type: the first chunk starts right after them.
inline constexpr size_t kFormHeaderSize = 12;
inline constexpr size_t kChunkIdSize = 4;
// Chunk header: the id, then a 32-bit length that does not count the header.
inline constexpr size_t kChunkHeaderSize = kChunkIdSize + 4;

// Whether `data`, a whole file, is a form of type `type` (4 characters) whose length field, plus the 8
// bytes before the form's body, equals the file's size.
bool IsFormContent(std::string_view data, std::string_view type);
// The same check on the file at `path`, reading its first 12 bytes and asking the file system for its
// size. A file too short for the header is not such a form; a file that cannot be opened or read sets
// LoadFailed and gives false.
bool IsFormFile(const std::string& path, ModelState& state, std::string_view type);

struct ChunkHeader {
  std::string_view id;
  uint32_t length = 0;
};
// Reads a chunk header at the cursor; false, having moved nothing, when fewer than 8 bytes are left.
bool ReadChunkHeader(ByteCursor& file, ChunkHeader& header);

// Names keep this many bytes; the rest of a longer name is read and dropped.
inline constexpr size_t kMaxNameLength = 255;
// Reads a name that runs up to and including a zero byte: `name` is the bytes before the zero. False,
// having moved nothing, when the bytes end before the zero.
bool ReadName(ByteCursor& bytes, std::string_view& name);
// A name as a mesh keeps it: its first kMaxNameLength bytes.
inline std::string KeptName(std::string_view name) {
  return std::string(name.substr(0, kMaxNameLength));
}

// "chunk PNTS at byte 12": how an error names the chunk whose header starts at `start` in `data`. Bytes
// of the id that are not printable show as '?'.
std::string DescribeChunk(std::string_view data, size_t start);
// Why the chunk starting at `start` cannot be read whole: the file ends inside its header, or the chunk
// runs past the end of the file.
std::string DescribeCutChunk(std::string_view data, size_t start);

}  // namespace quorvi::iff
