// Tests of the PLY reader: the probe, the three encodings and every scalar type, properties and elements
// that are read past, faults with their places, points, the room a count may ask for, and the PLY files of
// Debian's assimp-testmodels package.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "BoxModels.h"
#include "FormatPLY.h"
#include "LoadChecks.h"
#include "PlyBodySplit.h"
#include "RealModelFiles.h"
#include "RecordingSink.h"
#include "TempDir.h"
#include "Utils.h"

namespace quorvi {
namespace {

using namespace std::string_literals;
using Lists = std::vector<RecordingSink::List>;
using PolygonRun = RecordingSink::Run;
using Strings = std::vector<std::string>;
using Indices = std::vector<uint16_t>;
using Indices32 = std::vector<uint32_t>;
using ply::Header;
using ply::ReadHeader;

// ---------------------------------------------------------------------------------------------------------
// Writing files: values as text or as binary of either byte order, by the type names of the header.

enum class Body { Text, Little, Big };

std::string_view FormatName(Body body) {
  switch (body) {
    case Body::Text:
      return "ascii";
    case Body::Little:
      return "binary_little_endian";
    case Body::Big:
      break;
  }
  return "binary_big_endian";
}

// The bytes of `bits`, `size` of them, in the body's byte order.
std::string Bytes(uint64_t bits, size_t size, Body body) {
  std::string out;
  for (size_t i = 0; i < size; ++i) out += static_cast<char>(bits >> (8 * i) & 0xFF);
  if (body == Body::Big) return {out.rbegin(), out.rend()};
  return out;
}

// `value` as a property of type `type` holds it: text followed by a blank, or binary.
std::string Value(double value, std::string_view type, Body body) {
  if (body == Body::Text) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g ", value);
    return text;
  }
  if (type == "float" || type == "float32")
    return Bytes(std::bit_cast<uint32_t>(static_cast<float>(value)), 4, body);
  if (type == "double" || type == "float64") return Bytes(std::bit_cast<uint64_t>(value), 8, body);
  const auto bits = static_cast<uint64_t>(static_cast<int64_t>(value));
  if (type == "char" || type == "int8" || type == "uchar" || type == "uint8") return Bytes(bits, 1, body);
  if (type == "short" || type == "int16" || type == "ushort" || type == "uint16") return Bytes(bits, 2, body);
  return Bytes(bits, 4, body);
}

// A list: its count, then its items.
std::string ListValue(const std::vector<double>& items, std::string_view countType, std::string_view itemType,
                      Body body) {
  std::string out = Value(static_cast<double>(items.size()), countType, body);
  for (const double item : items) out += Value(item, itemType, body);
  return out;
}

std::string RowEnd(Body body) {
  return body == Body::Text ? "\n" : "";
}

std::string HeaderOf(Body body, const std::string& declarations) {
  return "ply\nformat " + std::string(FormatName(body)) + " 1.0\ncomment made by the tests\n" + declarations +
         "end_header\n";
}

// The types a box file is written with.
struct Types {
  std::string coordinate = "float";
  std::string count = "uchar";
  std::string index = "int";
};

// The box from (9, -1, -1) to (11, 1, 1) that every reader's tests load (BoxModels.h), its sides as quads.
const std::vector<Vec3>& kBoxPoints = boxes::kOffsetCorners;
const std::vector<Vec3>& kBoxCompiled = boxes::kOffsetCompiled;
const std::vector<Indices>& kBoxQuads = boxes::kOffsetQuads;

std::string BoxVertexRows(const Types& types, Body body) {
  std::string rows;
  for (const Vec3& p : kBoxPoints) {
    for (const float c : {p.x, p.y, p.z}) rows += Value(c, types.coordinate, body);
    rows += RowEnd(body);
  }
  return rows;
}

std::string FaceRows(const std::vector<Indices>& faces, const Types& types, Body body) {
  std::string rows;
  for (const Indices& face : faces)
    rows += ListValue(std::vector<double>(face.begin(), face.end()), types.count, types.index, body) +
            RowEnd(body);
  return rows;
}

std::string Box(Body body, const Types& types = {}, const std::string& listName = "vertex_indices") {
  const std::string& c = types.coordinate;
  return HeaderOf(body, "element vertex 8\nproperty " + c + " x\nproperty " + c + " y\nproperty " + c +
                            " z\nelement face 6\nproperty list " + types.count + " " + types.index + " " +
                            listName + "\n") +
         BoxVertexRows(types, body) + FaceRows(kBoxQuads, types, body);
}

using boxes::OffsetPolygonRuns;

using Load = MemoryLoad<LoadModelPLYFromMemory>;

// A load whose state carries a file name, as a load from a file gives it.
struct NamedLoad : Load {
  explicit NamedLoad(std::string_view bytes) {
    state.FileName = "box.ply";
    Into(bytes, state, sink);
  }
};

void ExpectConsistent(const Load& load) {
  ExpectWellDrivenSink(load.state, load.sink);
  ExpectPolygonRuns(load.sink);
}

void ExpectTheBox(const Load& load) {
  ExpectConsistent(load);
  EXPECT_FALSE(load.state.LoadFailed) << load.state.LoadError;
  EXPECT_EQ(load.state.VertexCount, 8);
  EXPECT_EQ(load.state.PolygonCount, 6);
  EXPECT_EQ(load.state.ModelScale, 999);
  EXPECT_EQ(load.sink.Lists(), (Lists{{1, "box.ply", OffsetPolygonRuns(kBoxQuads)}}));
}

constexpr Body kBodies[] = {Body::Text, Body::Little, Body::Big};

// A file with a fault: what it is, its bytes, the load's error and the vertices and polygons read before.
struct FaultCase {
  const char* what;
  std::string bytes;
  std::string error;
  int vertices, polygons;
};

// Checks the load of the file of `c`: failed with its error, having counted what was read before the fault.
void ExpectTheFault(const Load& load, const FaultCase& c) {
  ExpectWellDrivenSink(load.state, load.sink);
  EXPECT_TRUE(load.state.LoadFailed);
  EXPECT_EQ(load.state.LoadError, c.error);
  EXPECT_EQ(load.state.VertexCount, c.vertices);
  EXPECT_EQ(load.state.PolygonCount, c.polygons);
}

// ---------------------------------------------------------------------------------------------------------
// The probe

TEST(IsPLYContent, WantsPlyAndALineEndThenAFormatLineInTheFirstPage) {
  const std::string box = Box(Body::Text);
  const struct {
    const char* what;
    std::string bytes;
    bool valid;
  } cases[] = {
      {"a box", box, true},
      {"line ends CR LF", "ply\r\nformat ascii 1.0\r\nend_header\r\n", true},
      {"a format line after comments", "ply\ncomment a\nobj_info b\n  format binary_big_endian 1.0\n", true},
      {"a format line that ends the page", "ply\n" + std::string(4085, '\n') + "format\n", true},
      {"a format line past the first page", "ply\n" + std::string(4086, '\n') + "format\n", false},
      {"a format line the file ends inside", "ply\nformat ascii 1.0", false},
      {"no line end after ply", "ply format ascii 1.0\n", false},
      {"upper case", "PLY\nformat ascii 1.0\n", false},
      {"a blank before ply", " ply\nformat ascii 1.0\n", false},
      {"no format line", "ply\nelement vertex 0\nend_header\n", false},
      {"a word that begins with format", "ply\nformats ascii 1.0\n", false},
      {"an empty file", "", false},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(IsPLYContent(c.bytes), c.valid);
    ModelState state;
    EXPECT_EQ(IsValidPLY(dir.Write("model.ply", c.bytes), state), c.valid);
    EXPECT_EQ(DetectModelType(dir.Write("model.PLY", c.bytes), state), c.valid ? MT_PLY : MT_NONE);
    EXPECT_FALSE(state.LoadFailed);
  }
}

// ---------------------------------------------------------------------------------------------------------
// Encodings, types and layouts

TEST(LoadModelPLY, TheBoxLoadsAlikeInEveryEncodingAndType) {
  const Types typeSets[] = {
      {"float", "uchar", "int"},       {"float32", "uint8", "int32"}, {"double", "ushort", "uint"},
      {"float64", "uint16", "uint32"}, {"char", "int", "uchar"},      {"int8", "int8", "int16"},
      {"short", "uint", "ushort"},     {"int16", "int32", "uint16"},  {"int", "short", "char"},
      {"uint8", "uchar", "int8"},      {"int32", "int16", "short"},
  };
  for (const Body body : kBodies) {
    for (const Types& types : typeSets) {
      SCOPED_TRACE(std::string(FormatName(body)) + " " + types.coordinate + " " + types.count + " " +
                   types.index);
      if (types.coordinate.starts_with('u')) continue;  // the box has negative corners
      ExpectTheBox(NamedLoad(Box(body, types)));
    }
  }
  // The other name of the index list.
  for (const Body body : kBodies) ExpectTheBox(NamedLoad(Box(body, {}, "vertex_index")));
}

TEST(LoadModelPLY, OtherElementsAndPropertiesAreReadPastWhereverTheyStand) {
  for (const Body body : kBodies) {
    SCOPED_TRACE(FormatName(body));
    // Before the vertices, an element of lists and one of no property; after the faces, one of scalars.
    const std::string edges = "element edge 2\nproperty list ushort double ends\nproperty uchar crease\n";
    const std::string edgeRows = ListValue({0, 1, 2}, "ushort", "double", body) + Value(7, "uchar", body) +
                                 RowEnd(body) + ListValue({}, "ushort", "double", body) +
                                 Value(8, "uchar", body) + RowEnd(body);
    const std::string nothing = "element nothing 1000000000000\n";
    const std::string materials = "element material 1\nproperty double shine\nproperty int kind\n";
    const std::string materialRows = Value(0.5, "double", body) + Value(-3, "int", body) + RowEnd(body);
    // z, x and y apart, among stored normals, a colour and a list; the faces' corners after other lists.
    const std::string vertex =
        "element vertex 8\nproperty float nx\nproperty float z\nproperty uchar red\nproperty list uchar int "
        "ring\nproperty double x\nproperty short flags\nproperty float y\nproperty float ny\n";
    std::string vertexRows;
    for (const Vec3& p : kBoxPoints) {
      vertexRows += Value(0.25, "float", body) + Value(p.z, "float", body) + Value(200, "uchar", body) +
                    ListValue({5, 6}, "uchar", "int", body) + Value(p.x, "double", body) +
                    Value(-2, "short", body) + Value(p.y, "float", body) + Value(1e30, "float", body) +
                    RowEnd(body);
    }
    const std::string face =
        "element face 6\nproperty list int float texcoord\nproperty int flags\nproperty list uint uint "
        "vertex_indices\nproperty list uchar uchar more\n";
    std::string faceRows;
    for (const Indices& quad : kBoxQuads) {
      faceRows += ListValue({0.5, 0.25}, "int", "float", body) + Value(9, "int", body) +
                  ListValue(std::vector<double>(quad.begin(), quad.end()), "uint", "uint", body) +
                  ListValue({3}, "uchar", "uchar", body) + RowEnd(body);
    }
    ExpectTheBox(NamedLoad(HeaderOf(body, edges + nothing + vertex + face + materials) + edgeRows +
                           vertexRows + faceRows + materialRows));
  }
}

TEST(LoadModelPLY, TheHeaderTakesCarriageReturnsTrailingBlanksAndStrayLines) {
  std::string header = Box(Body::Text);
  const size_t bodyStart = header.find("end_header\n") + 11;
  // After "ply", every line ends with blanks, a tab and CR LF; a line of an exporter's own stands among
  // them.
  std::string crlf = "ply\r\nCreated by an exporter\r\n";
  for (const char c : header.substr(4, bodyStart - 4)) crlf += c == '\n' ? " \t\r\n"s : std::string(1, c);
  ExpectTheBox(NamedLoad(crlf + header.substr(bodyStart)));
  // In a binary file, bytes after the header's last line end are the body's, a CR or LF among them.
  const std::string binary = Box(Body::Little);
  const size_t binaryStart = binary.find("end_header\n") + 11;
  const Load load(binary.substr(0, binaryStart - 1) + "\r\n" + binary.substr(binaryStart));
  EXPECT_FALSE(load.state.LoadFailed) << load.state.LoadError;
  EXPECT_EQ(load.state.PolygonCount, 6);
}

TEST(LoadModelPLY, TheMeshIsNamedAfterTheFile) {
  TempDir dir;
  ModelState state;
  RecordingSink sink(&state.MeshNames);
  LoadModelPLY(dir.Write("my model.ply", Box(Body::Little)), state, sink);
  EXPECT_EQ(state.MeshNames, Strings{"my model.ply"});
  const Load unnamed(Box(Body::Little));
  EXPECT_EQ(unnamed.state.MeshNames, Strings{"Mesh"});
}

// ---------------------------------------------------------------------------------------------------------
// Faces of few corners, points

TEST(LoadModelPLY, FacesOfFewerThanThreeCornersAreDrawnWithoutANormal) {
  const struct {
    Indices corners;
    std::string trace;
  } cases[] = {
      {{}, "DLBEX"},
      {{6}, "DLBVEX"},
      {{6, 2}, "DLBVVEX"},
      {{6, 2, 0}, "DLBNVVVEX"},
  };
  for (const Body body : kBodies) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(FormatName(body)) + " " + c.trace);
      const Types types;
      const NamedLoad load(HeaderOf(body,
                                    "element vertex 8\nproperty float x\nproperty float y\nproperty float z\n"
                                    "element face 1\nproperty list uchar int vertex_indices\n") +
                           BoxVertexRows(types, body) + FaceRows({c.corners}, types, body));
      ExpectConsistent(load);
      ExpectOneOffsetPolygon(load.state, load.sink, "box.ply", c.corners, c.trace);
    }
  }
}

