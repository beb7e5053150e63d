#include "Readers.h"

#include "Formats.h"
#include "ReaderSteps.h"

namespace quorvi {

void LoadModelFromMemory(ModelType type, std::string_view data, ModelState& state, ListSink& sink) {
  const FormatEntry* format = FormatOf(type);
  if (format == nullptr) return;
  // The catalogue probed the file when it was listed, but the file may have changed since: emptied, or
  // overwritten with something else. Such a file loads as a failure that says why, not as an empty model.
  if (!format->isContent(data)) {
    sink.DeleteLists();
    RecordLoadFailure(state, data.empty() ? "the file is empty" : format->notOfTheFormat);
    return;
  }
  format->loadFromMemory(data, state, sink);
}

void LoadModel(ModelType type, const std::string& path, ModelState& state, ListSink& sink) {
  if (FormatOf(type) == nullptr) return;
  LoadFileInSteps(path, state, sink, [type](std::string_view data, ModelState& loaded, ListSink& lists) {
    LoadModelFromMemory(type, data, loaded, lists);
  });
}

}  // namespace quorvi
