// The OBJ reader's fast statement paths: the common forms of vertex and face statements read straight
// from the buffer. The reader calls them for every statement, so they are always inlined into its line
// loop: a call per statement costs about as much as reading a short face.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <system_error>

#include "Numbers.h"
#include "ObjRecords.h"
#include "ObjSyntax.h"
#include "Text.h"

namespace quorvi::obj {

// The common forms, read without copying or checking a field twice: a vertex of three plain numbers and
// a face of plain references. Each returns false, having stored nothing, when the statement is anything
// else (signs in odd places, other characters, numbers out of range, too many vertices); ReadVertex and
// ReadFace then apply the full rules to it, faults included. Whatever these accept, those accept with the
// same values: the fields here are runs of number characters, which trimming cannot touch.

inline const char* SkipSeparators(const char* p, const char* end) {
  while (p != end && IsFieldSeparator(*p)) ++p;
  return p;
}

inline const char* FieldEnd(const char* p, const char* end) {
  while (p != end && !IsFieldSeparator(*p)) ++p;
  return p;
}

// A number with ParseFloat's syntax at `first`, ending at `end` or at a field separator: the end of its
// text, or nullptr when there is none. The conversion takes no plus sign and would take "inf" and
// "nan", so a sign and a digit or full stop after it are checked here; it never reads a separator, so
// the number it reads is the whole field exactly when a separator or the end follows it.
inline const char* ParsePlainFloat(const char* first, const char* end, float& value) {
  const char* p = first != end && *first == '+' ? first + 1 : first;
  const char* body = p != end && *p == '-' && p == first ? p + 1 : p;
  if (body == end || !(IsDigit(*body) || *body == '.')) return nullptr;
  const char* stop = ConvertShortDecimal(p, end, value);
  if (stop == nullptr) {
    const auto [fullStop, error] = std::from_chars(p, end, value);
    if (error != std::errc()) return nullptr;
    stop = fullStop;
  }
  if (stop != end && !IsFieldSeparator(*stop)) return nullptr;
  return stop;
}

[[gnu::always_inline]] inline bool ReadPlainVertex(const char* p, const char* end, Records& records) {
  Vec3 v;
  for (float* coordinate : {&v.x, &v.y, &v.z}) {
    p = ParsePlainFloat(SkipSeparators(p, end), end, *coordinate);
    if (p == nullptr) return false;
  }
  if (records.Vertices.size() == kMaxVertices) return false;
  records.Vertices.push_back(v);
  return true;
}

// A reference of at most nine digits with an optional sign, which cannot overflow: the end of its text,
// or nullptr. Longer ones are left to ReadFace. Bytes up to `readable` may be looked at: past `end` a line
// feed follows, which no run of digits crosses.
inline const char* ParsePlainReference(const char* p, const char* end, const char* readable, int32_t& n) {
  const bool negative = p != end && *p == '-';
  if (p != end && (*p == '-' || *p == '+')) ++p;
  uint32_t value = 0;
  const int shortDigits = ReadShortDigits(p, readable, value);
  if (shortDigits == 0) return nullptr;
  if (shortDigits > 0) {
    p += shortDigits;  // a byte that is not a digit follows
  } else {
    const char* const digits = p;
    while (p != end && p - digits < 9 && IsDigit(*p)) value = value * 10 + static_cast<uint32_t>(*p++ - '0');
    if (p == digits || (p != end && IsDigit(*p))) return nullptr;
  }
  n = negative ? -static_cast<int32_t>(value) : static_cast<int32_t>(value);
  return p;
}

[[gnu::always_inline]] inline bool ReadPlainFace(const char* p, const char* end, const char* readable,
                                                 Records& records) {
  const size_t firstCorner = records.Corners.size();
  for (p = SkipSeparators(p, end); p != end; p = SkipSeparators(p, end)) {
    int32_t n = 0;
    const char* stop = ParsePlainReference(p, end, readable, n);
    // The reference must be the whole text before the field's first '/'.
    if (stop == nullptr || !(stop == end || IsFieldSeparator(*stop) || *stop == '/')) {
      records.DropCorners(firstCorner);
      return false;
    }
    records.Corners.push_back(records.Reference(n));
    p = FieldEnd(stop, end);
  }
  if (records.Corners.size() == firstCorner) return false;
  records.EndFace(firstCorner);
  return true;
}

}  // namespace quorvi::obj