TEST(LoadModelPLY, VerticesWithoutFacesAreDrawnAsPoints) {
  const std::string vertices = "element vertex 8\nproperty float x\nproperty float y\nproperty float z\n";
  for (const Body body : kBodies) {
    for (const std::string& faces : {""s, "element face 0\nproperty list uchar int vertex_indices\n"s}) {
      SCOPED_TRACE(std::string(FormatName(body)) + " " + faces);
      const NamedLoad load(HeaderOf(body, vertices + faces) + BoxVertexRows({}, body));
      ExpectWellDrivenSink(load.state, load.sink);
      EXPECT_FALSE(load.state.LoadFailed);
      EXPECT_EQ(load.state.VertexCount, 8);
      EXPECT_EQ(load.state.PolygonCount, 0);
      EXPECT_EQ(load.sink.Lists(), (Lists{{1, "box.ply", {{Primitive::Points, {}, kBoxCompiled}}}}));
    }
  }
}

// ---------------------------------------------------------------------------------------------------------
// Large bodies, read in two halves at once

// A model of kStrip vertices, vertex i at x = i, and of faces along them: face k starts at vertex k, so
// the faces arrive in the order of their first corners' x. Faces `quads` take four corners, the others
// three. The body is a few MiB, well past the size that is read on two threads.
constexpr int kStrip = 130000;
constexpr int kStripFaces = kStrip - 3;

