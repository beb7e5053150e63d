// A libFuzzer target for one reader (QUORVI_FUZZ_FORMAT names its row of the format table): the bytes go
// through the format's content check, as a file, and through the load entry, into a sink that stops the run
// when the reader drives it out of order or leaves a list open.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Detection.h"
#include "Formats.h"
#include "Readers.h"
#include "RecordingSink.h"

namespace {

const quorvi::FormatEntry& FuzzedFormat() {
  static const quorvi::FormatEntry* const format = quorvi::FormatNamed(QUORVI_FUZZ_FORMAT);
  if (format == nullptr) {
    std::fprintf(stderr, "no format %s in the format table\n", QUORVI_FUZZ_FORMAT);
    std::abort();
  }
  return *format;
}

// The content check reads a file by its name; each run writes the bytes to one in memory-backed /dev/shm.
const std::string& ProbeFile() {
  static const std::string path =
      "/dev/shm/quorvi-fuzz-" + std::to_string(getpid()) + "." + std::string(FuzzedFormat().name);
  return path;
}

void Probe(const uint8_t* data, size_t size) {
  FILE* file = std::fopen(ProbeFile().c_str(), "wb");
  if (!file) return;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  quorvi::ModelState state;
  quorvi::DetectModelType(ProbeFile(), state);
}

// Only counts and checks the order of calls: a fuzzer's input may hold many thousands of vertices.
class OrderCheck : public quorvi::RecordingSink {
 protected:
  void Record(const Call&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Probe(data, size);
  quorvi::ModelState state;
  OrderCheck sink;
  quorvi::LoadModelFromMemory(FuzzedFormat().type,
                              std::string_view(reinterpret_cast<const char*>(data), size), state, sink);
  for (const std::string& misuse : sink.Misuse()) {
    std::fprintf(stderr, "sink misuse: %s\n", misuse.c_str());
    std::abort();
  }
  if (state.MeshNames.size() != static_cast<size_t>(state.MeshCount)) {
    std::fprintf(stderr, "%zu mesh names for %d lists\n", state.MeshNames.size(), state.MeshCount);
    std::abort();
  }
  return 0;
}
