// One closed box written in each of the formats the browser reads, built byte by byte, for tests
// that run whole programs on model files: the thumbnailer and the desktop's MIME detection; and the box
// the reader tests load, with what it compiles to.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Chunks3DS.h"
#include "GltfFiles.h"
#include "RecordingSink.h"
#include "Utils.h"

namespace quorvi::boxes {

// The corners of a box from -1 to 1, and its six sides, counter-clockwise seen from outside.
inline const std::vector<Vec3> kCorners = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                           {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
using Quad = std::array<uint16_t, 4>;
inline const std::array<Quad, 6> kSides = {
    {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {2, 3, 7, 6}, {1, 2, 6, 5}, {3, 0, 4, 7}}};

inline std::string Decimal(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
  return text;
}

// The sides split into triangles, for the formats that store nothing else.
inline std::vector<chunks3ds::Face> Triangles() {
  std::vector<chunks3ds::Face> faces;
  for (const Quad& q : kSides) {
    faces.push_back({q[0], q[1], q[2], 0});
    faces.push_back({q[0], q[2], q[3], 0});
  }
  return faces;
}

inline std::string Box3DS() {
  return chunks3ds::Scene({chunks3ds::MeshObject("Box", kCorners, Triangles())});
}

inline std::string BoxASC() {
  std::string text = "Ambient light color: Red=0.3 Green=0.3 Blue=0.3\n\nNamed object: \"Box\"\n";
  text += "Tri-mesh, Vertices: 8     Faces: 12\nVertex list:\n";
  for (size_t i = 0; i < kCorners.size(); ++i) {
    const Vec3& p = kCorners[i];
    text += "Vertex " + std::to_string(i) + ":  X:" + Decimal(p.x) + "     Y:" + Decimal(p.y) +
            "     Z:" + Decimal(p.z) + "\n";
  }
  text += "Face list:\n";
  const std::vector<chunks3ds::Face> faces = Triangles();
  for (size_t i = 0; i < faces.size(); ++i) {
    const chunks3ds::Face& f = faces[i];
    text += "Face " + std::to_string(i) + ":    A:" + std::to_string(f.a) + " B:" + std::to_string(f.b) +
            " C:" + std::to_string(f.c) + " AB:1 BC:1 CA:0\nSmoothing:  1\n";
  }
  return text;
}

inline std::string BoxDXF() {
  std::string text = "0\nSECTION\n2\nENTITIES\n";
  for (const Quad& q : kSides) {
    text += "0\n3DFACE\n8\nBox\n";
    for (int corner = 0; corner < 4; ++corner) {
      const Vec3& p = kCorners[q[static_cast<size_t>(corner)]];
      const std::string digit = std::to_string(corner);
      text += "1" + digit + "\n" + Decimal(p.x) + "\n2" + digit + "\n" + Decimal(p.y) + "\n3" + digit + "\n" +
              Decimal(p.z) + "\n";
    }
  }
  return text + "0\nENDSEC\n0\nEOF\n";
}

inline std::string BoxOBJ() {
  std::string text = "# a box\n";
  for (const Vec3& p : kCorners) text += "v " + Decimal(p.x) + " " + Decimal(p.y) + " " + Decimal(p.z) + "\n";
  text += "g Box\n";
  for (const Quad& q : kSides) {
    text += "f";
    for (const uint16_t corner : q) text += " " + std::to_string(corner + 1);
    text += "\n";
  }
  return text;
}

inline std::string BE16(uint16_t v) {
  return {static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)};
}
inline std::string BE32(uint32_t v) {
  return BE16(static_cast<uint16_t>(v >> 16)) + BE16(static_cast<uint16_t>(v & 0xFFFF));
}
inline std::string LE32(uint32_t v) {
  std::string bytes;
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>((v >> (8 * i)) & 0xFF);
  return bytes;
}
inline std::string IffChunk(const std::string& id, const std::string& data) {
  return id + BE32(static_cast<uint32_t>(data.size())) + data;
}

inline std::string BoxLWO() {
  std::string points;
  for (const Vec3& p : kCorners) {
    for (const float c : {p.x, p.y, p.z}) points += BE32(std::bit_cast<uint32_t>(c));
  }
  std::string polygons;
  for (const Quad& q : kSides) {
    polygons += BE16(4);
    for (const uint16_t corner : q) polygons += BE16(corner);
    polygons += BE16(1);  // the first surface
  }
  const std::string body = "LWOB" + IffChunk("SRFS", std::string("Box\0", 4)) + IffChunk("PNTS", points) +
                           IffChunk("POLS", polygons);
  return "FORM" + BE32(static_cast<uint32_t>(body.size())) + body;
}

// The same box as a second-generation object: its tag list, one layer, its points, its faces and the
// faces' surface tags. Its indices are all short ones (below 0xFF00), 2 bytes each.
inline std::string BoxLWO2() {
  std::string points;
  for (const Vec3& p : kCorners) {
    for (const float c : {p.x, p.y, p.z}) points += BE32(std::bit_cast<uint32_t>(c));
  }
  std::string faces = "FACE", tags = "SURF";
  for (uint16_t side = 0; side < kSides.size(); ++side) {
    faces += BE16(4);
    for (const uint16_t corner : kSides[side]) faces += BE16(corner);
    tags += BE16(side) + BE16(0);  // the first tag
  }
  const std::string layer = BE16(0) + BE16(0) + std::string(12, '\0') + std::string("\0\0", 2);
  const std::string body = "LWO2" + IffChunk("TAGS", std::string("Box\0", 4)) + IffChunk("LAYR", layer) +
                           IffChunk("PNTS", points) + IffChunk("POLS", faces) + IffChunk("PTAG", tags);
  return "FORM" + BE32(static_cast<uint32_t>(body.size())) + body;
}

inline std::string BoxT3D() {
  std::string text = "Begin PolyList\r\n";
  for (const Quad& q : kSides) {
    text += "   Begin Polygon\r\n";
    for (const uint16_t corner : q) {
      const Vec3& p = kCorners[corner];
      text += "      Vertex   " + Decimal(p.x) + "," + Decimal(p.y) + "," + Decimal(p.z) + "\r\n";
    }
    text += "   End Polygon\r\n";
  }
  return text + "End PolyList\r\n";
}

inline std::string BoxSTL() {
  std::string text = "solid Box\n";
  for (const chunks3ds::Face& f : Triangles()) {
    text += "  facet normal 0 0 0\n    outer loop\n";
    for (const uint16_t corner : {f.a, f.b, f.c}) {
      const Vec3& p = kCorners[corner];
      text += "      vertex " + Decimal(p.x) + " " + Decimal(p.y) + " " + Decimal(p.z) + "\n";
    }
    text += "    endloop\n  endfacet\n";
  }
  return text + "endsolid Box\n";
}

// ---------------------------------------------------------------------------------------------------------
// The box the reader tests load: from (9, -1, -1) to (11, 1, 1). Centred it spans -1 to 1 on every axis, so
// a reader compiles it with the centre (-10, 0, 0) and the scale 999, and its corners land on +-999.

inline const std::vector<Vec3> kOffsetCorners = {{9, -1, -1}, {11, -1, -1}, {11, 1, -1}, {9, 1, -1},
                                                 {9, -1, 1},  {11, -1, 1},  {11, 1, 1},  {9, 1, 1}};
inline const std::vector<Vec3> kOffsetCompiled = {{-999, -999, -999}, {999, -999, -999}, {999, 999, -999},
                                                  {-999, 999, -999},  {-999, -999, 999}, {999, -999, 999},
                                                  {999, 999, 999},    {-999, 999, 999}};

// Its sides as quads, counter-clockwise seen from outside: bottom, top, front, back, left, right; and the
// outward normal of each, kNormalLength long.
inline const std::vector<std::vector<uint16_t>> kOffsetQuads = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                                                {3, 7, 6, 2}, {0, 4, 7, 3}, {1, 2, 6, 5}};
inline constexpr float kN = kNormalLength;
inline const std::vector<Vec3> kOffsetQuadNormals = {{0, 0, -kN}, {0, 0, kN},  {0, -kN, 0},
                                                     {0, kN, 0},  {-kN, 0, 0}, {kN, 0, 0}};

