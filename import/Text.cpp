// Text helpers: trimming, letter case and UTF-8.
#include "Text.h"

#include <cstring>

namespace quorvi {

std::string_view Trim(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsTrimmed(text[begin])) ++begin;
  while (end > begin && IsTrimmed(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

size_t CountLineFeeds(std::string_view text) noexcept {
  using ByteLanes = unsigned char __attribute__((vector_size(16)));
  constexpr size_t kLanes = sizeof(ByteLanes);
  // Each lane counts in 8 bits, so the lanes are summed every 255 rounds.
  constexpr size_t kRounds = 255;
  const char* p = text.data();
  const char* const end = p + text.size();
  size_t feeds = 0;
  while (static_cast<size_t>(end - p) >= kLanes) {
    // Fresh counters for each block of at most 255 * 16 = 4080 bytes; a 256th round could wrap a
    // lane back to 0.
    ByteLanes counts{};
    for (size_t round = 0; round < kRounds && static_cast<size_t>(end - p) >= kLanes; ++round, p += kLanes) {
      ByteLanes lanes;
      // Copied rather than read through a cast pointer, as p may stand at any alignment.
      std::memcpy(&lanes, p, kLanes);
      counts -= reinterpret_cast<ByteLanes>(lanes == '\n');  // 0xFF is -1
    }
    for (size_t i = 0; i < kLanes; ++i) feeds += counts[i];
  }
  // At most 15 bytes are left here, too few to fill the lanes.
  for (; p != end; ++p) feeds += *p == '\n';
  return feeds;
}

std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpperLetter(c);
  return out;
}

std::string LowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

namespace {

bool IsContinuation(unsigned char c, unsigned char low = 0x80, unsigned char high = 0xBF) {
  return c >= low && c <= high;
}

}  // namespace

// pos must be below text.size(): the lead byte is read unchecked.
size_t Utf8SequenceLength(std::string_view text, size_t pos) {
  const auto at = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = at(pos);
  if (lead < 0x80) return 1;
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the byte after the lead
  // C0 and C1 are left out because they could only begin overlong forms of codes below 0x80.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // E0 80 to E0 9F would be overlong, and ED A0 to ED BF would encode surrogates.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    // F0 80 to F0 8F would be overlong, and F4 90 and up would pass U+10FFFF.
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // The length test comes first, so a sequence cut off by the end of the text is refused before
  // any byte past it is read.
  if (length > text.size() - pos || !IsContinuation(at(pos + 1), low, high)) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (!IsContinuation(at(pos + i))) return 0;
  }
  return length;
}

bool IsUtf8(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    const size_t length = Utf8SequenceLength(text, pos);
    if (length == 0) return false;
    pos += length;
  }
  return true;
}

std::string WithReplacementCharacters(std::string_view text) {
  std::string out;
  for (size_t pos = 0; pos < text.size();) {
    const size_t length = Utf8SequenceLength(text, pos);
    if (length == 0) {
      out += kReplacementCharacter;
      // Moves on by one byte only, so whatever follows a broken lead is tried afresh: E2 82 41
      // gives two replacement characters, then "A".
      ++pos;
    } else {
      out += text.substr(pos, length);
      pos += length;
    }
  }
  return out;
}

}  // namespace quorvi
