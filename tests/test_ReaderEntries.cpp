// What every reader's entries share: the path entry loads what the memory entry loads, and a file that
// cannot be read fails the probe (with the light's reason) and leaves the load entry before it touches
// the model or the lists.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "BoxModels.h"
#include "Format3DS.h"
#include "FormatASC.h"
#include "FormatDXF.h"
#include "FormatGLTF.h"
#include "FormatLWO.h"
#include "FormatLWO2.h"
#include "FormatOBJ.h"
#include "FormatPLY.h"
#include "FormatSTL.h"
#include "FormatT3D.h"
#include "Formats.h"
#include "RecordingSink.h"
#include "TempDir.h"
#include "Utils.h"

namespace quorvi {
namespace {

using Strings = std::vector<std::string>;

struct ReaderEntries {
  const char* format;
  bool (*probe)(const std::string& path, ModelState& state);
  void (*load)(const std::string& path, ModelState& state, ListSink& sink);
  void (*loadFromMemory)(std::string_view data, ModelState& state, ListSink& sink);
};

const ReaderEntries kReaders[] = {
    {"3DS", IsValid3DS, LoadModel3DS, LoadModel3DSFromMemory},
    {"ASC", IsValidASC, LoadModelASC, LoadModelASCFromMemory},
    {"DXF", IsValidDXF, LoadModelDXF, LoadModelDXFFromMemory},
    {"LWO", IsValidLWO, LoadModelLWO, LoadModelLWOFromMemory},
    {"T3D", IsValidT3D, LoadModelT3D, LoadModelT3DFromMemory},
    {"OBJ", IsValidOBJ, LoadModelOBJ, LoadModelOBJFromMemory},
    {"STL", IsValidSTL, LoadModelSTL, LoadModelSTLFromMemory},
    {"PLY", IsValidPLY, LoadModelPLY, LoadModelPLYFromMemory},
    {"GLTF", IsValidGLTF, LoadModelGLTF, LoadModelGLTFFromMemory},
    {"LWO2", IsValidLWO2, LoadModelLWO2, LoadModelLWO2FromMemory},
};

// The box in the reader's format.
boxes::ModelFile BoxFor(const ReaderEntries& reader) {
  for (const boxes::ModelFile& file : boxes::BoxInEveryFormat()) {
    if (std::string_view(file.format) == reader.format) return file;
  }
  throw std::logic_error("no box for this format");
}

// Paths that name no readable file: one that does not exist, and a directory with the format's extension.
Strings UnreadablePaths(const TempDir& dir, const boxes::ModelFile& box) {
  std::filesystem::create_directory(dir.Path("folder-" + box.fileName));
  return {dir.Path("missing-" + box.fileName), dir.Path("folder-" + box.fileName)};
}

TEST(FormatTable, EachReaderHasOneRowThatHoldsItsEntries) {
  ASSERT_EQ(Formats().size(), std::size(kReaders));
  for (const ReaderEntries& reader : kReaders) {
    SCOPED_TRACE(reader.format);
    const FormatEntry* row = FormatNamed(reader.format);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->probe, reader.probe);
    EXPECT_EQ(row->loadFromMemory, reader.loadFromMemory);
    EXPECT_EQ(FormatOf(row->type), row);
    EXPECT_EQ(ModelTypeName(row->type), reader.format);
    EXPECT_EQ(ModelTypeNamed(reader.format), row->type);
    // The content check is the probe's: the reader's box passes it, the empty file does not.
    EXPECT_TRUE(row->isContent(BoxFor(reader).bytes));
    EXPECT_FALSE(row->isContent(""));
  }
  EXPECT_EQ(FormatOf(MT_NONE), nullptr);
  EXPECT_EQ(ModelTypeName(MT_NONE), "");
  EXPECT_EQ(ModelTypeNamed("TXT"), MT_NONE);
}

TEST(FormatTable, AnExtensionIsOneWholeWordOfTheRowsList) {
  FormatEntry row = *Formats().begin();
  row.extensions = "GLTF GLB";
  const struct {
    std::string_view extension;
    bool taken;
  } cases[] = {{"GLTF", true}, {"GLB", true},       {"GL", false},  {"LTF", false},
               {"", false},    {"GLTF GLB", false}, {"GLBX", false}};
  for (const auto& c : cases) EXPECT_EQ(HasExtension(row, c.extension), c.taken) << c.extension;
  // Every row's extensions pick a row, the first of which takes them.
  for (const FormatEntry& format : Formats()) {
    EXPECT_FALSE(format.extensions.empty()) << format.name;
    const FormatEntry* first =
        FirstFormatWithExtension(format.extensions.substr(0, format.extensions.find(' ')));
    ASSERT_NE(first, nullptr) << format.name;
    EXPECT_LE(first->type, format.type) << format.name;
  }
  EXPECT_EQ(FirstFormatWithExtension("TXT"), nullptr);
}

TEST(ReaderEntries, TheFileEntryLoadsWhatTheMemoryEntryLoads) {
  TempDir dir;
  for (const ReaderEntries& reader : kReaders) {
    SCOPED_TRACE(reader.format);
    const boxes::ModelFile box = BoxFor(reader);
    ModelState fromFile, fromMemory;
    fromMemory.FileName = box.fileName;  // what the file entry takes from the path
    RecordingSink fileSink(&fromFile.MeshNames), memorySink(&fromMemory.MeshNames);
    reader.load(dir.Write(box.fileName, box.bytes), fromFile, fileSink);
    reader.loadFromMemory(box.bytes, fromMemory, memorySink);
    EXPECT_FALSE(fromFile.LoadFailed);
    EXPECT_GT(fromFile.PolygonCount, 0);
    EXPECT_EQ(fileSink.Trace(), memorySink.Trace());
    EXPECT_EQ(fileSink.Lists(), memorySink.Lists());
    EXPECT_EQ(fromFile.MeshNames, fromMemory.MeshNames);
    EXPECT_EQ(fromFile.VertexCount, fromMemory.VertexCount);
    EXPECT_EQ(fromFile.ModelScale, fromMemory.ModelScale);
  }
}

// A file of whole pages, 4 MiB and more, is mapped where it can be leased, and the mapping ends where the
// file does: a reader that looked one byte past the end would end the process rather than read a spare
// byte. Each box is followed by line feeds up to the last byte, which the readers must read up to and stop
// at; file and memory entries end alike, loaded or failed.
TEST(ReaderEntries, AFileOfWholePagesIsReadUpToItsLastByteAndNoFurther) {
  TempDir dir;
  constexpr size_t kPages = (size_t{4} << 20) / 4096 + 1;
  for (const ReaderEntries& reader : kReaders) {
    SCOPED_TRACE(reader.format);
    const boxes::ModelFile box = BoxFor(reader);
    std::string bytes = box.bytes;
    bytes.resize(kPages * 4096, '\n');
    ModelState fromFile, fromMemory;
    fromMemory.FileName = box.fileName;
    RecordingSink fileSink(&fromFile.MeshNames), memorySink(&fromMemory.MeshNames);
    reader.load(dir.Write(box.fileName, bytes), fromFile, fileSink);
    reader.loadFromMemory(bytes, fromMemory, memorySink);
    EXPECT_EQ(fromFile.LoadFailed, fromMemory.LoadFailed);
    EXPECT_EQ(fromFile.LoadError, fromMemory.LoadError);
    EXPECT_EQ(fileSink.Trace(), memorySink.Trace());
    EXPECT_EQ(fromFile.PolygonCount, fromMemory.PolygonCount);
  }
}

TEST(ReaderEntries, AFileThatCannotBeReadFailsTheProbeWithItsReason) {
  TempDir dir;
  for (const ReaderEntries& reader : kReaders) {
    for (const std::string& path : UnreadablePaths(dir, BoxFor(reader))) {
      SCOPED_TRACE(path);
      ModelState state;
      EXPECT_FALSE(reader.probe(path, state));
      EXPECT_TRUE(state.LoadFailed);
      EXPECT_NE(state.LoadError.find(path), std::string::npos) << state.LoadError;
    }
  }
}

TEST(ReaderEntries, AFileThatCannotBeReadLeavesTheLoadBeforeAnythingIsTouched) {
  TempDir dir;
  for (const ReaderEntries& reader : kReaders) {
    for (const std::string& path : UnreadablePaths(dir, BoxFor(reader))) {
      SCOPED_TRACE(path);
      ModelState state;
      state.MeshCount = 4;
      state.MeshNames = {"kept"};
      state.ModelScale = 3;
      RecordingSink sink(&state.MeshNames);
      EXPECT_THROW(reader.load(path, state, sink), FileError);
      EXPECT_EQ(sink.Trace(), "");  // not even DeleteLists: the previous lists stay
      EXPECT_EQ(state.MeshCount, 4);
      EXPECT_EQ(state.MeshNames, Strings{"kept"});
      EXPECT_EQ(state.ModelScale, 3);
      EXPECT_FALSE(state.LoadFailed);  // the caller records it, with the error's text
    }
  }
}

}  // namespace
}  // namespace quorvi
