// Reading accessors through their buffer views.
#include "GltfAccessors.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>

#include "TwoParts.h"

namespace quorvi::gltf {

namespace {

// Turns one accessor of the document into a list of positions or of vertex indices, which either
// points into the loaded buffer or owns decoded values. ReadPositions and ReadIndices check the
// component kind first, then Locate finds the bytes through BufferViewBytes and Buffers, with Fits
// testing the range at each level before memory is made. An accessor without a buffer view starts
// as zeros, bounded by CheckZeros, and sparse elements are written last, over those base values. A
// list that points into a buffer is usable only while the bytes behind Buffers stay where they
// are.
constexpr std::endian kFileOrder = std::endian::little;
constexpr uint32_t kPositionComponents = 3;

std::string Count(uint64_t n, const char* what) {
  return std::to_string(n) + " " + what;
}

// Gives a reference into the document, so the document has to outlive its use.
const Accessor& AccessorAt(const Document& document, uint64_t index) {
  if (index >= document.accessors.size())
    throw Error("accessor " + std::to_string(index) + " does not exist (the file has " +
                Count(document.accessors.size(), "accessors") + ")");
  return document.accessors[index];
}

// Whether `count` elements of `size` bytes, `stride` bytes apart (stride >= size > 0), starting `offset`
// bytes in, lie within `length` bytes. Never computes a product or a sum that could overflow.
bool Fits(uint64_t offset, uint64_t count, uint64_t size, uint64_t stride, uint64_t length) {
  // Tested first because the subtraction below is unsigned and would wrap to a huge room. It also
  // applies to an empty range, whose offset may at most equal the length.
  if (offset > length) return false;
  if (count == 0) return true;
  const uint64_t room = length - offset;
  // The last element starts (count - 1) strides in and needs only its own size, not a whole
  // stride. With offset 4, count 3, size 12, stride 16 and length 48, room is 44 and (44 - 12) /
  // 16 = 2, so three elements fit and end exactly at byte 48. The size test has to come first, or
  // room - size would wrap.
  return size <= room && count - 1 <= (room - size) / stride;
}

}  // namespace

// Goes from the view to its buffer, which Buffers loads on the first request, and cuts the view's
// range out of it. The result points into the buffer's memory; nothing is copied here.
std::string_view BufferViewBytes(const Document& document, Buffers& buffers, uint64_t index,
                                 const std::string& place) {
  if (index >= document.bufferViews.size())
    throw Error(place + " names buffer view " + std::to_string(index) +
                ", which does not exist (the file has " + Count(document.bufferViews.size(), "buffer views") +
                ")");
  const BufferView& view = document.bufferViews[index];
  const std::string_view buffer = buffers.Bytes(view.buffer);
  // The whole view is tested as a single element. Its stride is raised to at least 1 because Fits
  // divides by it, and a view of zero bytes would otherwise divide by zero.
  if (!Fits(view.byteOffset, 1, view.byteLength, std::max<uint64_t>(view.byteLength, 1), buffer.size()))
    throw Error("buffer view " + std::to_string(index) + " (" + Count(view.byteLength, "bytes") +
                " from byte " + std::to_string(view.byteOffset) + ") runs past the end of buffer " +
                std::to_string(view.buffer) + " (" + Count(buffer.size(), "bytes") + ")");
  return buffer.substr(view.byteOffset, view.byteLength);
}

namespace {

// Where an accessor's elements lie: the first one's bytes and the distance between them.
struct Elements {
  const char* first = nullptr;
  size_t stride = 0;
};

// Needs an accessor that has a buffer view, which both callers test before calling. The element
// size is that of the whole element, such as 12 for three floats.
Elements Locate(const Document& document, Buffers& buffers, const Accessor& accessor, size_t elementSize,
                const std::string& place) {
  const std::string_view bytes = BufferViewBytes(document, buffers, *accessor.bufferView, place);
  // Indexing without a check relies on BufferViewBytes above having already thrown for an index
  // out of range.
  const uint64_t stride = document.bufferViews[*accessor.bufferView].byteStride;
  if (stride != 0 && stride < elementSize)
    throw Error(place + " has elements of " + Count(elementSize, "bytes") +
                ", more than its buffer view's stride of " + std::to_string(stride));
  // A stride of 0 means the elements lie side by side, so the step becomes the element size.
  // Together with the refusal above this keeps step >= elementSize, which Fits requires.
  const size_t step = stride != 0 ? static_cast<size_t>(stride) : elementSize;
  if (!Fits(accessor.byteOffset, accessor.count, elementSize, step, bytes.size()))
    throw Error(place + ": its " + Count(accessor.count, "elements") + " of " + Count(elementSize, "bytes") +
                ", " + std::to_string(step) + " apart from byte " + std::to_string(accessor.byteOffset) +
                ", do not fit in buffer view " + std::to_string(*accessor.bufferView) + " (" +
                Count(bytes.size(), "bytes") + ")");
  // Fits holds the offset within the view even for a count of 0, so this pointer is at most one
  // past the view's end.
  return {bytes.data() + accessor.byteOffset, step};
}

// An accessor without a buffer view stands for zeros: no more of them than the load allows.
void CheckZeros(const Accessor& accessor, size_t elementSize, const AccessorLimits& limits,
                const std::string& place) {
  // Dividing the limit avoids multiplying count by size, which could overflow for a huge count.
  // With a limit of 100 bytes and elements of 12, up to 8 zeros are accepted.
  if (accessor.count > limits.zeroBytes / elementSize)
    throw Error(place + " has no buffer view and " + Count(accessor.count, "elements") +
                ", more than the file's size can stand for");
}

// Calls `put(element, bytes)` for each sparse element of the accessor: the element it replaces and where
// its value's bytes are.
template <typename Put>
void ForEachSparse(const Document& document, Buffers& buffers, const Accessor& accessor, size_t elementSize,
                   const std::string& place, Put&& put) {
  const Sparse& sparse = *accessor.sparse;
  const size_t indexSize = ComponentSize(sparse.indicesType);
  if (sparse.indicesType == kByte || sparse.indicesType == kShort || sparse.indicesType == kFloat)
    throw Error(place + " has sparse indices of component type " + std::to_string(sparse.indicesType) +
                ": they must be unsigned integers");
  const std::string_view indices =
      BufferViewBytes(document, buffers, sparse.indicesView, place + " (sparse indices)");
  const std::string_view values =
      BufferViewBytes(document, buffers, sparse.valuesView, place + " (sparse values)");
  // Indices and values are each taken as packed: the step is the index size or the element size,
  // whatever stride their views carry.
  if (!Fits(sparse.indicesOffset, sparse.count, indexSize, indexSize, indices.size()) ||
      !Fits(sparse.valuesOffset, sparse.count, elementSize, elementSize, values.size()))
    throw Error(place + " has " + Count(sparse.count, "sparse elements") +
                ", more than their buffer views hold");
  // An IndexList serves as the decoder here. The width of the sparse indices is independent of the
  // accessor's own type, so 16-bit targets may replace 32-bit values.
  const IndexList targets(indices.data() + sparse.indicesOffset, sparse.count, indexSize, indexSize);
  targets.Visit([&](auto at) {
    for (size_t i = 0; i < sparse.count; ++i) {
      const uint32_t target = at(i);
      // Callers write to target without a check of their own, into a vector of accessor.count
      // elements, so this test is what keeps those writes in range. Targets need not be sorted or
      // distinct; when one is repeated, the later value wins.
      if (target >= accessor.count)
        throw Error(place + ": sparse element " + std::to_string(i) + " replaces element " +
                    std::to_string(target) + ", past its " + Count(accessor.count, "elements"));
      put(target, values.data() + sparse.valuesOffset + i * elementSize);
    }
  });
}

// One component of a position as a float: integers as they are or, normalised, scaled to -1..1 or 0..1.
template <typename Stored>
float ComponentAt(const char* bytes, bool normalized) {
  if constexpr (std::is_same_v<Stored, float>) {
    return DecodeAt<kFileOrder, float>(bytes);
  } else {
    using Bits = BitsOf<Stored>;
    const auto value = static_cast<Stored>(DecodeAt<kFileOrder, Bits>(bytes));
    if (!normalized) return static_cast<float>(value);
    constexpr float kLargest = static_cast<float>(std::numeric_limits<Stored>::max());
    // The signed types reach one step further down than up: an int8_t of -128 gives -128 / 127,
    // about -1.008, which is raised to -1. Unsigned values are unaffected, such as a uint8_t of 51
    // giving 51 / 255 = 0.2.
    return std::max(static_cast<float>(value) / kLargest, -1.0f);
  }
}

// The three components lie side by side, so for int16_t they are read at bytes 0, 2 and 4. The
// stride between positions is the caller's business.
template <typename Stored>
Vec3 PositionAt(const char* bytes, bool normalized) {
  return {ComponentAt<Stored>(bytes, normalized), ComponentAt<Stored>(bytes + sizeof(Stored), normalized),
          ComponentAt<Stored>(bytes + 2 * sizeof(Stored), normalized)};
}

// Calls `use(positionAt)` with the decoding of the accessor's component type.
template <typename Use>
void WithPositionDecoder(uint32_t type, Use&& use) {
  // The type is chosen once, outside the loop, so that the loop in `use` runs with one fixed
  // decoder. Whatever is not listed is read as float, which is why CheckPositionType has to turn
  // kUnsignedInt away beforehand.
  switch (type) {
    case kByte:
      return use(PositionAt<int8_t>);
    case kUnsignedByte:
      return use(PositionAt<uint8_t>);
    case kShort:
      return use(PositionAt<int16_t>);
    case kUnsignedShort:
      return use(PositionAt<uint16_t>);
    default:
      return use(PositionAt<float>);
  }
}

// Floats pass whether or not the file is quantized; the smaller integer types need the document's
// `quantized` flag. Runs before any size is computed, since ReadPositions takes three components
// for granted.
void CheckPositionType(const Accessor& accessor, bool quantized, const std::string& place) {
  if (accessor.components != kPositionComponents)
    throw Error(place + " holds positions of " + Count(accessor.components, "components") + ": they need 3");
  const uint32_t type = accessor.componentType;
  if (type == kFloat) return;
  if (type == kUnsignedInt)
    throw Error(place + " holds positions of component type " + std::to_string(type) +
                ", which they cannot have");
  if (!quantized)
    throw Error(place + " holds positions of component type " + std::to_string(type) +
                ", which only a file that declares its positions quantized may have");
}

}  // namespace

namespace {

// 16 bytes of unsigned integers, compared and chosen lane by lane.
using ByteLanes = uint8_t __attribute__((vector_size(16)));
using ShortLanes = uint16_t __attribute__((vector_size(16)));
using IntLanes = uint32_t __attribute__((vector_size(16)));

// The largest of `count` unsigned integers of type T lying side by side at `bytes`, in this machine's byte
// order: 16 bytes at a time (`Lanes` holding that many of them), each lane keeping the largest of its
// column.
template <typename T, typename Lanes>
uint32_t LargestPacked(const char* bytes, size_t count) {
  constexpr size_t kLanes = sizeof(Lanes) / sizeof(T);
  // Zeros are a neutral start for unsigned values, and make the result 0 for an empty list.
  Lanes largest{};
  size_t i = 0;
  for (; i + kLanes <= count; i += kLanes) {
    Lanes lanes;
    // Copied rather than read through a Lanes pointer, because the indices may start at an address
    // that is not a multiple of 16.
    std::memcpy(&lanes, bytes + i * sizeof(T), sizeof lanes);
    // Comparison and choice both work per lane, so each lane keeps its own maximum without a
    // branch.
    largest = largest > lanes ? largest : lanes;
  }
  T result = 0;
  for (size_t lane = 0; lane < kLanes; ++lane) result = std::max<T>(result, largest[lane]);
  // Takes what is left after the last full block: of 21 two-byte indices, two blocks of 8 cover 16
  // and this loop reads the other 5. Lists shorter than one block are read here entirely.
  for (; i < count; ++i) {
    T value;
    std::memcpy(&value, bytes + i * sizeof(T), sizeof value);
    result = std::max(result, value);
  }
  return result;
}

// Lists this long are searched in two halves at once: the search runs at the speed of memory, which two
// cores read faster than one.
constexpr size_t kIndicesWorthTwoThreads = size_t{1} << 18;

// Each part writes only its own slot of `largest`, so the two need no lock between them. A slot
// left at 0 cannot change the maximum.
template <typename T, typename Lanes>
uint32_t LargestPackedInTwoParts(const char* bytes, size_t count) {
  uint32_t largest[2] = {0, 0};
  InTwoParts(count, kIndicesWorthTwoThreads, [&](size_t begin, size_t end, size_t part) {
    largest[part] = LargestPacked<T, Lanes>(bytes + begin * sizeof(T), end - begin);
  });
  return std::max(largest[0], largest[1]);
}

}  // namespace

uint32_t IndexList::Largest() const {
  // Owned indices are already numbers in this machine's order, so this path needs no test of byte
  // order or stride.
  if (size_ == 0)
    return LargestPackedInTwoParts<uint32_t, IntLanes>(reinterpret_cast<const char*>(owned_.data()), count_);
  // The packed search reads the bytes as they are, which is right only when nothing lies between
  // the indices and the machine is little-endian like the file. Two-byte indices 4 bytes apart,
  // for instance, go through Visit below.
  if (stride_ == size_ && std::endian::native == std::endian::little) {
    if (size_ == 1) return LargestPackedInTwoParts<uint8_t, ByteLanes>(bytes_, count_);
    if (size_ == 2) return LargestPackedInTwoParts<uint16_t, ShortLanes>(bytes_, count_);
    return LargestPackedInTwoParts<uint32_t, IntLanes>(bytes_, count_);
  }
  uint32_t largest = 0;
  Visit([&](auto at) {
    for (size_t i = 0; i < count_; ++i) largest = std::max(largest, at(i));
  });
  return largest;
}

// Ends in one of three ways: a view straight into the buffer, one block copy, or a decode element
// by element. Sparse elements or a missing buffer view rule out the first.
PositionList ReadPositions(const Document& document, Buffers& buffers, uint64_t index,
                           const AccessorLimits& limits) {
  const Accessor& accessor = AccessorAt(document, index);
  const std::string place = "accessor " + std::to_string(index);
  CheckPositionType(accessor, document.quantized, place);
  const size_t elementSize = kPositionComponents * ComponentSize(accessor.componentType);
  LargeVector<Vec3> positions;
  if (!accessor.bufferView) {
    // Has to precede the assign: with no bytes behind the accessor, only this limit bounds the
    // memory a large count can ask for.
    CheckZeros(accessor, elementSize, limits, place);
    positions.assign(accessor.count, Vec3{});
  } else {
    const Elements elements = Locate(document, buffers, accessor, elementSize, place);
    // Floats packed as this machine keeps them are read in place, or copied whole where they do not lie on
    // a float's boundary (an empty vector may have no memory to copy into, so it is left to the loop).
    const bool packed = accessor.componentType == kFloat && elements.stride == sizeof(Vec3) &&
                        std::endian::native == kFileOrder && sizeof(Vec3) == elementSize;
    // Reading the buffer through a Vec3 pointer requires an address aligned for Vec3, and offsets
    // in the file need not give one.
    const bool aligned = reinterpret_cast<uintptr_t>(elements.first) % alignof(Vec3) == 0;
    // Sparse accessors are left out because their replacements would have to be written into the
    // buffer itself, which other accessors may read too.
    if (packed && aligned && !accessor.sparse)
      return PositionList(std::span(reinterpret_cast<const Vec3*>(elements.first), accessor.count));
    // Locate has shown by now that this many elements lie in the view, so a count the data cannot
    // back has thrown before room is made for it.
    positions.resize(accessor.count);
    if (packed && !positions.empty()) {
      std::memcpy(positions.data(), elements.first, positions.size() * sizeof(Vec3));
    } else {
      WithPositionDecoder(accessor.componentType, [&](auto positionAt) {
        for (size_t i = 0; i < positions.size(); ++i)
          positions[i] = positionAt(elements.first + i * elements.stride, accessor.normalized);
      });
    }
  }
  // Comes after the base values are in place, since each replacement overwrites one of them, be it
  // a decoded position or a zero.
  if (accessor.sparse) {
    WithPositionDecoder(accessor.componentType, [&](auto positionAt) {
      ForEachSparse(document, buffers, accessor, elementSize, place, [&](uint32_t target, const char* bytes) {
        positions[target] = positionAt(bytes, accessor.normalized);
      });
    });
  }
  return PositionList(std::move(positions));
}

// Plainly stored indices are not decoded here: the list keeps pointer, size and stride, and Visit
// decodes on each use. Only zeros and sparse accessors get memory of their own, as 32-bit values
// whatever their stored size.
IndexList ReadIndices(const Document& document, Buffers& buffers, uint64_t index,
                      const AccessorLimits& limits) {
  const Accessor& accessor = AccessorAt(document, index);
  const std::string place = "accessor " + std::to_string(index);
  const uint32_t type = accessor.componentType;
  if (accessor.components != 1 || (type != kUnsignedByte && type != kUnsignedShort && type != kUnsignedInt))
    throw Error(place + " holds vertex indices that are not single unsigned integers");
  const size_t size = ComponentSize(type);
  if (accessor.bufferView && !accessor.sparse) {
    const Elements elements = Locate(document, buffers, accessor, size, place);
    // Needs no alignment test like the one in ReadPositions, as Visit decodes from the byte
    // pointer instead of casting it.
    return IndexList(elements.first, accessor.count, size, elements.stride);
  }
  LargeVector<uint32_t> indices;
  if (!accessor.bufferView) {
    CheckZeros(accessor, size, limits, place);
    indices.assign(accessor.count, 0);
  } else {
    const Elements elements = Locate(document, buffers, accessor, size, place);
    // The temporary list only picks the decoder for the stored size. Visit calls its argument
    // once, so the resize inside happens once, after Locate has checked the count.
    IndexList(elements.first, accessor.count, size, elements.stride).Visit([&](auto at) {
      indices.resize(accessor.count);
      for (size_t i = 0; i < indices.size(); ++i) indices[i] = at(i);
    });
  }
  if (accessor.sparse) {
    ForEachSparse(document, buffers, accessor, size, place, [&](uint32_t target, const char* bytes) {
      // A list of one element decodes the single replacement with the accessor's own index size;
      // its stride plays no part, as only at(0) is read.
      IndexList(bytes, 1, size, size).Visit([&](auto at) { indices[target] = at(0); });
    });
  }
  return IndexList(std::move(indices));
}

}  // namespace quorvi::gltf
