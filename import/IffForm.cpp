// IFF form headers and chunk headers.
#include "IffForm.h"

#include <vector>

#include "FileReading.h"
#include "ReaderSteps.h"

namespace quorvi::iff {

namespace {

constexpr std::string_view kFormId = "FORM";
// The form length counts everything after its own field, so the file is 8 bytes longer than it says.
constexpr uint32_t kBytesBeforeFormBody = 8;

// Whether `start`, a file's first bytes, holds a FORM header of type `type`.
bool IsFormHeader(std::string_view start, std::string_view type) {
  return start.size() >= kFormHeaderSize && start.substr(0, kFormId.size()) == kFormId &&
         start.substr(kFormId.size() + sizeof(uint32_t), kChunkIdSize) == type;
}

// The file size a FORM header states. The sum wraps in 32 bits like the field itself: no form describes a
// file of 4 GiB or more.
uint32_t StatedFileSize(std::string_view header) {
  return DecodeAt<kFileOrder, uint32_t>(header.data() + kFormId.size()) + kBytesBeforeFormBody;
}

}  // namespace

bool IsFormContent(std::string_view data, std::string_view type) {
  return IsFormHeader(data, type) && data.size() == StatedFileSize(data);
}

bool IsFormFile(const std::string& path, ModelState& state, std::string_view type) {
  return ProbeFile(state, [&] {
    const std::vector<char> header = ReadFileStart(path, kFormHeaderSize);
    const std::string_view start(header.data(), header.size());
    return IsFormHeader(start, type) && FileSize(path) == StatedFileSize(start);
  });
}

bool ReadChunkHeader(ByteCursor& file, ChunkHeader& header) {
  if (file.Remaining() < kChunkHeaderSize) return false;
  file.ReadBytes(kChunkIdSize, header.id);
  file.Read<kFileOrder>(header.length);
  return true;
}

bool ReadName(ByteCursor& bytes, std::string_view& name) {
  const size_t start = bytes.Position();
  uint8_t byte = 1;
  while (byte != 0) {
    if (!bytes.ReadU8(byte)) {
      bytes.Seek(start);
      return false;
    }
  }
  const size_t length = bytes.Position() - 1 - start;
  bytes.Seek(start);
  bytes.ReadBytes(length, name);
  bytes.Skip(1);  // the zero
  return true;
}

std::string DescribeChunk(std::string_view data, size_t start) {
  std::string id;
  for (const char c : data.substr(start, kChunkIdSize)) id += c >= ' ' && c <= '~' ? c : '?';
  return "chunk " + id + " at byte " + std::to_string(start);
}

std::string DescribeCutChunk(std::string_view data, size_t start) {
  if (data.size() - start < kChunkHeaderSize)
    return "the file ends inside the chunk header at byte " + std::to_string(start);
  return DescribeChunk(data, start) + " runs past the end of the file";
}

}  // namespace quorvi::iff
