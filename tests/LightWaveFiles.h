// LightWave objects of either generation built byte by byte for the reader tests, and what those tests
// check of every load: the form around the chunks, points, padded names, and the polygons over the offset
// box (BoxModels.h) as they compile.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "BoxModels.h"
#include "LoadChecks.h"
#include "RecordingSink.h"
#include "Utils.h"

namespace quorvi::lightwave {

inline std::string F32(float v) {
  return boxes::BE32(std::bit_cast<uint32_t>(v));
}

// A whole file: the form header of type `type` with a true length, then `chunks`.
inline std::string Form(std::string_view chunks, std::string_view type) {
  return "FORM" + boxes::BE32(static_cast<uint32_t>(type.size() + chunks.size())) + std::string(type) +
         std::string(chunks);
}

// The points as a point chunk holds them: three big-endian floats each.
inline std::string PointData(const std::vector<Vec3>& points) {
  std::string data;
  for (const Vec3& p : points) data += F32(p.x) + F32(p.y) + F32(p.z);
  return data;
}

// Names as a modelling program stores them: each with its zero, padded to an even length.
inline std::string Names(const std::vector<std::string>& names) {
  std::string data;
  for (const std::string& name : names) {
    data += name + '\0';
    if (data.size() % 2 != 0) data += '\0';
  }
  return data;
}

// What a polygon over the offset box's corners compiles to: a normal from its first three corners when it
// has three, then its corners.
template <typename Index>
RecordingSink::Run BoxRun(const std::vector<Index>& corners) {
  RecordingSink::Run run{Primitive::Polygon, {}, {}};
  for (const Index corner : corners) run.vertices.push_back(boxes::kOffsetCompiled[corner]);
  if (corners.size() >= 3) {
    run.normals.push_back(
        ComputeFaceNormal(run.vertices[0], run.vertices[1], run.vertices[2], kNormalLength));
  }
  return run;
}
template <typename Index>
std::vector<RecordingSink::Run> BoxRuns(const std::vector<std::vector<Index>>& polygons) {
  std::vector<RecordingSink::Run> runs;
  for (const std::vector<Index>& corners : polygons) runs.push_back(BoxRun(corners));
  return runs;
}

// Checks what every load must leave, whatever the file: a well-driven sink, one name per list, and
// polygons that carry a normal exactly when they have three vertices or more.
template <typename Load>
void ExpectConsistent(const Load& load) {
  ExpectWellDrivenSink(load.state, load.sink);
  ExpectPolygonRuns(load.sink);
}

inline size_t DrawnPolygons(const RecordingSink& sink) {
  size_t drawn = 0;
  for (const RecordingSink::List& list : sink.Lists()) drawn += list.runs.size();
  return drawn;
}

}  // namespace quorvi::lightwave
