#include "Readers.h"

#include <filesystem>

#include "Formats.h"
#include "ReaderSteps.h"

namespace quorvi {

namespace {

// The load of a file's bytes through the format's entry, once they pass its content check. `folder` is
// the file's own, for formats whose files use others beside them; none for bytes of no file.
void LoadChecked(const FormatEntry& format, std::string_view data, const std::string* folder,
                 ModelState& state, ListSink& sink) {
  // The catalogue probed the file when it was listed, but the file may have changed since: emptied, or
  // overwritten with something else. Such a file loads as a failure that says why, not as an empty model.
  if (!format.isContent(data)) {
    sink.DeleteLists();
    RecordLoadFailure(state, data.empty() ? "the file is empty" : format.notOfTheFormat);
    return;
  }
  if (folder != nullptr && format.loadFromMemoryInFolder != nullptr) {
    format.loadFromMemoryInFolder(data, *folder, state, sink);
  } else {
    format.loadFromMemory(data, state, sink);
  }
}

}  // namespace

void LoadModelFromMemory(ModelType type, std::string_view data, ModelState& state, ListSink& sink) {
  const FormatEntry* format = FormatOf(type);
  if (format != nullptr) LoadChecked(*format, data, nullptr, state, sink);
}

void LoadModel(ModelType type, const std::string& path, ModelState& state, ListSink& sink) {
  const FormatEntry* format = FormatOf(type);
  if (format == nullptr) return;
  const std::string folder = std::filesystem::path(path).parent_path().string();
  LoadFileInSteps(path, state, sink, [&](std::string_view data, ModelState& loaded, ListSink& lists) {
    LoadChecked(*format, data, &folder, loaded, lists);
  });
}

}  // namespace quorvi
