// Numbers as the readers write them: decimal floats and integers, checked in full, and the short forms
// most files use, read fast.
//
// Plain C++: no Qt and no OpenGL here.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "Text.h"

namespace quorvi {

// A decimal number: optional sign, then digits with an optional fraction or a full stop and digits,
// then an optional exponent (E or e, optional sign, digits). Nothing else, no blanks. Rounded to a
// 32-bit float; magnitudes beyond the float range give infinity, below it zero.
bool ParseFloat(std::string_view text, float& value);
// The plain decimal at `first` ("-12.5", "0.296502", "7", ".5", "5."): an optional minus sign, then digits
// with at most one full stop among or after them, at most kShortDecimalDigits digits in all and no exponent
// after them. Such a number is the quotient of two floats that hold their values exactly, which IEEE
// division rounds exactly as a full decimal conversion does, many times faster. The end of the number; or
// nullptr when the text is no such number, and a full conversion must decide.
inline constexpr size_t kShortDecimalDigits = 9;
[[gnu::always_inline]] inline const char* ConvertShortDecimal(const char* first, const char* end,
                                                              float& value) {
  // Powers of ten up to 10^10 are exact in a float (5^10 < 2^24).
  static constexpr float kPowersOfTen[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f};
  static_assert(std::size(kPowersOfTen) == kShortDecimalDigits + 1);
  constexpr uint32_t kExactLimit = uint32_t{1} << 24;  // every integer up to it is exact in a float

  const char* p = first;
  const bool negative = p != end && *p == '-';
  if (negative) ++p;
  // The whole digits, then those after a full stop, each run in a loop of its own. Past
  // kShortDecimalDigits the mantissa wraps, and the count turns the number away.
  uint32_t mantissa = 0;
  const char* const wholeStart = p;
  for (unsigned digit; p != end && (digit = static_cast<unsigned char>(*p) - unsigned{'0'}) < 10; ++p)
    mantissa = mantissa * 10 + digit;
  size_t digits = static_cast<size_t>(p - wholeStart), fractionDigits = 0;
  if (p != end && *p == '.') {
    const char* const fractionStart = ++p;
    for (unsigned digit; p != end && (digit = static_cast<unsigned char>(*p) - unsigned{'0'}) < 10; ++p)
      mantissa = mantissa * 10 + digit;
    fractionDigits = static_cast<size_t>(p - fractionStart);
    digits += fractionDigits;
  }
  if (digits == 0 || digits > kShortDecimalDigits || mantissa > kExactLimit ||
      (p != end && (*p == 'e' || *p == 'E')))
    return nullptr;
  const float magnitude = static_cast<float>(mantissa) / kPowersOfTen[fractionDigits];
  value = negative ? -magnitude : magnitude;
  return p;
}
// The digits at `p`, read eight bytes at a time, when at least eight bytes are left before `end` and fewer
// than eight digits start them: their count (0 for none) and, through `value`, what they are worth. -1
// otherwise, and a byte at a time must decide.
// A byte is a digit exactly when its high half is 3 and adding 6 keeps it so; a carry out of a byte of 0xFA
// and more can spoil only the bytes after it, after the first byte that is not a digit.
[[gnu::always_inline]] inline int ReadShortDigits(const char* p, const char* end, uint32_t& value) {
  if (end - p < 8) return -1;
  const uint64_t bytes = EightBytesAt(p);
  constexpr uint64_t kHighHalves = 0xF0F0F0F0F0F0F0F0u;
  const uint64_t notDigits =
      ((bytes & kHighHalves) | (((bytes + 0x0606060606060606u) & kHighHalves) >> 4)) ^ 0x3333333333333333u;
  if (notDigits == 0) return -1;
  const int count = std::countr_zero(notDigits) / 8;
  if (count == 0) return 0;
  // The digits' values, the first one lowest, moved up so that zero digits lead; then pairs, fours and
  // eights of digits are combined by multiplication.
  uint64_t digits = (bytes - 0x3030303030303030u) << (8 * (8 - count));
  digits = (digits * 10 + (digits >> 8)) & 0x00FF00FF00FF00FFu;
  digits = (digits * 100 + (digits >> 16)) & 0x0000FFFF0000FFFFu;
  digits = digits * 10000 + (digits >> 32);
  value = static_cast<uint32_t>(digits);
  return count;
}

// The low 16 bits of an integer, as an unsigned number.
inline uint16_t Low16(int64_t value) {
  return static_cast<uint16_t>(static_cast<uint64_t>(value) & 0xFFFFu);
}

// A decimal integer as the readers need it: an index or a count of any size names nothing past what a file
// can hold, so its value is clamped to 64 bits; a 16-bit field keeps the low 16 bits of the number as
// written, which stay exact however many digits it has.
struct ParsedInteger {
  int64_t value = 0;   // the number, or INT64_MIN or INT64_MAX beyond them
  uint16_t low16 = 0;  // the number's low 16 bits as an unsigned number (two's complement when negative)
};
// A decimal integer: an optional sign, then one or more digits, as many as there are. Nothing else, no
// blanks.
bool ParseInteger(std::string_view text, ParsedInteger& number);

}  // namespace quorvi
