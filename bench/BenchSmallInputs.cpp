// Loads every file of at most 1 MiB under the given directories through the readers and reports the
// slowest load and the largest peak memory. The targets (under 1 s, under 256 MiB) are reported, not
// enforced: the exit status is 0 whatever the numbers.
//
//   bench_small_inputs [DIR...]
//
// Default directories: tests/data/regress, the fuzzers' corpora (build-fuzz/corpus) when present, and the
// hostile files bench/make-models writes. A file is loaded by the reader its extension names, else by the
// one its directory is named after (corpus/obj/...), else by every one.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "Formats.h"
#include "Readers.h"

namespace {

using namespace quorvi;
using namespace quorvi::bench;
namespace fs = std::filesystem;

constexpr uint64_t kMaxInput = uint64_t{1} << 20;
constexpr double kTimeTargetMs = 1000;
constexpr double kMemoryTargetMiB = 256;

ModelType TypeNamed(std::string_view name) {
  return ModelTypeNamed(UpperCase(name));
}

std::vector<ModelType> ReadersFor(const fs::path& file) {
  std::vector<ModelType> named;
  for (const FormatEntry& format : Formats()) {
    if (HasExtension(format, ExtensionOf(file.string()))) named.push_back(format.type);
  }
  if (!named.empty()) return named;
  if (const ModelType t = TypeNamed(file.parent_path().filename().string()); t != MT_NONE) return {t};
  std::vector<ModelType> all;
  for (const FormatEntry& format : Formats()) all.push_back(format.type);
  return all;
}

// Every reader named in `typeList` ("1,6,") on the file, each from its path as the browser loads.
void LoadWith(std::string_view typeList, const std::string& path) {
  while (!typeList.empty()) {
    const size_t comma = typeList.find(',');
    const ModelType type = static_cast<ModelType>(std::stoi(std::string(typeList.substr(0, comma))));
    typeList.remove_prefix(comma == std::string_view::npos ? typeList.size() : comma + 1);
    try {
      ModelState state;
      CountingSink sink;
      LoadModel(type, path, state, sink);
    } catch (const FileError&) {
    }
  }
}

struct Result {
  std::string path;
  double ms = 0;        // the slowest of the readers run on it, reading included
  double peakMiB = -1;  // of all of them in one child
};

}  // namespace

int main(int argc, char** argv) {
  // The loads of one file in a fresh process, for their peak memory: --peak-load TYPES PATH.
  if (argc == 4 && std::string_view(argv[1]) == "--peak-load") {
    LoadWith(argv[2], argv[3]);
    return 0;
  }
  PeakMeter::Start();
  std::vector<std::string> dirs;
  for (int i = 1; i < argc; ++i) dirs.emplace_back(argv[i]);
  if (dirs.empty()) {
    dirs = {std::string(QUORVI_SOURCE_DIR) + "/tests/data/regress",
            std::string(QUORVI_SOURCE_DIR) + "/build-fuzz/corpus",
            std::string(QUORVI_BENCH_MODELS) + "/hostile"};
  }

  std::vector<Result> results;
  for (const std::string& dir : dirs) {
    std::error_code error;
    if (!fs::is_directory(dir, error)) {
      std::cout << "not there, skipped: " << dir << "\n";
      continue;
    }
    size_t count = 0;
    for (auto it = fs::recursive_directory_iterator(dir, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
      // A file gone since it was listed (a fuzzer running meanwhile prunes its corpus) is passed over.
      std::error_code gone;
      if (!it->is_regular_file(gone) || it->file_size(gone) > kMaxInput || gone) continue;
      const std::string path = it->path().string();
      const std::vector<ModelType> types = ReadersFor(it->path());
      Result r;
      r.path = path;
      for (const ModelType type : types) {
        // Each reader is timed from the path, as the browser loads.
        const auto start = std::chrono::steady_clock::now();
        try {
          ModelState state;
          CountingSink sink;
          LoadModel(type, path, state, sink);
        } catch (const std::exception&) {
          // An unreadable file is the caller's to report; it still counts as handled.
        }
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        r.ms = std::max(r.ms, ms);
      }
      std::string typeList;
      for (const ModelType type : types) typeList += std::to_string(type) + ",";
      const int64_t peak = PeakMeter::Measure({"--peak-load", typeList, path}, {"--peak-load", "", path});
      r.peakMiB = peak < 0 ? -1 : static_cast<double>(peak) / (1024.0 * 1024.0);
      results.push_back(r);
      ++count;
    }
    std::cout << dir << ": " << count << " files\n";
  }
  if (results.empty()) {
    std::cout << "no files\n";
    return 0;
  }

  auto show = [](const Result& r) {
    std::printf("  %9.2f ms  %8.1f MiB  %s\n", r.ms, r.peakMiB, r.path.c_str());
  };
  std::sort(results.begin(), results.end(), [](const Result& a, const Result& b) { return a.ms > b.ms; });
  std::cout << "slowest loads:\n";
  for (size_t i = 0; i < std::min<size_t>(5, results.size()); ++i) show(results[i]);
  const Result slowest = results.front();
  std::sort(results.begin(), results.end(),
            [](const Result& a, const Result& b) { return a.peakMiB > b.peakMiB; });
  std::cout << "largest peak memory:\n";
  for (size_t i = 0; i < std::min<size_t>(5, results.size()); ++i) show(results[i]);
  const Result largest = results.front();
  const bool failedChild =
      std::any_of(results.begin(), results.end(), [](const Result& r) { return r.peakMiB < 0; });

  std::printf(
      "small-inputs: files=%zu slowest_ms=%.2f (%s, target < %.0f) peak_MiB=%.1f (%s, target < %.0f)%s\n",
      results.size(), slowest.ms, slowest.ms < kTimeTargetMs ? "met" : "MISSED", kTimeTargetMs,
      largest.peakMiB, largest.peakMiB < kMemoryTargetMiB ? "met" : "MISSED", kMemoryTargetMiB,
      failedChild ? " (a child process failed: see the -1 rows)" : "");
  return 0;
}
