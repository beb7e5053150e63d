// Text helpers the readers and the settings share: trimming, letter case, keywords matched in any letter
// case, and UTF-8. Every test goes through unsigned char, so bytes of 128 and above are ordinary
// characters: never blanks, never letters.
//
// Plain C++: no Qt and no OpenGL here.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace quorvi {

inline bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Codes 0 to 32: what trimming removes.
inline bool IsTrimmed(char c) {
  return static_cast<unsigned char>(c) <= 32;
}

// The eight bytes at `p`, which must be there, the first byte in the lowest place.
inline uint64_t EightBytesAt(const char* p) {
  uint64_t bytes = 0;
  std::memcpy(&bytes, p, sizeof bytes);
  if constexpr (std::endian::native == std::endian::big) bytes = __builtin_bswap64(bytes);
  return bytes;
}
// Whether the eight bytes at `p` begin with `letters` (one to eight of A to Z) in any letter case: clearing
// bit 5 of a byte leaves an upper-case letter exactly when the byte was that letter in either case.
inline bool LettersAt(const char* p, std::string_view letters) {
  uint64_t wanted = 0;
  for (size_t i = 0; i < letters.size(); ++i)
    wanted |= uint64_t{static_cast<unsigned char>(letters[i])} << (8 * i);
  const uint64_t compared = letters.size() >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * letters.size())) - 1;
  return (((EightBytesAt(p) & 0xDFDFDFDFDFDFDFDFu) ^ wanted) & compared) == 0;
}

// Removes leading and trailing characters of code 0 to 32.
std::string_view Trim(std::string_view text);
// The line feeds in `text`, counted 16 bytes at a time.
size_t CountLineFeeds(std::string_view text) noexcept;
// Converts a to z (resp. A to Z) only.
std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);

inline char UpperLetter(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Keywords are given in upper case and matched in place, once the text's letters a to z are upper-cased,
// so that no line is copied to change its case. Inline, as the text readers test every line with them.

// Whether `keyword` stands in `text` at `pos` (at most text.size()).
inline bool KeywordAt(std::string_view text, size_t pos, std::string_view keyword) {
  if (keyword.size() > text.size() - pos) return false;
  for (size_t i = 0; i < keyword.size(); ++i) {
    if (UpperLetter(text[pos + i]) != keyword[i]) return false;
  }
  return true;
}

inline bool StartsWithKeyword(std::string_view text, std::string_view keyword) {
  return KeywordAt(text, 0, keyword);
}

// Whether `text` is `keyword` and nothing more.
inline bool IsKeyword(std::string_view text, std::string_view keyword) {
  return text.size() == keyword.size() && StartsWithKeyword(text, keyword);
}

// Where `keyword` first stands in `text`; npos when nowhere.
inline size_t FindKeyword(std::string_view text, std::string_view keyword) {
  for (size_t pos = 0; pos + keyword.size() <= text.size(); ++pos) {
    if (KeywordAt(text, pos, keyword)) return pos;
  }
  return std::string_view::npos;
}

// U+FFFD in UTF-8: what stands for a byte that is not part of a UTF-8 sequence.
inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// The length of the well-formed UTF-8 sequence at text[pos], or 0 when none starts there: no overlong
// forms, no surrogates, nothing above U+10FFFF.
size_t Utf8SequenceLength(std::string_view text, size_t pos);
bool IsUtf8(std::string_view text);
// `text` with U+FFFD in place of each byte that is not part of a UTF-8 sequence.
std::string WithReplacementCharacters(std::string_view text);

}  // namespace quorvi
