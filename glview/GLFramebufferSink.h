// Draws what a reader sends at once into the current framebuffer, with whatever state and transform the
// caller set, instead of keeping lists: a picture drawn once needs none. Each list's steps are drawn when
// the list ends, or earlier where calls sent as they come must follow them or the one block of gathered
// triangles is full and is then reused.
//
// Filled, the picture is the one a GLListSink's lists draw; outlined or as points it can differ where the
// driver pads a polygon of fewer than three corners inside a display list but leaves it out when drawing
// at once.
#pragma once

#include <optional>
#include <vector>

#include "GatheringSink.h"

class GLFramebufferSink : public GatheringSink {
 public:
  GLFramebufferSink() = default;

  // Nothing is kept: closes a list left open, which draws it.
  void DeleteLists() override;

 private:
  std::vector<Step>& OpenList(int32_t list) override;
  void CloseList(const std::optional<quorvi::Vec3>& lastNormal) override;
  void OpenCalls() override;
  void CloseCalls() override {}
  void StartBlock() override;
  void FinishBlocks() override;
  void DrawPending();

  // Steps gathered and not drawn yet.
  std::vector<Step> pending_;
};
