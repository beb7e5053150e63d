// The walk of one model directory: which entries are looked into, what is reported of each file found, the
// progress calls, and the catalogue's format check.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "BoxModels.h"
#include "DirectoryScan.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;

// What one scan reported.
struct Seen {
  int entries = 0;
  std::vector<std::string> checked;                  // names of the files the check was asked about
  std::map<std::string, quorvi::ScannedFile> found;  // by name
  std::map<std::string, quorvi::ModelType> types;    // by name
};

Seen Scan(const std::string& directory, const quorvi::FormatCheck& check) {
  Seen seen;
  quorvi::DirectoryScan scan;
  scan.entrySeen = [&] { ++seen.entries; };
  scan.check = [&](const quorvi::ScannedFile& file) {
    seen.checked.push_back(file.name);
    return check(file);
  };
  scan.modelFound = [&](const quorvi::ScannedFile& file, quorvi::ModelType type) {
    seen.found[file.name] = file;
    seen.types[file.name] = type;
  };
  quorvi::ScanDirectory(directory, scan);
  std::sort(seen.checked.begin(), seen.checked.end());
  return seen;
}

// Every regular file is a model of the format its extension names; others are none.
quorvi::ModelType ByExtension(const quorvi::ScannedFile& file) {
  return file.name.ends_with(".obj") ? quorvi::MT_OBJ : quorvi::MT_NONE;
}

TEST(DirectoryScan, OnlyRegularFilesAreCheckedAndEveryEntryCounts) {
  TempDir dir;
  dir.Write("a.obj", "12345");
  dir.Write("notes.txt", "text");
  fs::create_directory(dir.Path("folder.obj"));
  ASSERT_EQ(::mkfifo(dir.Path("pipe.obj").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir.Path("zero.obj"));
  fs::create_symlink("a.obj", dir.Path("link.obj"));
  fs::create_symlink("nowhere.obj", dir.Path("dangling.obj"));

  const Seen seen = Scan(dir.Path(), ByExtension);
  EXPECT_EQ(seen.entries, 7);
  EXPECT_EQ(seen.checked, (std::vector<std::string>{"a.obj", "link.obj", "notes.txt"}))
      << "a link counts as what it leads to";
  ASSERT_EQ(seen.found.size(), 2u);
  for (const char* name : {"a.obj", "link.obj"}) {
    SCOPED_TRACE(name);
    const quorvi::ScannedFile& file = seen.found.at(name);
    EXPECT_EQ(file.path, dir.Path() + "/" + name);
    EXPECT_EQ(file.size, 5u);
    EXPECT_EQ(seen.types.at(name), quorvi::MT_OBJ);
  }
}

TEST(DirectoryScan, PathsAreTheDirectoryAsGivenAndTheNamesBytes) {
  TempDir dir;
  const std::string latin1 = "caf\xe9.obj";  // not UTF-8
  dir.Write(latin1, "");
  for (const std::string& directory : {dir.Path(), dir.Path() + "/"}) {
    SCOPED_TRACE(directory);
    const Seen seen = Scan(directory, ByExtension);
    ASSERT_EQ(seen.found.count(latin1), 1u);
    EXPECT_EQ(seen.found.at(latin1).path, directory + "/" + latin1);
    EXPECT_EQ(seen.found.at(latin1).size, 0u);
  }
}

TEST(DirectoryScan, ADirectoryThatCannotBeReadGivesNothing) {
  TempDir dir;
  dir.Write("file.obj", "x");
  for (const std::string& directory : {dir.Path("missing"), dir.Path("file.obj"), std::string()}) {
    SCOPED_TRACE(directory);
    const Seen seen = Scan(directory, ByExtension);
    EXPECT_EQ(seen.entries, 0);
    EXPECT_TRUE(seen.checked.empty());
  }
}

TEST(DirectoryScan, TheCataloguesCheckDetectsByContentAndRecordsUnreadableFiles) {
  TempDir dir;
  for (const quorvi::boxes::ModelFile& box : quorvi::boxes::BoxInEveryFormat())
    dir.Write(box.fileName, box.bytes);
  dir.Write("fake.3ds", "not a model at all");
  dir.Write("model.txt", quorvi::boxes::BoxOBJ());
  quorvi::ModelState state;
  Seen seen = Scan(dir.Path(), quorvi::DetectInto(state));
  EXPECT_EQ(seen.found.size(), quorvi::boxes::BoxInEveryFormat().size());
  for (const quorvi::boxes::ModelFile& box : quorvi::boxes::BoxInEveryFormat()) {
    SCOPED_TRACE(box.fileName);
    ASSERT_EQ(seen.types.count(box.fileName), 1u);
    EXPECT_EQ(quorvi::ModelTypeName(seen.types.at(box.fileName)), box.format);
  }
  EXPECT_FALSE(state.LoadFailed);

  // A regular file by its type that no one can read from its start, root included.
  fs::create_symlink("/proc/self/mem", dir.Path("memory.obj"));
  seen = Scan(dir.Path(), quorvi::DetectInto(state));
  EXPECT_EQ(seen.found.count("memory.obj"), 0u);
  EXPECT_TRUE(state.LoadFailed) << "the probe's read error is kept for the caller";
}

}  // namespace
