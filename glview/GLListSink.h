// Compiles what a reader sends into OpenGL display lists of the current context.
//
// Triangles are not compiled one primitive each: runs of them (a triangle list, or polygons of exactly
// three corners) are gathered with their normals and compiled as one array draw, which the driver
// compiles faster and draws many times faster. Everything else (polygons of other sizes, vertices before
// the list's first normal, calls out of order) is compiled as it comes, one call each, after the
// triangles gathered before it, so that the list draws exactly what the calls describe, in their order,
// filled, outlined or as points.
//
// A picture drawn once needs no lists: with Target::Framebuffer the same calls are drawn at once into
// the current framebuffer, with whatever state and transform the caller set for all the lists. Filled,
// that is the picture the lists draw; outlined or as points it can differ where the driver pads a
// polygon of fewer than three corners inside a list but leaves it out when drawing at once.
#pragma once

#include <vector>

#include "Utils.h"

class GLListSink : public quorvi::ListSink {
 public:
  enum class Target { Lists, Framebuffer };
  explicit GLListSink(Target target = Target::Lists) : target_(target) {}

  void DeleteLists() override;
  void NewList(int32_t list) override;
  void Begin(quorvi::Primitive primitive) override;
  void Normal(quorvi::Vec3 normal) override;
  void Vertex(quorvi::Vec3 vertex) override;
  void End() override;
  void EndList() override;

  // Closes a list a reader left open, so the view never stays in list-compilation mode.
  void FinishOpenList();

 private:
  // One call of the primitive being read, kept until its End shows whether it joins the triangle run.
  struct Call {
    bool isNormal;
    quorvi::Vec3 value;
  };

  void CompileTriangles();
  void CompileCalls();

  Target target_;
  // Between NewList and EndList: the calls are gathered (compiled, or drawn, as they can be).
  bool compiling_ = false;
  bool inPrimitive_ = false;
  quorvi::Primitive primitive_ = quorvi::Primitive::Triangles;
  // The list's current normal, once it has set one: gathered vertices carry it.
  bool normalKnown_ = false;
  quorvi::Vec3 normal_;
  // normal_ changed, or an array draw left the current normal undefined, since the last normal call.
  bool normalPending_ = false;
  // The primitive being read: its calls, and whether it can join the run (every vertex after a normal).
  std::vector<Call> calls_;
  bool gatherable_ = true;
  // The run of triangles gathered and not yet compiled: a normal for every vertex.
  std::vector<quorvi::Vec3> positions_;
  std::vector<quorvi::Vec3> normals_;
};
