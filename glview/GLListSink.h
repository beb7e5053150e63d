// Compiles what a reader sends into OpenGL display lists of the current context.
#pragma once

#include "Utils.h"

class GLListSink : public quorvi::ListSink {
 public:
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
  bool compiling_ = false;
};
