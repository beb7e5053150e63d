/*
 * Picks a byte inside a PLY body and names the row expected there, without parsing the rows before
 * it. For text it cuts after a line feed and walks the line count through the elements' row
 * counts; for binary it multiplies the size of each element's first row. Both give nullopt rather
 * than a position at or past the data's end.
 */
#include "PlyBodySplit.h"

#include <bit>

#include "PlyValues.h"
#include "Text.h"

namespace quorvi::ply {

namespace {

// The bytes of the row at `at` in a binary body, its lists as long as their counts there say; nullopt
// when the counts lie past the body's end or are negative.
template <std::endian Order>
std::optional<uint64_t> BinaryRowSize(std::string_view data, size_t at, const Element& element) {
  uint64_t size = 0;
  for (const Property& property : element.Properties) {
    if (!property.IsList) {
      size += SizeOf(property.Type);
      continue;
    }
    const size_t countSize = SizeOf(property.CountType);
    if (at + size + countSize > data.size()) return std::nullopt;
    const int64_t count = BinaryValues<Order>::IntegerAt(property.CountType, data.data() + at + size);
    if (count < 0) return std::nullopt;
    // A one-byte count of 3 with four-byte items adds 1 + 12 = 13. The items may run past the data
    // here; the callers compare the total.
    size += countSize + static_cast<uint64_t>(count) * SizeOf(property.Type);
  }
  return size;
}

template <std::endian Order>
std::optional<BodySplit> GuessBinarySplitIn(std::string_view data, const Header& header, size_t split) {
  uint64_t start = header.BodyStart;
  for (size_t e = 0; e < split; ++e) {
    const Element& element = header.Elements[e];
    const std::optional<uint64_t> rowSize = BinaryRowSize<Order>(data, static_cast<size_t>(start), element);
    uint64_t bytes = 0;
    // An overflowing product counts as past the end. Since start grows only by bytes that fit,
    // data.size() - start cannot wrap.
    if (!rowSize || __builtin_mul_overflow(*rowSize, element.Count, &bytes) || bytes > data.size() - start)
      return std::nullopt;
    start += bytes;
  }
  const Element& element = header.Elements[split];
  const std::optional<uint64_t> rowSize = BinaryRowSize<Order>(data, static_cast<size_t>(start), element);
  const uint64_t row = element.Count / 2;
  uint64_t bytes = 0;
  // Fewer than two rows leave no middle row. Equality fails too, as the row needs a byte to start
  // at.
  if (!rowSize || row == 0 || __builtin_mul_overflow(*rowSize, row, &bytes) || bytes >= data.size() - start)
    return std::nullopt;
  return BodySplit{static_cast<size_t>(start + bytes), {split, row}};
}

}  // namespace

std::optional<BodySplit> GuessTextSplit(std::string_view data, const Header& header) {
  const size_t middle = header.BodyStart + (data.size() - header.BodyStart) / 2;
  const size_t feed = data.find('\n', middle);
  if (feed == std::string_view::npos || feed + 1 >= data.size()) return std::nullopt;
  const size_t position = feed + 1;
  uint64_t line = CountLineFeeds(data.substr(header.BodyStart, position - header.BodyStart));
  for (size_t e = 0; e < header.Elements.size(); ++e) {
    const Element& element = header.Elements[e];
    // Rows of no property take no line.
    if (element.Properties.empty()) continue;
    if (line < element.Count) return BodySplit{position, {e, line}};
    line -= element.Count;
  }
  return std::nullopt;
}

std::optional<BodySplit> GuessBinarySplit(std::string_view data, const Header& header, size_t element) {
  if (element >= header.Elements.size()) return std::nullopt;
  if (header.Body == Encoding::BinaryBigEndian)
    return GuessBinarySplitIn<std::endian::big>(data, header, element);
  return GuessBinarySplitIn<std::endian::little>(data, header, element);
}

}  // namespace quorvi::ply
