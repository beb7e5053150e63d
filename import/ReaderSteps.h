// The steps every reader's entries take in the same order: the load from memory, the load from a file and
// the probe. Each reader supplies what is its own (its records, its parse, its build, its content check);
// the failure handling inside those stays the reader's.
//
// Plain C++: no Qt and no OpenGL here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "FaceBox.h"
#include "FileReading.h"
#include "ListSink.h"
#include "ModelState.h"

namespace quorvi {

// Who finishes the bounds (centres and scales the model): the load, once the parse is done, or the parse
// itself, at the point after which nothing widens them (a file that never gets there keeps them as reset).
enum class BoundsFinish { AfterParse, ByParse };

// The parse of a load: the reader's records start empty, the bounds are reset, `parse(data, records, state)`
// reads the file into the records (and counts and bounds into the state), and the bounds are finished.
// Gives the records for the build.
template <typename Records, typename Parse>
Records ParseInSteps(std::string_view data, ModelState& state, Parse&& parse,
                     BoundsFinish finish = BoundsFinish::AfterParse) {
  Records records;
  ResetModelBounds(state);
  parse(data, records, state);
  if (finish == BoundsFinish::AfterParse) FinishModelBounds(state);
  return records;
}

// Centres and scales the model on the box of its faces' corners, found by a build into a sink that only
// keeps that box, with every vertex where the file puts it (centring on 0 and scaling by 1 change no
// coordinate, so a build that moves its vertex records in place leaves them as they were). That build works
// on a copy of the state, whose counts, names and failures are dropped. With no face the model stays
// centred on every vertex.
template <typename Records, typename Build>
void CentreOnFaceCorners(Records& records, ModelState& state, Build& build) {
  ModelState asInTheFile = state;
  asInTheFile.ModelCenter = {};
  asInTheFile.ModelScale = 1;
  asInTheFile.Progress = LoadProgress();
  FaceBoxSink faces;
  build(records, asInTheFile, faces);
  const FaceBox& box = faces.Box();
  if (box.Empty()) return;
  ResetModelBounds(state);
  state.ModelBounds = {box.low.x, box.high.x, box.low.y, box.high.y, box.low.z, box.high.z};
  FinishModelBounds(state);
}

// A load from memory: the lists of the model before are deleted, the parse runs as above, then
// `build(records, state, sink)` compiles the lists. The two are timed (state.Times) and their ends told
// to the load's watcher; the build tells its own steps.
template <typename Records, typename Parse, typename Build>
void LoadInSteps(std::string_view data, ModelState& state, ListSink& sink, Parse&& parse, Build&& build,
                 BoundsFinish finish = BoundsFinish::AfterParse) {
  const LoadClock::time_point parseStart = LoadClock::now();
  sink.DeleteLists();
  Records records = ParseInSteps<Records>(data, state, parse, finish);
  if (state.CentreOnFaces) CentreOnFaceCorners(records, state, build);
  state.Progress.Parsed(1, 1);
  const LoadClock::time_point buildStart = LoadClock::now();
  state.Times.Parsing = buildStart - parseStart;
  build(records, state, sink);
  state.Times.Building = LoadClock::now() - buildStart;
}

// A load from the file at `path`: the whole file is read (or mapped, HoldWholeFile) before anything else, so
// an error opening or reading it leaves as FileError with the model's counts and lists untouched; then
// `loadFromMemory(data, state, sink)`, with state.FileName the file's name, the file held until it returns.
// The read is timed, and the load's watcher (state.Progress) told of it from its start to its end.
template <typename LoadFromMemory>
void LoadFileInSteps(const std::string& path, ModelState& state, ListSink& sink,
                     LoadFromMemory&& loadFromMemory) {
  state.FileBytes = 0;
  state.Times = {};
  state.FileName = path.substr(path.find_last_of('/') + 1);
  try {
    const LoadClock::time_point readStart = LoadClock::now();
    const HeldFile data = HoldWholeFile(path, [&state](uint64_t read, uint64_t size) {
      if (read == 0) state.Progress.Begin(size);
      state.Progress.Read(read, size);
    });
    state.Times.Reading = LoadClock::now() - readStart;
    state.FileBytes = data.View().size();
    loadFromMemory(data.View(), state, sink);
  } catch (...) {
    state.Progress.End(false);
    throw;
  }
  state.Progress.End();
}

// A probe: `check()` reads what it needs of the file and decides. A file that cannot be opened or read is
// no model, and its error is recorded as the load's failure, so that the catalogue can say why.
template <typename Check>
bool ProbeFile(ModelState& state, Check&& check) {
  try {
    return check();
  } catch (const std::exception& error) {
    RecordLoadFailure(state, error);
    return false;
  }
}

// The probe of a format whose content check needs only the file's first `count` bytes.
inline bool ProbeFileStart(const std::string& path, size_t count, ModelState& state,
                           bool (*isContent)(std::string_view data)) {
  return ProbeFile(state, [&] {
    const std::vector<char> start = ReadFileStart(path, count);
    return isContent(std::string_view(start.data(), start.size()));
  });
}

}  // namespace quorvi
