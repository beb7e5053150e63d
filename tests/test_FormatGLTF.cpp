// Tests of the GLTF reader: the probe, the containers and buffers, accessors and their layouts, primitive
// modes, the scene's nodes and matrices, list names, URIs that must not leave the model's folder, broken
// files, and the GLTF files of Debian's assimp-testmodels package.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "BoxModels.h"
#include "FormatGLTF.h"
#include "GltfFiles.h"
#include "LoadChecks.h"
#include "Readers.h"
#include "RealModelFiles.h"
#include "RecordingSink.h"
#include "TempDir.h"
#include "Utils.h"

// Every allocation of this test program passes through here, so that a test can see the largest single
// request a load made, on any of its threads. Kept out of line: inlined, the compiler would pair `new` with
// `free` and warn.
namespace {
// The high-water mark of the whole process, not of one load: a test that reads it must set it to 0
// just before the load it measures. It is atomic because a load's helper threads allocate through
// the same operator.
std::atomic<size_t> gLargestAllocation{0};
}

// Raises the mark before it allocates. When the exchange fails it reloads `largest` with what
// another thread stored, so the loop ends either with this size written or with a bigger one
// already there. Relaxed order is enough, as no other data is published through the mark.
[[gnu::noinline]] void* operator new(std::size_t size) {
  size_t largest = gLargestAllocation.load(std::memory_order_relaxed);
  while (size > largest &&
         !gLargestAllocation.compare_exchange_weak(largest, size, std::memory_order_relaxed)) {
  }
  // malloc(0) may return null, which would be mistaken here for exhausted memory and throw, so an
  // empty request takes one byte.
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
// Has to be replaced together with `new`: the memory comes from malloc and must go back through
// free.
[[gnu::noinline]] void operator delete(void* memory) noexcept {
  std::free(memory);
}
// The sized form, which the compiler may call when it knows the object's size. free needs no size,
// so it does the same as the form above.
[[gnu::noinline]] void operator delete(void* memory, std::size_t) noexcept {
  std::free(memory);
}

namespace quorvi {
namespace {

using namespace std::string_literals;
using namespace gltffiles;
using Strings = std::vector<std::string>;
using Load = MemoryLoad<LoadModelGLTFFromMemory>;

// Checks how the sink was driven, not whether the load succeeded, so it is called after loads that
// must fail as well as after those that must not.
void ExpectConsistent(const Load& load) {
  ExpectWellDrivenSink(load.state, load.sink);
}

// What the box compiles to: one list of one triangle run.
std::vector<RecordingSink::List> BoxLists(const std::string& name) {
  return {{1, name, {boxes::OffsetTriangleRun()}}};
}

// The numbers follow from the box's corners, which run from (9, -1, -1) to (11, 1, 1): 36 indices
// make 12 triangles over 8 vertices, ModelCenter is the middle (10, 0, 0) negated, and ModelScale
// is 999 divided by the largest half extent, here 1. Any layout or node that moves a corner
// outwards therefore changes the centre or scale too, not only the list.
void ExpectTheBox(const ModelState& state, const RecordingSink& sink, const std::string& name = "Box") {
  EXPECT_FALSE(state.LoadFailed) << state.LoadError;
  EXPECT_EQ(sink.Lists(), BoxLists(name));
  EXPECT_EQ(state.VertexCount, 8);
  EXPECT_EQ(state.PolygonCount, 12);
  EXPECT_EQ(state.ModelCenter, (Vec3{-10, 0, 0}));
  EXPECT_EQ(state.ModelScale, 999);
}

// ---------------------------------------------------------------------------------------------------------
// The probe

TEST(IsGLTFContent, TakesBinaryFilesOfVersion2AndJsonObjectsWithAGltfKey) {
  // The version case is made by swapping bytes 4 to 7, which hold the version after the four bytes
  // of magic, and keeping the rest. The first 8 bytes alone are enough to be taken.
  const std::string glb = Model().AsGlb();
  const struct {
    const char* what;
    std::string bytes;
    bool taken;
  } cases[] = {
      {"a binary file", glb, true},
      {"only a binary header", glb.substr(0, 8), true},
      {"a binary file of version 1", "glTF" + LE32(1) + glb.substr(8), false},
      {"the magic alone", "glTF", false},
      {"a JSON text", Model().AsEmbedded(), true},
      {"blanks and a byte-order mark first", "\xEF\xBB\xBF \r\n\t" + Model().AsEmbedded(), true},
      {"the asset description past the first page", "{" + std::string(5000, ' ') + R"("asset":{}})", false},
      {"nodes but no asset description in the first page", R"({"nodes":[],)" + std::string(5000, ' ') + "}",
       true},
      {"a JSON list", R"([{"asset":{}}])", false},
      {"a JSON object of another kind", R"({"name":"x","version":2})", false},
      {"text", "asset", false},
      {"nothing", "", false},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(IsGLTFContent(c.bytes), c.taken);
    ModelState state;
    // The same bytes go through the probe that opens a file, so both entry points must give one
    // answer.
    EXPECT_EQ(IsValidGLTF(dir.Write("model.gltf", c.bytes), state), c.taken);
    // A file the probe turns away is only of another format: the state must not be marked as a
    // failed load, whatever the answer.
    EXPECT_FALSE(state.LoadFailed);
  }
}

// ---------------------------------------------------------------------------------------------------------
// Containers and buffers

TEST(LoadModelGLTF, TheBoxLoadsFromEveryKindOfContainer) {
  TempDir dir;
  const Model model;
  // The two copies serve the three cases that name an external file. The one in the subfolder also
  // makes that folder exist, which the climbing path passes through on its way back to box.bin.
  dir.Write("box.bin", BoxBinary());
  dir.Write("sub folder/box data.bin", BoxBinary());
  const struct {
    const char* what;
    std::string fileName, bytes;
  } cases[] = {
      {"a binary file", "box.glb", model.AsGlb()},
      {"a data URI", "embedded.gltf", model.AsEmbedded()},
      {"a file beside it", "beside.gltf", model.AsExternal("box.bin")},
      {"a percent-encoded file in a subfolder", "encoded.gltf",
       model.AsExternal("sub%20folder/box%20data.bin")},
      {"a path that climbs back into the folder", "climbing.gltf",
       model.AsExternal("sub%20folder/../box.bin")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ModelState state;
    // The sink is given the address of the state's list of names, so the state is declared first
    // and outlives the sink.
    RecordingSink sink(&state.MeshNames);
    LoadModelGLTF(dir.Write(c.fileName, c.bytes), state, sink);
    ExpectTheBox(state, sink);
    ExpectWellDrivenSink(state, sink);
  }
}

// The targets outside really exist and hold a good box, so a reader that followed such a URI would
// load it and fail the test, instead of failing by luck on a missing file.
TEST(LoadModelGLTF, ABufferURIMayNotLeaveTheModelsFolder) {
  TempDir dir;
  dir.Write("outside.bin", BoxBinary());
  dir.Write("model/inside.bin", BoxBinary());
  // The link's name is a plain one inside the folder. Only a check of where it leads, not of the
  // text of the URI, can find that it lies outside.
  std::filesystem::create_symlink(dir.Path("outside.bin"), dir.Path("model/link.bin"));
  // The second case steps down once and up twice, so it ends one level above the folder though it
  // does not begin with dots. In the third, %2E%2E is ".." only after decoding, so the check must
  // look at the decoded path. With %00 the decoded name would end at inside.bin for any C function
  // that opens it, and that file exists.
  const struct {
    std::string uri, reason;
  } cases[] = {
      {"../outside.bin", "leads out of the model's folder"},
      {"a/../../outside.bin", "leads out of the model's folder"},
      {"%2E%2E/outside.bin", "leads out of the model's folder"},
      {dir.Path("outside.bin"), "absolute path"},
      {"file://" + dir.Path("outside.bin"), "the scheme \"file\""},
      {"http://example.com/inside.bin", "the scheme \"http\""},
      {"link.bin", "lies outside the model's folder"},
      {"inside%2", "% that is not followed"},
      {"inside.bin%00", "NUL byte"},
      {"missing.bin", "No such file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    ModelState state;
    RecordingSink sink(&state.MeshNames);
    // The model lies in model/, which makes that the folder the URIs are held to, while
    // outside.bin lies one level up but still within the temporary directory.
    LoadModelGLTF(dir.Write("model/box.gltf", Model().AsExternal(c.uri)), state, sink);
    EXPECT_TRUE(state.LoadFailed);
    EXPECT_NE(state.LoadError.find(c.reason), std::string::npos) << state.LoadError;
    // A successful load's trace goes on after its D with lists and vertices, as the mode tests
    // below spell out. D alone means that the load failed before anything was drawn.
    EXPECT_EQ(sink.Trace(), "D");
  }
}

// From memory there is no folder to resolve box.bin against, so the reader has to refuse with a
// reason of its own rather than look in the working directory.
TEST(LoadModelGLTF, AModelFromMemoryHasNoFolderForItsBufferFiles) {
  const Load load(Model().AsExternal("box.bin"));
  EXPECT_TRUE(load.state.LoadFailed);
  EXPECT_NE(load.state.LoadError.find("not loaded from a file"), std::string::npos) << load.state.LoadError;
  // The load step hands a file's folder on: the same file loads whole from its path.
  TempDir dir;
  dir.Write("box.bin", BoxBinary());
  ModelState state;
  RecordingSink sink(&state.MeshNames);
  // Goes through LoadModel, the entry that picks a reader by type, instead of calling the GLTF
  // reader directly as the tests above do.
  LoadModel(MT_GLTF, dir.Write("box.gltf", Model().AsExternal("box.bin")), state, sink);
  ExpectTheBox(state, sink);
}

TEST(LoadModelGLTF, BrokenContainersFailWithTheirReason) {
  // In a binary file bytes 0 to 7 are the magic and version, 8 to 11 the length of the whole file,
  // and the chunks start at 12. The first two cases cut the file at those places and put a new
  // length in between.
  const std::string glb = Model().AsGlb();
  const std::string json = Padded(Model().Json(), ' ');
  // Each case breaks one thing and keeps the lengths before it right, so the check it is meant for
  // is the one that answers. The stray last byte is counted in the header's length and so is met
  // as a chunk. The chunk that claims 1000 bytes sits in a file whose total, 12 + 8 + the JSON's
  // size, is correct. In the same way 20 + 168 is the true size of a file with only the box's
  // binary chunk.
  const struct {
    const char* what;
    std::string bytes, reason;
  } cases[] = {
      {"a length one short", glb.substr(0, 8) + LE32(static_cast<uint32_t>(glb.size() - 1)) + glb.substr(12),
       "the header says the file holds"},
      {"a byte after the last chunk",
       glb.substr(0, 8) + LE32(static_cast<uint32_t>(glb.size() + 1)) + glb.substr(12) + "x",
       "chunk at byte"},
      {"a chunk longer than the file",
       "glTF" + LE32(2) + LE32(static_cast<uint32_t>(20 + json.size())) + LE32(1000) + LE32(kJsonChunk) +
           json,
       "claims 1000 bytes"},
      {"the binary chunk first", "glTF" + LE32(2) + LE32(20 + 168) + Chunk(kBinaryChunk, BoxBinary()),
       "first chunk of the file is not its JSON text"},
      {"no chunks", "glTF" + LE32(2) + LE32(12), "holds no JSON chunk"},
      {"no binary chunk", Glb(Model().Json(), "", false), "not the binary chunk"},
      {"a binary chunk shorter than the buffer", Glb(Model().Json(), BoxBinary().substr(0, 100)),
       "fewer than the 168"},
      {"broken base64", Model().Json(R"("uri":"data:;base64,AA!A","byteLength":2)"), "no digit"},
      {"a data URI without a comma", Model().Json(R"("uri":"data:base64","byteLength":2)"), "no comma"},
      {"a buffer without a URI in a text file", Model().Json(), "has no URI"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Load load(c.bytes);
    ExpectConsistent(load);
    EXPECT_TRUE(load.state.LoadFailed);
    EXPECT_NE(load.state.LoadError.find(c.reason), std::string::npos) << load.state.LoadError;
  }
}

// ---------------------------------------------------------------------------------------------------------
// Accessors

// The box's bytes laid out in other ways, each loading as the box.
TEST(LoadModelGLTF, AccessorLayoutsAllGiveTheBox) {
  // Eight positions of 12 bytes make 96 bytes, and 36 indices of 2 bytes make 72. The offsets and
  // lengths in the cases below are sums of these.
  const std::string positions = Floats(kCorners), indices = Shorts(kTriangleCorners);
  std::string interleaved;  // each position followed by four bytes of something else
  // Each position takes 16 bytes this way, which is the stride its view declares, and eight of
  // them take 128, where the indices begin. A reader that ignored the stride would take "abcd" for
  // a coordinate.
  for (size_t i = 0; i < 8; ++i) interleaved += positions.substr(12 * i, 12) + "abcd";
  std::string bytes, ints;
  // The comma joins both appends into the loop's one statement: each index is written as one byte
  // and again as four.
  for (const uint16_t c : kTriangleCorners) bytes += static_cast<char>(c), ints += LE32(c);
  std::vector<uint16_t> fanAndStrip;   // the box's triangles, each one a strip of three
  std::vector<Vec3> wrong = kCorners;  // replaced by sparse values
  // Corners 2 and 5 are moved far out. If the sparse values were not applied, the bounds would
  // reach 100 and the centre and scale would be off as well as the two corners.
  wrong[2] = wrong[5] = {100, 100, 100};
  // Two indices take 4 bytes and two positions 24, so in the file, after 96 + 72 bytes, the
  // indices start at 168 and the values at 172.
  const std::string sparse = LE16(2) + LE16(5) + Floats({kCorners[2], kCorners[5]});
  // Positions as shorts, normalised to -1..1 and placed by the node: 32767 is 1.
  std::string shorts;
  // With 10 taken from x each coordinate is -1 or 1, which becomes -32767 or 32767 and normalises
  // back to exactly -1 or 1. The case's node adds the 10 again. The cast through int16_t to
  // uint16_t keeps the two's complement bits that the accessor reads as signed shorts. Three
  // shorts a corner make 48 bytes.
  for (const Vec3& p : kCorners) {
    for (const float c : {p.x - 10, p.y, p.z})
      shorts += LE16(static_cast<uint16_t>(static_cast<int16_t>(c * 32767)));
  }
  // The start of the first buffer view, cut off before its length, so each case goes on with a
  // number and whatever else its views need.
  const std::string view = R"({"buffer":0,"byteLength":)";
  // An empty `accessors` or `nodes` leaves the model's default. In the first case the offsets add
  // up: the view starts at byte 4 and the accessor 4 further, which is byte 8, just after
  // "12345678". The positions end at 104, "xy" fills two bytes, and the indices start at 106. In
  // the second case the floats start at byte 3, so they cannot be read in place as aligned floats.
  const struct {
    const char* what;
    std::string binary, bufferViews, accessors, nodes, more;
  } cases[] = {
      {"offsets in views and accessors", "12345678" + positions + "xy" + indices,
       view + R"(104,"byteOffset":4},{"buffer":0,"byteOffset":106,"byteLength":72})",
       R"({"bufferView":0,"byteOffset":4,"componentType":5126,"count":8,"type":"VEC3"},)"
       R"({"bufferView":1,"componentType":5123,"count":36,"type":"SCALAR"})",
       "", ""},
      {"positions off a float's boundary", "abc" + positions + "d" + indices,
       view + R"(96,"byteOffset":3},{"buffer":0,"byteOffset":100,"byteLength":72})", "", "", ""},
      {"interleaved positions", interleaved + indices,
       view + R"(128,"byteStride":16},{"buffer":0,"byteOffset":128,"byteLength":72})", "", "", ""},
      {"byte indices", positions + bytes, view + R"(96},{"buffer":0,"byteOffset":96,"byteLength":36})",
       R"({"bufferView":0,"componentType":5126,"count":8,"type":"VEC3"},)"
       R"({"bufferView":1,"componentType":5121,"count":36,"type":"SCALAR"})",
       "", ""},
      {"int indices", positions + ints, view + R"(96},{"buffer":0,"byteOffset":96,"byteLength":144})",
       R"({"bufferView":0,"componentType":5126,"count":8,"type":"VEC3"},)"
       R"({"bufferView":1,"componentType":5125,"count":36,"type":"SCALAR"})",
       "", ""},
      {"sparse positions", Floats(wrong) + indices + sparse,
       view +
           R"(96},{"buffer":0,"byteOffset":96,"byteLength":72},{"buffer":0,"byteOffset":168,"byteLength":4},)"
           R"({"buffer":0,"byteOffset":172,"byteLength":24})",
       R"({"bufferView":0,"componentType":5126,"count":8,"type":"VEC3","sparse":{"count":2,)"
       R"("indices":{"bufferView":2,"componentType":5123},"values":{"bufferView":3}}},)"
       R"({"bufferView":1,"componentType":5123,"count":36,"type":"SCALAR"})",
       "", ""},
      {"quantized positions", shorts + indices, view + R"(48},{"buffer":0,"byteOffset":48,"byteLength":72})",
       R"({"bufferView":0,"componentType":5122,"normalized":true,"count":8,"type":"VEC3"},)"
       R"({"bufferView":1,"componentType":5123,"count":36,"type":"SCALAR"})",
       R"({"mesh":0,"translation":[10,0,0]})", R"("extensionsRequired":["KHR_mesh_quantization"],)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Model model;
    model.bufferViews = c.bufferViews;
    if (!c.accessors.empty()) model.accessors = c.accessors;
    if (!c.nodes.empty()) model.nodes = c.nodes;
    model.more = c.more;
    // The buffer is declared exactly as long as the case's bytes, so that views ending at its last
    // byte are tried too.
    model.buffers = R"({"byteLength":)" + std::to_string(c.binary.size()) + "}";
    const Load load(model.AsGlb(c.binary));
    ExpectConsistent(load);
    ExpectTheBox(load.state, load.sink);
  }
}

// Without a buffer view the accessor's base is zeros, and here the sparse part replaces each of
// its eight elements. An element left at zero would lie outside the box and shift the bounds.
TEST(LoadModelGLTF, AnAccessorWithoutAViewIsZerosWithItsSparseElementsInPlace) {
  // The positions are all zero but for the eight sparse ones, which are the box's corners.
  std::string sparse;
  for (uint16_t i = 0; i < 8; ++i) sparse += LE16(i);
  Model model;
  // The eight indices take 16 bytes, the eight corners 96 and the triangles' indices 72, 184 in
  // all. So the second view starts at 16 and the third at 112.
  model.buffers = R"({"byteLength":)" + std::to_string(16 + 96 + 72) + "}";
  model.bufferViews = R"({"buffer":0,"byteLength":16},{"buffer":0,"byteOffset":16,"byteLength":96},)"
                      R"({"buffer":0,"byteOffset":112,"byteLength":72})";
  model.accessors = R"({"componentType":5126,"count":8,"type":"VEC3","sparse":{"count":8,)"
                    R"("indices":{"bufferView":0,"componentType":5123},"values":{"bufferView":1}}},)"
                    R"({"bufferView":2,"componentType":5123,"count":36,"type":"SCALAR"})";
  const Load load(model.AsGlb(sparse + Floats(kCorners) + Shorts(kTriangleCorners)));
  ExpectTheBox(load.state, load.sink);
}

TEST(LoadModelGLTF, AccessorsThatDoNotFitFailWithTheirPlace) {
  // The parts shared by the cases: the type of a good position accessor, and a good index accessor
  // with its leading comma, to be put after accessor 0. Each case can then break accessor 0 alone.
  const std::string vec3 = R"("componentType":5126,"type":"VEC3")";
  const std::string indices = R"(,{"bufferView":1,"componentType":5123,"count":36,"type":"SCALAR"})";
  // An empty `accessors` or `bufferViews` keeps the default. The cases sit just past a limit where
  // they can: 9 elements need 108 bytes of a 96-byte view, an offset of 4 makes 100 of 96, and 72
  // + 97 is 169 of 168. The huge count is 2^64 - 1, whose product with 12 does not fit in 64 bits,
  // so it must be caught without trusting that product. The 18 float indices fill their 72 bytes
  // exactly, so only their type is wrong.
  const struct {
    const char* what;
    std::string accessors, bufferViews, reason;
  } cases[] = {
      {"one element too many", R"({"bufferView":0,"count":9,)" + vec3 + "}" + indices, "",
       "accessor 0: its 9 elements of 12 bytes"},
      {"an offset past the view", R"({"bufferView":0,"count":8,"byteOffset":4,)" + vec3 + "}" + indices, "",
       "accessor 0: its 8 elements"},
      {"a huge count", R"({"bufferView":0,"count":18446744073709551615,)" + vec3 + "}" + indices, "",
       "18446744073709551615 elements"},
      {"a view past its buffer", "",
       R"({"buffer":0,"byteOffset":72,"byteLength":97},{"buffer":0,"byteOffset":96,"byteLength":72})",
       "buffer view 0 (97 bytes from byte 72) runs past the end of buffer 0 (168 bytes)"},
      {"a stride shorter than an element", "",
       R"({"buffer":0,"byteLength":96,"byteStride":8},{"buffer":0,"byteOffset":96,"byteLength":72})",
       "more than its buffer view's stride of 8"},
      {"a missing view", R"({"bufferView":7,"count":8,)" + vec3 + "}" + indices, "",
       "names buffer view 7, which does not exist"},
      {"a missing buffer", "", R"({"buffer":3,"byteLength":96},{"buffer":0,"byteOffset":96,"byteLength":72})",
       "buffer 3 does not exist"},
      {"positions of two components",
       R"({"bufferView":0,"count":8,"componentType":5126,"type":"VEC2"})" + indices, "",
       "positions of 2 components"},
      {"positions as ints", R"({"bufferView":0,"count":8,"componentType":5125,"type":"VEC3"})" + indices, "",
       "which they cannot have"},
      {"shorts without quantization",
       R"({"bufferView":0,"count":8,"componentType":5122,"type":"VEC3"})" + indices, "",
       "declares its positions quantized"},
      {"float indices",
       R"({"bufferView":0,"count":8,)" + vec3 +
           R"(},{"bufferView":1,"componentType":5126,)"
           R"("count":18,"type":"SCALAR"})",
       "", "not single unsigned integers"},
      {"zeros beyond the file", R"({"count":100000000,)" + vec3 + "}" + indices, "",
       "more than the file's size can stand for"},
      // The sparse index is the high half of the first position's 9.0f: 0x4110.
      {"a sparse index past the elements",
       R"({"bufferView":0,"count":8,)" + vec3 +
           R"(,"sparse":{"count":1,"indices":{"bufferView":0,"byteOffset":2,)"
           R"("componentType":5123},"values":{"bufferView":0}}})" +
           indices,
       "", "sparse element 0 replaces element 16656, past its 8 elements"},
      {"more sparse elements than their view",
       R"({"bufferView":0,"count":8,)" + vec3 +
           R"(,"sparse":{"count":40,"indices":{"bufferView":1,)"
           R"("componentType":5123},"values":{"bufferView":0}}})" +
           indices,
       "", "40 sparse elements, more than"},
      {"an unknown component type",
       R"({"bufferView":0,"count":8,"componentType":5124,"type":"VEC3"})" + indices, "",
       "component type 5124"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Model model;
    if (!c.accessors.empty()) model.accessors = c.accessors;
    if (!c.bufferViews.empty()) model.bufferViews = c.bufferViews;
    // Built before the mark is reset: building the text and the file allocates too, and those
    // requests must not be counted as the load's.
    const std::string bytes = model.AsGlb();
    // From here until the mark is read, only the load should allocate anything large.
    gLargestAllocation = 0;
    const Load load(bytes);
    // No single request may be larger than the file itself, with 4096 bytes as the floor for small
    // files. The 100,000,000 zeros, for one, would take 1.2 GB, so their count has to be refused
    // before room is made for them.
    EXPECT_LE(gLargestAllocation.load(), std::max<size_t>(bytes.size(), 4096))
        << "room made for what is not there";
    ExpectConsistent(load);
    EXPECT_TRUE(load.state.LoadFailed);
    EXPECT_NE(load.state.LoadError.find(c.reason), std::string::npos) << load.state.LoadError;
    EXPECT_EQ(load.sink.Trace(), "D");
  }
}

TEST(LoadModelGLTF, AnIndexPastTheVerticesIsFoundWhateverItsSizeAndPlace) {
  // The indices are searched many at a time: the one past the vertices is the first, one among those
  // taken together, or one of the few after them.
  const struct {
    // The component types of one, two and four byte unsigned integers, each with its size, which
    // decides how many indices are searched together.
    int componentType;
    size_t size;
  } types[] = {{5121, 1}, {5123, 2}, {5125, 4}};
  for (const auto& type : types) {
    for (const size_t at : {size_t{0}, size_t{17}, size_t{35}}) {
      SCOPED_TRACE(std::to_string(type.componentType) + " at " + std::to_string(at));
      std::vector<uint16_t> corners = kTriangleCorners;
      // Eight vertices are numbered 0 to 7, so 8 is the smallest index that is wrong, and a
      // comparison off by one would let it pass.
      corners[at] = 8;
      std::string indices;
      // The bytes are little-endian, so the first one, two or four bytes of the 32-bit form are
      // the same number in the narrower type.
      for (const uint16_t corner : corners) indices += LE32(corner).substr(0, type.size);
      Model model;
      model.bufferViews = R"({"buffer":0,"byteLength":96},{"buffer":0,"byteOffset":96,"byteLength":)" +
                          std::to_string(indices.size()) + "}";
      model.accessors = R"({"bufferView":0,"componentType":5126,"count":8,"type":"VEC3"},)"
                        R"({"bufferView":1,"componentType":)" +
                        std::to_string(type.componentType) + R"(,"count":36,"type":"SCALAR"})";
      const std::string binary = Floats(kCorners) + indices;
      const Load load(Glb(model.Json(R"("byteLength":)" + std::to_string(binary.size())), binary));
      EXPECT_TRUE(load.state.LoadFailed);
      // The message is compared whole: the position it gives must be that of the one bad index and
      // not the start of the group it was searched in.
      EXPECT_EQ(load.state.LoadError,
                "mesh 0 primitive 0: index " + std::to_string(at) + " names vertex 8, past its 8 vertices");
    }
  }
}

// A primitive long enough that its indices are searched, and its positions placed and compiled, in two
// halves at once: every corner is where the node puts it, the bounds take in the points of both halves, and
// a bad index is found in either half.
TEST(LoadModelGLTF, LongPrimitivesAreSearchedAndPlacedInTwoHalvesAsInOne) {
  // 262,144 + 1000 = 263,144 points, from which the lambda below builds files of a few megabytes.
  constexpr uint32_t kPoints = (uint32_t{1} << 18) + 1000;
  std::vector<Vec3> points;
  for (uint32_t i = 0; i < kPoints; ++i)
    points.push_back(
        {static_cast<float>(i % 1000), static_cast<float>(i / 1000), static_cast<float>(i % 13)});
  std::vector<uint32_t> corners;
  // A window of three points slid along by one: 263,142 triangles, so 789,426 indices.
  // Neighbouring triangles share two points, and each triangle starts one point after the last, so
  // a corner lost, doubled or swapped where the halves meet shows up in the comparison below.
  for (uint32_t i = 0; i + 2 < kPoints; ++i) corners.insert(corners.end(), {i, i + 1, i + 2});
  // Builds and loads the same points with the indices given, once whole and twice with one bad
  // index. The binary holds the positions first, so the index view's offset is the positions'
  // length of 12 bytes a point.
  const auto load = [&](const std::vector<uint32_t>& indices) {
    std::string binary = Floats(points);
    for (const uint32_t index : indices) binary += LE32(index);
    const std::string positionBytes = std::to_string(12 * points.size());
    Model model;
    model.buffers = R"({"byteLength":)" + std::to_string(binary.size()) + "}";
    model.bufferViews = R"({"buffer":0,"byteLength":)" + positionBytes + R"(},{"buffer":0,"byteOffset":)" +
                        positionBytes + R"(,"byteLength":)" + std::to_string(4 * indices.size()) + "}";
    model.accessors = R"({"bufferView":0,"componentType":5126,"count":)" + std::to_string(points.size()) +
                      R"(,"type":"VEC3"},{"bufferView":1,"componentType":5125,"count":)" +
                      std::to_string(indices.size()) + R"(,"type":"SCALAR"})";
    // The scale applies before the translation, so a point lands at 2 * p + (10, 0, 0), which is
    // what the loop over the corners expects.
    model.nodes = R"({"mesh":0,"translation":[10,0,0],"scale":[2,2,2]})";
    return std::make_unique<Load>(model.AsGlb(binary));
  };

  const auto whole = load(corners);
  ASSERT_FALSE(whole->state.LoadFailed) << whole->state.LoadError;
  // Placed, x runs from 10 to 2008, y from 0 to 2 * 262 (the last points'), z from 0 to 24.
  const float top = 2.0f * static_cast<float>((kPoints - 1) / 1000);
  EXPECT_EQ(whole->state.ModelCenter, (Vec3{-1009, -top / 2, -12}));
  // x is the widest axis: it runs over 1998, so its half extent is 999 and the scale comes out as
  // 1.
  EXPECT_EQ(whole->state.ModelScale, 999.0f / 999.0f);
  ASSERT_EQ(whole->sink.Lists().size(), 1u);
  const RecordingSink::Run& run = whole->sink.Lists()[0].runs.at(0);
  ASSERT_EQ(run.vertices.size(), corners.size());
  // Made from the loaded state, which the two checks above have already pinned down, so it can
  // serve to work out where each corner belongs.
  const MoveToView toView(whole->state);
  for (size_t i = 0; i < corners.size(); ++i) {
    const Vec3 p = points[corners[i]];
    // An assertion that stops the test: with 789,426 corners, one wrong half would otherwise fill
    // the log with failures.
    ASSERT_EQ(run.vertices[i], toView({2 * p.x + 10, 2 * p.y, 2 * p.z})) << "corner " << i;
  }

  // Index 5 lies in the first half and the fifth from the end, 789,421, in the second. The error
  // must give the position in the whole list, not in the half.
  for (const size_t at : {size_t{5}, corners.size() - 5}) {
    SCOPED_TRACE("a bad index at " + std::to_string(at));
    std::vector<uint32_t> bad = corners;
    // The points are numbered from 0, so their count is the first index past them.
    bad[at] = kPoints;
    const auto broken = load(bad);
    EXPECT_TRUE(broken->state.LoadFailed);
    EXPECT_EQ(broken->state.LoadError, "mesh 0 primitive 0: index " + std::to_string(at) + " names vertex " +
                                           std::to_string(kPoints) + ", past its " + std::to_string(kPoints) +
                                           " vertices");
  }
}

TEST(LoadModelGLTF, AnIndexPastTheVerticesFailsWithItsPlace) {
  std::vector<uint16_t> corners = kTriangleCorners;
  corners[17] = 8;
  Model model;
  // Put in front of the default mesh, so that one becomes mesh 1 and the error has to name it. The
  // good mesh has no indices: its eight positions give two triangles, and the last two positions
  // are left over.
  model.meshes = R"({"name":"Good","primitives":[{"attributes":{"POSITION":0}}]},)" + model.meshes;
  model.nodes = R"({"mesh":0},{"mesh":1})";
  model.scenes = R"({"nodes":[0,1]})";
  const Load load(model.AsGlb(Floats(kCorners) + Shorts(corners)));
  EXPECT_TRUE(load.state.LoadFailed);
  EXPECT_EQ(load.state.LoadError, "mesh 1 primitive 0: index 17 names vertex 8, past its 8 vertices");
  // The mesh before the fault is kept: eight positions taken in their order, two triangles.
  EXPECT_EQ(load.state.MeshNames, Strings{"Good"});
  EXPECT_EQ(load.state.PolygonCount, 2);
}

// ---------------------------------------------------------------------------------------------------------
// Primitive modes

TEST(LoadModelGLTF, EveryModeDrawsItsPointsLinesOrTriangles) {
  // Five vertices zigzagging up the plane z = 0, taken in their order.
  const std::vector<Vec3> row = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 2, 0}};
  // How many pieces five vertices make: 5 points; 2 separate lines, with one vertex left over; 5
  // lines in a loop; 4 in a strip; 1 triangle, with two vertices left over; and 3 triangles each
  // in a strip and a fan. `polygons` counts points and lines as well as triangles.
  const struct {
    int mode;
    std::string trace;
    int32_t polygons;
  } cases[] = {
      {0, "DL" + Repeat("BVE", 5) + "X", 5},  {1, "DL" + Repeat("BVVE", 2) + "X", 2},
      {2, "DL" + Repeat("BVVE", 5) + "X", 5}, {3, "DL" + Repeat("BVVE", 4) + "X", 4},
      {4, TriangleListsTrace({1}), 1},        {5, TriangleListsTrace({3}), 3},
      {6, TriangleListsTrace({3}), 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    Model model;
    model.bufferViews = R"({"buffer":0,"byteLength":60})";
    model.accessors = R"({"bufferView":0,"componentType":5126,"count":5,"type":"VEC3"})";
    model.meshes = R"({"primitives":[{"attributes":{"POSITION":0},"mode":)" + std::to_string(c.mode) + "}]}";
    model.buffers = R"({"byteLength":60})";
    const Load load(model.AsGlb(Floats(row)));
    ExpectConsistent(load);
    EXPECT_FALSE(load.state.LoadFailed) << load.state.LoadError;
    EXPECT_EQ(load.sink.Trace(), c.trace);
    EXPECT_EQ(load.state.PolygonCount, c.polygons);
    // The count is of the accessor's vertices, so it stays 5 even where a mode leaves one or two
    // of them undrawn.
    EXPECT_EQ(load.state.VertexCount, 5);
    // Every triangle of the zigzag faces +z: the strip's every second triangle is turned round.
    if (c.mode == 6) continue;  // the fan's second triangle folds back, as the zigzag is not a fan
    for (const RecordingSink::List& list : load.sink.Lists()) {
      for (const RecordingSink::Run& run : list.runs) {
        // In the strip the second triangle takes vertices 1, 2, 3, which are (1,0), (0,1), (1,1).
        // In that order they run clockwise and their normal would point to -z, so this fails if
        // the reader does not swap two of them.
        for (const Vec3& normal : run.normals) EXPECT_GT(normal.z, 0);
      }
    }
  }
}

TEST(LoadModelGLTF, TrianglesPastABatchKeepTheirOrderAndTheirOwnNormals) {
  // Enough triangles that a machine of two cores or more computes their normals on a second thread;
  // every other one stands up.
  const size_t count = kPolygonsWorthAHelper + 150;
  std::vector<Vec3> corners;
  for (size_t i = 0; i < count; ++i) {
    const float x = static_cast<float>(i);
    // Triangle i lies in the plane z = 0 when i is even, with the normal (0, 0, 1). When i is odd
    // its third corner is raised by 1, and the normal leans to the direction (0, -1, 1). A normal
    // handed to the neighbouring triangle is therefore a wrong one.
    for (const Vec3& corner : {Vec3{x, 0, 0}, Vec3{x + 1, 0, 0}, Vec3{x, 1, static_cast<float>(i % 2)}})
      corners.push_back(corner);
  }
  const std::string bytes = std::to_string(12 * corners.size());
  Model model;
  model.buffers = R"({"byteLength":)" + bytes + "}";
  model.bufferViews = R"({"buffer":0,"byteLength":)" + bytes + "}";
  model.accessors = R"({"bufferView":0,"componentType":5126,"count":)" + std::to_string(corners.size()) +
                    R"(,"type":"VEC3"})";
  // There are no indices, so each three positions in a row are one triangle and the order in the
  // file is the order to expect.
  model.meshes = R"({"primitives":[{"attributes":{"POSITION":0}}]})";
  const Load load(model.AsGlb(Floats(corners)));
  ExpectConsistent(load);
  EXPECT_FALSE(load.state.LoadFailed) << load.state.LoadError;
  ExpectPolygonsInOrderWithTheirOwnNormals(load.sink, count);
}

TEST(LoadModelGLTF, ALoopClosesOnItsFirstVertexAndAFanTurnsAroundItsFirst) {
  const std::vector<Vec3> square = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
  Model model;
  model.buffers = R"({"byteLength":48})";
  model.bufferViews = R"({"buffer":0,"byteLength":48})";
  model.accessors = R"({"bufferView":0,"componentType":5126,"count":4,"type":"VEC3"})";
  // One mesh with two primitives over the same positions, a loop and then a fan, which must end up
  // in one list in that order.
  model.meshes =
      R"({"primitives":[{"attributes":{"POSITION":0},"mode":2},{"attributes":{"POSITION":0},"mode":6}]})";
  const Load load(model.AsGlb(Floats(square)));
  ASSERT_EQ(load.sink.Lists().size(), 1u);
  const std::vector<RecordingSink::Run>& runs = load.sink.Lists()[0].runs;
  // Four runs of one line each for the loop, then one run for the fan's two triangles.
  ASSERT_EQ(runs.size(), 5u);
  // Where a corner of the square ends up in the view: its middle (1, 1) goes to the origin, and
  // its half extent of 1 gives the scale 999. So (0, 2) becomes (-999, 999, 0).
  const auto at = [](float x, float y) { return Vec3{(x - 1) * 999, (y - 1) * 999, 0}; };
  EXPECT_EQ(runs[3].vertices, (std::vector<Vec3>{at(0, 2), at(0, 0)}));  // the loop's closing line
  EXPECT_EQ(runs[4].vertices,
            (std::vector<Vec3>{at(0, 0), at(2, 0), at(2, 2), at(0, 0), at(2, 2), at(0, 2)}));
}

// ---------------------------------------------------------------------------------------------------------
// The scene

TEST(LoadModelGLTF, NodeMatricesAreComposedDownTheTree) {
  // The mesh is the box centred on the origin, half the size; each case's nodes put it where the plain box
  // is, from (9, -1, -1) to (11, 1, 1).
  std::vector<Vec3> small;
  // Takes the 10 from x and halves all three coordinates, so the corners lie at -0.5 and 0.5. The
  // nodes of each case must undo this as 2 * p + (10, 0, 0).
  for (const Vec3& p : kCorners) small.push_back({(p.x - 10) / 2, p.y / 2, p.z / 2});
  // The order of composition shows in the numbers. A parent's scale also acts on its child's
  // translation, so 2 * (p + 5) needs only a 5, while a parent's translation is not scaled by its
  // child and stays 10. The matrix is written column by column, with the translation in its last
  // four numbers.
  const struct {
    const char* what;
    std::string nodes;
  } cases[] = {
      {"translation and scale", R"({"mesh":0,"translation":[10,0,0],"scale":[2,2,2]})"},
      {"a matrix", R"({"mesh":0,"matrix":[2,0,0,0, 0,2,0,0, 0,0,2,0, 10,0,0,1]})"},
      {"a parent's scale over a child's translation",
       R"({"children":[1],"scale":[2,2,2]},{"mesh":0,"translation":[5,0,0]})"},
      {"a parent's translation over a child's scale",
       R"({"children":[1],"translation":[10,0,0]},{"mesh":0,"scale":[2,2,2]})"},
      // Half a turn about z twice over, and a rotation of length 2 taken as one of length 1.
      {"rotations", R"({"children":[1],"rotation":[0,0,2,0],"translation":[10,0,0]},)"
                    R"({"children":[2],"rotation":[0,0,1,0]},{"mesh":0,"scale":[2,2,2]})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Model model;
    model.nodes = c.nodes;
    const Load load(model.AsGlb(Floats(small) + Shorts(kTriangleCorners)));
    EXPECT_FALSE(load.state.LoadFailed) << load.state.LoadError;
    ASSERT_EQ(load.sink.Lists().size(), 1u);
    const RecordingSink::Run& run = load.sink.Lists()[0].runs.at(0);
    const RecordingSink::Run box = boxes::OffsetTriangleRun();
    ASSERT_EQ(run.vertices.size(), box.vertices.size());
    for (size_t i = 0; i < run.vertices.size(); ++i) {
      // A tolerance, as the rotations may round. It is small against the view, in which the box
      // reaches from -999 to 999.
      EXPECT_NEAR(run.vertices[i].x, box.vertices[i].x, 1e-3);
      EXPECT_NEAR(run.vertices[i].y, box.vertices[i].y, 1e-3);
      EXPECT_NEAR(run.vertices[i].z, box.vertices[i].z, 1e-3);
    }
  }
}

TEST(LoadModelGLTF, TheSceneShownIsTheFilesOwnElseTheFirstElseEveryRootNode) {
  // C is the child of B, so the root nodes are A and B only. A reader that took every node for a
  // root would show C twice.
  const std::string nodes =
      R"({"name":"A","mesh":0},{"name":"B","mesh":0,"children":[2]},{"name":"C","mesh":0})";
  // The names tell the order of the walk. Scene 1 lists node 1 first, so B comes, then its child
  // C, and A last. The first scene in that file or the next can name a child directly, as C is
  // named without B.
  const struct {
    const char* what;
    std::string scenes, more;
    Strings meshes;
  } cases[] = {
      {"the file's own", R"({"nodes":[0]},{"nodes":[1,0]})", R"("scene":1,)", {"B", "C", "A"}},
      {"the first", R"({"nodes":[2]},{"nodes":[1,0]})", "", {"C"}},
      {"no scene: every root node", "", "", {"A", "B", "C"}},
      {"a scene named but none there", "", R"("scene":0,)", {"A", "B", "C"}},
      {"a scene without nodes", R"({})", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Model model;
    model.nodes = nodes;
    model.scenes = c.scenes;
    model.more = c.more;
    const Load load(model.AsGlb());
    EXPECT_FALSE(load.state.LoadFailed) << load.state.LoadError;
    EXPECT_EQ(load.state.MeshNames, c.meshes);
    // The three nodes share one mesh of 8 vertices, which is counted once for each list drawn.
    EXPECT_EQ(load.state.VertexCount, static_cast<int32_t>(8 * c.meshes.size()));
  }
  // The default model has one scene, so the index 2 has nothing to name. This must fail, unlike a
  // scene index in a file with no scenes, which falls back to the root nodes.
  Model missing;
  missing.more = R"("scene":2,)";
  const Load load(missing.AsGlb());
  EXPECT_TRUE(load.state.LoadFailed);
  EXPECT_EQ(load.state.LoadError, "the scene to show, 2, is not among the file's 1 scenes");
}

TEST(LoadModelGLTF, ListsAreNamedByTheirNodeElseTheirMeshElseTheirPlace) {
  Model model;
  model.meshes = R"({"name":"Box","primitives":[{"attributes":{"POSITION":0},"indices":1}]},)"
                 R"({"primitives":[{"attributes":{"POSITION":0},"indices":1}]})";
  // Node 3 has no mesh and only leads to node 4, so five nodes make four lists. Mesh 1 has no name
  // and is shown first and last: the number in its name is the place of the list, counted from 1,
  // and so it is "Mesh 1" once and "Mesh 4" the other time.
  model.nodes = R"({"mesh":1},{"name":"Lid","mesh":0},{"mesh":0},{"children":[4]},{"mesh":1})";
  model.scenes = R"({"nodes":[0,1,2,3]})";
  const Load load(model.AsGlb());
  EXPECT_FALSE(load.state.LoadFailed) << load.state.LoadError;
  EXPECT_EQ(load.state.MeshNames, (Strings{"Mesh 1", "Lid", "Box", "Mesh 4"}));
  // A mesh shown by several nodes is drawn, and counted, once for each.
  EXPECT_EQ(load.state.VertexCount, 4 * 8);
  EXPECT_EQ(load.state.PolygonCount, 4 * 12);
  // Only the runs are compared, since the names differ: each list must hold the whole box.
  for (const RecordingSink::List& list : load.sink.Lists()) EXPECT_EQ(list.runs, BoxLists("")[0].runs);
}

TEST(LoadModelGLTF, LoopsDeepTreesAndBlowUpsOfNodesFailAndKeepWhatCameBefore) {
  std::string chain = R"({"mesh":0,"name":"First"})";
  // Nodes 1 to 1100 each name the next, and the last names node 1101, which exists and has a mesh.
  // So the depth is the only thing wrong with the file.
  for (int i = 1; i <= 1100; ++i) chain += R"(,{"children":[)" + std::to_string(i + 1) + "]}";
  chain += R"(,{"mesh":0})";
  // 30 levels of nodes that each name the next level's node twice: 2^30 paths.
  std::string doubling = R"({"mesh":0,"name":"First"})";
  // The tree is only 30 levels deep and has no loop, so neither the depth limit nor the search for
  // ancestors stops it. The number of paths has to be counted.
  for (int i = 1; i < 30; ++i)
    doubling += R"(,{"children":[)" + std::to_string(i + 1) + "," + std::to_string(i + 1) + "]}";
  doubling += R"(,{})";
  // Node 0 is a good box named "First" in each case, and the scene lists it before the node that
  // leads to the fault.
  const struct {
    const char* what;
    std::string nodes, scenes, reason;
  } cases[] = {
      {"a node its own child", R"({"mesh":0,"name":"First"},{"children":[1]})", R"({"nodes":[0,1]})",
       "node 1 is its own ancestor"},
      {"a loop of two", R"({"mesh":0,"name":"First"},{"children":[2]},{"children":[1]})",
       R"({"nodes":[0,1]})", "node 1 is its own ancestor"},
      {"a missing child", R"({"mesh":0,"name":"First"},{"children":[9]})", R"({"nodes":[0,1]})",
       "node 1 names node 9, which does not exist"},
      {"a missing mesh", R"({"mesh":0,"name":"First"},{"mesh":5})", R"({"nodes":[0,1]})",
       "node 1 names mesh 5, which does not exist"},
      {"a chain of 1100 nodes", chain, R"({"nodes":[0,1]})", "lies deeper than 1024 nodes"},
      {"2^30 paths", doubling, R"({"nodes":[0,1]})", "reached by more than 1048576 paths"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Model model;
    model.nodes = c.nodes;
    model.scenes = c.scenes;
    const Load load(model.AsGlb());
    ExpectConsistent(load);
    EXPECT_TRUE(load.state.LoadFailed);
    EXPECT_NE(load.state.LoadError.find(c.reason), std::string::npos) << load.state.LoadError;
    // The fault is met only while the nodes are walked, so the list drawn before it stays in the
    // sink, complete and alone.
    EXPECT_EQ(load.sink.Lists(), BoxLists("First"));
  }
}

TEST(LoadModelGLTF, AMeshShownTooOftenFailsBeforeItIsDrawnEndlessly) {
  // A mesh of 1000 positions (zeros, and no triangle) shown by 65,000 nodes: 65 million positions to place
  // from a file of a few hundred kilobytes. The budget of 2^24 and 256 times the mesh's 1000 runs out at
  // the 17,034th node.
  Model model;
  // Without a buffer view the 1000 positions take no bytes in the file, so the geometry is cheap
  // to declare and costs only when it is placed.
  model.accessors = R"({"componentType":5126,"count":1000,"type":"VEC3"},)"
                    R"({"bufferView":1,"componentType":5123,"count":0,"type":"SCALAR"})";
  std::string nodes = R"({"mesh":0})";
  for (int i = 0; i < 20; ++i) nodes += R"(,{"mesh":0})";
  model.nodes = nodes;
  std::string top;
  // The scene names the same 21 nodes over and over, 0 to 20, until it has 65,000 entries. No node
  // is its own ancestor and none lies deep, so only the budget on drawn geometry can end this.
  for (int i = 0; i < 65000; ++i) top += (i ? "," : "") + std::to_string(i % 21);
  model.scenes = R"({"nodes":[)" + top + "]}";
  const Load load(model.AsGlb());
  EXPECT_TRUE(load.state.LoadFailed);
  EXPECT_NE(load.state.LoadError.find("more than 256 times the geometry"), std::string::npos)
      << load.state.LoadError;
  // The budget is 16,777,216 + 256,000 = 17,033,216 positions. 17,033 showings take 17,033,000 of
  // it, and one more would need 17,034,000.
  EXPECT_EQ(load.state.MeshCount, 17033);
  EXPECT_EQ(load.state.VertexCount, 17033 * 1000);
}

// ---------------------------------------------------------------------------------------------------------
// Broken JSON

TEST(LoadModelGLTF, BrokenJsonFailsWithTheLibrarysAccountOfWhere) {
  const std::string json = Model().AsEmbedded();
  // The replaced cases find a piece of the default text and swap exactly its length, for example 9
  // characters for "count":8 with its quotes, so the rest of the JSON stays well formed. These
  // texts give their buffer no URI, which is a failure too, so the reason expected also shows
  // which fault is reported. An empty reason marks a load that must succeed: the 100,000 nested
  // lists stand under a key the reader has no use for, and must not exhaust the stack.
  const struct {
    const char* what;
    std::string bytes, reason;
  } cases[] = {
      {"cut short", json.substr(0, json.size() - 1), "the JSON text is broken: parse error at line 1"},
      {"version 1", R"({"asset":{"version":"1.0"}})", "only version 2 files are read"},
      {"no asset description", R"({"nodes":[]})", "has no asset description"},
      {"a count that is a string",
       Model().Json().replace(Model().Json().find("\"count\":8"), 9, "\"count\":\"8\""),
       "accessor 0 has a count that is not a whole number"},
      {"a negative index", Model().Json().replace(Model().Json().find("\"mesh\":0"), 8, "\"mesh\":-1"),
       "node 0 has a mesh that is not a whole number"},
      {"an unknown mode",
       Model().Json().replace(Model().Json().find("\"indices\":1"), 11, "\"indices\":1,\"mode\":7"),
       "has the mode 7"},
      {"a matrix of 15 numbers",
       Model().Json().replace(Model().Json().find("{\"mesh\":0}"), 10,
                              "{\"mesh\":0,\"matrix\":[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15]}"),
       "has a matrix that is not 16 numbers"},
      {"primitives that are no list", R"({"asset":{"version":"2.0"},"meshes":[{"primitives":{}}]})",
       "mesh 0 has a primitives that is not a list"},
      {"deep nesting",
       R"({"asset":{"version":"2.0"},"x":)" + std::string(100000, '[') + std::string(100000, ']') + "}", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Load load(c.bytes);
    ExpectConsistent(load);
    // Ties the outcome to the table: a case fails exactly when it gives a reason. The search on
    // the next line finds an empty reason in any text, so it asks nothing of the case that
    // succeeds.
    EXPECT_EQ(load.state.LoadFailed, !c.reason.empty());
    EXPECT_NE(load.state.LoadError.find(c.reason), std::string::npos) << load.state.LoadError;
    EXPECT_EQ(load.sink.Trace(), "D");
  }
}

// ---------------------------------------------------------------------------------------------------------
// Every prefix and every corrupted byte

// A small file with a node tree, a sparse accessor, two modes and byte indices.
std::string EveryKindOfPart() {
  // Kept to 132 bytes of geometry because the tests below load it once for every prefix and once
  // for every changed byte. The sparse part borrows its data from the other views: its one index
  // is the first byte of the triangles' indices, and its value is the position at byte 12, which
  // is corner 1.
  Model model;
  model.buffers = R"({"byteLength":132})";
  model.bufferViews = R"({"buffer":0,"byteLength":96},{"buffer":0,"byteOffset":96,"byteLength":36})";
  model.accessors =
      R"({"bufferView":0,"componentType":5126,"count":8,"type":"VEC3","sparse":{"count":1,)"
      R"("indices":{"bufferView":1,"componentType":5121},"values":{"bufferView":0,"byteOffset":12}}},)"
      R"({"bufferView":1,"componentType":5121,"count":36,"type":"SCALAR"})";
  model.meshes =
      R"({"primitives":[{"attributes":{"POSITION":0},"indices":1},{"attributes":{"POSITION":0},"mode":3}]})";
  model.nodes = R"({"children":[1],"translation":[1,2,3]},{"mesh":0,"scale":[1,2,1]})";
  std::string bytes;
  // One byte an index, matching component type 5121 and the second view's 36 bytes.
  for (const uint16_t c : kTriangleCorners) bytes += static_cast<char>(c);
  return model.AsGlb(Floats(kCorners) + bytes);
}

TEST(LoadModelGLTF, EveryPrefixOfAFileLoadsSafely) {
  const std::string whole = EveryKindOfPart();
  // Most prefixes cannot load, and the test does not say which: it asks only that the sink is
  // driven well, whether the load succeeds or fails.
  ForEveryPrefix(whole, [](std::string_view bytes) { ExpectConsistent(Load(bytes)); });
  // The whole file must load, or the prefixes would only try out one early failure.
  const Load load(whole);
  EXPECT_FALSE(load.state.LoadFailed) << load.state.LoadError;
  // 12 triangles from the indexed primitive, and 7 lines from a strip through the 8 positions.
  EXPECT_EQ(load.state.PolygonCount, 12 + 7);
}

TEST(LoadModelGLTF, EveryCorruptedByteLoadsSafely) {
  // The values are picked for what they do in different places: 9 makes a number in the JSON
  // larger, a quote ends or opens a string, 0xFF is no valid UTF-8, and in the binary parts they
  // change lengths, indices and floats.
  ForEveryCorruptedByte(EveryKindOfPart(), {'\x00', '\x01', '9', '"', '\x7F', '\xFF'},
                        [](std::string_view bytes) { ExpectConsistent(Load(bytes)); });
}

// ---------------------------------------------------------------------------------------------------------
// Real files

constexpr const char* kAssimpModels = "/usr/share/assimp/models";
// Ends with a slash, as the paths in the table are appended to it as they stand.
constexpr const char* kGltfModels = "/usr/share/assimp/models/glTF2/";

// Assimp's counts are from `assimp info FILE -r` (no post-processing). It makes one mesh per primitive and
// counts each mesh once, however many nodes show it; this reader makes one list per node with a mesh and
// counts what it draws. Where no node shows a mesh twice the counts agree; where they differ, the row
// gives Assimp's and the reason.
struct RealFile {
  // Relative to kGltfModels.
  const char* path;
  // What the state must hold after the load, also after one that fails: rows with a failure give
  // the counts of what was kept, which is 0 in each of them.
  int32_t meshes, vertices, polygons;  // ours
  int32_t assimpVertices, assimpPolygons;
  const char* failure;  // a part of our reason, or "" when the load succeeds
  // This text also steers the test: when it is empty, our counts must equal Assimp's. A row whose
  // counts differ therefore needs a reason here.
  const char* why;      // why Assimp's counts or outcome differ, or ""
};

// To add a row, take the path below glTF2/, our three counts, Assimp's two, the failure and the
// reason. The first row shows the usual difference: its 67 nodes draw 84,657 vertices, while each
// mesh counted once gives 55,843.
const RealFile kRealFiles[] = {
    {"2CylinderEngine-glTF-Binary/2CylinderEngine.glb", 67, 84657, 121496, 55843, 75730, "",
     "67 nodes show its meshes, some the same one; once each they hold 55,843 vertices and 75,730 faces"},
    {"draco/2CylinderEngine.gltf", 67, 84716, 110336, 55887, 65311, "",
     "the same instances; the compressed meshes decode to 55,887 vertices and 65,311 faces once each"},
    {"textureTransform/TextureTransformTest.gltf", 12, 48, 24, 36, 18, "", "three nodes show a mesh again"},
    {"BoxBadNormals-glTF-Binary/BoxBadNormals.glb", 1, 24, 12, 24, 12, "", ""},
    {"BoxWithInfinites-glTF-Binary/BoxWithInfinites.glb", 1, 24, 12, 0, 0, "",
     "Assimp drops the mesh with infinite positions and then has none; this reader draws what is finite"},
    {"BoxTextured-glTF/BoxTextured.gltf", 1, 24, 12, 24, 12, "", ""},
    {"BoxTextured-glTF-Binary/BoxTextured.glb", 1, 24, 12, 24, 12, "", ""},
    {"BoxTextured-glTF-Embedded/BoxTextured.gltf", 1, 24, 12, 24, 12, "", ""},
    {"ClearCoat-glTF/ClearCoatTest.gltf", 27, 20106, 37116, 20106, 37116, "", ""},
    {"IncorrectVertexArrays/Cube.gltf", 8, 284, 116, 284, 116, "", ""},
    {"cameras/Cameras.gltf", 1, 4, 2, 4, 2, "", ""},
    {"simple_skin/simple_skin.gltf", 1, 10, 8, 10, 8, "", ""},
    {"glTF-Sample-Models/AnimatedMorphCube-glTF/AnimatedMorphCube.gltf", 1, 24, 12, 24, 12, "", ""},
    {"glTF-Asset-Generator/Mesh_PrimitiveMode/Mesh_PrimitiveMode_00.gltf", 1, 1024, 1024, 1024, 1024, "", ""},
    {"glTF-Asset-Generator/Mesh_PrimitiveMode/Mesh_PrimitiveMode_01.gltf", 1, 8, 4, 8, 4, "", ""},
    {"glTF-Asset-Generator/Mesh_PrimitiveMode/Mesh_PrimitiveMode_02.gltf", 1, 4, 4, 4, 4, "", ""},
    {"glTF-Asset-Generator/Mesh_PrimitiveMode/Mesh_PrimitiveMode_03.gltf", 1, 5, 4, 5, 4, "", ""},
    {"glTF-Asset-Generator/Mesh_PrimitiveMode/Mesh_PrimitiveMode_05.gltf", 1, 4, 2, 4, 2, "", ""},
    {"glTF-Asset-Generator/Mesh_PrimitiveMode/Mesh_PrimitiveMode_06.gltf", 1, 6, 2, 6, 2, "", ""},
    {"glTF-Asset-Generator/Mesh_PrimitiveMode/Mesh_PrimitiveMode_10.gltf", 1, 4, 4, 4, 4, "", ""},
    {"glTF-Asset-Generator/Mesh_PrimitiveMode/Mesh_PrimitiveMode_13.gltf", 1, 4, 2, 4, 2, "", ""},
    // Files both refuse, and files where Assimp refuses what this reader does not read.
    {"RecursiveNodes/RecursiveNodes.gltf", 0, 0, 0, 0, 0, "node 0 is its own ancestor", ""},
    {"IndexOutOfRange/IndexOutOfRange.gltf", 0, 0, 0, 24, 11, "names vertex 255, past its 24 vertices",
     "Assimp drops the one triangle with the bad index and loads the rest"},
    {"MissingBin/BoxTextured.gltf", 0, 0, 0, 0, 0, "No such file", ""},
    {"SchemaFailures/sceneWrongType.gltf", 0, 0, 0, 0, 0, "has a scene that is not a whole number", ""},
    {"TestNoRootNode/NoScene.gltf", 0, 0, 0, 0, 0, "",
     "Assimp refuses a file without scenes; this reader shows its root nodes, and it has none"},
    {"wrongTypes/badNumber.gltf", 1, 24, 12, 0, 0, "",
     "Assimp refuses a material's field; materials are not read"},
    {"wrongTypes/badString.gltf", 1, 24, 12, 0, 0, "",
     "Assimp refuses a scene's name; names of scenes are not read"},
    {"wrongTypes/badArray.gltf", 0, 0, 0, 0, 0, "has a primitives that is not a list", ""},
};

// Asks only whether the folder is there. The tests then skip on a machine without the package
// instead of failing.
bool HaveAssimpModels() {
  return std::filesystem::is_directory(kAssimpModels);
}

TEST(RealGLTFFiles, CountsAgreeWithAssimpWhereNoNodeShowsAMeshAgain) {
  if (!HaveAssimpModels()) GTEST_SKIP() << "assimp-testmodels is not installed (scripts/deps installs it)";
  for (const RealFile& file : kRealFiles) {
    const std::string path = std::string(kGltfModels) + file.path;
    SCOPED_TRACE(path);
    ModelState state;
    // The type must be recognised from the file itself before it is loaded. This assertion ends
    // the test at the first file it fails for, while the checks after it go on to the next file.
    ASSERT_EQ(DetectModelType(path, state), MT_GLTF);
    RecordingSink sink(&state.MeshNames);
    LoadModel(MT_GLTF, path, state, sink);
    EXPECT_EQ(sink.Misuse(), Strings{});
    EXPECT_EQ(state.LoadFailed, *file.failure != '\0') << state.LoadError;
    // For rows that must succeed the failure is empty and is found in any text, so the check above
    // is the one that counts for them.
    EXPECT_NE(state.LoadError.find(file.failure), std::string::npos) << state.LoadError;
    EXPECT_EQ(state.MeshCount, file.meshes);
    EXPECT_EQ(state.VertexCount, file.vertices);
    EXPECT_EQ(state.PolygonCount, file.polygons);
    // Only rows without a stated reason are held to Assimp's counts. The list count is left out,
    // as Assimp counts a mesh per primitive and this reader a list per node.
    if (*file.why == '\0') {
      EXPECT_EQ(state.VertexCount, file.assimpVertices);
      EXPECT_EQ(state.PolygonCount, file.assimpPolygons);
    }
  }
}

TEST(RealGLTFFiles, EveryGLTFFileOfAssimpTestmodelsLoadsSafely) {
  if (!HaveAssimpModels()) GTEST_SKIP() << "assimp-testmodels is not installed (scripts/deps installs it)";
  // Searched from the package's top folder and not only from glTF2/, so files of the first
  // generation are among them.
  std::vector<std::string> files = FindModelFiles(kAssimpModels, "GLTF");
  const std::vector<std::string> binary = FindModelFiles(kAssimpModels, "GLB");
  files.insert(files.end(), binary.begin(), binary.end());
  // Guards against a search that finds next to nothing, with which the loop below would pass
  // without testing much.
  EXPECT_GE(files.size(), 40u);
  size_t loaded = 0;
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    ModelState state;
    const ModelType type = DetectModelType(path, state);
    if (type == MT_NONE) {
      // Only binary files of the first generation are turned away: their header says version 1.
      EXPECT_NE(path.find("/glTF/"), std::string::npos);
      continue;
    }
    RecordingSink sink(&state.MeshNames);
    LoadModel(type, path, state, sink);
    EXPECT_EQ(sink.Misuse(), Strings{});
    // Holds for failed loads too: whatever was kept has one name for each list.
    EXPECT_EQ(state.MeshNames.size(), sink.Lists().size());
    if (!state.LoadFailed) ++loaded;
  }
  // Among the failures are the first generation's text files, which fail as of another version.
  EXPECT_GE(loaded, 30u);
}

}  // namespace
}  // namespace quorvi