// The same sides as two triangles each, counter-clockwise seen from outside, and their normals.
using Triangle = std::array<uint16_t, 3>;
inline const std::vector<Triangle> kOffsetTriangles = {
    {0, 2, 1}, {0, 3, 2},  // bottom
    {4, 5, 6}, {4, 6, 7},  // top
    {0, 1, 5}, {0, 5, 4},  // front
    {3, 7, 6}, {3, 6, 2},  // back
    {0, 4, 7}, {0, 7, 3},  // left
    {1, 2, 6}, {1, 6, 5},  // right
};
inline const std::vector<Vec3> kOffsetTriangleNormals = {{0, 0, -kN}, {0, 0, -kN}, {0, 0, kN}, {0, 0, kN},
                                                         {0, -kN, 0}, {0, -kN, 0}, {0, kN, 0}, {0, kN, 0},
                                                         {-kN, 0, 0}, {-kN, 0, 0}, {kN, 0, 0}, {kN, 0, 0}};

// What the triangles compile to as one triangle run: for each its normal, then its three corners.
inline RecordingSink::Run OffsetTriangleRun() {
  RecordingSink::Run run{Primitive::Triangles, {}, {}};
  for (size_t i = 0; i < kOffsetTriangles.size(); ++i) {
    run.normals.push_back(kOffsetTriangleNormals[i]);
    for (const uint16_t corner : kOffsetTriangles[i]) run.vertices.push_back(kOffsetCompiled[corner]);
  }
  return run;
}