struct Strip {
  std::vector<Vec3> vertices;
  std::vector<Indices32> faces;
};

Strip StripModel(bool (*quad)(int face)) {
  Strip strip;
  for (int i = 0; i < kStrip; ++i)
    strip.vertices.push_back(
        {static_cast<float>(i), static_cast<float>(i * 7 % 13), static_cast<float>(i * 3 % 11)});
  for (int k = 0; k < kStripFaces; ++k) {
    const auto first = static_cast<uint32_t>(k);
    strip.faces.push_back(quad(k) ? Indices32{first, first + 1, first + 2, first + 3}
                                  : Indices32{first, first + 1, first + 2});
  }
  return strip;
}

// How the text rows are laid out: a row a line, as exporters write them, or otherwise, which the body's
// line count cannot tell the rows by.
enum class TextLayout { RowALine, FacesOverTwoLines, ThreeVerticesALine };

std::string StripHeader(Body body) {
  return HeaderOf(body, "element vertex " + std::to_string(kStrip) +
                            "\nproperty float x\nproperty float y\nproperty float z\nelement face " +
                            std::to_string(kStripFaces) + "\nproperty list uchar int vertex_indices\n");
}

std::string StripText(const Strip& strip, TextLayout layout) {
  std::string text = StripHeader(Body::Text);
  for (size_t i = 0; i < strip.vertices.size(); ++i) {
    const Vec3& v = strip.vertices[i];
    text += std::to_string(static_cast<int>(v.x)) + " " + std::to_string(static_cast<int>(v.y)) + " " +
            std::to_string(static_cast<int>(v.z));
    text += layout == TextLayout::ThreeVerticesALine && i % 3 != 2 ? " " : "\n";
  }
  for (const Indices32& face : strip.faces) {
    text += std::to_string(face.size()) + (layout == TextLayout::FacesOverTwoLines ? "\n" : "");
    for (const uint32_t index : face) text += " " + std::to_string(index);
    text += "\n";
  }
  return text;
}

