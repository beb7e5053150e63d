// Writes the model files the benchmarks load: large files in every format, made from a real mesh
// (glmark2's Stanford bunny) refined by midpoint subdivision, small ones of about a megabyte, and hostile
// files of at most 1 MiB for the small-inputs check.
//
//   quorvi-make-models [--source bunny.obj] [--only NAME] OUTDIR
//
// Nothing here uses the readers: the files are written from the formats' layouts, as an exporter would.
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Point {
  float x = 0, y = 0, z = 0;
};
using Tri = std::array<uint32_t, 3>;

struct Mesh {
  std::vector<Point> points;
  std::vector<Tri> tris;
};

// ---------------------------------------------------------------------------------------------------------
// The source mesh and its refinement

Mesh ReadSourceOBJ(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  Mesh mesh;
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() > 2 && line[0] == 'v' && line[1] == ' ') {
      Point p;
      if (std::sscanf(line.c_str() + 2, "%f %f %f", &p.x, &p.y, &p.z) == 3) mesh.points.push_back(p);
    } else if (line.size() > 2 && line[0] == 'f' && line[1] == ' ') {
      // Only the vertex of each corner; polygons are fanned into triangles.
      std::vector<uint32_t> corners;
      const char* s = line.c_str() + 2;
      while (*s) {
        while (*s == ' ' || *s == '\t') ++s;
        if (!*s) break;
        const long n = std::strtol(s, const_cast<char**>(&s), 10);
        while (*s && *s != ' ' && *s != '\t') ++s;
        if (n > 0) corners.push_back(static_cast<uint32_t>(n - 1));
      }
      for (size_t i = 2; i < corners.size(); ++i)
        mesh.tris.push_back({corners[0], corners[i - 1], corners[i]});
    }
  }
  if (mesh.tris.empty()) throw std::runtime_error(path + " holds no faces");
  return mesh;
}

// Each triangle becomes four; every edge gets one midpoint, shared by the triangles on both sides, so the
// refined mesh is as connected as the source. The children of a triangle stay together in the face order.
Mesh Subdivide(const Mesh& in) {
  Mesh out;
  out.points = in.points;
  out.tris.reserve(in.tris.size() * 4);
  std::unordered_map<uint64_t, uint32_t> midpoints;
  midpoints.reserve(in.tris.size() * 2);
  auto midpoint = [&](uint32_t a, uint32_t b) {
    const uint64_t key = (uint64_t{std::min(a, b)} << 32) | std::max(a, b);
    auto [it, added] = midpoints.try_emplace(key, static_cast<uint32_t>(out.points.size()));
    if (added) {
      const Point& p = out.points[a];
      const Point& q = out.points[b];
      out.points.push_back({(p.x + q.x) / 2, (p.y + q.y) / 2, (p.z + q.z) / 2});
    }
    return it->second;
  };
  for (const Tri& t : in.tris) {
    const uint32_t ab = midpoint(t[0], t[1]), bc = midpoint(t[1], t[2]), ca = midpoint(t[2], t[0]);
    out.tris.push_back({t[0], ab, ca});
    out.tris.push_back({ab, t[1], bc});
    out.tris.push_back({ca, bc, t[2]});
    out.tris.push_back({ab, bc, ca});
  }
  return out;
}

// A run of faces with its own vertex list, as formats with 16-bit indices need: at most `maxPoints`
// points and `maxFaces` faces.
struct Piece {
  std::vector<Point> points;
  std::vector<std::array<uint16_t, 3>> faces;
};

// Cuts faces [first, end) of `mesh` into pieces in face order; points shared inside a piece are written
// once, those on a cut are written in both pieces. `offset` moves every point.
std::vector<Piece> CutIntoPieces(const Mesh& mesh, size_t first, size_t end, size_t maxPoints,
                                 size_t maxFaces, Point offset = {}) {
  std::vector<Piece> pieces;
  std::vector<int32_t> local(mesh.points.size(), -1);
  std::vector<uint32_t> used;
  Piece piece;
  auto close = [&] {
    if (!piece.faces.empty()) pieces.push_back(std::move(piece));
    piece = {};
    for (const uint32_t u : used) local[u] = -1;
    used.clear();
  };
  for (size_t f = first; f < end; ++f) {
    const Tri& t = mesh.tris[f];
    size_t fresh = 0;
    for (const uint32_t v : t) fresh += local[v] < 0 ? 1 : 0;
    if (piece.points.size() + fresh > maxPoints || piece.faces.size() + 1 > maxFaces) close();
    std::array<uint16_t, 3> face{};
    for (size_t k = 0; k < 3; ++k) {
      const uint32_t v = t[k];
      if (local[v] < 0) {
        local[v] = static_cast<int32_t>(piece.points.size());
        used.push_back(v);
        const Point& p = mesh.points[v];
        piece.points.push_back({p.x + offset.x, p.y + offset.y, p.z + offset.z});
      }
      face[k] = static_cast<uint16_t>(local[v]);
    }
    piece.faces.push_back(face);
  }
  close();
  return pieces;
}

// ---------------------------------------------------------------------------------------------------------
// Output helpers

class Out {
 public:
  explicit Out(const fs::path& path) : path_(path), file_(std::fopen(path.c_str(), "wb")) {
    if (!file_) throw std::runtime_error("cannot write " + path.string());
  }
  ~Out() {
    if (file_) std::fclose(file_);
  }
  Out(const Out&) = delete;
  Out& operator=(const Out&) = delete;

