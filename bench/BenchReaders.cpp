// Loads a small and a large file of every format through our readers, and the same OBJ, 3DS, STL, PLY, GLTF
// and LWO2 files through tinyobjloader, Assimp and lib3ds, with two floors for OBJ, STL and PLY: reading the
// file into memory and converting every number of a text with std::from_chars (binary files have the first).
//
//   bench_readers [--models=DIR] [Google Benchmark flags]
//
// Each benchmark reports bytes_per_second, tris_per_s (triangles a load yields per second), and the peak
// memory of one load in a child process: peak_MiB and peak_x_file (peak over the file's size).
#include <assimp/scene.h>
#include <benchmark/benchmark.h>
#include <lib3ds/file.h>
#include <lib3ds/mesh.h>
#include <malloc.h>
#include <tiny_obj_loader.h>

#include <assimp/Importer.hpp>
#include <charconv>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "FormatOBJ.h"
#include "PlyHeader.h"
#include "Readers.h"

namespace {

using namespace quorvi;
using namespace quorvi::bench;

// ---------------------------------------------------------------------------------------------------------
// Loaders: each loads the file at a path once and returns the triangles (or polygons) it yields.

uint64_t LoadQuorvi(ModelType type, const std::string& path) {
  ModelState state;
  CountingSink sink;
  LoadModel(type, path, state, sink);
  if (state.LoadFailed) throw std::runtime_error(path + " did not load whole");
  return sink.triangles;
}

uint64_t LoadTinyObj(const std::string& path) {
  tinyobj::ObjReaderConfig config;
  config.triangulate = false;  // our reader does not triangulate either
  config.mtl_search_path = "";
  tinyobj::ObjReader reader;
  if (!reader.ParseFromFile(path, config)) throw std::runtime_error(reader.Error());
  uint64_t faces = 0;
  for (const tinyobj::shape_t& shape : reader.GetShapes()) faces += shape.mesh.num_face_vertices.size();
  return faces;
}

uint64_t LoadAssimp(const std::string& path) {
  Assimp::Importer importer;
  const aiScene* scene = importer.ReadFile(path, 0);  // no post-processing
  if (scene == nullptr) throw std::runtime_error(importer.GetErrorString());
  uint64_t faces = 0;
  for (unsigned i = 0; i < scene->mNumMeshes; ++i) faces += scene->mMeshes[i]->mNumFaces;
  return faces;
}

uint64_t LoadLib3ds(const std::string& path) {
  Lib3dsFile* file = lib3ds_file_load(path.c_str());
  if (file == nullptr) throw std::runtime_error("lib3ds cannot load " + path);
  uint64_t faces = 0;
  for (Lib3dsMesh* mesh = file->meshes; mesh != nullptr; mesh = mesh->next) faces += mesh->faces;
  lib3ds_file_free(file);
  return faces;
}

// Calls `take(first, eol)` for each line of `text`, `eol` its line feed or the text's end.
template <typename Take>
void ForEachLine(std::string_view text, Take&& take) {
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    const char* eol = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    if (eol == nullptr) eol = end;
    take(p, eol);
    p = eol + 1;
  }
}

// The number floor: every number of an OBJ's vertex and face statements through std::from_chars, the
// line and field splitting that any reader needs, and nothing stored. Returns a sum of what was read.
double ParseNumbersOBJ(std::string_view text) {
  double sum = 0;
  ForEachLine(text, [&sum](const char* p, const char* eol) {
    if (eol - p >= 2 && (p[1] == ' ' || p[1] == '\t') && (p[0] == 'v' || p[0] == 'f')) {
      const bool vertex = p[0] == 'v';
      const char* q = p + 2;
      while (q < eol) {
        while (q < eol && (*q == ' ' || *q == '\t' || *q == '\r')) ++q;
        if (q == eol) break;
        if (vertex) {
          float value = 0;
          q = std::from_chars(q, eol, value).ptr;
          sum += value;
        } else {
          int32_t value = 0;
          q = std::from_chars(q, eol, value).ptr;
          sum += value;
        }
        while (q < eol && *q != ' ' && *q != '\t') ++q;  // the rest of a v/t/n field
      }
    }
  });
  return sum;
}

