// Reading a GLTF file's accessors: positions as floats and vertex indices, through their buffer views,
// with their sparse elements put in place. Every offset, stride and count is checked against the buffer
// view and the buffer before a byte is read or any room is made.
//
// Plain C++: no Qt and no OpenGL here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "ByteCursor.h"
#include "GltfBuffers.h"
#include "GltfDocument.h"
#include "LargeBuffer.h"
#include "ListSink.h"

namespace quorvi::gltf {

// Vertex indices: read where the buffer holds them when they are stored plainly (one to four bytes each,
// little-endian, a stride apart), else decoded into memory of their own.
class IndexList {
 public:
  IndexList() = default;
  // `count` indices of `size` bytes, `stride` bytes apart, starting at `bytes`.
  IndexList(const char* bytes, size_t count, size_t size, size_t stride)
      : bytes_(bytes), count_(count), size_(size), stride_(stride) {}
  // Indices held in the list itself.
  explicit IndexList(LargeVector<uint32_t> indices)
      : owned_(std::move(indices)), count_(owned_.size()), size_(0) {}
  // Moved, never copied: a copy's indices would be the original's.
  IndexList(IndexList&&) = default;
  IndexList& operator=(IndexList&&) = default;
  IndexList(const IndexList&) = delete;
  IndexList& operator=(const IndexList&) = delete;

  size_t size() const { return count_; }
  // The largest index; 0 when there is none.
  uint32_t Largest() const;
  // Calls `use(at)` with `at(i)` giving index i, `at` made for the indices' size so that a loop over them
  // decodes each without asking which size it has.
  template <typename Use>
  void Visit(Use&& use) const {
    constexpr std::endian kOrder = std::endian::little;
    const char* const bytes = bytes_;
    const size_t stride = stride_;
    switch (size_) {
      case 0:
        use([indices = owned_.data()](size_t i) -> uint32_t { return indices[i]; });
        break;
      case 1:
        use([=](size_t i) -> uint32_t { return static_cast<unsigned char>(bytes[i * stride]); });
        break;
      case 2:
        use([=](size_t i) -> uint32_t { return DecodeAt<kOrder, uint16_t>(bytes + i * stride); });
        break;
      default:
        use([=](size_t i) -> uint32_t { return DecodeAt<kOrder, uint32_t>(bytes + i * stride); });
        break;
    }
  }

 private:
  LargeVector<uint32_t> owned_;
  const char* bytes_ = nullptr;
  size_t count_ = 0;
  size_t size_ = 0;  // 0: the indices are held in owned_
  size_t stride_ = 0;
};

// Positions: read where the buffer holds them when they are stored as this machine keeps three floats side
// by side, else decoded into memory of their own.
class PositionList {
 public:
  PositionList() = default;
  explicit PositionList(LargeVector<Vec3> positions) : owned_(std::move(positions)), view_(owned_) {}
  // Positions where the buffer holds them, which must stay there while the list is used.
  explicit PositionList(std::span<const Vec3> positions) : view_(positions) {}
  // Moved, never copied: a copy's view would be the original's memory. Moving the memory keeps it where
  // it is, so the view stays right.
  PositionList(PositionList&&) = default;
  PositionList& operator=(PositionList&&) = default;
  PositionList(const PositionList&) = delete;
  PositionList& operator=(const PositionList&) = delete;

  std::span<const Vec3> View() const { return view_; }
  size_t size() const { return view_.size(); }

 private:
  LargeVector<Vec3> owned_;
  std::span<const Vec3> view_;
};

// Limits of one load: how many bytes of zeros an accessor without a buffer view may stand for (no more
// than the file could justify).
struct AccessorLimits {
  uint64_t zeroBytes = 0;
};

// The bytes of buffer view `index`, checked to lie inside its buffer; `place` names who asks for it.
std::string_view BufferViewBytes(const Document& document, Buffers& buffers, uint64_t index,
                                 const std::string& place);

// The positions of accessor `index`: three floats each, or with `quantized` also bytes and shorts, as
// numbers or normalised. Error with the accessor's place when it is of another kind or does not fit.
PositionList ReadPositions(const Document& document, Buffers& buffers, uint64_t index,
                           const AccessorLimits& limits);
// The vertex indices of accessor `index`: unsigned bytes, shorts or ints.
IndexList ReadIndices(const Document& document, Buffers& buffers, uint64_t index,
                      const AccessorLimits& limits);

}  // namespace quorvi::gltf