  Out& operator<<(std::string_view s) {
    buffer_.append(s);
    if (buffer_.size() > (1u << 20)) Flush();
    return *this;
  }
  Out& operator<<(char c) {
    buffer_ += c;
    return *this;
  }
  Out& Int(int64_t v) {
    char text[24];
    const auto r = std::to_chars(text, text + sizeof text, v);
    buffer_.append(text, r.ptr);
    return *this;
  }
  // Fixed notation with `decimals` digits after the full stop, as exporters print coordinates.
  Out& Fixed(float v, int decimals = 6) {
    char text[64];
    const auto r =
        std::to_chars(text, text + sizeof text, static_cast<double>(v), std::chars_format::fixed, decimals);
    buffer_.append(text, r.ptr);
    return *this;
  }
  void Close() {
    Flush();
    std::fclose(file_);
    file_ = nullptr;
    std::cout << path_.string() << ": " << fs::file_size(path_) << " bytes\n";
  }

 private:
  void Flush() {
    if (!buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size())
      throw std::runtime_error("cannot write " + path_.string());
    buffer_.clear();
  }
  fs::path path_;
  std::FILE* file_;
  std::string buffer_;
};

void PutU16LE(std::string& s, uint16_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>(v >> 8);
}
void PutU32LE(std::string& s, uint32_t v) {
  PutU16LE(s, static_cast<uint16_t>(v & 0xFFFF));
  PutU16LE(s, static_cast<uint16_t>(v >> 16));
}
void PutF32LE(std::string& s, float v) {
  PutU32LE(s, std::bit_cast<uint32_t>(v));
}
void PutU16BE(std::string& s, uint16_t v) {
  s += static_cast<char>(v >> 8);
  s += static_cast<char>(v & 0xFF);
}
void PutU32BE(std::string& s, uint32_t v) {
  PutU16BE(s, static_cast<uint16_t>(v >> 16));
  PutU16BE(s, static_cast<uint16_t>(v & 0xFFFF));
}
void PutF32BE(std::string& s, float v) {
  PutU32BE(s, std::bit_cast<uint32_t>(v));
}

// ---------------------------------------------------------------------------------------------------------
// OBJ: vertices, then the faces in `groups` named groups.

void WriteOBJ(const fs::path& path, const Mesh& mesh, size_t groups) {
  Out out(path);
  out << "# Stanford bunny refined by midpoint subdivision: " << std::to_string(mesh.points.size())
      << " vertices, " << std::to_string(mesh.tris.size()) << " triangles\n";
  for (const Point& p : mesh.points) {
    out << "v ";
    out.Fixed(p.x) << ' ';
    out.Fixed(p.y) << ' ';
    out.Fixed(p.z) << '\n';
  }
  const size_t perGroup = (mesh.tris.size() + groups - 1) / groups;
  for (size_t f = 0; f < mesh.tris.size(); ++f) {
    if (groups > 1 && f % perGroup == 0) out << "g part" << std::to_string(f / perGroup + 1) << '\n';
    const Tri& t = mesh.tris[f];
    out << "f ";
    out.Int(t[0] + 1) << ' ';
    out.Int(t[1] + 1) << ' ';
    out.Int(t[2] + 1) << '\n';
  }
  out.Close();
}

// ---------------------------------------------------------------------------------------------------------
// 3DS: a main chunk, an editor chunk, and one named object per piece, each holding a triangle mesh with its
// vertex list, local axes and face list. Copies of the mesh side by side until `targetBytes` is reached.

std::string Chunk3DS(uint16_t id, const std::string& body) {
  std::string s;
  PutU16LE(s, id);
  PutU32LE(s, static_cast<uint32_t>(6 + body.size()));
  return s + body;
}

std::string MeshObject3DS(const std::string& name, const Piece& piece) {
  std::string vertices;
  PutU16LE(vertices, static_cast<uint16_t>(piece.points.size()));
  for (const Point& p : piece.points) {
    PutF32LE(vertices, p.x);
    PutF32LE(vertices, p.y);
    PutF32LE(vertices, p.z);
  }
  std::string axes;  // identity rotation, origin at 0
  for (const float v : {1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f}) PutF32LE(axes, v);
  std::string faces;
  PutU16LE(faces, static_cast<uint16_t>(piece.faces.size()));
  for (const auto& f : piece.faces) {
    PutU16LE(faces, f[0]);
    PutU16LE(faces, f[1]);
    PutU16LE(faces, f[2]);
    PutU16LE(faces, 7);  // all three edges visible
  }
  std::string smoothing;
  for (size_t i = 0; i < piece.faces.size(); ++i) PutU32LE(smoothing, 1);
  faces += Chunk3DS(0x4150, smoothing);
  const std::string mesh = Chunk3DS(0x4110, vertices) + Chunk3DS(0x4160, axes) + Chunk3DS(0x4120, faces);
  return Chunk3DS(0x4000, name + '\0' + Chunk3DS(0x4100, mesh));
}

