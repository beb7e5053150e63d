// The container of a GLTF file and the buffers behind its accessors.
#include "GltfBuffers.h"

#include <array>
#include <bit>
#include <filesystem>
#include <system_error>
#include <utility>

#include "ByteCursor.h"
#include "FileReading.h"
#include "Text.h"

namespace quorvi::gltf {

namespace {

// Splits a file's bytes into JSON text and binary chunk, and finds the bytes of each buffer on
// demand. OpenContainer hands out views into the data it was given, and Buffers takes the binary
// view from there. Buffers::Bytes calls Load once per buffer, which picks the binary chunk, a
// decoded data URI or a file under the model's folder, and remembers the resulting view.
// RelativeUriPath judges a file's name by its text alone; FromFile then compares the resolved
// paths. The views are not copies, so the input data and the Buffers object must outlive them.
constexpr std::endian kFileOrder = std::endian::little;

// A chunk: its length (of its data, which follows), its type, its data.
constexpr uint32_t kJsonChunk = 0x4E4F534A;    // "JSON"
// Written as the number that a little-endian read gives, so the first letter, 'B' (0x42), is the
// lowest byte.
constexpr uint32_t kBinaryChunk = 0x004E4942;  // "BIN\0"

constexpr std::string_view kDataScheme = "DATA:";
constexpr std::string_view kBase64Marker = ";BASE64";
// How much of a URI a reason quotes: a data URI may be megabytes long.
constexpr size_t kQuotedUriLength = 60;

std::string Quoted(std::string_view uri) {
  if (uri.size() <= kQuotedUriLength) return "\"" + std::string(uri) + "\"";
  return "\"" + std::string(uri.substr(0, kQuotedUriLength)) + "...\"";
}

std::string ChunkPlace(size_t start) {
  return "the chunk at byte " + std::to_string(start);
}

// The chunks after the header: the JSON chunk first, then a binary chunk if any; chunks of other types
// after them are passed over by their lengths.
Container ReadChunks(ByteCursor& file) {
  Container container;
  bool first = true;
  while (!file.AtEnd()) {
    // Kept before the header is read, so that errors name the byte where the chunk begins rather
    // than where reading stopped.
    const size_t start = file.Position();
    uint32_t length = 0, type = 0;
    if (!file.Read<kFileOrder>(length) || !file.Read<kFileOrder>(type))
      throw Error("the file ends inside the header of " + ChunkPlace(start));
    std::string_view bytes;
    if (!file.ReadBytes(length, bytes))
      throw Error(ChunkPlace(start) + " claims " + std::to_string(length) + " bytes, but only " +
                  std::to_string(file.Remaining()) + " follow its header");
    // The order is a rule, not a preference: a binary chunk in first place is an error even if
    // JSON follows.
    if (first && type != kJsonChunk) throw Error("the first chunk of the file is not its JSON text");
    if (first) container.json = bytes;
    // The first binary chunk counts and a further one is passed over, as is a second JSON chunk.
    // It need not directly follow the JSON.
    if (!first && type == kBinaryChunk && !container.binary) container.binary = bytes;
    first = false;
  }
  // Reached with `first` still set when the file ends right after its header.
  if (first) throw Error("the binary file holds no JSON chunk");
  return container;
}

// Gives -1 for a character that is no hexadecimal digit; both cases of letter are taken, so 'b'
// and 'B' give 11.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  const char upper = UpperLetter(c);
  if (upper >= 'A' && upper <= 'F') return upper - 'A' + 10;
  return -1;
}

// `text` with each %XX replaced by its byte; false when a % is not followed by two hexadecimal digits.
bool PercentDecode(std::string_view text, std::string& decoded) {
  decoded.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      decoded += text[i];
      continue;
    }
    // The length test stands first so that the two characters after the % exist before they are
    // read: a text ending in "%4" fails here.
    if (text.size() - i < 3 || HexValue(text[i + 1]) < 0 || HexValue(text[i + 2]) < 0) return false;
    // For "%20" this is 2 * 16 + 0 = 32, a space. The index then skips the two digits, and the
    // loop's own step passes the %.
    decoded += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
    i += 2;
  }
  return true;
}

