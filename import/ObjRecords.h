// What the OBJ reader reads a text into: its records, which live for one load and are dropped with it,
// and how the reading of a text, or of a part of it, ended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "LargeBuffer.h"
#include "ListSink.h"

namespace quorvi::obj {

// Faces hold 32-bit vertex indices; this one names no vertex (a reference of 0, or one that points back
// before the first vertex).
constexpr uint32_t kNoVertex = std::numeric_limits<uint32_t>::max();
// Every vertex must stay addressable by an index below kNoVertex.
constexpr size_t kMaxVertices = kNoVertex;

// A run of consecutive faces: [FirstFace, EndFace).
struct Mesh {
  std::string Name;
  size_t FirstFace = 0;
  size_t EndFace = 0;
};

// A group statement, and how many faces were read before it.
struct GroupStart {
  size_t Faces = 0;
  std::string Name;
};

// A reference that counts back from the latest vertex, read in a part of the text whose earlier vertices
// are not known yet: resolved when the parts are joined.
struct PendingReference {
  size_t Corner = 0;        // its place in Corners
  int32_t Reference = 0;    // as written, < 0
  size_t VerticesRead = 0;  // by the part when it came
};

struct Records {
  LargeVector<Vec3> Vertices;       // in file order; centred and scaled in place before compiling
  LargeVector<uint32_t> Corners;    // the vertex indices of every face, face after face
  std::vector<GroupStart> Groups;   // in file order; of statements with no face between them, the last
  std::vector<Mesh> Meshes;         // in file order, made from Groups when the parse ends
  size_t ExpectedFaces = 0;         // face statements counted before the parse
  bool VerticesBeforeKnown = true;  // false for a part of the text that is not its start
  std::vector<PendingReference> PendingReferences;  // while VerticesBeforeKnown is false

  size_t FaceCount() const { return faces_; }
  std::span<const uint32_t> CornersOf(size_t face) const {
    if (onlyTriangles_) return std::span<const uint32_t>(Corners).subspan(3 * face, 3);
    const size_t first = face == 0 ? 0 : faceEnds_[face - 1];
    return std::span<const uint32_t>(Corners).subspan(first, faceEnds_[face] - first);
  }

  // The vertex that reference `n` names: n > 0 counts from the file's first vertex (1 is the first), and
  // n < 0 back from the latest vertex read so far (-1 is that one). Forward references are resolved, and
  // checked, when the lists are compiled.
  uint32_t Reference(int32_t n) {
    if (n >= 0 || VerticesBeforeKnown) return ResolveReference(n, Vertices.size());
    PendingReferences.push_back({Corners.size(), n, Vertices.size()});
    return kNoVertex;
  }

  // Drops the corners from `firstCorner` on, of a face that is to be read again another way.
  void DropCorners(size_t firstCorner) {
    Corners.resize(firstCorner);
    while (!PendingReferences.empty() && PendingReferences.back().Corner >= firstCorner)
      PendingReferences.pop_back();
  }

  // Ends the face whose corners were appended to Corners from `firstCorner` on.
  void EndFace(size_t firstCorner) {
    if (onlyTriangles_ && Corners.size() - firstCorner != 3) {
      KeepFaceEnds(faces_ + 1);
      faceEnds_.push_back(Corners.size());
    } else if (!onlyTriangles_) {
      faceEnds_.push_back(Corners.size());
    }
    ++faces_;
  }

  // Faces of three corners each, `corners` holding theirs face after face.
  void AddTriangles(std::span<const uint32_t> corners) {
    const size_t first = Corners.size();
    Corners.insert(Corners.end(), corners.begin(), corners.end());
    if (!onlyTriangles_) {
      for (size_t end = first + 3; end <= Corners.size(); end += 3) faceEnds_.push_back(end);
    }
    faces_ += corners.size() / 3;
  }

  // A group statement after `faces` faces.
  void AddGroup(size_t faces, std::string_view name) {
    if (!Groups.empty() && Groups.back().Faces == faces) {
      Groups.back().Name.assign(name);
    } else {
      Groups.push_back({faces, std::string(name)});
    }
  }

  // Appends what the text's next part holds, read on its own, as if it had been read after this part.
  void Append(const Records& later);

 private:
  // Stops keeping triangles only, room made for `faces` face ends. The ends of the faces before are
  // written now, all at once, so that a failure to find the room leaves the records as they were.
  void KeepFaceEnds(size_t faces);

  static uint32_t ResolveReference(int32_t n, size_t verticesRead) {
    if (n > 0) return static_cast<uint32_t>(n - 1);
    const uint64_t back = static_cast<uint64_t>(-static_cast<int64_t>(n));
    if (n == 0 || back > verticesRead) return kNoVertex;
    return static_cast<uint32_t>(verticesRead - back);
  }

  // Most files hold nothing but triangles. While that lasts, face i's corners are Corners[3i, 3i + 3)
  // and no face ends are stored; after it, face i's corners end at faceEnds_[i] and start where face
  // i-1's end.
  bool onlyTriangles_ = true;
  LargeVector<size_t> faceEnds_;
  size_t faces_ = 0;
};

// Why a statement could not be read; each ends the parse.
enum class StatementFault { None, VertexNotNumbers, TooManyVertices, ReferenceNotNumber, FaceWithoutVertex };

// How the reading of a text, or of a part of it, ended.
struct PartEnd {
  StatementFault fault = StatementFault::None;
  size_t lines = 0;  // read, the failing one included
};

}  // namespace quorvi::obj