void Write3DS(const fs::path& path, const Mesh& mesh, size_t targetBytes, size_t maxFaces) {
  // The main and editor chunk lengths are known only at the end: the objects are gathered first.
  std::string objects;
  std::string version;
  PutU32LE(version, 3);
  objects += Chunk3DS(0x3D3E, version);
  const size_t faceLimit = std::min<size_t>(maxFaces, 65535);
  size_t number = 0;
  for (size_t copy = 0; objects.size() < targetBytes; ++copy) {
    const Point offset{2.5f * static_cast<float>(copy), 0, 0};
    for (const Piece& piece : CutIntoPieces(mesh, 0, mesh.tris.size(), 65535, faceLimit, offset)) {
      char name[16];
      std::snprintf(name, sizeof name, "BUNNY%04zu", ++number);
      objects += MeshObject3DS(name, piece);
      if (objects.size() >= targetBytes) break;
    }
  }
  const std::string file = Chunk3DS(0x4D4D, Chunk3DS(0x0002, version) + Chunk3DS(0x3D3D, objects));
  Out out(path);
  out << file;
  out.Close();
}

// ---------------------------------------------------------------------------------------------------------
// DXF: an R12 drawing with a header section and 3DFACE entities, spread over `layers` layers. Group codes
// are right-aligned in three columns, as AutoCAD writes them; a triangle repeats its third corner.

void WriteDXF(const fs::path& path, const Mesh& mesh, size_t faces, size_t layers) {
  Out out(path);
  out << "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1009\n  0\nENDSEC\n";
  out << "  0\nSECTION\n  2\nENTITIES\n";
  faces = std::min(faces, mesh.tris.size());
  const size_t perLayer = (faces + layers - 1) / layers;
  for (size_t f = 0; f < faces; ++f) {
    const Tri& t = mesh.tris[f];
    out << "  0\n3DFACE\n  8\nBUNNY" << std::to_string(f / perLayer + 1) << '\n';
    for (int corner = 0; corner < 4; ++corner) {
      const Point& p = mesh.points[t[static_cast<size_t>(std::min(corner, 2))]];
      const char digit = static_cast<char>('0' + corner);
      out << " 1" << digit << '\n';
      out.Fixed(p.x) << "\n 2" << digit << '\n';
      out.Fixed(p.y) << "\n 3" << digit << '\n';
      out.Fixed(p.z) << '\n';
    }
  }
  out << "  0\nENDSEC\n  0\nEOF\n";
  out.Close();
}

// ---------------------------------------------------------------------------------------------------------
// STL: `facets` facets, the mesh's triangles over and over, each copy moved aside; each facet with the
// normal of its corners. Binary, its header beginning with "solid" as many exporters write it; or text in
// `solids` solids, numbers in fixed notation.

struct StlFacet {
  Point normal;
  std::array<Point, 3> corners;
};

StlFacet FacetOf(const Mesh& mesh, size_t facet) {
  const Tri& t = mesh.tris[facet % mesh.tris.size()];
  const float shift = 2.5f * static_cast<float>(facet / mesh.tris.size());
  StlFacet out;
  for (size_t k = 0; k < 3; ++k) {
    const Point& p = mesh.points[t[k]];
    out.corners[k] = {p.x + shift, p.y, p.z};
  }
  const Point& a = out.corners[0];
  const Point& b = out.corners[1];
  const Point& c = out.corners[2];
  const Point u{b.x - a.x, b.y - a.y, b.z - a.z}, v{c.x - a.x, c.y - a.y, c.z - a.z};
  Point n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
  const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  if (length > 0) n = {n.x / length, n.y / length, n.z / length};
  out.normal = n;
  return out;
}

void WriteSTLBinary(const fs::path& path, const Mesh& mesh, size_t facets) {
  Out out(path);
  std::string header = "solid bunny, refined by midpoint subdivision";
  header.resize(80, ' ');
  PutU32LE(header, static_cast<uint32_t>(facets));
  out << header;
  std::string record;
  for (size_t f = 0; f < facets; ++f) {
    const StlFacet facet = FacetOf(mesh, f);
    record.clear();
    for (const Point& p : {facet.normal, facet.corners[0], facet.corners[1], facet.corners[2]}) {
      PutF32LE(record, p.x);
      PutF32LE(record, p.y);
      PutF32LE(record, p.z);
    }
    PutU16LE(record, 0);
    out << record;
  }
  out.Close();
}

void WriteSTLText(const fs::path& path, const Mesh& mesh, size_t facets, size_t solids) {
  Out out(path);
  const size_t perSolid = (facets + solids - 1) / solids;
  const auto point = [&out](const Point& p) {
    out.Fixed(p.x) << ' ';
    out.Fixed(p.y) << ' ';
    out.Fixed(p.z) << '\n';
  };
  for (size_t first = 0; first < facets; first += perSolid) {
    const std::string name = "bunny" + std::to_string(first / perSolid + 1);
    out << "solid " << name << '\n';
    for (size_t f = first; f < std::min(facets, first + perSolid); ++f) {
      const StlFacet facet = FacetOf(mesh, f);
      out << "  facet normal ";
      point(facet.normal);
      out << "    outer loop\n";
      for (const Point& p : facet.corners) {
        out << "      vertex ";
        point(p);
      }
      out << "    endloop\n  endfacet\n";
    }
    out << "endsolid " << name << '\n';
  }
  out.Close();
}

// ---------------------------------------------------------------------------------------------------------
// LWOB: one point list (16-bit indices allow 65,535 points, so the source mesh itself), the surface names,
// and the mesh's triangles once per surface.

std::string IffChunk(std::string_view id, const std::string& body) {
  std::string s(id);
  PutU32BE(s, static_cast<uint32_t>(body.size()));
  s += body;
  if (body.size() % 2) s += '\0';
  return s;
}