// Whether `uri` begins with a scheme: a letter, then letters, digits, '+', '-' or '.', then a colon.
std::optional<std::string_view> SchemeOf(std::string_view uri) {
  const size_t colon = uri.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  const std::string_view scheme = uri.substr(0, colon);
  const auto isLetter = [](char c) { return UpperLetter(c) >= 'A' && UpperLetter(c) <= 'Z'; };
  if (!isLetter(scheme[0])) return std::nullopt;
  for (const char c : scheme) {
    if (!isLetter(c) && !IsDigit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  return scheme;
}

bool IsDataUri(std::string_view uri) {
  return StartsWithKeyword(uri, kDataScheme);
}

// The value of a base64 digit; -1 for a byte that is none.
int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Base64 digits, with or without the '=' that pad them to a multiple of four.
LargeVector<char> DecodeBase64(std::string_view text) {
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  // Four digits carry three bytes, and a rest of two or three digits carries one or two. A single
  // digit over has only 6 bits, too few for a byte.
  if (text.size() % 4 == 1) throw Error("the data URI's base64 text ends with a lone digit");
  LargeVector<char> bytes;
  // Enough for the largest rest: 7 digits reserve 7 / 4 * 3 + 2 = 5 bytes, exactly what they
  // decode to.
  bytes.reserve(text.size() / 4 * 3 + 2);
  uint32_t bits = 0;
  int held = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const int value = Base64Value(text[i]);
    if (value < 0)
      throw Error("the data URI's base64 text holds a byte that is no digit, at its byte " +
                  std::to_string(i));
    // `held` counts the low bits not yet written out. The digits "TW" are 19 and 22, making 19 *
    // 64 + 22 = 1238 with 12 bits held; shifting right by 4 gives 77, the letter 'M', and 4 bits
    // stay for the next digit. Older bits run off the top of the unsigned value harmlessly, as the
    // mask keeps only one byte.
    bits = (bits << 6) | static_cast<uint32_t>(value);
    held += 6;
    if (held >= 8) {
      held -= 8;
      bytes.push_back(static_cast<char>((bits >> held) & 0xFF));
    }
  }
  return bytes;
}

}  // namespace

// Each read moves the cursor, so the order of the tests is the order of the fields; data too short
// for either one gives false rather than an error.
bool IsBinaryContainer(std::string_view data) {
  ByteCursor file(data);
  std::string_view magic;
  uint32_t version = 0;
  return file.ReadBytes(kBinaryMagic.size(), magic) && magic == kBinaryMagic &&
         file.Read<kFileOrder>(version) && version == kBinaryVersion;
}

Container OpenContainer(std::string_view data) {
  if (!IsBinaryContainer(data)) return {data, std::nullopt};
  ByteCursor file(data);
  uint32_t length = 0;
  // Skips magic and version, 4 + 4 bytes, which IsBinaryContainer has checked with a cursor of its
  // own. Reading the length then leaves this cursor at byte 12, where ReadChunks expects the first
  // chunk.
  file.Seek(kBinaryMagic.size() + sizeof(uint32_t));
  if (!file.Read<kFileOrder>(length)) throw Error("the file ends inside its header");
  // Must match exactly: extra bytes after the stated end are refused just like a file cut short.
  if (length != data.size())
    throw Error("the header says the file holds " + std::to_string(length) + " bytes, but it holds " +
                std::to_string(data.size()));
  return ReadChunks(file);
}

// The order of the steps matters. Scheme, query and fragment are looked for in the raw text, so an
// encoded "%23" stays part of the name, while the tests for NUL, a leading '/' and ".." run on the
// decoded text, so that encoding cannot hide them.
UriPath RelativeUriPath(std::string_view uri) {
  if (const std::optional<std::string_view> scheme = SchemeOf(uri))
    return {{},
            "the scheme \"" + std::string(*scheme) +
                "\" is not read: only data URIs and files in the model's folder are"};
  // A query or a fragment names no part of a file.
  uri = uri.substr(0, uri.find_first_of("?#"));
  std::string path;
  if (!PercentDecode(uri, path)) return {{}, "it holds a % that is not followed by two hexadecimal digits"};
  if (path.empty()) return {{}, "it names no file"};
  if (path.find('\0') != std::string::npos) return {{}, "it holds a NUL byte"};
  if (path.front() == '/') return {{}, "it is an absolute path: only files in the model's folder are read"};
  const std::filesystem::path normal = std::filesystem::path(path).lexically_normal();
  // Normalising folds inner steps first: "a/../b.bin" becomes "b.bin" and is taken, while
  // "a/../../b.bin" becomes "../b.bin" and is refused. Only the text is examined; links are left
  // to FromFile.
  if (normal.empty() || *normal.begin() == "..") return {{}, "it leads out of the model's folder"};
  return {path, {}};
}

