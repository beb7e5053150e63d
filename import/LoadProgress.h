// What a load tells of itself: how long its stages took, and how far it has got while it runs.
//
// Plain C++: no Qt and no OpenGL here.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace quorvi {

using LoadClock = std::chrono::steady_clock;

// How long a load from a file took, stage by stage. The stages follow one another and none overlaps the
// next: the file is read whole before the parse starts, and the parse has ended before the build starts.
// - Reading: getting the file's bytes into memory.
// - Parsing: deleting the lists of the model before, the reader's parse into its records and the
//   centring of the bounds. The OBJ reader's two-part read of a large text (two halves read on two
//   threads at once, both after the whole file is in memory) is parsing.
// - Building: compiling the lists from the records, the OBJ reader's faces gathered ahead on a helper
//   thread included.
// What lies between them (the format's content check, dropping the records) belongs to none, so they add
// up to no more than the whole load. A stage the load never reached stays zero.
struct LoadTimes {
  LoadClock::duration Reading{};
  LoadClock::duration Parsing{};
  LoadClock::duration Building{};
};

// How far a load from a file has got, told to whoever watches it at coarse steps. The work is counted in
// the file's bytes, once for each stage (read, parsed, built): `total` is three times the file's size and
// `done` grows through the three shares up to it. Each stage tells its share as far as it sees it: the
// file is read in blocks of a few MiB, the OBJ reader's parse tells its position every few MiB (other
// parses tell only their end), the build tells its lists one by one. Steps smaller than a hundredth of
// the total are not passed on, so a watcher is called a hundred times or so at most; a file smaller than
// kWatchedSize loads before anyone could see a sign and tells nothing. The watcher is called on the
// loading thread, never while a list is being compiled: it may paint (and make another OpenGL context
// current) as long as it makes the sink's context current again.
class LoadProgress {
 public:
  using Watcher = std::function<void(uint64_t done, uint64_t total)>;
  static constexpr uint64_t kWatchedSize = uint64_t{1} << 20;

  LoadProgress() = default;
  explicit LoadProgress(Watcher watcher) : watcher_(std::move(watcher)) {}

  // A load of a file of `size` bytes begins; told nothing before, the stages below tell nothing either.
  void Begin(uint64_t size) {
    size_ = watcher_ && size >= kWatchedSize ? size : 0;
    told_ = 0;
  }
  // Something is to be told of the load begun: a stage that has to do work to tell its steps asks first.
  bool Watching() const { return size_ != 0; }
  // The stages' steps: `done` of `of`.
  void Read(uint64_t done, uint64_t of) { Tell(0, done, of); }
  void Parsed(uint64_t done, uint64_t of) { Tell(1, done, of); }
  void Built(uint64_t done, uint64_t of) { Tell(2, done, of); }
  // The load has ended: the whole is told (when anything was to be told) and nothing more until the next
  // Begin. `completed` false: the load left with an error, and only the telling ends.
  void End(bool completed = true);

 private:
  void Tell(uint64_t stage, uint64_t done, uint64_t of) {
    if (size_ != 0 && of != 0) TellWatcher(stage, done, of);
  }
  void TellWatcher(uint64_t stage, uint64_t done, uint64_t of);

  Watcher watcher_;
  uint64_t size_ = 0;  // of the file being loaded and watched; 0 while nothing is to be told
  uint64_t told_ = 0;  // the last `done` told
};

}  // namespace quorvi
