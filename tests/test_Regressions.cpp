// Replays every file of tests/data/regress/ through the probe and the load entry of the reader its
// extension names, and checks that each file keeps its one-line cause in the folder's README.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "Formats.h"
#include "LoadChecks.h"
#include "Readers.h"
#include "RecordingSink.h"
#include "Utils.h"

#ifndef QUORVI_REGRESS_DIR
#error "QUORVI_REGRESS_DIR must name the folder of regression files"
#endif

namespace quorvi {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

const fs::path kFolder = QUORVI_REGRESS_DIR;
const fs::path kReadme = kFolder / "README.md";

// How a cause says the load must end; it may say nothing.
enum class End { Unsaid, Failed, Loads };

struct Cause {
  std::string text;
  End end = End::Unsaid;
};

// The README's lines "- name.ext: cause", by file name.
std::map<std::string, Cause> Causes() {
  std::map<std::string, Cause> causes;
  std::ifstream readme(kReadme);
  std::string line;
  while (std::getline(readme, line)) {
    if (line.rfind("- ", 0) != 0) continue;
    const size_t colon = line.find(": ");
    if (colon == std::string::npos) continue;
    Cause cause{line.substr(colon + 2)};
    for (const auto& [mark, end] :
         {std::pair{" [LoadFailed]", End::Failed}, std::pair{" [loads]", End::Loads}}) {
      const std::string_view text(cause.text);
      if (text.size() >= std::string_view(mark).size() && text.ends_with(mark)) cause.end = end;
    }
    causes[line.substr(2, colon - 2)] = cause;
  }
  return causes;
}

// Every file of the folder but its README, by name.
Strings RegressionFiles() {
  Strings names;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(kFolder, error)) {
    if (entry.is_regular_file() && entry.path() != kReadme) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The reader the extension names, as the catalogue picks it.
ModelType TypeOfExtension(const std::string& name) {
  const FormatEntry* format = FirstFormatWithExtension(ExtensionOf(name));
  return format != nullptr ? format->type : MT_NONE;
}

TEST(RegressionFolder, EveryFileHasACauseAndEveryCauseAFile) {
  const Strings files = RegressionFiles();
  const std::map<std::string, Cause> causes = Causes();
  EXPECT_FALSE(files.empty()) << kFolder;
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    EXPECT_NE(TypeOfExtension(file), MT_NONE) << "the extension must name a reader";
    const auto cause = causes.find(file);
    ASSERT_NE(cause, causes.end()) << "no line in " << kReadme;
    EXPECT_GT(cause->second.text.size(), 10u) << "say what it broke";
  }
  for (const auto& [file, cause] : causes) {
    EXPECT_TRUE(std::binary_search(files.begin(), files.end(), file)) << file << " is named but missing";
  }
}

class Regression : public testing::TestWithParam<std::string> {};

TEST_P(Regression, ReplaysThroughTheProbeAndTheLoad) {
  const std::string path = (kFolder / GetParam()).string();
  const ModelType type = TypeOfExtension(path);
  ASSERT_NE(type, MT_NONE);

  ModelState probed;
  ModelType detected = MT_NONE;
  ASSERT_NO_THROW(detected = DetectModelType(path, probed));
  EXPECT_TRUE(detected == MT_NONE || detected == type);
  EXPECT_FALSE(probed.LoadFailed) << "a probe fails only on a file it cannot read";

  // The load runs whatever the probe said: the fuzzers feed the load entry every input.
  ModelState state;
  RecordingSink sink(&state.MeshNames);
  ASSERT_NO_THROW(LoadModel(type, path, state, sink));
  EXPECT_EQ(sink.Misuse(), Strings{});
  EXPECT_EQ(state.MeshNames.size(), sink.Lists().size());
  EXPECT_EQ(state.MeshCount, static_cast<int32_t>(sink.Lists().size()));

  const LargeVector<char> bytes = ReadWholeFile(path);
  const std::string_view data(bytes.data(), bytes.size());
  size_t drawn = 0;
  for (const RecordingSink::List& list : sink.Lists()) drawn += list.VertexCount();
  EXPECT_LE(drawn, MostVerticesJustified(type, data));

  ModelState fromMemory;
  RecordingSink memorySink(&fromMemory.MeshNames);
  ASSERT_NO_THROW(LoadModelFromMemory(type, data, fromMemory, memorySink));
  EXPECT_TRUE(SameCalls(sink, memorySink)) << "the file and memory entries compiled other lists";
  EXPECT_EQ(fromMemory.LoadFailed, state.LoadFailed);

  const std::map<std::string, Cause> causes = Causes();
  if (const auto cause = causes.find(GetParam()); cause != causes.end() && cause->second.end != End::Unsaid) {
    EXPECT_EQ(state.LoadFailed, cause->second.end == End::Failed) << cause->second.text;
  }
}

// Test names may hold letters, digits and underscores only.
std::string NameOf(const testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Files, Regression, testing::ValuesIn(RegressionFiles()), NameOf);
// The folder check above reports an empty folder; the replay itself then has nothing to run.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Regression);

}  // namespace
}  // namespace quorvi
