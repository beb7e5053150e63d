/*
 * Joins a later part's records to an earlier one's by shifting its positions, and writes out face
 * ends once either part holds a face that is not a triangle.
 */
#include "ObjRecords.h"

#include <algorithm>

namespace quorvi::obj {

void Records::Append(const Records& later) {
  const size_t verticesBefore = Vertices.size();
  const size_t cornersBefore = Corners.size();
  Vertices.insert(Vertices.end(), later.Vertices.begin(), later.Vertices.end());
  Corners.insert(Corners.end(), later.Corners.begin(), later.Corners.end());
  // Positive references already count from the file's start, so only backward ones wait for the
  // join: with 10 vertices here, -1 read after 2 of the later part's gives index 11.
  for (const PendingReference& pending : later.PendingReferences) {
    Corners[cornersBefore + pending.Corner] =
        ResolveReference(pending.Reference, verticesBefore + pending.VerticesRead);
  }
  for (const GroupStart& group : later.Groups) AddGroup(faces_ + group.Faces, group.Name);
  if (!onlyTriangles_ || !later.onlyTriangles_) {
    KeepFaceEnds(faces_ + later.faces_);
    for (size_t face = 0; face < later.faces_; ++face) {
      const std::span<const uint32_t> corners = later.CornersOf(face);
      faceEnds_.push_back(cornersBefore + static_cast<size_t>(corners.data() - later.Corners.data()) +
                          corners.size());
    }
  }
  // Grows last, since the groups and face ends above are placed by the old count.
  faces_ += later.faces_;
}

void Records::KeepFaceEnds(size_t faces) {
  if (!onlyTriangles_) return;
  LargeVector<size_t> ends;
  ends.reserve(std::max(ExpectedFaces, faces));
  for (size_t face = 1; face <= faces_; ++face) ends.push_back(3 * face);
  faceEnds_ = std::move(ends);
  onlyTriangles_ = false;
}

}  // namespace quorvi::obj