std::string StripBinary(const Strip& strip, Body body) {
  std::string bytes = StripHeader(body);
  for (const Vec3& v : strip.vertices) {
    for (const float c : {v.x, v.y, v.z}) bytes += Value(c, "float", body);
  }
  for (const Indices32& face : strip.faces)
    bytes += ListValue(std::vector<double>(face.begin(), face.end()), "uchar", "int", body);
  return bytes;
}

// Checks a strip's load: whole, counted, each face in order with the normal of its own corners.
void ExpectTheStrip(const Load& load) {
  ExpectConsistent(load);
  EXPECT_FALSE(load.state.LoadFailed) << load.state.LoadError;
  EXPECT_EQ(load.state.VertexCount, kStrip);
  EXPECT_EQ(load.state.PolygonCount, kStripFaces);
  ExpectPolygonsInOrderWithTheirOwnNormals(load.sink, kStripFaces);
}

TEST(LoadModelPLY, ALargeBodyReadInTwoHalvesGivesWhatReadingItInTurnGives) {
  const struct {
    const char* what;
    bool (*quad)(int face);
  } models[] = {
      {"triangles", [](int) { return false; }},
      {"quads in the second half", [](int k) { return k > kStripFaces * 3 / 4 && k % 5 == 0; }},
      {"a quad first, so that the binary guess misses", [](int k) { return k == 0 || k == 1000; }},
  };
  for (const auto& model : models) {
    SCOPED_TRACE(model.what);
    const Strip strip = StripModel(model.quad);
    const std::string rows = StripText(strip, TextLayout::RowALine);
    const std::string little = StripBinary(strip, Body::Little);
    const Header header = ReadHeader(rows).header;
    // The guesses are made, so the second half is read on its own thread whether or not they are right.
    ASSERT_TRUE(ply::GuessTextSplit(rows, header));
    ASSERT_TRUE(ply::GuessBinarySplit(little, ReadHeader(little).header, 1));
    const NamedLoad reference(rows);
    ExpectTheStrip(reference);
    for (const TextLayout layout : {TextLayout::FacesOverTwoLines, TextLayout::ThreeVerticesALine}) {
      const NamedLoad load(StripText(strip, layout));
      ExpectTheStrip(load);
      EXPECT_EQ(load.sink.Lists(), reference.sink.Lists()) << static_cast<int>(layout);
    }
    for (const std::string& binary : {little, StripBinary(strip, Body::Big)}) {
      const NamedLoad load(binary);
      ExpectTheStrip(load);
      EXPECT_EQ(load.sink.Lists(), reference.sink.Lists());
    }
  }
}

