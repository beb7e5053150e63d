// Points and the list sink: what a reader compiles its meshes into.
//
// Plain C++: no Qt and no OpenGL here.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace quorvi {

struct Vec3 {
  float x = 0, y = 0, z = 0;
  friend bool operator==(const Vec3&, const Vec3&) = default;
};

// Points: each vertex a point of its own, without a normal (models that are only points).
enum class Primitive { Triangles, Polygon, Points };

// What a reader compiles its meshes into. The browser keeps them as OpenGL geometry, list by list; the
// tools and tests implement it by counting or recording.
struct ListSink {
  virtual ~ListSink() = default;
  virtual void DeleteLists() = 0;          // remove lists 1 to 65534
  virtual void NewList(int32_t list) = 0;  // start compiling list `list`
  virtual void Begin(Primitive primitive) = 0;
  virtual void Normal(Vec3 normal) = 0;
  virtual void Vertex(Vec3 vertex) = 0;
  virtual void End() = 0;
  virtual void EndList() = 0;
  // A polygon with one normal: the same as Begin(Polygon), Normal(normal), a Vertex for each corner and
  // End(), and a failure after the Begin ends the polygon before it goes on. Sinks that can take a polygon
  // whole save the calls.
  virtual void Polygon(Vec3 normal, std::span<const Vec3> corners) {
    Begin(Primitive::Polygon);
    try {
      Normal(normal);
      for (const Vec3& corner : corners) Vertex(corner);
    } catch (...) {
      End();
      throw;
    }
    End();
  }
  // A triangle of a triangle run (between Begin(Triangles) and End) with one normal: the same as
  // Normal(normal) and a Vertex for each corner.
  virtual void Triangle(Vec3 normal, const std::array<Vec3, 3>& corners) {
    Normal(normal);
    for (const Vec3& corner : corners) Vertex(corner);
  }
  // Triangles of a triangle run, triangle i with normals[i] (normals holds as many): the same as Triangle
  // for each in turn. Sinks that can take many at once save the calls.
  virtual void Triangles(std::span<const Vec3> normals, std::span<const std::array<Vec3, 3>> triangles) {
    for (size_t i = 0; i < triangles.size(); ++i) Triangle(normals[i], triangles[i]);
  }
  // Polygons of three corners, polygon i with normals[i]: the same as Polygon for each in turn.
  virtual void PolygonsOfThree(std::span<const Vec3> normals, std::span<const std::array<Vec3, 3>> polygons) {
    for (size_t i = 0; i < polygons.size(); ++i) Polygon(normals[i], polygons[i]);
  }
};

}  // namespace quorvi