LargeVector<char> DataUriBytes(std::string_view uri) {
  if (!IsDataUri(uri)) throw Error("not a data URI");
  // The first comma ends the header; later ones belong to the data.
  const size_t comma = uri.find(',');
  if (comma == std::string_view::npos) throw Error("the data URI has no comma before its data");
  const std::string_view header = uri.substr(kDataScheme.size(), comma - kDataScheme.size());
  const std::string_view payload = uri.substr(comma + 1);
  // The size is compared first because the subtraction in the next line would wrap for a header
  // shorter than the marker. Without the marker at its end, the payload is taken as
  // percent-encoded.
  if (header.size() >= kBase64Marker.size() &&
      IsKeyword(header.substr(header.size() - kBase64Marker.size()), kBase64Marker))
    return DecodeBase64(payload);
  std::string decoded;
  if (!PercentDecode(payload, decoded))
    throw Error("the data URI holds a % that is not followed by two hexadecimal digits");
  return LargeVector<char>(decoded.begin(), decoded.end());
}

// Keeps a reference to `buffers`, so that vector must outlive this object and keep its size, to
// which `loaded_` is matched slot for slot.
Buffers::Buffers(const std::vector<Buffer>& buffers, std::optional<std::string_view> binary,
                 std::optional<std::string> folder)
    : buffers_(buffers), binary_(binary), folder_(std::move(folder)), loaded_(buffers.size()) {}

std::string_view Buffers::Bytes(uint64_t index) {
  if (index >= buffers_.size())
    throw Error("buffer " + std::to_string(index) + " does not exist (the file has " +
                std::to_string(buffers_.size()) + ")");
  // When Load throws, the slot stays empty and a later request tries again.
  if (!loaded_[index]) loaded_[index] = Load(index);
  return *loaded_[index];
}

std::string_view Buffers::Load(uint64_t index) {
  const Buffer& buffer = buffers_[index];
  const std::string place = "buffer " + std::to_string(index);
  std::string_view bytes;
  if (!buffer.uri) {
    // Only buffer 0 may go without a URI, and only when the container had a binary chunk.
    if (index != 0 || !binary_)
      throw Error(place + " has no URI, and is not the binary chunk of a binary file");
    bytes = *binary_;
  } else if (IsDataUri(*buffer.uri)) {
    try {
      decoded_.push_back(DataUriBytes(*buffer.uri));
    } catch (const Error& error) {
      throw Error(place + ": " + error.what());
    }
    // Views stored earlier in `loaded_` stay in use as `decoded_` grows, so they depend on each
    // LargeVector keeping its memory when it is moved. The same holds for the entries of `files_`.
    bytes = ViewOf(decoded_.back());
  } else {
    bytes = FromFile(*buffer.uri, place);
  }
  if (bytes.size() < buffer.byteLength)
    throw Error(place + " holds " + std::to_string(bytes.size()) + " bytes, fewer than the " +
                std::to_string(buffer.byteLength) + " its byteLength says");
  // Surplus bytes, such as padding at the end of a binary chunk, are cut off so that range checks
  // on buffer views use the declared length.
  return bytes.substr(0, buffer.byteLength);
}

std::string_view Buffers::FromFile(const std::string& uri, const std::string& place) {
  const UriPath name = RelativeUriPath(uri);
  if (!name.refusal.empty()) throw Error(place + " is refused: its URI " + Quoted(uri) + " " + name.refusal);
  if (!folder_)
    throw Error(place + " is the file " + Quoted(name.path) +
                " beside the model, which a model that is not loaded from a file cannot reach");
  namespace fs = std::filesystem;
  // An empty folder stands for the current one and is written as ".", giving the path resolution
  // below something to resolve.
  const fs::path folder = folder_->empty() ? fs::path(".") : fs::path(*folder_);
  const fs::path file = folder / name.path;
  // Links are followed before the comparison: a link in the folder may lead anywhere.
  std::error_code error;
  const fs::path realFolder = fs::weakly_canonical(folder, error);
  // Skipped once the folder has failed to resolve, because a successful second call would clear
  // the error.
  const fs::path realFile = error ? fs::path() : fs::weakly_canonical(file, error);
  const fs::path inside = realFile.lexically_relative(realFolder);
  // The comparison goes by whole path components: seen from "/m/car", the file "/m/car2/x.bin" is
  // "../car2/x.bin" and is refused, though the two paths share their first letters. An empty
  // result means that no relative path exists.
  if (error || inside.empty() || *inside.begin() == "..")
    throw Error(place + " is refused: its file " + Quoted(name.path) + " lies outside the model's folder");
  try {
    // A failed read is rethrown as this loader's own Error with the buffer's number added, so
    // callers of Bytes handle one kind of error for it.
    files_.push_back(HoldWholeFile(file.string()));
  } catch (const FileError& failure) {
    throw Error(place + ": " + failure.what());
  }
  return files_.back().View();
}

}  // namespace quorvi::gltf
