// Reading binary fields from bytes in memory, in either byte order, without ever passing their end.
//
// Plain C++: no Qt and no OpenGL here.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace quorvi {

// The unsigned integer as wide as `Value`.
template <typename Value>
using BitsOf = std::conditional_t<sizeof(Value) == 1, uint8_t,
                                  std::conditional_t<sizeof(Value) == 2, uint16_t, uint32_t>>;

// `bits` with its bytes in the other order.
inline uint8_t ByteSwapped(uint8_t bits) {
  return bits;
}
inline uint16_t ByteSwapped(uint16_t bits) {
  return __builtin_bswap16(bits);
}
inline uint32_t ByteSwapped(uint32_t bits) {
  return __builtin_bswap32(bits);
}

// The `Value` (an unsigned integer of 8, 16 or 32 bits, or a 32-bit float) whose bytes start at `bytes`,
// the least significant byte first (little endian) or last (big endian). The caller knows the bytes are
// there. One load, its bytes turned round where the machine keeps the other order: assembled byte by byte
// in a loop, the bytes were not always turned into one load.
template <std::endian Order, typename Value>
Value DecodeAt(const char* bytes) {
  static_assert(sizeof(Value) == sizeof(BitsOf<Value>) && std::is_trivially_copyable_v<Value>);
  static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big);
  BitsOf<Value> bits;
  std::memcpy(&bits, bytes, sizeof bits);
  if constexpr (Order != std::endian::native) bits = ByteSwapped(bits);
  return std::bit_cast<Value>(bits);
}

// A read position over bytes in memory that can never pass their end. Every check compares the request
// with what remains, which cannot overflow, never position + count with the size, which can.
class ByteCursor {
 public:
  explicit ByteCursor(std::string_view data) : data_(data) {}
  size_t Position() const { return pos_; }
  size_t Remaining() const { return data_.size() - pos_; }
  size_t Size() const { return data_.size(); }
  bool AtEnd() const { return pos_ == data_.size(); }

  // Each Read/Skip/Seek returns false, and moves nothing, when fewer than the bytes it needs remain.
  bool Skip(size_t count) {
    if (count > Remaining()) return false;
    pos_ += count;
    return true;
  }
  bool Seek(size_t position) {
    if (position > data_.size()) return false;
    pos_ = position;
    return true;
  }
  bool ReadBytes(size_t count, std::string_view& bytes) {
    if (count > Remaining()) return false;
    bytes = data_.substr(pos_, count);
    pos_ += count;
    return true;
  }
  // The next `count` bytes, not moved past; nullptr when fewer remain.
  const char* Peek(size_t count) const { return count > Remaining() ? nullptr : data_.data() + pos_; }
  // A field as DecodeAt reads it: file.Read<std::endian::big>(length).
  template <std::endian Order, typename Value>
  bool Read(Value& value) {
    std::string_view bytes;
    if (!ReadBytes(sizeof(Value), bytes)) return false;
    value = DecodeAt<Order, Value>(bytes.data());
    return true;
  }
  bool ReadU8(uint8_t& value) { return Read<std::endian::native>(value); }

 private:
  std::string_view data_;
  size_t pos_ = 0;
};

}  // namespace quorvi