// A point list's bytes: three big-endian floats per point.
std::string PointsBE(const Mesh& mesh) {
  std::string points;
  for (const Point& p : mesh.points) {
    PutF32BE(points, p.x);
    PutF32BE(points, p.y);
    PutF32BE(points, p.z);
  }
  return points;
}

// A name with its zero, padded to an even length.
std::string PaddedName(const std::string& name) {
  std::string s = name + '\0';
  if (s.size() % 2) s += '\0';
  return s;
}

void WriteLWO(const fs::path& path, const Mesh& mesh, size_t surfaces, size_t facesPerSurface) {
  if (mesh.points.size() > 65535) throw std::runtime_error("an LWOB point list holds 65,535 points at most");
  const std::string points = PointsBE(mesh);
  std::string names;
  for (size_t s = 1; s <= surfaces; ++s) names += PaddedName("Bunny" + std::to_string(s));
  std::string polygons;
  facesPerSurface = std::min(facesPerSurface, mesh.tris.size());
  for (size_t s = 1; s <= surfaces; ++s) {
    for (size_t f = 0; f < facesPerSurface; ++f) {
      PutU16BE(polygons, 3);
      for (const uint32_t v : mesh.tris[f]) PutU16BE(polygons, static_cast<uint16_t>(v));
      PutU16BE(polygons, static_cast<uint16_t>(s));
    }
  }
  std::string surfs;
  for (size_t s = 1; s <= surfaces; ++s) {
    std::string body = PaddedName("Bunny" + std::to_string(s));
    std::string colour = {char(200), char(180), char(160), 0};
    body += "COLR";
    PutU16BE(body, 4);
    body += colour;
    surfs += IffChunk("SURF", body);
  }
  const std::string form =
      "LWOB" + IffChunk("PNTS", points) + IffChunk("SRFS", names) + IffChunk("POLS", polygons) + surfs;
  std::string file = "FORM";
  PutU32BE(file, static_cast<uint32_t>(form.size()));
  Out out(path);
  out << file << form;
  out.Close();
}

// ---------------------------------------------------------------------------------------------------------
// LWO2: the tag names, then one layer per mesh (the first with its pivot at the origin, the others off
// it), each with its points, its triangles as faces and their surface tags, the triangles handed to the
// surfaces in blocks; a surface description per surface at the end. Indices of 0xFF00 and more take their
// 4-byte form, as they must.

void PutIndexLWO2(std::string& s, uint32_t index) {
  if (index < 0xFF00) {
    PutU16BE(s, static_cast<uint16_t>(index));
  } else {
    PutU32BE(s, 0xFF000000u | index);
  }
}

void WriteLWO2(const fs::path& path, const std::vector<const Mesh*>& layers, size_t surfaces) {
  std::string tags;
  for (size_t t = 0; t < surfaces; ++t) tags += PaddedName("Bunny" + std::to_string(t + 1));
  Out out(path);
  std::string form = "LWO2" + IffChunk("TAGS", tags);
  // The form's length is known only at the end: the body is written as it is made, the header last.
  out << std::string(8, '\0') << form;
  uint64_t formBytes = form.size();
  for (size_t l = 0; l < layers.size(); ++l) {
    const Mesh& mesh = *layers[l];
    std::string layer;
    PutU16BE(layer, static_cast<uint16_t>(l));
    PutU16BE(layer, 0);
    for (const float c : {0.0f, l == 0 ? 0.0f : 0.25f, 0.0f}) PutF32BE(layer, c);
    layer += PaddedName("Layer" + std::to_string(l + 1));
    const std::string points = PointsBE(mesh);
    std::string faces = "FACE", tagged = "SURF";
    for (size_t f = 0; f < mesh.tris.size(); ++f) {
      PutU16BE(faces, 3);
      for (const uint32_t v : mesh.tris[f]) PutIndexLWO2(faces, v);
      PutIndexLWO2(tagged, static_cast<uint32_t>(f));
      PutU16BE(tagged, static_cast<uint16_t>(f * surfaces / mesh.tris.size()));
    }
    const std::string chunks = IffChunk("LAYR", layer) + IffChunk("PNTS", points) + IffChunk("POLS", faces) +
                               IffChunk("PTAG", tagged);
    out << chunks;
    formBytes += chunks.size();
  }
  std::string surfs;
  for (size_t t = 0; t < surfaces; ++t) {
    std::string body = PaddedName("Bunny" + std::to_string(t + 1)) + PaddedName("");
    body += "COLR";
    PutU16BE(body, 14);
    for (const float c : {0.8f, 0.7f, 0.6f}) PutF32BE(body, c);
    PutU16BE(body, 0);
    surfs += IffChunk("SURF", body);
  }
  out << surfs;
  formBytes += surfs.size();
  if (formBytes > UINT32_MAX) throw std::runtime_error("an LWO2 form holds less than 4 GiB");
  std::string header = "FORM";
  PutU32BE(header, static_cast<uint32_t>(formBytes));
  out.Close();
  std::fstream patch(path, std::ios::in | std::ios::out | std::ios::binary);
  patch.write(header.data(), static_cast<std::streamsize>(header.size()));
  if (!patch) throw std::runtime_error("cannot write " + path.string());
}