TEST(LoadModelPLY, AFaultInEitherHalfOfALargeBodyIsToldAsReadingInTurnTellsIt) {
  const Strip strip = StripModel([](int) { return false; });
  const std::string text = StripText(strip, TextLayout::RowALine);
  const size_t headerLines =
      static_cast<size_t>(std::count(text.begin(), text.begin() + text.find("end_header"), '\n')) + 1;
  const size_t firstFaceLine = headerLines + kStrip + 1;
  const std::string binary = StripBinary(strip, Body::Little);
  const size_t binaryFaces = binary.find("end_header\n") + 11 + kStrip * 12;
  // Text with line `line` (from 1) made `replacement`.
  const auto withLine = [&text](size_t line, const std::string& replacement) {
    size_t start = 0;
    for (size_t n = 1; n < line; ++n) start = text.find('\n', start) + 1;
    return text.substr(0, start) + replacement + text.substr(text.find('\n', start));
  };
  const int lateFace = kStripFaces - 3;
  const size_t lateRow = binaryFaces + 13 * static_cast<size_t>(lateFace);
  const FaultCase cases[] = {
      {"a coordinate that is no number early on", withLine(headerLines + 11, "1 x 0"),
       "a value that is not a number in row 11 of " + std::to_string(kStrip) + " of element vertex in line " +
           std::to_string(headerLines + 11),
       10, 0},
      {"an index outside near the end", withLine(firstFaceLine + lateFace, "3 0 1 " + std::to_string(kStrip)),
       "vertex index " + std::to_string(kStrip) + " outside the " + std::to_string(kStrip) +
           " vertices in row " + std::to_string(lateFace + 1) + " of " + std::to_string(kStripFaces) +
           " of element face in line " + std::to_string(firstFaceLine + lateFace),
       kStrip, lateFace},
      {"a binary index outside near the end",
       binary.substr(0, lateRow + 9) + Bytes(kStrip, 4, Body::Little) + binary.substr(lateRow + 13),
       "vertex index " + std::to_string(kStrip) + " outside the " + std::to_string(kStrip) +
           " vertices in row " + std::to_string(lateFace + 1) + " of " + std::to_string(kStripFaces) +
           " of element face at byte " + std::to_string(lateRow + 1),
       kStrip, lateFace},
      {"binary that ends near the end", binary.substr(0, lateRow + 6),
       "the file ends early in row " + std::to_string(lateFace + 1) + " of " + std::to_string(kStripFaces) +
           " of element face at byte " + std::to_string(lateRow + 1),
       kStrip, lateFace},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.what);
    const NamedLoad load(c.bytes);
    ExpectTheFault(load, c);
    if (c.polygons > 0) ExpectPolygonsInOrderWithTheirOwnNormals(load.sink, static_cast<size_t>(c.polygons));
  }
}

