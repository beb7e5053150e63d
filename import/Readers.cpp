#include "Readers.h"

#include "Format3DS.h"
#include "FormatASC.h"
#include "FormatDXF.h"
#include "FormatLWO.h"
#include "FormatOBJ.h"
#include "FormatT3D.h"

namespace quorvi {

namespace {

// A reader as a load reaches it: the content check its format's probe makes, why a file that fails it is
// refused, and its load from memory.
struct ReaderEntry {
  ModelType type;
  bool (*passesContentCheck)(std::string_view data);
  std::string_view notOfTheFormat;
  void (*load)(std::string_view data, ModelState& state, ListSink& sink);
};

constexpr ReaderEntry kReaders[] = {
    {MT_3DS, Is3DSContent, "not a 3DS file: it does not begin with the main chunk (bytes 4D 4D)",
     LoadModel3DSFromMemory},
    {MT_DXF, IsDXFContent, "not a DXF file: its first 255 bytes hold no 0 line followed by a SECTION line",
     LoadModelDXFFromMemory},
    {MT_ASC, IsASCContent, "not an ASC file: no line begins with \"Named object\"", LoadModelASCFromMemory},
    {MT_LWO, IsLWOContent, "not an LWO file: it is no FORM of type LWOB as long as the file",
     LoadModelLWOFromMemory},
    {MT_T3D, IsT3DContent, "not a T3D file: it does not begin with \"Begin PolyList\"",
     LoadModelT3DFromMemory},
    {MT_OBJ, IsOBJContent, "not an OBJ file: no line begins with \"v \"", LoadModelOBJFromMemory},
};

const ReaderEntry* ReaderFor(ModelType type) {
  for (const ReaderEntry& reader : kReaders) {
    if (reader.type == type) return &reader;
  }
  return nullptr;
}

}  // namespace

void LoadModelFromMemory(ModelType type, std::string_view data, ModelState& state, ListSink& sink) {
  const ReaderEntry* reader = ReaderFor(type);
  if (reader == nullptr) return;
  // The catalogue probed the file when it was listed, but the file may have changed since: emptied, or
  // overwritten with something else. Such a file loads as a failure that says why, not as an empty model.
  if (!reader->passesContentCheck(data)) {
    sink.DeleteLists();
    RecordLoadFailure(state, data.empty() ? "the file is empty" : reader->notOfTheFormat);
    return;
  }
  reader->load(data, state, sink);
}

void LoadModel(ModelType type, const std::string& path, ModelState& state, ListSink& sink) {
  if (ReaderFor(type) == nullptr) return;
  const LargeVector<char> data = ReadWholeFile(path);
  LoadModelFromMemory(type, ViewOf(data), state, sink);
}

}  // namespace quorvi