// ---------------------------------------------------------------------------------------------------------
// ASC: 3D Studio's ASCII scene output, CR LF line ends, one named object per piece; every other object has
// mapping coordinates on its vertices.

void WriteASC(const fs::path& path, const Mesh& mesh, size_t faces) {
  Out out(path);
  out << "Ambient light color: Red=0.039216 Green=0.039216 Blue=0.039216\r\n\r\n";
  faces = std::min(faces, mesh.tris.size());
  size_t number = 0;
  for (const Piece& piece : CutIntoPieces(mesh, 0, faces, 65535, 65535)) {
    const bool mapped = ++number % 2 == 0;
    char name[32];
    std::snprintf(name, sizeof name, "BUNNY%04zu", number);
    out << "Named object: \"" << name << "\"\r\nTri-mesh, Vertices: " << std::to_string(piece.points.size())
        << "     Faces: " << std::to_string(piece.faces.size()) << "\r\n";
    out << "Vertex list:\r\n";
    for (size_t i = 0; i < piece.points.size(); ++i) {
      const Point& p = piece.points[i];
      out << "Vertex " << std::to_string(i) << ":  X:";
      out.Fixed(p.x) << "     Y:";
      out.Fixed(p.y) << "     Z:";
      out.Fixed(p.z);
      if (mapped) {
        out << "     U:";
        out.Fixed(p.x / 2 + 0.5f) << "     V:";
        out.Fixed(p.y / 2 + 0.5f);
      }
      out << "\r\n";
    }
    out << "Face list:\r\n";
    for (size_t i = 0; i < piece.faces.size(); ++i) {
      const auto& f = piece.faces[i];
      out << "Face " << std::to_string(i) << ":    A:";
      out.Int(f[0]) << " B:";
      out.Int(f[1]) << " C:";
      out.Int(f[2]) << " AB:1 BC:1 CA:1\r\nMaterial:\"WHITE MATTE\"\r\nSmoothing:  1\r\n";
    }
    out << "\r\n";
  }
  out.Close();
}

// ---------------------------------------------------------------------------------------------------------
// T3D: a polygon list of the mesh's triangles, CR LF line ends, coordinates scaled to world units.

void WriteT3D(const fs::path& path, const Mesh& mesh, size_t faces) {
  Out out(path);
  out << "Begin PolyList\r\n";
  faces = std::min(faces, mesh.tris.size());
  for (size_t f = 0; f < faces; ++f) {
    out << "   Begin Polygon\r\n";
    for (const uint32_t v : mesh.tris[f]) {
      const Point& p = mesh.points[v];
      out << "      Vertex   ";
      out.Fixed(p.x * 256, 6) << ',';
      out.Fixed(p.y * 256, 6) << ',';
      out.Fixed(p.z * 256, 6) << "\r\n";
    }
    out << "   End Polygon\r\n";
  }
  out << "End PolyList\r\n";
  out.Close();
}

// ---------------------------------------------------------------------------------------------------------
// Hostile files: each at most 1 MiB, each built to make a reader work as hard as its size allows or to
// claim more than it holds.

// ---------------------------------------------------------------------------------------------------------
// PLY: a vertex element of float x, y, z and a face element of index lists (uchar counts, int indices), as
// text or as little-endian binary.

void WritePLY(const fs::path& path, const Mesh& mesh, bool binary) {
  Out out(path);
  out << "ply\nformat " << (binary ? "binary_little_endian" : "ascii") << " 1.0\n";
  out << "comment Stanford bunny refined by midpoint subdivision\n";
  out << "element vertex " << std::to_string(mesh.points.size())
      << "\nproperty float x\nproperty float y\nproperty float z\n";
  out << "element face " << std::to_string(mesh.tris.size()) << "\nproperty list uchar int vertex_indices\n";
  out << "end_header\n";
  std::string row;
  for (const Point& p : mesh.points) {
    if (binary) {
      row.clear();
      for (const float c : {p.x, p.y, p.z}) PutF32LE(row, c);
      out << row;
      continue;
    }
    out.Fixed(p.x) << ' ';
    out.Fixed(p.y) << ' ';
    out.Fixed(p.z) << '\n';
  }
  for (const Tri& t : mesh.tris) {
    if (binary) {
      row = "\3";
      for (const uint32_t corner : t) PutU32LE(row, corner);
      out << row;
      continue;
    }
    out << "3 ";
    out.Int(t[0]) << ' ';
    out.Int(t[1]) << ' ';
    out.Int(t[2]) << '\n';
  }
  out.Close();
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  Out out(path);
  out << bytes;
  out.Close();
}

constexpr size_t kMiB = size_t{1} << 20;

std::string Repeat(std::string_view unit, size_t limit) {
  std::string s;
  s.reserve(limit);
  while (s.size() + unit.size() <= limit) s += unit;
  return s;
}