// ---------------------------------------------------------------------------------------------------------
// Faults

std::string TextBox(const std::string& vertexRows, const std::string& faceRows, int vertices = 8,
                    int faces = 6) {
  return HeaderOf(Body::Text, "element vertex " + std::to_string(vertices) +
                                  "\nproperty float x\nproperty float y\nproperty float z\nelement face " +
                                  std::to_string(faces) + "\nproperty list uchar int vertex_indices\n") +
         vertexRows + faceRows;
}

TEST(LoadModelPLY, AFaultSaysWhereItIsAndKeepsWhatWasReadBefore) {
  const Types types;
  const std::string vertexRows = BoxVertexRows(types, Body::Text);
  const std::string binaryBox = Box(Body::Little);
  const size_t binaryBody = binaryBox.find("end_header\n") + 11;
  const size_t binaryFaces = binaryBody + 8 * 12;
  // The text box's header has 10 lines: its vertices are lines 11 to 18, its faces 19 to 24.
  const FaultCase cases[] = {
      {"a face naming the vertex count", TextBox(vertexRows, "4 0 3 2 1\n4 4 5 6 7\n4 0 1 5 8\n"),
       "vertex index 8 outside the 8 vertices in row 3 of 6 of element face in line 21", 8, 2},
      {"a negative index", TextBox(vertexRows, "4 0 3 2 1\n3 0 -1 2\n"),
       "vertex index -1 outside the 8 vertices in row 2 of 6 of element face in line 20", 8, 1},
      {"a negative count", TextBox(vertexRows, "4 0 3 2 1\n-3 0 1 2\n"),
       "a list with a negative count in row 2 of 6 of element face in line 20", 8, 1},
      {"a count that is no whole number", TextBox(vertexRows, "3.0 0 1 2\n"),
       "a list count or vertex index that is not a whole number in row 1 of 6 of element face in line 19", 8,
       0},
      {"a coordinate that is no number", TextBox("0 0 0\n1 0 0\n0 1 x\n", ""),
       "a value that is not a number in row 3 of 8 of element vertex in line 13", 2, 0},
      {"text that ends inside the vertices", TextBox("0 0 0\n1 0 0\n0 1", ""),
       "the file ends early in row 3 of 8 of element vertex in line 13", 2, 0},
      {"text that ends inside a face", TextBox(vertexRows, "4 0 3 2 1\n4 4 5\n"),
       "the file ends early in row 2 of 6 of element face in line 21", 8, 1},
      {"binary that ends inside the vertices", binaryBox.substr(0, binaryBody + 50),
       "the file ends early in row 5 of 8 of element vertex at byte " + std::to_string(binaryBody + 48), 4,
       0},
      {"binary that ends inside a face", binaryBox.substr(0, binaryFaces + 17 + 5),
       "the file ends early in row 2 of 6 of element face at byte " + std::to_string(binaryFaces + 17 + 1), 8,
       1},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.what);
    const NamedLoad load(c.bytes);
    ExpectTheFault(load, c);
    // What was read is drawn: the faces before the fault, or the vertices as points when no face was read.
    ASSERT_EQ(load.sink.Lists().size(), 1u);
    const std::vector<PolygonRun>& runs = load.sink.Lists()[0].runs;
    if (c.polygons > 0) {
      EXPECT_EQ(runs,
                OffsetPolygonRuns(std::vector<Indices>(kBoxQuads.begin(), kBoxQuads.begin() + c.polygons)));
    } else {
      EXPECT_EQ(runs.size(), 1u);
      EXPECT_EQ(load.sink.Lists()[0].VertexCount(), static_cast<size_t>(c.vertices));
    }
  }
}