// The number floor of an STL text: the three numbers of every "facet normal" and "vertex" line through
// std::from_chars, after the line splitting and the keyword any reader needs.
double ParseNumbersSTL(std::string_view text) {
  double sum = 0;
  ForEachLine(text, [&sum](const char* p, const char* eol) {
    while (p < eol && (*p == ' ' || *p == '\t')) ++p;
    const std::string_view line(p, static_cast<size_t>(eol - p));
    const size_t keyword = line.starts_with("vertex ") ? 7 : line.starts_with("facet normal ") ? 13 : 0;
    if (keyword != 0) {
      const char* q = p + keyword;
      for (int i = 0; i < 3 && q < eol; ++i) {
        while (q < eol && *q == ' ') ++q;
        float value = 0;
        q = std::from_chars(q, eol, value).ptr;
        sum += value;
      }
    }
  });
  return sum;
}

// The number floor of a text PLY: every value of its body through std::from_chars as its header types it
// (floats as floats, integers, list counts and indices as integers), with the blanks between them skipped,
// and nothing stored. Returns a sum of what was read.
double ParseNumbersPLY(std::string_view text) {
  const ply::HeaderRead read = ply::ReadHeader(text);
  if (read.fault) throw std::runtime_error(read.fault->Describe());
  double sum = 0;
  const char* p = text.data() + read.header.BodyStart;
  const char* const end = text.data() + text.size();
  const auto next = [&](bool integer) {
    while (p < end && static_cast<unsigned char>(*p) <= ' ') ++p;
    if (integer) {
      int64_t value = 0;
      p = std::from_chars(p, end, value).ptr;
      return static_cast<double>(value);
    }
    float value = 0;
    p = std::from_chars(p, end, value).ptr;
    return static_cast<double>(value);
  };
  for (const ply::Element& element : read.header.Elements) {
    for (uint64_t row = 0; row < element.Count; ++row) {
      for (const ply::Property& property : element.Properties) {
        if (!property.IsList) {
          sum += next(ply::IsInteger(property.Type));
          continue;
        }
        const auto count = static_cast<int64_t>(next(true));
        for (int64_t i = 0; i < count; ++i) sum += next(ply::IsInteger(property.Type));
      }
    }
  }
  return sum;
}

// ---------------------------------------------------------------------------------------------------------
// The files

struct ModelFile {
  std::string format;  // as the tools name it
  ModelType type;
  std::string size;  // "small" or "large"
  std::string path;
};

std::vector<ModelFile> ModelFiles(const std::string& models) {
  const std::string glmark = "/usr/share/glmark2/models/";
  return {
      {"OBJ", MT_OBJ, "small", glmark + "bunny.obj"},
      {"OBJ", MT_OBJ, "large", models + "/large.obj"},
      {"3DS", MT_3DS, "small", glmark + "asteroid-high.3ds"},
      {"3DS", MT_3DS, "large", models + "/large.3ds"},
      {"DXF", MT_DXF, "real", "/usr/share/assimp/models/DXF/PinkEggFromLW.dxf"},
      {"DXF", MT_DXF, "small", models + "/small.dxf"},
      {"DXF", MT_DXF, "large", models + "/large.dxf"},
      {"LWO", MT_LWO, "small", models + "/small.lwo"},
      {"LWO", MT_LWO, "large", models + "/large.lwo"},
      {"ASC", MT_ASC, "small", models + "/small.asc"},
      {"ASC", MT_ASC, "large", models + "/large.asc"},
      {"T3D", MT_T3D, "small", models + "/small.t3d"},
      {"T3D", MT_T3D, "large", models + "/large.t3d"},
      {"STL", MT_STL, "binary-real", "/usr/share/assimp/models/STL/Wuson.stl"},
      {"STL", MT_STL, "binary-large", models + "/large.stl"},
      {"STL", MT_STL, "text-real", "/usr/share/assimp/models/STL/Spider_ascii.stl"},
      {"STL", MT_STL, "text-large", models + "/large-text.stl"},
      {"PLY", MT_PLY, "small", models + "/small.ply"},
      {"PLY", MT_PLY, "large", models + "/large.ply"},
      {"PLY", MT_PLY, "small-binary", models + "/small-binary.ply"},
      {"PLY", MT_PLY, "large-binary", models + "/large-binary.ply"},
      {"GLTF", MT_GLTF, "small", models + "/small.glb"},
      {"GLTF", MT_GLTF, "large", models + "/large.glb"},
      // Its buffer is the file large.bin beside it, which a load from memory has no folder to find in: its
      // parse_quorvi row ends with an error, the load rows read it.
      {"GLTF", MT_GLTF, "large-text", models + "/large.gltf"},
      {"LWO2", MT_LWO2, "real", "/usr/share/assimp/models/LWO/LWO2/UglyVertexColors.lwo"},
      {"LWO2", MT_LWO2, "small", models + "/small2.lwo"},
      {"LWO2", MT_LWO2, "large", models + "/large2.lwo"},
  };
}

