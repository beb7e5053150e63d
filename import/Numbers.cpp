// Number parsing: a fast path for short plain decimals, a syntax check and a full conversion for the rest.
#include "Numbers.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <limits>
#include <system_error>

#include "Text.h"

namespace quorvi {

namespace {

size_t SkipDigits(std::string_view text, size_t pos) {
  while (pos < text.size() && IsDigit(text[pos])) ++pos;
  return pos;
}

// What the syntax check learns about a decimal number on the way.
struct DecimalShape {
  bool valid = false;
  // The number's magnitude lies in [10^(order-1), 10^order) when its digits are not all zero. Enough to
  // tell an overflow from an underflow; clamped so that absurd exponents cannot overflow it.
  int64_t order = 0;
};

DecimalShape CheckDecimal(std::string_view text) {
  DecimalShape shape;
  size_t pos = 0;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;

  const size_t intStart = pos;
  pos = SkipDigits(text, pos);
  const size_t intEnd = pos;
  size_t fracStart = pos, fracEnd = pos;
  if (pos < text.size() && text[pos] == '.') {
    fracStart = pos + 1;
    fracEnd = pos = SkipDigits(text, fracStart);
  }
  // At least one digit, before or after the full stop.
  if (intEnd == intStart && fracEnd == fracStart) return shape;

  constexpr int64_t kExponentClamp = 1'000'000'000;
  int64_t exponent = 0;
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
    const size_t expStart = pos;
    for (; pos < text.size() && IsDigit(text[pos]); ++pos) {
      exponent = std::min(exponent * 10 + (text[pos] - '0'), kExponentClamp);
    }
    if (pos == expStart) return shape;
    if (negative) exponent = -exponent;
  }
  if (pos != text.size()) return shape;
  shape.valid = true;

  // Place of the first significant digit, counted from the full stop: 1 for the units.
  int64_t place = 0;
  if (size_t firstInt = text.find_first_not_of('0', intStart); firstInt < intEnd) {
    place = static_cast<int64_t>(intEnd - firstInt);
  } else if (size_t firstFrac = text.find_first_not_of('0', fracStart); firstFrac < fracEnd) {
    place = -static_cast<int64_t>(firstFrac - fracStart);
  }
  shape.order = place + exponent;
  return shape;
}

}  // namespace

bool ParseFloat(std::string_view text, float& value) {
  const char* const textEnd = text.data() + text.size();
  if (float shortValue = 0;
      !text.empty() && ConvertShortDecimal(text.data(), textEnd, shortValue) == textEnd) {
    value = shortValue;
    return true;
  }

  const DecimalShape shape = CheckDecimal(text);
  if (!shape.valid) return false;

  // The conversion takes a minus sign but no plus sign; with the syntax already checked, skipping a plus
  // cannot let anything else through.
  const bool negative = text.front() == '-';
  const size_t start = text.front() == '+' ? 1 : 0;
  float result = 0;
  const auto [end, error] = std::from_chars(text.data() + start, text.data() + text.size(), result);
  if (error == std::errc::result_out_of_range) {
    // Out of range either way; the number's order of magnitude says which way.
    const float magnitude = shape.order > 0 ? std::numeric_limits<float>::infinity() : 0.0f;
    result = negative ? -magnitude : magnitude;
  } else if (error != std::errc() || end != text.data() + text.size()) {
    return false;
  }
  value = result;
  return true;
}

bool ParseInteger(std::string_view text, ParsedInteger& number) {
  const char* p = text.data();
  const char* const end = p + text.size();
  const bool negative = p != end && *p == '-';
  if (p != end && (*p == '-' || *p == '+')) ++p;
  if (p == end) return false;

  // The magnitude is kept modulo 2^64: 2^64 being a multiple of 2^16, its low 16 bits stay exact. Whether it
  // ever passed 2^64 - 1 is noted on the side; up to 19 digits it cannot, so only longer numbers pay for
  // the check.
  constexpr ptrdiff_t kDigitsThatFit = 19;
  const char* const checkedFrom = end - p > kDigitsThatFit ? p + kDigitsThatFit : end;
  uint64_t magnitude = 0;
  bool beyond64Bits = false;
  for (; p != end; ++p) {
    const unsigned digit = static_cast<unsigned>(static_cast<unsigned char>(*p)) - unsigned{'0'};
    if (digit > 9) return false;
    if (p < checkedFrom) {
      magnitude = magnitude * 10 + digit;
      continue;
    }
    const bool multiplyOverflowed = __builtin_mul_overflow(magnitude, uint64_t{10}, &magnitude);
    const bool addOverflowed = __builtin_add_overflow(magnitude, uint64_t{digit}, &magnitude);
    beyond64Bits = beyond64Bits || multiplyOverflowed || addOverflowed;
  }

  constexpr uint64_t kSignBit = uint64_t{1} << 63;
  const uint64_t twosComplement = negative ? 0 - magnitude : magnitude;
  if (beyond64Bits || magnitude > kSignBit || (magnitude == kSignBit && !negative)) {
    number.value = negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
  } else {
    number.value = static_cast<int64_t>(twosComplement);
  }
  number.low16 = Low16(static_cast<int64_t>(twosComplement));
  return true;
}

}  // namespace quorvi