void WriteHostile(const fs::path& dir) {
  fs::create_directories(dir);
  const std::string digits400 = "1." + std::string(400, '7');
  // OBJ
  WriteBytes(dir / "long-line.obj", "v " + std::string(kMiB - 16, '1') + " 1 1\n");
  WriteBytes(dir / "long-digits.obj",
             Repeat("v " + digits400 + " " + digits400 + " " + digits400 + "\n", kMiB));
  WriteBytes(dir / "groups.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\n" + Repeat("g a\nf 1 2 3\n", kMiB - 64));
  WriteBytes(dir / "wide-face.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf" + Repeat(" -1", kMiB - 64) + "\n");
  WriteBytes(dir / "far-indices.obj",
             "v 0 0 0\n" + Repeat("f 4294967295 -2147483648 0 2147483647\n", kMiB - 16));
  WriteBytes(dir / "cr-only.obj", Repeat("v 1 2 3\rf 1 1 1\r", kMiB));
  WriteBytes(dir / "nul.obj", "v 1 2 3\n" + std::string(kMiB - 16, '\0'));
  // 3DS: counts that claim more than the file holds, zero and huge chunk lengths, deep nesting.
  {
    std::string s;
    PutU16LE(s, 0x4D4D);
    PutU32LE(s, 0xFFFFFFFF);
    PutU16LE(s, 0x3D3D);
    PutU32LE(s, 0xFFFFFFFF);
    for (int i = 0; i < 4000; ++i) {
      std::string obj;
      PutU16LE(obj, 0x4000);
      PutU32LE(obj, 0xFFFFFFFF);
      obj += "X";
      obj += '\0';
      PutU16LE(obj, 0x4100);
      PutU32LE(obj, 0xFFFFFFFF);
      PutU16LE(obj, 0x4110);
      PutU32LE(obj, 0xFFFFFFFF);
      PutU16LE(obj, 3);
      for (int k = 0; k < 9; ++k) PutF32LE(obj, static_cast<float>(k));
      PutU16LE(obj, 0x4120);
      PutU32LE(obj, 0xFFFFFFFF);
      PutU16LE(obj, 30);
      for (int k = 0; k < 30; ++k) {
        PutU16LE(obj, 0);
        PutU16LE(obj, 1);
        PutU16LE(obj, static_cast<uint16_t>(k % 4));
        PutU16LE(obj, 0);
      }
      if (s.size() + obj.size() > kMiB) break;
      s += obj;
    }
    WriteBytes(dir / "many-objects.3ds", s);
    std::string cut;
    PutU16LE(cut, 0x4D4D);
    PutU32LE(cut, 0xFFFFFFFF);
    PutU16LE(cut, 0x4110);
    PutU32LE(cut, 0xFFFFFFFF);
    PutU16LE(cut, 65535);
    WriteBytes(dir / "short-vertex-list.3ds", cut + std::string(100, '\1'));
    std::string zero;
    PutU16LE(zero, 0x4D4D);
    PutU32LE(zero, 0xFFFFFFFF);
    PutU16LE(zero, 0x1234);
    PutU32LE(zero, 0);
    WriteBytes(dir / "zero-length.3ds", zero + std::string(1000, '\0'));
    std::string small;
    PutU16LE(small, 0x4D4D);
    PutU32LE(small, 0xFFFFFFFF);
    while (small.size() + 6 <= kMiB) {
      PutU16LE(small, 0x1234);
      PutU32LE(small, 1);  // shorter than the header: the walk moves one byte at a time
    }
    WriteBytes(dir / "short-chunks.3ds", small);
  }
  // DXF
  WriteBytes(dir / "long-line.dxf",
             "0\nSECTION\n2\nENTITIES\n0\n3DFACE\n10\n" + std::string(kMiB - 64, '1') + "\n");
  WriteBytes(
      dir / "layers.dxf",
      "0\nSECTION\n2\nENTITIES\n" +
          Repeat("0\n3DFACE\n8\nA\n10\n1\n20\n2\n30\n3\n0\n3DFACE\n8\nB\n10\n1\n20\n2\n30\n3\n", kMiB - 64));
  WriteBytes(dir / "polyline.dxf", "0\nSECTION\n2\nENTITIES\n0\nPOLYLINE\n8\nA\n" +
                                       Repeat("0\nVERTEX\n8\nA\n10\n1\n20\n2\n30\n3\n", kMiB - 64) +
                                       "0\nSEQEND\n");
  WriteBytes(dir / "cr-only.dxf", Repeat("0\rSECTION\r2\rENTITIES\r0\r3DFACE\r10\r1\r", kMiB));
  // ASC
  WriteBytes(dir / "claims.asc", Repeat("Named object: \"X\"\nTri-mesh, Vertices: 65535     Faces: 65535\n"
                                        "Vertex list:\nVertex 0: X:1 Y:2 Z:3\nFace list:\n"
                                        "Face 0: A:65535 B:0 C:0 AB:1 BC:1 CA:1\n",
                                        kMiB));
  WriteBytes(dir / "faces.asc",
             "Named object: \"X\"\nTri-mesh, Vertices: 3     Faces: 1\nVertex list:\n"
             "Vertex 0: X:0 Y:0 Z:0\nVertex 1: X:1 Y:0 Z:0\nVertex 2: X:0 Y:1 Z:0\nFace list:\n" +
                 Repeat("Face 0: A:0 B:1 C:2 AB:1\n", kMiB - 256));
  WriteBytes(dir / "long-line.asc",
             "Named object: \"X\"\nVertex list:\nVertex 0: X:" + std::string(kMiB - 64, '1') + "\n");
  // LWO: one big point list and a polygon list of 65,535-corner polygons.
  {
    std::string points;
    for (int i = 0; i < 20000; ++i) {
      PutF32BE(points, static_cast<float>(i));
      PutF32BE(points, static_cast<float>(i % 7));
      PutF32BE(points, static_cast<float>(i % 13));
    }
    std::string polygons;
    while (polygons.size() < kMiB - points.size() - 4096) {
      PutU16BE(polygons, 65535);
      for (int k = 0; k < 1000; ++k) PutU16BE(polygons, static_cast<uint16_t>(k));
    }
    const std::string form = "LWOB" + IffChunk("SRFS", std::string("A\0", 2)) + IffChunk("PNTS", points) +
                             IffChunk("POLS", polygons);
    std::string file = "FORM";
    PutU32BE(file, static_cast<uint32_t>(form.size()));
    WriteBytes(dir / "big-polygons.lwo", file + form);
    std::string tiny;
    while (tiny.size() + 10 < kMiB - points.size() - 64) {
      PutU16BE(tiny, 3);
      PutU16BE(tiny, 0);
      PutU16BE(tiny, 1);
      PutU16BE(tiny, 2);
      PutU16BE(tiny, 1);
    }
    const std::string form2 =
        "LWOB" + IffChunk("SRFS", std::string("A\0", 2)) + IffChunk("PNTS", points) + IffChunk("POLS", tiny);
    std::string file2 = "FORM";
    PutU32BE(file2, static_cast<uint32_t>(form2.size()));
    WriteBytes(dir / "many-polygons.lwo", file2 + form2);
    std::string claim = "FORM";
    PutU32BE(claim, 0xFFFFFFF0);
    claim += "LWOB";
    claim += "PNTS";
    PutU32BE(claim, 0xFFFFFFF0);
    WriteBytes(dir / "claims.lwo", claim + std::string(1000, '\0'));
  }
  // T3D: polygons without vertices each become a list; long lines; many vertices in one polygon.
  WriteBytes(dir / "empty-polygons.t3d", "Begin PolyList\n" + Repeat("End Polygon\n", kMiB - 64));
  WriteBytes(dir / "big-polygon.t3d",
             "Begin PolyList\nBegin Polygon\n" + Repeat("Vertex 1,2,3\n", kMiB - 64) + "End Polygon\n");
  WriteBytes(dir / "long-line.t3d", "Begin PolyList\nVertex " + std::string(kMiB - 64, '1') + ",1,1\n");
}

