#include "LoadProgress.h"

#include <algorithm>

namespace quorvi {

namespace {

// Steps smaller than this part of the total are not passed on.
constexpr uint64_t kStepsInTotal = 100;
constexpr uint64_t kStages = 3;

}  // namespace

void LoadProgress::End(bool completed) {
  if (completed && size_ != 0 && told_ < kStages * size_) watcher_(kStages * size_, kStages * size_);
  size_ = 0;
}

void LoadProgress::TellWatcher(uint64_t stage, uint64_t done, uint64_t of) {
  const uint64_t total = kStages * size_;
  // In floating point: the bytes of a large file times those of another would not fit 64 bits.
  const double share = static_cast<double>(std::min(done, of)) / static_cast<double>(of);
  const uint64_t now = stage * size_ + static_cast<uint64_t>(share * static_cast<double>(size_));
  if (now <= told_ || now - told_ < total / kStepsInTotal) return;
  told_ = now;
  watcher_(now, total);
}

}  // namespace quorvi
