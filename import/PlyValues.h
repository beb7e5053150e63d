// The PLY reader's values: the numbers of a body read one after another, from text or from binary in
// either byte order. Both sources give the same calls, so the row readers are written once for the three
// encodings. The reader calls them for every value of a model, so they are inline.
//
// Plain C++: no Qt and no OpenGL here.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

#include "ByteCursor.h"
#include "Numbers.h"
#include "PlyHeader.h"
#include "Text.h"

namespace quorvi::ply {

// Why a value could not be read.
enum class ValueFault { None, FileEnds, NotANumber, NotAWholeNumber };

// A text body: values separated by blanks and line ends (any byte of code 32 or below), in any number.
// Every value may be written as any decimal number; list counts and indices must be whole numbers.
class TextValues {
 public:
  static constexpr bool kBinary = false;

  TextValues(std::string_view data, size_t start) : data_(data), p_(data.data() + start) {}

  size_t Position() const { return static_cast<size_t>(valueStart_ - data_.data()); }
  size_t Remaining() const { return static_cast<size_t>(End() - p_); }
  ValueFault Fault() const { return fault_; }
  // Where the next value starts (the body's end when none is left), the blanks before it passed.
  size_t NextValueAt() {
    while (p_ != End() && IsTrimmed(*p_)) ++p_;
    return static_cast<size_t>(p_ - data_.data());
  }

  [[gnu::always_inline]] bool Float(Scalar, float& value) {
    if (!FindValue()) return false;
    const char* stop = ConvertShortDecimal(p_, End(), value);
    if (stop != nullptr && (stop == End() || IsTrimmed(*stop))) {
      p_ = stop;
      return true;
    }
    return ParseFloat(TakeValue(), value) || Fail(ValueFault::NotANumber);
  }

  [[gnu::always_inline]] bool Integer(Scalar, int64_t& value) {
    if (!FindValue()) return false;
    uint32_t digits = 0;
    const int count = ReadShortDigits(p_, End(), digits);
    if (count > 0 && IsTrimmed(p_[count])) {  // eight bytes were there: p_[count] is one of them
      p_ += count;
      value = digits;
      return true;
    }
    ParsedInteger number;
    if (!ParseInteger(TakeValue(), number)) return Fail(ValueFault::NotAWholeNumber);
    value = number.value;
    return true;
  }

  bool Skip(Scalar) {
    if (!FindValue()) return false;
    TakeValue();
    return true;
  }

 private:
  const char* End() const { return data_.data() + data_.size(); }
  bool Fail(ValueFault fault) {
    fault_ = fault;
    return false;
  }
  // Moves to the next value's first byte; false when the body holds no more.
  bool FindValue() {
    NextValueAt();
    valueStart_ = p_;
    return p_ != End() || Fail(ValueFault::FileEnds);
  }
  std::string_view TakeValue() {
    const char* start = p_;
    while (p_ != End() && !IsTrimmed(*p_)) ++p_;
    return {start, static_cast<size_t>(p_ - start)};
  }

  std::string_view data_;
  const char* p_;
  const char* valueStart_ = p_;
  ValueFault fault_ = ValueFault::None;
};

// A binary body: every value as many bytes as its type takes, in the byte order `Order`.
template <std::endian Order>
class BinaryValues {
 public:
  static constexpr bool kBinary = true;

  BinaryValues(std::string_view data, size_t start) : cursor_(data) { cursor_.Seek(start); }

  size_t Position() const { return valueStart_; }
  size_t Remaining() const { return cursor_.Remaining(); }
  ValueFault Fault() const { return ValueFault::FileEnds; }
  size_t NextValueAt() const { return cursor_.Position(); }

  [[gnu::always_inline]] bool Float(Scalar type, float& value) {
    const char* bytes = Take(type);
    if (bytes == nullptr) return false;
    value = FloatAt(type, bytes);
    return true;
  }

  [[gnu::always_inline]] bool Integer(Scalar type, int64_t& value) {
    const char* bytes = Take(type);
    if (bytes == nullptr) return false;
    value = IntegerAt(type, bytes);
    return true;
  }

  [[gnu::always_inline]] bool Skip(Scalar type) { return Take(type) != nullptr; }

  // The next `count` values (or rows) of `size` bytes each, taken at once; nullptr, moving nothing, when
  // the body ends first.
  [[gnu::always_inline]] const char* Block(uint64_t count, size_t size) {
    valueStart_ = cursor_.Position();
    // A product that overflows is past any body; no division, as this runs for every face.
    uint64_t length = 0;
    std::string_view bytes;
    if (__builtin_mul_overflow(count, uint64_t{size}, &length) || !cursor_.ReadBytes(length, bytes))
      return nullptr;
    return bytes.data();
  }

  // The next `size` bytes, not moved past (Pass moves past them); nullptr when the body ends first.
  const char* Peek(size_t size) const { return cursor_.Peek(size); }
  void Pass(size_t size) { cursor_.Skip(size); }

  // The value of `type` at `bytes` as a float.
  [[gnu::always_inline]] static float FloatAt(Scalar type, const char* bytes) {
    return type == Scalar::Float32 ? DecodeAt<Order, float>(bytes) : ToFloat(Decode(type, bytes));
  }

  // A double rounded to a float; beyond the float range, infinity.
  static float ToFloat(double value) {
    constexpr double kLargest = std::numeric_limits<float>::max();
    if (value > kLargest) return std::numeric_limits<float>::infinity();
    if (value < -kLargest) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
  }

  // The value of the integer type `type` at `bytes` (0 for the float types, which no caller asks for).
  [[gnu::always_inline]] static int64_t IntegerAt(Scalar type, const char* bytes) {
    switch (type) {
      case Scalar::Int8:
        return static_cast<int8_t>(bytes[0]);
      case Scalar::UInt8:
        return static_cast<uint8_t>(bytes[0]);
      case Scalar::Int16:
        return std::bit_cast<int16_t>(DecodeAt<Order, uint16_t>(bytes));
      case Scalar::UInt16:
        return DecodeAt<Order, uint16_t>(bytes);
      case Scalar::Int32:
        return std::bit_cast<int32_t>(DecodeAt<Order, uint32_t>(bytes));
      case Scalar::UInt32:
        return DecodeAt<Order, uint32_t>(bytes);
      case Scalar::Float32:
      case Scalar::Float64:
        break;
    }
    return 0;
  }

  // The value of `type` at `bytes`, exact in a double for every type.
  static double Decode(Scalar type, const char* bytes) {
    switch (type) {
      case Scalar::Float32:
        return DecodeAt<Order, float>(bytes);
      case Scalar::Float64: {
        const uint64_t first = DecodeAt<Order, uint32_t>(bytes);
        const uint64_t second = DecodeAt<Order, uint32_t>(bytes + 4);
        return std::bit_cast<double>(Order == std::endian::big ? first << 32 | second : second << 32 | first);
      }
      default:
        return static_cast<double>(IntegerAt(type, bytes));
    }
  }

 private:
  [[gnu::always_inline]] const char* Take(Scalar type) {
    valueStart_ = cursor_.Position();
    std::string_view bytes;
    return cursor_.ReadBytes(SizeOf(type), bytes) ? bytes.data() : nullptr;
  }

  ByteCursor cursor_;
  size_t valueStart_ = 0;
};

}  // namespace quorvi::ply
