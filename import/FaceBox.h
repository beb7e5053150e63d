// The box around the corners of a model's faces: triangles and polygons of three corners or more, not the
// points and lines that shorter polygons draw, nor vertices no face uses.
//
// Plain C++: no Qt and no OpenGL here.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "ListSink.h"

namespace quorvi {

// A box in the coordinates the corners were given in; empty (low above high) until a corner widens it.
struct FaceBox {
  static constexpr float kInfinity = std::numeric_limits<float>::infinity();
  Vec3 low{kInfinity, kInfinity, kInfinity};
  Vec3 high{-kInfinity, -kInfinity, -kInfinity};

  bool Empty() const { return !(low.x <= high.x); }
  // std::min and std::max keep the bound when the coordinate is not a number.
  void Widen(const Vec3& corner) {
    low.x = std::min(low.x, corner.x);
    low.y = std::min(low.y, corner.y);
    low.z = std::min(low.z, corner.z);
    high.x = std::max(high.x, corner.x);
    high.y = std::max(high.y, corner.y);
    high.z = std::max(high.z, corner.z);
  }
};

// A sink that compiles nothing and keeps only the box of the faces sent to it.
class FaceBoxSink final : public ListSink {
 public:
  const FaceBox& Box() const { return box_; }

  void DeleteLists() override { box_ = {}; }
  void NewList(int32_t) override {}
  void Begin(Primitive primitive) override {
    primitive_ = primitive;
    corners_.clear();
  }
  void Normal(Vec3) override {}
  void Vertex(Vec3 vertex) override {
    if (primitive_ == Primitive::Points) return;  // no face
    if (primitive_ == Primitive::Triangles)
      box_.Widen(vertex);
    else
      corners_.push_back(vertex);
  }
  void End() override {
    WidenByPolygon(corners_);
    corners_.clear();
  }
  void EndList() override {}
  void Polygon(Vec3, std::span<const Vec3> corners) override { WidenByPolygon(corners); }
  void Triangle(Vec3, const std::array<Vec3, 3>& corners) override {
    for (const Vec3& corner : corners) box_.Widen(corner);
  }

 private:
  void WidenByPolygon(std::span<const Vec3> corners) {
    if (corners.size() < 3) return;
    for (const Vec3& corner : corners) box_.Widen(corner);
  }

  FaceBox box_;
  Primitive primitive_ = Primitive::Polygon;
  std::vector<Vec3> corners_;
};

}  // namespace quorvi
