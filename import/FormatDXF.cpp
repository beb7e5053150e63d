// The DXF reader. The file is read once as group pairs (a code line, then a value line). Everything up to
// the value "ENTITIES" is passed over; from there to the value "ENDSEC" each pair is applied to the entity
// in progress. An entity is completed when the next one starts, a polyline when its SEQEND comes, and each
// completed polygon joins the run of its layer; a change of layer closes the run as one mesh.
#include "FormatDXF.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "LineReader.h"
#include "ListCompile.h"
#include "Numbers.h"
#include "ReaderSteps.h"
#include "Text.h"

namespace quorvi {

namespace {

// ---------------------------------------------------------------------------------------------------------
// Layout and limits

// The probe looks for its section mark in this many bytes of the file's start.
constexpr size_t kProbeLength = kDXFProbeBytes;
// A 0 line followed by a SECTION line, as the probe sees it (spaces removed, upper case). Drawings written
// on Linux end their lines in a bare LF, so both line ends count.
constexpr std::string_view kSectionMarks[] = {"0\r\nSECTION", "0\nSECTION"};

// The group code before the first pair is read: no rule applies to it.
constexpr uint16_t kNoGroupCode = 65535;

enum GroupCode : uint16_t {
  kEntityType = 0,
  kLayerName = 8,
  kFirstX = 10,  // corners 0 to 3: 10 to 13, 20 to 23, 30 to 33
  kFirstY = 20,
  kFirstZ = 30,
  kVertexFlags = 70,
  kFirstFaceIndex = 71,  // face records: 71 to 74
  kLastFaceIndex = 74,
};

// A 3D face has four corners; face records and polyline vertices use the first one.
constexpr size_t kCornerCount = 4;

// Only this exact value makes a vertex a face record: a padded "   128" does not.
constexpr std::string_view kFaceRecordFlag = "128";

constexpr std::string_view kEntitiesSection = "ENTITIES";
constexpr std::string_view kEndOfSection = "ENDSEC";
constexpr std::string_view kFace3DEntity = "3DFACE";
constexpr std::string_view kPolylineEntity = "POLYLINE";
constexpr std::string_view kVertexEntity = "VERTEX";
constexpr std::string_view kEndOfSequence = "SEQEND";

// ---------------------------------------------------------------------------------------------------------
// The reader's records: they live for one load and are dropped with it.

// The polygons of one layer run, kept flat so that a polygon costs no allocation of its own: polygon k
// holds Points[Ends[k - 1]] up to, not including, Points[Ends[k]] (from Points[0] for the first).
struct PolygonRun {
  std::vector<Vec3> Points;
  std::vector<size_t> Ends;

