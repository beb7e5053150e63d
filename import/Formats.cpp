// The format table.
#include "Formats.h"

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

namespace quorvi {

namespace {

// Holds the constant table of readers and answers each lookup by walking it from the first row.
// The lookups hand out pointers into the table, which lives as long as the program, so callers
// neither own nor free them. HasExtension splits one row's extension list and
// FirstFormatWithExtension applies it row by row, so row order decides between rows that share an
// extension: "LWO" gives the LWO row, never LWO2. ModelTypeName and ModelTypeNamed convert through
// FormatOf and FormatNamed and turn a miss into an empty name or MT_NONE.
constexpr FormatEntry kFormats[] = {
    {MT_3DS,
     "3DS",
     "3DS",
     IsValid3DS,
     Is3DSContent,
     k3DSProbeBytes,
     "not a 3DS file: it does not begin with the main chunk (bytes 4D 4D)",
     LoadModel3DSFromMemory,
     {223, 235, 246}},
    {MT_DXF,
     "DXF",
     "DXF",
     IsValidDXF,
     IsDXFContent,
     kDXFProbeBytes,
     "not a DXF file: its first 255 bytes hold no 0 line followed by a SECTION line",
     LoadModelDXFFromMemory,
     {255, 223, 223}},
    {MT_ASC,
     "ASC",
     "ASC",
     IsValidASC,
     IsASCContent,
     0,
     "not an ASC file: no line begins with \"Named object\"",
     LoadModelASCFromMemory,
     {223, 255, 223}},
    {MT_LWO,
     "LWO",
     "LWO",
     IsValidLWO,
     IsLWOContent,
     0,
     "not an LWO file: it is no FORM of type LWOB as long as the file",
     LoadModelLWOFromMemory,
     {223, 223, 255}},
    {MT_T3D,
     "T3D",
     "T3D",
     IsValidT3D,
     IsT3DContent,
     kT3DProbeBytes,
     "not a T3D file: it does not begin with \"Begin PolyList\"",
     LoadModelT3DFromMemory,
     {255, 255, 223}},
    {MT_OBJ,
     "OBJ",
     "OBJ",
     IsValidOBJ,
     IsOBJContent,
     0,
     "not an OBJ file: no line begins with \"v \"",
     LoadModelOBJFromMemory,
     {223, 255, 255}},
    {MT_STL,
     "STL",
     "STL",
     IsValidSTL,
     IsSTLContent,
     0,
     "not an STL file: it is no binary STL as long as its facet count says, and it does not begin with "
     "\"solid\" followed by \"facet\" or \"endsolid\" in its first 4096 bytes",
     LoadModelSTLFromMemory,
     {255, 228, 196}},
    {MT_PLY,
     "PLY",
     "PLY",
     IsValidPLY,
     IsPLYContent,
     kPLYProbeBytes,
     "not a PLY file: it does not begin with a \"ply\" line and a format line",
     LoadModelPLYFromMemory,
     {226, 240, 203}},
    {MT_GLTF,
     "GLTF",
     "GLTF GLB",
     IsValidGLTF,
     IsGLTFContent,
     kGLTFProbeBytes,
     "not a GLTF file: it is neither binary of version 2 nor a JSON object whose first 4096 bytes hold a key "
     "of a GLTF file",
     LoadModelGLTFFromMemory,
     {240, 220, 250},
     LoadModelGLTFFromMemoryInFolder},
    {MT_LWO2,
     "LWO2",
     "LWO",
     IsValidLWO2,
     IsLWO2Content,
     0,
     "not an LWO2 file: it is no FORM of type LWO2 as long as the file",
     LoadModelLWO2FromMemory,
     {205, 215, 250}},
};

// The build's list of formats (import/CMakeLists.txt), which names the readers to compile and the fuzz
// targets to make: the table must hold the same names in the same order.
constexpr bool NamesTheBuildsFormats(std::string_view buildList) {
  // Each row eats its own name from the front of the list: "3DS DXF" loses "3DS", then the blank,
  // and leaves "DXF" for the next row.
  for (const FormatEntry& format : kFormats) {
    // substr clamps its length, so a list that runs out early compares unequal and gives false
    // instead of failing to evaluate.
    if (buildList.substr(0, format.name.size()) != format.name) return false;
    buildList.remove_prefix(format.name.size());
    // Just one blank is dropped, so a doubled blank makes the next row fail.
    if (!buildList.empty() && buildList.front() == ' ') buildList.remove_prefix(1);
  }
  // Names left over belong to formats the build lists but the table lacks.
  return buildList.empty();
}
static_assert(NamesTheBuildsFormats(QUORVI_FORMAT_NAMES), "the format table and QUORVI_FORMATS must agree");

}  // namespace

std::span<const FormatEntry> Formats() {
  return kFormats;
}

const FormatEntry* FormatOf(ModelType type) {
  for (const FormatEntry& format : kFormats) {
    if (format.type == type) return &format;
  }
  return nullptr;
}

const FormatEntry* FormatNamed(std::string_view name) {
  for (const FormatEntry& format : kFormats) {
    if (format.name == name) return &format;
  }
  return nullptr;
}

std::string_view ModelTypeName(ModelType type) {
  const FormatEntry* format = FormatOf(type);
  return format != nullptr ? format->name : std::string_view();
}

bool HasExtension(const FormatEntry& format, std::string_view extension) {
  // Without this, two blanks in a row in a list would make an empty word that matches a file with
  // no extension.
  if (extension.empty()) return false;
  std::string_view rest = format.extensions;
  while (!rest.empty()) {
    const size_t blank = rest.find(' ');
    // Words are compared whole, so "GL" does not match "GLTF GLB". At the last word blank is npos,
    // and substr then takes all that is left.
    if (rest.substr(0, blank) == extension) return true;
    // Drops the word and its blank: "GLTF GLB" loses 5 characters, then "GLB" loses its 3 and the
    // loop ends.
    rest.remove_prefix(blank == std::string_view::npos ? rest.size() : blank + 1);
  }
  return false;
}

const FormatEntry* FirstFormatWithExtension(std::string_view extension) {
  for (const FormatEntry& format : kFormats) {
    if (HasExtension(format, extension)) return &format;
  }
  return nullptr;
}

ModelType ModelTypeNamed(std::string_view name) {
  const FormatEntry* format = FormatNamed(name);
  return format != nullptr ? format->type : MT_NONE;
}

}  // namespace quorvi