TEST(LoadModelPLY, AHeaderThatCannotBeReadLoadsNothingAndSaysWhichLine) {
  const std::string vertex = "element vertex 1\nproperty float x\nproperty float y\nproperty float z\n";
  const struct {
    const char* what;
    std::string bytes;
    std::string error;
  } cases[] = {
      {"an unknown type", "ply\nformat ascii 1.0\nelement vertex 1\nproperty half x\n",
       "unknown type \"half\" in header line 4"},
      {"a list of float counts",
       "ply\nformat ascii 1.0\nelement face 1\nproperty list float int vertex_indices\n",
       "a list's count must be of an integer type in header line 4"},
      {"a property before any element", "ply\nformat ascii 1.0\nproperty float x\n",
       "a property before any element in header line 3"},
      {"an unknown encoding", "ply\nformat binary 1.0\n", "unknown encoding \"binary\" in header line 2"},
      {"another version", "ply\nformat ascii 2.0\n", "unknown version \"2.0\" in header line 2"},
      {"a negative element count", "ply\nformat ascii 1.0\nelement vertex -1\n",
       "an element count must be a whole number in header line 3"},
      {"no end", "ply\nformat ascii 1.0\n" + vertex,
       "the header has no \"end_header\" line in header line 7"},
      {"no format line", "ply\ncomment format ascii 1.0\nend_header\n",
       "no format line before \"end_header\" in header line 3"},
      {"vertices without z",
       "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\n"
       "property list uchar float z\nend_header\n1 2 1 3\n",
       "the vertex element has no x, y and z in header line 3"},
      {"faces without indices",
       "ply\nformat ascii 1.0\n" + vertex +
           "element face 1\nproperty list uchar float vertex_indices\nend_header\n",
       "the face element has no list of vertex indices in header line 7"},
      {"more vertices than indices name",
       "ply\nformat ascii 1.0\nelement vertex 4294967296\nproperty float "
       "x\nproperty float y\nproperty float z\nend_header\n",
       "more vertices than 32-bit indices can name in header line 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const NamedLoad load(c.bytes);
    EXPECT_TRUE(load.state.LoadFailed);
    EXPECT_EQ(load.state.LoadError, c.error);
    EXPECT_EQ(load.sink.Trace(), "D");
    EXPECT_EQ(load.state.MeshCount, 0);
  }
}

TEST(LoadModelPLY, CountsBeyondTheFileAskForNoRoomTheFileCannotFill) {
  // Each promises far more rows than the body holds; a reader that made room for them would run out of
  // memory, which would be the load's failure instead of the early end.
  const std::string vertices =
      "element vertex 4294967295\nproperty double x\nproperty double y\nproperty double z\n";
  const std::string faces = "element face 9223372036854775807\nproperty list uint int vertex_indices\n";
  // Each body is a value or two, or a list count of 2^32 - 1 and a byte.
  const struct {
    Body body;
    std::string declarations;
    std::string rows;
    std::string error;
  } cases[] = {
      {Body::Little, vertices, "\x01\x02\x03"s,
       "the file ends early in row 1 of 4294967295 of element vertex at byte"},
      {Body::Text, vertices, "4294967295 1\n",
       "the file ends early in row 1 of 4294967295 of element vertex in line"},
      {Body::Big, faces, "\xFF\xFF\xFF\xFF\x01"s,
       "the file ends early in row 1 of 9223372036854775807 of element face at byte"},
      {Body::Text, "element face 99999999999999999999\nproperty list uint int vertex_indices\n",
       "4294967295\n", "the file ends early in row 1 of 9223372036854775807 of element face in line"},
      {Body::Little, "element face 1\nproperty list uint int vertex_indices\n", "\xFF\xFF\xFF\xFF\x01"s,
       "the file ends early in row 1 of 1 of element face at byte"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.declarations);
    const Load load(HeaderOf(c.body, c.declarations) + c.rows);
    EXPECT_TRUE(load.state.LoadFailed);
    EXPECT_EQ(load.state.LoadError.substr(0, c.error.size()), c.error) << load.state.LoadError;
  }
}

TEST(LoadModelPLY, EveryCorruptedByteLoadsSafely) {
  for (const Body body : kBodies) {
    ForEveryCorruptedByte(
        Box(body), {'\x00', '\x01', '\x7F', '\x80', '\xFF', '9', '\n'},
        [](std::string_view bytes) { ExpectWellDrivenSink(Load(bytes).state, Load(bytes).sink); });
  }
}

// ---------------------------------------------------------------------------------------------------------
// Real files

constexpr const char* kAssimpPly = "/usr/share/assimp/models/PLY";

// Counts as `assimp info FILE -r` gives them (vertices, faces) for every file it reads; assimp triangulates
// and joins vertices without -r, so its default counts differ on Wuson.ply (11154 vertices), cube.ply and
// cube_uv.ply (12 triangles each).
struct RealFile {
  int vertices;
  int polygons;
  bool whole;  // loads without a fault
};
const std::map<std::string, RealFile> kRealFiles = {
    {"Wuson.ply", {11184, 3732, true}},
    {"cube.ply", {8, 6, true}},
    {"cube_binary.ply", {8, 12, true}},
    {"cube_uv.ply", {24, 6, true}},
    {"float-color.ply", {3, 1, true}},
    // Only points: assimp fails it ("contains no faces"), with -r it gives 4 vertices and 0 faces.
    {"points.ply", {4, 0, true}},
    // Only points, and its body is 69 bytes shorter than its 70051 rows of 31 bytes: the reader keeps the
    // 70048 whole rows and fails at the next. assimp fails it ("contains no faces"), with -r it gives 70051.
    {"pond.0.ply", {70048, 0, false}},
};

TEST(RealPLYFiles, TheAssimpTestModelsLoadWithAssimpsCounts) {
  if (!std::filesystem::is_directory(kAssimpPly)) {
    GTEST_SKIP() << "assimp-testmodels is not installed (scripts/deps installs it)";
  }
  size_t known = 0;
  for (const std::string& path : FindModelFiles(kAssimpPly, "PLY")) {
    SCOPED_TRACE(path);
    ModelState state;
    ASSERT_EQ(DetectModelType(path, state), MT_PLY);
    RecordingSink sink(&state.MeshNames);
    LoadModelPLY(path, state, sink);
    ExpectWellDrivenSink(state, sink);
    const std::string name = std::filesystem::path(path).filename().string();
    EXPECT_EQ(state.MeshNames, Strings{name});
    const auto row = kRealFiles.find(name);
    if (row == kRealFiles.end()) {
      // A file with no row must fail with its place: the package has one whose vertex element declares a
      // list its rows do not hold, which assimp reads as empty lists.
      EXPECT_TRUE(state.LoadFailed);
      EXPECT_NE(state.LoadError.find(" in line "), std::string::npos) << state.LoadError;
      continue;
    }
    ++known;
    EXPECT_EQ(state.LoadFailed, !row->second.whole) << state.LoadError;
    EXPECT_EQ(state.VertexCount, row->second.vertices);
    EXPECT_EQ(state.PolygonCount, row->second.polygons);
    EXPECT_TRUE(std::isfinite(state.ModelScale));
  }
  EXPECT_EQ(known, kRealFiles.size());
}

}  // namespace
}  // namespace quorvi
