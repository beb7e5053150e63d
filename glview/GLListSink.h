// Keeps what a reader sends as OpenGL geometry of the current context, list by list, and draws a list on
// request as a display list of the same calls would draw it (see GatheringSink for how).
//
// The gathered blocks become vertex buffer objects, one each once it is full or the load ends: on drivers
// that can draw from the application's memory the blocks are handed over as they are, with no copy. Calls
// that cannot be gathered are compiled into display lists of their own.
//
// The OpenGL objects belong to the context that was current when they were made: DeleteLists, with that
// context current, before it goes (the view says when: TGLControl::contextLost).
#pragma once

#include <map>
#include <optional>
#include <vector>

#include "GatheringSink.h"

class GLListSink : public GatheringSink {
 public:
  // Whether blocks are lent to drivers that can draw from the application's memory, or always copied.
  enum class BlockMemory { LendWhereSupported, Copy };
  explicit GLListSink(BlockMemory memory = BlockMemory::LendWhereSupported)
      : pinnedMemory_(memory == BlockMemory::Copy ? -1 : 0) {}

  void DeleteLists() override;

  // Draws a list in the current state; a list never compiled draws nothing.
  void DrawList(int32_t list);

 private:
  struct List {
    std::vector<Step> steps;
    // Set after its steps, as a display list leaves its last normal current.
    std::optional<quorvi::Vec3> lastNormal;
  };

  std::vector<Step>& OpenList(int32_t list) override;
  void CloseList(const std::optional<quorvi::Vec3>& lastNormal) override;
  void OpenCalls() override;
  void CloseCalls() override;
  void StartBlock() override;
  void FinishBlocks() override;
  void SealBlock();

  std::map<int32_t, List> lists_;
  List* openList_ = nullptr;  // between NewList and EndList
  std::vector<GLuint> displayLists_;
  // Whether the driver takes blocks as they are (0 unknown, 1 yes, -1 no).
  int pinnedMemory_;
};
