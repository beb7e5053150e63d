// Compiling a reader's meshes into the list sink: the naming, numbering and failure handling every reader
// shares, and the sending of triangles and polygons with their normals.
//
// Plain C++: no Qt and no OpenGL here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>
#include <string>
#include <vector>

#include "FaceNormals.h"
#include "ListSink.h"
#include "ModelState.h"

namespace quorvi {

// The counters are 32-bit and are summed across loads; they wrap rather than overflow.
inline int32_t AddWrapping(int32_t total, size_t amount) {
  return static_cast<int32_t>(static_cast<uint32_t>(total) + static_cast<uint32_t>(amount));
}

// Begins and ends the primitives of the list being compiled, and knows whether one is open, so that a
// failure halfway can end it.
class ListPrimitives {
 public:
  explicit ListPrimitives(ListSink& sink) : sink_(sink) {}
  void Begin(Primitive primitive) {
    sink_.Begin(primitive);
    open_ = true;
  }
  void End() {
    open_ = false;
    sink_.End();
  }
  // After a failure: ends the primitive it left open, if any.
  void EndOpen() {
    if (open_) End();
  }

  // A polygon of `count` corners, `cornerAt(i)` giving corner i as it is to be sent: the normal of its
  // first three corners, then every corner, sent whole. Fewer than three corners have no plane: they are
  // sent without a normal.
  template <typename CornerAt>
  void Polygon(size_t count, CornerAt&& cornerAt) {
    if (count < 3) {
      SendWithoutNormal(count, cornerAt);
      return;
    }
    GatherCorners(count, cornerAt);
    // The sink leaves no polygon open, even when it fails.
    sink_.Polygon(ComputeFaceNormal(corners_[0], corners_[1], corners_[2], kNormalLength), corners_);
  }
  // The same, its normal computed already (and not used for fewer than three corners).
  template <typename CornerAt>
  void Polygon(Vec3 normal, size_t count, CornerAt&& cornerAt) {
    if (count < 3) {
      SendWithoutNormal(count, cornerAt);
      return;
    }
    GatherCorners(count, cornerAt);
    sink_.Polygon(normal, corners_);
  }
  // A polygon of three corners given as they are to be sent, its normal computed already.
  void Polygon(Vec3 normal, const std::array<Vec3, 3>& corners) { sink_.Polygon(normal, corners); }
  // Polygons of three corners, polygon i with normals[i].
  void PolygonsOfThree(std::span<const Vec3> normals, std::span<const std::array<Vec3, 3>> polygons) {
    sink_.PolygonsOfThree(normals, polygons);
  }

 private:
  template <typename CornerAt>
  void SendWithoutNormal(size_t count, CornerAt& cornerAt) {
    Begin(Primitive::Polygon);
    for (size_t i = 0; i < count; ++i) sink_.Vertex(cornerAt(i));
    End();
  }
  template <typename CornerAt>
  void GatherCorners(size_t count, CornerAt& cornerAt) {
    corners_.clear();
    for (size_t i = 0; i < count; ++i) corners_.push_back(cornerAt(i));
  }

  ListSink& sink_;
  bool open_ = false;
  std::vector<Vec3> corners_;  // the polygon being sent, its room kept from polygon to polygon
};

// Compiles list `list`, whose primitives `send(primitives)` sends. A failure halfway still ends the open
// primitive and the list before it goes on, so the view is never left compiling.
template <typename Send>
void CompileList(int32_t list, ListSink& sink, Send&& send) {
  sink.NewList(list);
  ListPrimitives primitives(sink);
  try {
    send(primitives);
  } catch (...) {
    primitives.EndOpen();
    sink.EndList();
    throw;
  }
  sink.EndList();
}

// Compiles `count` lists, numbered on from state.MeshCount: list k is named `nameOf(k)`, and
// `send(k, primitives)` sends its primitives. A failure is recorded as the load's, and the lists after the
// failing one are neither named nor compiled. The load's watcher is told of each list begun.
template <typename NameOf, typename Send>
void BuildLists(size_t count, ModelState& state, ListSink& sink, NameOf&& nameOf, Send&& send) {
  try {
    for (size_t k = 0; k < count; ++k) {
      state.Progress.Built(k, count);
      state.MeshNames.push_back(nameOf(k));
      state.MeshCount = AddWrapping(state.MeshCount, 1);
      CompileList(state.MeshCount, sink, [&](ListPrimitives& primitives) { send(k, primitives); });
    }
  } catch (const std::exception& error) {
    RecordLoadFailure(state, error);
  }
}

// The same for one list per item, named by the item's Name: `send(item, primitives)` sends its primitives.
template <typename Item, typename Send>
void BuildNamedLists(const std::vector<Item>& items, ModelState& state, ListSink& sink, Send&& send) {
  BuildLists(
      items.size(), state, sink, [&](size_t k) -> const std::string& { return items[k].Name; },
      [&](size_t k, ListPrimitives& primitives) { send(items[k], primitives); });
}

// The normal of the triangle's corners once centred and scaled, then those corners. Inline, as the
// readers call it for every face of a model.
inline void SendTriangle(const std::array<Vec3, 3>& corners, const ModelState& state, ListSink& sink) {
  const Vec3 p0 = TransformVertex(state, corners[0]);
  const Vec3 p1 = TransformVertex(state, corners[1]);
  const Vec3 p2 = TransformVertex(state, corners[2]);
  sink.Triangle(ComputeFaceNormal(p0, p1, p2, kNormalLength), {p0, p1, p2});
}

}  // namespace quorvi