  bool Empty() const { return Ends.empty(); }
  void Append(std::span<const Vec3> polygon) {
    Points.insert(Points.end(), polygon.begin(), polygon.end());
    Ends.push_back(Points.size());
  }
};

struct Layer {
  std::string Name;
  PolygonRun Polygons;
};

struct Records {
  std::vector<Layer> Layers;           // finished runs, in file order
  PolygonRun WorkLayer;                // the run being collected
  std::vector<Vec3> FaceVertices;      // the face record being read
  std::vector<Vec3> PolylineVertices;  // the vertices of the current polyline
};

// ---------------------------------------------------------------------------------------------------------
// Numbers in value lines

std::string_view SkipLeadingSpaces(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

std::string_view SkipTrailingSpaces(std::string_view text) {
  const size_t last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

// Writers pad coordinates to a fixed width, so spaces on either side are allowed.
bool ParseCoordinate(std::string_view text, float& value) {
  return ParseFloat(SkipTrailingSpaces(SkipLeadingSpaces(text)), value);
}

// Face indices may be right-aligned, but nothing may follow their digits.
bool ParseFaceIndex(std::string_view text, ParsedInteger& index) {
  return ParseInteger(SkipLeadingSpaces(text), index);
}

// ---------------------------------------------------------------------------------------------------------
// Group pairs

// Reads the text as group pairs. One line is always read ahead, so that the end of the file is known
// between pairs; the value is copied because the line it came from does not outlive the next read.
class GroupPairReader {
 public:
  explicit GroupPairReader(std::string_view text) : lines_(text) { ReadAhead(); }

  bool AtEnd() const { return !hasNextLine_; }
  uint16_t Code() const { return code_; }
  const std::string& Value() const { return value_; }
  // The line of the code that the last Read examined (counted from 1); its value is on the next line.
  size_t CodeLine() const { return codeLine_; }

  // Reads the next pair; call it only when not AtEnd. A code line that is not an integer gives false and
  // keeps the previous pair; the line after it is then read as the next code line. A file that ends after
  // a code line gives that code an empty value.
  bool Read() {
    ParsedInteger code;
    const bool isInteger = ParseInteger(Trim(nextLine_), code);
    codeLine_ = lines_.LineNumber();
    ReadAhead();
    if (!isInteger) return false;
    code_ = code.low16;
    if (hasNextLine_) {
      value_.assign(nextLine_);
      ReadAhead();
    } else {
      value_.clear();
    }
    return true;
  }

 private:
  void ReadAhead() { hasNextLine_ = lines_.Next(nextLine_); }

  LineReader lines_;
  std::string_view nextLine_;
  bool hasNextLine_ = false;
  uint16_t code_ = kNoGroupCode;
  std::string value_;
  size_t codeLine_ = 0;
};

// ---------------------------------------------------------------------------------------------------------
// The entities

enum class EntityState { None, PolylineHeader, Vertex, FaceRecord, Face3D };

// Applies the pairs of the entities section to the records. It holds the state of one parse.
class EntityParser {
 public:
  EntityParser(Records& records, ModelState& state) : records_(records), state_(state) {}

  // False when the value is not the number its code asks for: the parse must end there.
  bool Apply(uint16_t code, std::string_view value) {
    if (code == kEntityType) {
      CompleteEntity();
      StartEntity(value);
    } else if (code == kLayerName) {
      ReadLayer(value);
    } else if (code >= kFirstX && code < kFirstX + kCornerCount) {
      return ReadCoordinate(value, corners_[code - kFirstX].x, bounds_.MinX, bounds_.MaxX);
    } else if (code >= kFirstY && code < kFirstY + kCornerCount) {
      return ReadCoordinate(value, corners_[code - kFirstY].y, bounds_.MinY, bounds_.MaxY);
    } else if (code >= kFirstZ && code < kFirstZ + kCornerCount) {
      return ReadCoordinate(value, corners_[code - kFirstZ].z, bounds_.MinZ, bounds_.MaxZ);
    } else if (code == kVertexFlags) {
      ReadVertexFlags(value);
    } else if (code >= kFirstFaceIndex && code <= kLastFaceIndex) {
      return ReadFaceIndex(value);
    }
    return true;
  }

  // Completes what the end of the section or of the file leaves open. A polyline without its SEQEND
  // is not completed: only SEQEND makes a polygon of it.
  void Finish() {
    CompleteEntity();
    FlushLayer();
  }

 private:
  void StartEntity(std::string_view type) {
    if (type == kFace3DEntity) {
      entity_ = EntityState::Face3D;
    } else if (type == kPolylineEntity) {
      entity_ = EntityState::PolylineHeader;
    } else if (type == kVertexEntity) {
      entity_ = EntityState::Vertex;
    } else if (type == kEndOfSequence) {
      EndPolyline();
    }
  }

  void CompleteEntity() {
    switch (entity_) {
      case EntityState::Face3D:
        AddPolygon(corners_);
        break;
      case EntityState::FaceRecord:
        AddPolygon(records_.FaceVertices);
        records_.FaceVertices.clear();
        break;
      case EntityState::Vertex:
        records_.PolylineVertices.push_back(corners_[0]);
        break;
      case EntityState::PolylineHeader:
      case EntityState::None:
        break;
    }
    entity_ = EntityState::None;
  }

  // A plain polyline is one polygon of all its vertices; a polyface mesh gives only its face records,
  // and its vertices served only to look them up.
  void EndPolyline() {
    if (!faceRecordSeen_) AddPolygon(records_.PolylineVertices);
    faceRecordSeen_ = false;
    records_.PolylineVertices.clear();
  }

  void AddPolygon(std::span<const Vec3> polygon) {
    records_.WorkLayer.Append(polygon);
    state_.VertexCount = AddWrapping(state_.VertexCount, polygon.size());
    state_.PolygonCount = AddWrapping(state_.PolygonCount, 1);
  }

  // Only 3D faces and vertices name a polygon's layer; a polyline takes that of its first vertex. Every
  // polygon is in the run before the next entity's layer is read, so a change of layer closes the run
  // without the new entity's polygon.
  void ReadLayer(std::string_view value) {
    if (entity_ == EntityState::Face3D || entity_ == EntityState::Vertex) newLayer_.assign(value);
    if (curLayer_.empty()) curLayer_ = newLayer_;
    if (!curLayer_.empty() && curLayer_ != newLayer_) FlushLayer();
  }

  // Closes the current run as a mesh named after its layer. An empty run is not a mesh, and the layer
  // it would have had stays current.
  void FlushLayer() {
    if (records_.WorkLayer.Empty()) return;
    records_.Layers.push_back({curLayer_, std::exchange(records_.WorkLayer, {})});
    curLayer_ = newLayer_;
  }

  // Coordinates are read in every state: those of entities that are not drawn widen the bounds too.
  static bool ReadCoordinate(std::string_view value, float& coordinate, float& min, float& max) {
    float c = 0;
    if (!ParseCoordinate(value, c)) return false;
    coordinate = c;
    min = MinSingle(min, c);
    max = MaxSingle(max, c);
    return true;
  }

  void ReadVertexFlags(std::string_view value) {
    if (entity_ != EntityState::Vertex || value != kFaceRecordFlag) return;
    entity_ = EntityState::FaceRecord;
    faceRecordSeen_ = true;
  }

  // Indices count from 1 and either sign picks the same vertex. An index of 0 or past the polyline's
  // vertices names nothing and is left out.
  bool ReadFaceIndex(std::string_view value) {
    if (entity_ != EntityState::FaceRecord) return true;
    ParsedInteger index;
    if (!ParseFaceIndex(value, index)) return false;
    // Taken as unsigned, so that the most negative index has a magnitude too.
    const uint64_t magnitude = static_cast<uint64_t>(index.value);
    const uint64_t position = index.value < 0 ? 0 - magnitude : magnitude;
    const std::vector<Vec3>& vertices = records_.PolylineVertices;
    if (position == 0 || position > vertices.size()) return true;
    corners_[0] = vertices[position - 1];
    records_.FaceVertices.push_back(corners_[0]);
    return true;
  }

  Records& records_;
  ModelState& state_;
  Bounds& bounds_ = state_.ModelBounds;
  EntityState entity_ = EntityState::None;
  bool faceRecordSeen_ = false;
  // Kept from one entity to the next; zero until the file sets them.
  std::array<Vec3, kCornerCount> corners_{};
  std::string curLayer_;  // the layer of the run being collected
  std::string newLayer_;  // the layer read last from a 3D face or vertex
};

// Reads the next pair; a code line that is not an integer fails the load but not the parse.
void ReadPair(GroupPairReader& pairs, ModelState& state) {
  if (pairs.Read()) return;
  RecordLoadFailure(state, "group code in line " + std::to_string(pairs.CodeLine()) + " is not an integer");
}

// Passes over everything before the value "ENTITIES", whatever its code. False when the file ends there
// or before, so that no entity is left to read.
bool FindEntitiesSection(GroupPairReader& pairs, ModelState& state) {
  while (pairs.Value() != kEntitiesSection && !pairs.AtEnd()) ReadPair(pairs, state);
  return !pairs.AtEnd();
}

void ParseDXF(std::string_view text, Records& records, ModelState& state) {
  try {
    GroupPairReader pairs(text);
    if (!FindEntitiesSection(pairs, state)) {
      RecordLoadFailure(state, "the file ends at or before its ENTITIES section");
      return;
    }
    // The pair that holds "ENTITIES" is the first one applied; the last pair of the file is applied too.
    // After a bad code line the previous pair is still current and is applied again.
    EntityParser entities(records, state);
    while (pairs.Value() != kEndOfSection) {
      if (!entities.Apply(pairs.Code(), pairs.Value())) {
        // A broken number ends the parse at once: the entity in progress and the open run are dropped,
        // the runs already closed are kept.
        RecordLoadFailure(state, "value of group code " + std::to_string(pairs.Code()) + " in line " +
                                     std::to_string(pairs.CodeLine() + 1) + " is not a number");
        return;
      }
      if (pairs.AtEnd()) break;
      ReadPair(pairs, state);
    }
    entities.Finish();
  } catch (const std::exception& error) {
    RecordLoadFailure(state, error);
  }
}

// ---------------------------------------------------------------------------------------------------------
// Compiling the lists

// One polygon after another.
void SendPolygons(const PolygonRun& polygons, const ModelState& state, ListPrimitives& primitives) {
  const std::span<const Vec3> points(polygons.Points);
  size_t begin = 0;
  for (const size_t end : polygons.Ends) {
    const std::span<const Vec3> corners = points.subspan(begin, end - begin);
    primitives.Polygon(corners.size(), [&](size_t i) { return TransformVertex(state, corners[i]); });
    begin = end;
  }
}

// One list per layer run.
void BuildDXFLists(const Records& records, ModelState& state, ListSink& sink) {
  BuildNamedLists(records.Layers, state, sink, [&](const Layer& layer, ListPrimitives& primitives) {
    SendPolygons(layer.Polygons, state, primitives);
  });
}

// ---------------------------------------------------------------------------------------------------------
// The probe

bool HasSectionMark(std::string_view start) {
  start = start.substr(0, start.find('\0'));
  std::string packed;
  packed.reserve(start.size());
  for (const char c : start) {
    if (c != ' ') packed += c;
  }
  packed = UpperCase(packed);
  for (const std::string_view mark : kSectionMarks) {
    if (packed.find(mark) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Entries

bool IsValidDXF(const std::string& path, ModelState& state) {
  return ProbeFileStart(path, kProbeLength, state, IsDXFContent);
}

bool IsDXFContent(std::string_view data) {
  return HasSectionMark(data.substr(0, kProbeLength));
}

void LoadModelDXF(const std::string& path, ModelState& state, ListSink& sink) {
  LoadFileInSteps(path, state, sink, LoadModelDXFFromMemory);
}

void LoadModelDXFFromMemory(std::string_view data, ModelState& state, ListSink& sink) {
  LoadInSteps<Records>(data, state, sink, ParseDXF, BuildDXFLists);
}

}  // namespace quorvi
