#include "Readers.h"

#include "Format3DS.h"

namespace quorvi {

void LoadModelFromMemory(ModelType type, std::string_view data, ModelState& state, ListSink& sink) {
  switch (type) {
    case MT_3DS:
      LoadModel3DSFromMemory(data, state, sink);
      break;
    default:
      break;
  }
}

void LoadModel(ModelType type, const std::string& path, ModelState& state, ListSink& sink) {
  if (ModelTypeName(type).empty()) return;
  const std::vector<char> data = ReadWholeFile(path);
  LoadModelFromMemory(type, std::string_view(data.data(), data.size()), state, sink);
}

}  // namespace quorvi
