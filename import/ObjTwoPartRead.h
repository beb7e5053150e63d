// The OBJ reader's two-part read: a large text is read as two halves on two threads, each counting and
// reading its own statements, and the halves are joined into the records that one pass would have read.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include "ObjRecords.h"

namespace quorvi::obj {

// Reads every statement of `part` into `records` until the first one that cannot be read. `records` of a
// part that is not the text's start have VerticesBeforeKnown false.
using PartReader = PartEnd (*)(std::string_view part, Records& records);

// Where a text this large is split to be read on two threads: the start of the first line past its
// middle; 0 when it is read in one part.
size_t SplitPoint(std::string_view text);

// Told how far the reading on the calling thread has got: `read` bytes of the `of` it reads (the whole
// text, or its first part while the second is read at the same time).
using PartProgress = std::function<void(size_t read, size_t of)>;

// Reads every statement of `text` into `records` with `readPart`, its arrays sized first: in one part
// when `split` is 0, otherwise in two parts at once, the second from the first line that starts at or
// after byte `split`. Either way the records, and how the reading ended, are those of the one part.
// Given `progress`, the calling thread reads its part in slices of a few MiB, each ending at a line's
// end, and tells `progress` after each; the records and the ending are the same.
PartEnd ReadInParts(std::string_view text, size_t split, Records& records, PartReader readPart,
                    const PartProgress& progress = {});

}  // namespace quorvi::obj