// ---------------------------------------------------------------------------------------------------------
// GLTF: the mesh cut into `nodes` runs of faces, each a mesh of one primitive (float positions, 32-bit
// indices) under a node of its own that moves it a little, as exporters write scenes. All of it in one
// buffer: the binary chunk of `stem`.glb, and the file `stem`.bin beside `stem`.gltf.

std::string Numbers(std::initializer_list<float> values) {
  std::string text;
  for (const float v : values) {
    char number[32];
    const auto r = std::to_chars(number, number + sizeof number, v);
    text += (text.empty() ? "" : ",") + std::string(number, r.ptr);
  }
  return "[" + text + "]";
}

void WriteGLTF(const fs::path& dir, const std::string& stem, const Mesh& mesh, size_t nodes) {
  std::string binary, views, accessors, meshes, nodeList, sceneNodes;
  const size_t perNode = (mesh.tris.size() + nodes - 1) / nodes;
  std::vector<int64_t> local(mesh.points.size(), -1);
  for (size_t n = 0; n * perNode < mesh.tris.size(); ++n) {
    const size_t first = n * perNode, end = std::min(mesh.tris.size(), first + perNode);
    std::vector<uint32_t> used;
    std::string indices;
    for (size_t f = first; f < end; ++f) {
      for (const uint32_t v : mesh.tris[f]) {
        if (local[v] < 0) {
          local[v] = static_cast<int64_t>(used.size());
          used.push_back(v);
        }
        PutU32LE(indices, static_cast<uint32_t>(local[v]));
      }
    }
    Point low{1e30f, 1e30f, 1e30f}, high{-1e30f, -1e30f, -1e30f};
    const size_t positionsAt = binary.size();
    for (const uint32_t v : used) {
      const Point& p = mesh.points[v];
      low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
      high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
      PutF32LE(binary, p.x);
      PutF32LE(binary, p.y);
      PutF32LE(binary, p.z);
      local[v] = -1;
    }
    const size_t indicesAt = binary.size();
    binary += indices;
    const std::string k = std::to_string(n), sep = n == 0 ? "" : ",";
    views += sep + "{\"buffer\":0,\"byteOffset\":" + std::to_string(positionsAt) +
             ",\"byteLength\":" + std::to_string(indicesAt - positionsAt) +
             ",\"byteStride\":12},{\"buffer\":0,\"byteOffset\":" + std::to_string(indicesAt) +
             ",\"byteLength\":" + std::to_string(indices.size()) + "}";
    accessors +=
        sep + "{\"bufferView\":" + std::to_string(2 * n) +
        ",\"componentType\":5126,\"count\":" + std::to_string(used.size()) +
        ",\"type\":\"VEC3\",\"min\":" + Numbers({low.x, low.y, low.z}) +
        ",\"max\":" + Numbers({high.x, high.y, high.z}) + "},{\"bufferView\":" + std::to_string(2 * n + 1) +
        ",\"componentType\":5125,\"count\":" + std::to_string(indices.size() / 4) + ",\"type\":\"SCALAR\"}";
    meshes += sep + "{\"name\":\"part" + k +
              "\",\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(2 * n) +
              "},\"indices\":" + std::to_string(2 * n + 1) + "}]}";
    nodeList +=
        sep + "{\"mesh\":" + k + ",\"translation\":" + Numbers({0.001f * static_cast<float>(n), 0, 0}) + "}";
    sceneNodes += sep + k;
  }
  const auto json = [&](const std::string& buffer) {
    return "{\"asset\":{\"version\":\"2.0\",\"generator\":\"quorvi-make-models\"},\"scene\":0,\"scenes\":[{"
           "\"nodes\":[" +
           sceneNodes + "]}],\"nodes\":[" + nodeList + "],\"meshes\":[" + meshes + "],\"accessors\":[" +
           accessors + "],\"bufferViews\":[" + views + "],\"buffers\":[{" + buffer +
           "\"byteLength\":" + std::to_string(binary.size()) + "}]}";
  };
  WriteBytes(dir / (stem + ".bin"), binary);
  WriteBytes(dir / (stem + ".gltf"), json("\"uri\":\"" + stem + ".bin\","));
  std::string text = json("");
  while (text.size() % 4 != 0) text += ' ';
  while (binary.size() % 4 != 0) binary += '\0';
  std::string glb = "glTF";
  PutU32LE(glb, 2);
  PutU32LE(glb, static_cast<uint32_t>(12 + 8 + text.size() + 8 + binary.size()));
  PutU32LE(glb, static_cast<uint32_t>(text.size()));
  glb += "JSON" + text;
  PutU32LE(glb, static_cast<uint32_t>(binary.size()));
  glb += std::string("BIN\0", 4);
  glb += binary;
  WriteBytes(dir / (stem + ".glb"), glb);
}

