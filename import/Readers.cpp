#include "Readers.h"

namespace quorvi {

void LoadModelFromMemory(ModelType type, std::string_view data, ModelState& state, ListSink& sink) {
  switch (type) {
    default: break;
  }
  (void)data;
  (void)state;
  (void)sink;
}

void LoadModel(ModelType type, const std::string& path, ModelState& state, ListSink& sink) {
  if (ModelTypeName(type).empty()) return;
  const std::vector<char> data = ReadWholeFile(path);
  LoadModelFromMemory(type, std::string_view(data.data(), data.size()), state, sink);
}

}  // namespace quorvi
