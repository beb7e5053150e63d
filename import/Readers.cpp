#include "Readers.h"

#include "Format3DS.h"
#include "FormatASC.h"
#include "FormatDXF.h"
#include "FormatOBJ.h"
#include "FormatLWO.h"
#include "FormatT3D.h"

namespace quorvi {

void LoadModelFromMemory(ModelType type, std::string_view data, ModelState& state, ListSink& sink) {
  switch (type) {
    case MT_3DS:
      LoadModel3DSFromMemory(data, state, sink);
      break;
    case MT_ASC:
      LoadModelASCFromMemory(data, state, sink);
      break;
    case MT_DXF:
      LoadModelDXFFromMemory(data, state, sink);
      break;
    case MT_T3D:
      LoadModelT3DFromMemory(data, state, sink);
      break;
    case MT_LWO:
      LoadModelLWOFromMemory(data, state, sink);
      break;
    case MT_OBJ:
      LoadModelOBJFromMemory(data, state, sink);
      break;
    default:
      break;
  }
}

void LoadModel(ModelType type, const std::string& path, ModelState& state, ListSink& sink) {
  if (ModelTypeName(type).empty()) return;
  const LargeVector<char> data = ReadWholeFile(path);
  LoadModelFromMemory(type, ViewOf(data), state, sink);
}

}  // namespace quorvi