// ---------------------------------------------------------------------------------------------------------

int Run(int argc, char** argv) {
  std::string source = "/usr/share/glmark2/models/bunny.obj";
  std::string only;
  std::string outdir;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--source" && i + 1 < argc) {
      source = argv[++i];
    } else if (a == "--only" && i + 1 < argc) {
      only = argv[++i];
    } else if (a == "--help" || a == "-h") {
      std::cout << "usage: quorvi-make-models [--source bunny.obj] [--only NAME] OUTDIR\n"
                   "NAME: million-obj large-obj large-3ds large-dxf large-lwo large-lwo2 large-asc large-t3d "
                   "large-stl\n"
                   "      large-stl-text large-ply large-ply-binary large-gltf small hostile\n";
      return 0;
    } else {
      outdir = a;
    }
  }
  if (outdir.empty()) {
    std::cerr << "usage: quorvi-make-models [--source bunny.obj] [--only NAME] OUTDIR\n";
    return 2;
  }
  fs::create_directories(outdir);
  const fs::path dir(outdir);
  auto want = [&](std::string_view name) { return only.empty() || only == name; };

  const Mesh bunny = ReadSourceOBJ(source);
  std::cout << "source: " << bunny.points.size() << " points, " << bunny.tris.size() << " triangles\n";
  const Mesh level1 = Subdivide(bunny);
  const Mesh level2 = Subdivide(level1);

  if (want("small")) {
    WriteDXF(dir / "small.dxf", bunny, 8000, 2);
    WriteLWO(dir / "small.lwo", bunny, 1, bunny.tris.size());
    WriteLWO2(dir / "small2.lwo", {&bunny}, 1);
    WriteASC(dir / "small.asc", bunny, 12000);
    WriteT3D(dir / "small.t3d", bunny, 6000);
    WritePLY(dir / "small.ply", bunny, false);
    WritePLY(dir / "small-binary.ply", bunny, true);
    WriteGLTF(dir, "small", bunny, 4);
  }
  if (want("million-obj")) WriteOBJ(dir / "million.obj", level2, 1);  // ~1.1M triangles, the load step's
  if (want("large-obj")) WriteOBJ(dir / "large.obj", Subdivide(level2), 8);  // ~4.5M triangles
  if (want("large-3ds")) Write3DS(dir / "large.3ds", level2, 85'000'000, 65535);
  if (want("large-dxf")) WriteDXF(dir / "large.dxf", level1, 200'000, 4);
  if (want("large-lwo")) WriteLWO(dir / "large.lwo", bunny, 15, bunny.tris.size());  // ~1M polygons
  if (want("large-lwo2")) {
    const Mesh level3 = Subdivide(level2);
    WriteLWO2(dir / "large2.lwo", {&level3, &bunny}, 8);  // ~4.5M triangles in two layers
  }
  if (want("large-asc")) WriteASC(dir / "large.asc", level2, 1'000'000);
  if (want("large-t3d")) WriteT3D(dir / "large.t3d", level2, 1'000'000);
  if (want("large-stl")) WriteSTLBinary(dir / "large.stl", level2, 2'000'000);           // 100 MB
  if (want("large-stl-text")) WriteSTLText(dir / "large-text.stl", level2, 500'000, 4);  // 102 MB
  if (want("large-ply") || want("large-ply-binary")) {
    const Mesh level3 = Subdivide(level2);  // ~4.5M triangles
    if (want("large-ply")) WritePLY(dir / "large.ply", level3, false);
    if (want("large-ply-binary")) WritePLY(dir / "large-binary.ply", level3, true);
  }
  // ~4.5M triangles: an 81 MB binary file, and the same as a JSON text with its buffer beside it
  if (want("large-gltf")) WriteGLTF(dir, "large", Subdivide(level2), 8);
  if (want("hostile")) WriteHostile(dir / "hostile");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "quorvi-make-models: " << e.what() << "\n";
    return 1;
  }
}