// What a polygon over the box's corners compiles to, one run each: a normal from its first three corners
// when it has three, then its corners.
inline RecordingSink::Run OffsetPolygonRun(const std::vector<uint16_t>& corners) {
  RecordingSink::Run run{Primitive::Polygon, {}, {}};
  for (const uint16_t corner : corners) run.vertices.push_back(kOffsetCompiled[corner]);
  if (corners.size() >= 3)
    run.normals.push_back(
        ComputeFaceNormal(run.vertices[0], run.vertices[1], run.vertices[2], kNormalLength));
  return run;
}

inline std::vector<RecordingSink::Run> OffsetPolygonRuns(const std::vector<std::vector<uint16_t>>& polygons) {
  std::vector<RecordingSink::Run> runs;
  for (const std::vector<uint16_t>& corners : polygons) runs.push_back(OffsetPolygonRun(corners));
  return runs;
}

// ---------------------------------------------------------------------------------------------------------
// Files of the box in every format

struct ModelFile {
  const char* format;    // the format's name, as the tools print it
  std::string fileName;  // with the format's extension
  std::string bytes;
};

// The sides as quads in a binary little-endian PLY file.
inline std::string BoxPLY() {
  std::string text =
      "ply\nformat binary_little_endian 1.0\nelement vertex 8\nproperty float x\nproperty float y\n"
      "property float z\nelement face 6\nproperty list uchar int vertex_indices\nend_header\n";
  for (const Vec3& p : kCorners) {
    for (const float c : {p.x, p.y, p.z}) {
      const uint32_t bits = std::bit_cast<uint32_t>(c);
      for (int shift = 0; shift < 32; shift += 8) text += static_cast<char>(bits >> shift & 0xFF);
    }
  }
  for (const Quad& q : kSides) {
    text += '\4';
    for (const uint16_t corner : q) text += std::string{static_cast<char>(corner), 0, 0, 0};
  }
  return text;
}

inline std::vector<ModelFile> BoxInEveryFormat() {
  return {{"3DS", "box.3ds", Box3DS()},
          {"ASC", "box.asc", BoxASC()},
          {"DXF", "box.dxf", BoxDXF()},
          {"LWO", "box.lwo", BoxLWO()},
          {"T3D", "box.t3d", BoxT3D()},
          {"OBJ", "box.obj", BoxOBJ()},
          {"STL", "box.stl", BoxSTL()},
          {"PLY", "box.ply", BoxPLY()},
          {"GLTF", "box.glb", gltffiles::Model().AsGlb()},
          {"LWO2", "box2.lwo", BoxLWO2()}};
}

}  // namespace quorvi::boxes