// The number floor of the file's format, for the formats that have one.
double (*NumberFloorOf(const ModelFile& file))(std::string_view) {
  if (file.format == "OBJ") return ParseNumbersOBJ;
  if (file.format == "STL" && file.size.starts_with("text")) return ParseNumbersSTL;
  if (file.format == "PLY" && !file.size.ends_with("binary")) return ParseNumbersPLY;
  return nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// Loaders by name, so that a fresh process can run one for its peak memory.

uint64_t RunLoader(std::string_view loader, ModelType type, const std::string& path) {
  if (loader == "quorvi") return LoadQuorvi(type, path);
  if (loader == "tinyobjloader") return LoadTinyObj(path);
  if (loader == "assimp") return LoadAssimp(path);
  if (loader == "lib3ds") return LoadLib3ds(path);
  if (loader == "read") {
    const FileBytes bytes = ReadFileBytes(path);
    benchmark::DoNotOptimize(bytes.data.get());
    return 0;
  }
  if (loader == "none") return 0;
  throw std::runtime_error("no loader " + std::string(loader));
}

// ---------------------------------------------------------------------------------------------------------
// Benchmarks

// Every timed run starts from a heap that holds no free memory, as a load in a fresh process does. Without
// this a reader's time depends on what ran before it in the process: after a large load the C library keeps
// what it freed, and a reader that takes much memory in small blocks then finds it there (Assimp's binary
// STL load took 68 ms after its OBJ load and 210 ms alone), while blocks mapped from the system are fresh
// either way.
void StartFromTrimmedHeap(benchmark::State& state) {
  state.PauseTiming();
  malloc_trim(0);
  state.ResumeTiming();
}

// Peak memory is measured once per loader and file, however often the library calls a benchmark.
void ReportPeak(benchmark::State& state, const std::string& loader, ModelType type, const std::string& path,
                uint64_t fileSize) {
  static std::map<std::string, int64_t> cache;
  const std::string key = loader + ":" + path;
  auto it = cache.find(key);
  if (it == cache.end()) {
    const int64_t peak = PeakMeter::Measure({"--peak-load", loader, std::to_string(type), path},
                                            {"--peak-load", "none", "0", path});
    it = cache.emplace(key, peak).first;
  }
  if (it->second < 0) return;
  state.counters["peak_MiB"] = static_cast<double>(it->second) / (1024.0 * 1024.0);
  state.counters["peak_x_file"] = static_cast<double>(it->second) / static_cast<double>(fileSize);
}

// A load from the file's path: the file read is part of it, as it is in the browser.
void RegisterPathLoad(const std::string& loader, const ModelFile& file) {
  const std::string name = "load_" + loader + "/" + file.format + "/" + file.size;
  benchmark::RegisterBenchmark(name.c_str(),
                               [loader, file](benchmark::State& state) {
                                 const uint64_t size = SizeOf(file.path);
                                 ReportPeak(state, loader, file.type, file.path, size);
                                 uint64_t triangles = 0;
                                 try {
                                   for (auto _ : state) {
                                     StartFromTrimmedHeap(state);
                                     triangles += RunLoader(loader, file.type, file.path);
                                   }
                                 } catch (const std::exception& e) {
                                   state.SkipWithError(e.what());
                                   return;
                                 }
                                 state.SetBytesProcessed(static_cast<int64_t>(size) * state.iterations());
                                 state.counters["tris_per_s"] = benchmark::Counter(
                                     static_cast<double>(triangles), benchmark::Counter::kIsRate);
                                 state.counters["file_MB"] = static_cast<double>(size) / 1e6;
                               })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}

void RegisterReadFloor(const std::string& tail, const std::string& path) {
  benchmark::RegisterBenchmark(("floor_read" + tail).c_str(),
                               [path](benchmark::State& state) {
                                 const uint64_t size = SizeOf(path);
                                 ReportPeak(state, "read", MT_NONE, path, size);
                                 for (auto _ : state) {
                                   StartFromTrimmedHeap(state);
                                   benchmark::DoNotOptimize(ReadFileBytes(path).size);
                                 }
                                 state.SetBytesProcessed(static_cast<int64_t>(size) * state.iterations());
                               })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}

void RegisterNumberFloor(const std::string& tail, const std::string& path,
                         double (*parseNumbers)(std::string_view)) {
  benchmark::RegisterBenchmark(
      ("floor_from_chars" + tail).c_str(),
      [path, parseNumbers](benchmark::State& state) {
        const FileBytes bytes = ReadFileBytes(path);
        for (auto _ : state) benchmark::DoNotOptimize(parseNumbers(bytes.View()));
        state.SetBytesProcessed(static_cast<int64_t>(bytes.size) * state.iterations());
      })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}

void RegisterAll(const std::string& models) {
  for (const ModelFile& file : ModelFiles(models)) {
    if (!FileExists(file.path)) {
      std::cerr << "missing, not benchmarked: " << file.path << " (bench/make-models writes it)\n";
      continue;
    }
    const std::string tail = "/" + file.format + "/" + file.size;
    const std::string path = file.path;
    const ModelType type = file.type;

    // The floors first: nothing can load faster than reading the bytes, or parse faster than converting
    // the numbers.
    const bool binaryPly = file.format == "PLY" && file.size.ends_with("binary");
    if (file.format == "OBJ" || file.format == "STL" || binaryPly) RegisterReadFloor(tail, path);
    if (const auto parseNumbers = NumberFloorOf(file)) RegisterNumberFloor(tail, path, parseNumbers);

    // Our parse alone, from a buffer read beforehand: what the number floor is compared with.
    benchmark::RegisterBenchmark(
        ("parse_quorvi" + tail).c_str(),
        [path, type](benchmark::State& state) {
          const FileBytes bytes = ReadFileBytes(path);
          uint64_t triangles = 0;
          for (auto _ : state) {
            StartFromTrimmedHeap(state);
            ModelState model;
            CountingSink sink;
            LoadModelFromMemory(type, bytes.View(), model, sink);
            triangles += sink.triangles;
            if (model.LoadFailed) {
              state.SkipWithError("the file did not load whole");
              return;
            }
          }
          state.SetBytesProcessed(static_cast<int64_t>(bytes.size) * state.iterations());
          state.counters["tris_per_s"] =
              benchmark::Counter(static_cast<double>(triangles), benchmark::Counter::kIsRate);
        })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();

    if (file.format == "OBJ") {
      // The same on one thread: large texts are otherwise read in two parts at once.
      benchmark::RegisterBenchmark(
          ("single_quorvi" + tail).c_str(),
          [path](benchmark::State& state) {
            const FileBytes bytes = ReadFileBytes(path);
            for (auto _ : state) {
              StartFromTrimmedHeap(state);
              ModelState model;
              CountingSink sink;
              quorvi::LoadModelOBJFromMemoryInTwoParts(bytes.View(), 0, model, sink);
              if (model.LoadFailed) {
                state.SkipWithError("the file did not load whole");
                return;
              }
            }
            state.SetBytesProcessed(static_cast<int64_t>(bytes.size) * state.iterations());
          })
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();

      // The parse on its own, statements into the reader's records: the floor's work plus storing it.
      benchmark::RegisterBenchmark(
          ("statements_quorvi" + tail).c_str(),
          [path](benchmark::State& state) {
            const FileBytes bytes = ReadFileBytes(path);
            for (auto _ : state) {
              StartFromTrimmedHeap(state);
              ModelState model;
              quorvi::ParseOBJFromMemory(bytes.View(), model);
              if (model.LoadFailed) {
                state.SkipWithError("the file did not parse whole");
                return;
              }
              benchmark::DoNotOptimize(model.PolygonCount);
            }
            state.SetBytesProcessed(static_cast<int64_t>(bytes.size) * state.iterations());
          })
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }

    RegisterPathLoad("quorvi", file);
    if (file.format == "OBJ") {
      RegisterPathLoad("tinyobjloader", file);
      RegisterPathLoad("assimp", file);
    }
    if (file.format == "3DS") {
      RegisterPathLoad("lib3ds", file);
      RegisterPathLoad("assimp", file);
    }
    if (file.format == "STL" || file.format == "PLY" || file.format == "GLTF" || file.format == "LWO2")
      RegisterPathLoad("assimp", file);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // One load in a fresh process, for its peak memory: --peak-load LOADER TYPE PATH.
  if (argc == 5 && std::string_view(argv[1]) == "--peak-load") {
    try {
      RunLoader(argv[2], static_cast<ModelType>(std::stoi(argv[3])), argv[4]);
      return 0;
    } catch (const std::exception& e) {
      std::cerr << e.what() << "\n";
      return 1;
    }
  }
  PeakMeter::Start();
  benchmark::Initialize(&argc, argv);
  std::string models = QUORVI_BENCH_MODELS;
  if (const char* env = std::getenv("QUORVI_BENCH_MODELS")) models = env;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a.starts_with("--models=")) {
      models = std::string(a.substr(9));
    } else {
      std::cerr << "unknown argument: " << a << "\nusage: bench_readers [--models=DIR] [benchmark flags]\n";
      return 2;
    }
  }
  RegisterAll(models);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
