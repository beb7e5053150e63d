#include "GLFramebufferSink.h"

void GLFramebufferSink::DeleteLists() {
  if (InList()) EndList();
  ForgetFaceBounds();
}

std::vector<GLFramebufferSink::Step>& GLFramebufferSink::OpenList(int32_t) {
  return pending_;
}

void GLFramebufferSink::CloseList(const std::optional<quorvi::Vec3>& lastNormal) {
  DrawPending();
  if (lastNormal) SetCurrentNormal(*lastNormal);
}

// The calls go straight to the framebuffer, after the steps before them.
void GLFramebufferSink::OpenCalls() {
  DrawPending();
}

// The one block is drawn and emptied for the next vertices.
void GLFramebufferSink::StartBlock() {
  DrawPending();
  if (blocks_.empty()) blocks_.emplace_back();
  blocks_.back().count = 0;
}

void GLFramebufferSink::FinishBlocks() {
  FreeBlocks(false);
}

void GLFramebufferSink::DrawPending() {
  DrawSteps(pending_);
  pending_.clear();
}
