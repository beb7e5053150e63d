// The walk of one model directory: which entries are looked into, what is reported of each file found, the
// progress calls, and the catalogue's format check.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "BoxModels.h"
#include "Detection.h"
#include "DirectoryScan.h"
#include "Formats.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;

// What one scan reported.
struct Seen {
  int entries = 0;
  std::vector<std::string> checked;                  // names of the files the check was asked about
  std::map<std::string, quorvi::ScannedFile> found;  // by name
  std::map<std::string, quorvi::ModelType> types;    // by name
  std::vector<std::string> order;                    // names of the files found, as reported
};

// Runs `scan` with the recording steps added.
Seen Run(const std::string& directory, quorvi::DirectoryScan scan) {
  Seen seen;
  scan.entrySeen = [&] { ++seen.entries; };
  scan.modelFound = [&](const quorvi::ScannedFile& file, quorvi::ModelType type) {
    seen.found[file.name] = file;
    seen.types[file.name] = type;
    seen.order.push_back(file.name);
  };
  quorvi::ScanDirectory(directory, scan);
  return seen;
}

Seen Scan(const std::string& directory, const quorvi::FormatCheck& check, bool withSubfolders = false) {
  std::vector<std::string> checked;
  quorvi::DirectoryScan scan;
  scan.withSubfolders = withSubfolders;
  scan.check = [&](quorvi::ScannedFile& file) {
    checked.push_back(file.name);
    return check(file);
  };
  Seen seen = Run(directory, scan);
  std::sort(checked.begin(), checked.end());
  seen.checked = std::move(checked);
  return seen;
}

// The catalogue's scan: the usual format check, failures recorded in `state`.
Seen ScanDetecting(const std::string& directory, quorvi::ModelState& state) {
  quorvi::DirectoryScan scan;
  scan.detectInto = &state;
  return Run(directory, scan);
}

// The paths of the files found, below `root`, sorted.
std::vector<std::string> FoundBelow(const std::string& root, const std::string& directory) {
  std::vector<std::string> found;
  quorvi::DirectoryScan scan;
  scan.withSubfolders = true;
  scan.check = [](const quorvi::ScannedFile&) { return quorvi::MT_OBJ; };
  scan.modelFound = [&](const quorvi::ScannedFile& file, quorvi::ModelType) {
    found.push_back(file.path.substr(root.size() + 1));
  };
  quorvi::ScanDirectory(directory, scan);
  std::sort(found.begin(), found.end());
  return found;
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
  Seen seen = ScanDetecting(dir.Path(), state);
  EXPECT_EQ(seen.found.size(), quorvi::boxes::BoxInEveryFormat().size());
  for (const quorvi::boxes::ModelFile& box : quorvi::boxes::BoxInEveryFormat()) {
    SCOPED_TRACE(box.fileName);
    ASSERT_EQ(seen.types.count(box.fileName), 1u);
    EXPECT_EQ(quorvi::ModelTypeName(seen.types.at(box.fileName)), box.format);
  }
  EXPECT_FALSE(state.LoadFailed);

  // A regular file by its type that no one can read from its start, root included.
  fs::create_symlink("/proc/self/mem", dir.Path("memory.obj"));
  seen = ScanDetecting(dir.Path(), state);
  EXPECT_EQ(seen.found.count("memory.obj"), 0u);
  EXPECT_TRUE(state.LoadFailed) << "the probe's read error is kept for the caller";
}

// A large folder's files are detected on two threads, each half on one. Whatever half an unreadable file
// falls into, the rows, their order and sizes, and the failure kept are those one thread gives.
TEST(DirectoryScan, ALargeFolderDetectedOnTwoThreadsGivesWhatOneThreadGives) {
  const std::vector<quorvi::boxes::ModelFile> boxes = quorvi::boxes::BoxInEveryFormat();
  constexpr size_t kFiles = 300;
  bool unreadableInFirstHalf = false, unreadableInSecondHalf = false;
  constexpr size_t kFoldersOfOneUnreadable = 8;
  for (size_t folder = 0; folder < kFoldersOfOneUnreadable + 2; ++folder) {
    SCOPED_TRACE(folder);
    TempDir dir;
    // An unreadable file of another name, made at another point among the others in each folder, so that
    // it is listed in either half whether the folder lists its files by name or in the order they were made;
    // in the last folders, a second one as well, whose failure must not hide the first's.
    const bool oneUnreadable = folder < kFoldersOfOneUnreadable;
    const std::string unreadable = "memory" + std::to_string(folder) + ".obj";
    for (size_t i = 0; i < kFiles; ++i) {
      if (i == (folder % kFoldersOfOneUnreadable) * kFiles / kFoldersOfOneUnreadable)
        fs::create_symlink("/proc/self/mem", dir.Path(unreadable));
      if (!oneUnreadable && i == kFiles - folder) fs::create_symlink("/proc/self/mem", dir.Path("other.3ds"));
      const quorvi::boxes::ModelFile& box = boxes[i % boxes.size()];
      dir.Write(std::to_string(i) + (i % 7 == 0 ? ".txt" : "-" + box.fileName), box.bytes);
    }
    quorvi::ModelState oneThreadState, twoThreadsState;
    std::vector<std::string> listed;
    const Seen oneThread = Scan(dir.Path(), [&](quorvi::ScannedFile& file) {
      listed.push_back(file.name);
      return quorvi::DetectModelTypeIn(file.folder, file.name, file.path, oneThreadState, &file.size);
    });
    const Seen twoThreads = ScanDetecting(dir.Path(), twoThreadsState);

    EXPECT_EQ(twoThreads.order, oneThread.order);
    EXPECT_EQ(twoThreads.types, oneThread.types);
    for (const auto& [name, file] : oneThread.found)
      EXPECT_EQ(twoThreads.found.at(name).size, file.size) << name;
    EXPECT_TRUE(oneThreadState.LoadFailed);
    EXPECT_EQ(twoThreadsState.LoadFailed, oneThreadState.LoadFailed);
    EXPECT_EQ(twoThreadsState.LoadError, oneThreadState.LoadError);
    if (!oneUnreadable) continue;
    const size_t position = std::find(listed.begin(), listed.end(), unreadable) - listed.begin();
    (position < listed.size() / 2 ? unreadableInFirstHalf : unreadableInSecondHalf) = true;
  }
  EXPECT_TRUE(unreadableInFirstHalf && unreadableInSecondHalf) << "the folders must try both halves";
}

// Detection reads a file's first page and answers from it when it can: its answer, and the size it tells,
// must be the format's own probe's and the file's, for files shorter and longer than that page.
TEST(DirectoryScan, DetectionAnswersAsTheFormatsProbeAndTellsTheSize) {
  TempDir dir;
  std::vector<std::pair<std::string, std::string>> files;  // name, bytes
  std::ifstream sample(QUORVI_SAMPLE_3DS, std::ios::binary);
  const std::string sampleBytes{std::istreambuf_iterator<char>(sample), {}};
  std::vector<quorvi::boxes::ModelFile> models = quorvi::boxes::BoxInEveryFormat();
  models.push_back({"3DS", "sample.3ds", sampleBytes});
  for (const quorvi::boxes::ModelFile& model : models) {
    const std::string extension = model.fileName.substr(model.fileName.rfind('.'));
    // The file, its starts cut around the probes' lengths, and the file behind filler lines that end
    // around the page detection reads first.
    files.push_back({model.fileName, model.bytes});
    for (const size_t cut : {size_t{0}, size_t{1}, size_t{2}, size_t{11}, size_t{12}, size_t{13}, size_t{14},
                             size_t{254}, size_t{255}, model.bytes.size() - 1}) {
      files.push_back({"cut" + std::to_string(cut) + extension, model.bytes.substr(0, cut)});
    }
    for (const size_t filler :
         {size_t{4000}, size_t{4094}, size_t{4095}, size_t{4096}, size_t{4097}, size_t{70000}}) {
      files.push_back(
          {"late" + std::to_string(filler) + extension, std::string(filler - 1, '#') + "\n" + model.bytes});
      files.push_back(
          {"padded" + std::to_string(filler) + extension, model.bytes + std::string(filler, '\n')});
    }
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(QUORVI_REGRESS_DIR)) {
    std::ifstream in(entry.path(), std::ios::binary);
    files.push_back({entry.path().filename().string(), std::string(std::istreambuf_iterator<char>(in), {})});
  }
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    const std::string path = dir.Write(name, bytes);
    const std::string extension = quorvi::ExtensionOf(path);
    if (quorvi::FirstFormatWithExtension(extension) == nullptr) continue;
    // The first format taking the extension whose own probe accepts the file.
    quorvi::ModelState probeState, detectState;
    quorvi::ModelType expected = quorvi::MT_NONE;
    for (const quorvi::FormatEntry& format : quorvi::Formats()) {
      if (expected == quorvi::MT_NONE && quorvi::HasExtension(format, extension) &&
          format.probe(path, probeState))
        expected = format.type;
    }
    std::optional<uint64_t> size;
    EXPECT_EQ(quorvi::DetectModelType(path, detectState, &size), expected);
    EXPECT_EQ(size, bytes.size());
    EXPECT_FALSE(detectState.LoadFailed);
  }
}

// ---------------------------------------------------------------------------------------------------------
// Subfolders

TEST(DirectoryScan, SubfoldersAreWalkedOnlyWhenAskedAndTellWhereTheirFilesLie) {
  TempDir dir;
  dir.Write("top.obj", "1");
  dir.Write("a/mid.obj", "22");
  dir.Write("a/b/c/deep.obj", "333");
  dir.Write("a/b/notes.txt", "text");

  Seen seen = Scan(dir.Path(), ByExtension);
  EXPECT_EQ(seen.found.size(), 1u);
  EXPECT_EQ(seen.found.count("top.obj"), 1u);

  seen = Scan(dir.Path(), ByExtension, true);
  ASSERT_EQ(seen.found.size(), 3u);
  EXPECT_EQ(seen.entries, 7) << "every entry of every folder counts";
  const struct {
    const char* name;
    const char* subfolder;
    uint64_t size;
  } expected[] = {{"top.obj", "", 1}, {"mid.obj", "a", 2}, {"deep.obj", "a/b/c", 3}};
  for (const auto& file : expected) {
    SCOPED_TRACE(file.name);
    ASSERT_EQ(seen.found.count(file.name), 1u);
    const quorvi::ScannedFile& found = seen.found.at(file.name);
    EXPECT_EQ(found.subfolder, file.subfolder);
    const std::string folder = *file.subfolder ? dir.Path() + "/" + file.subfolder : dir.Path();
    EXPECT_EQ(found.path, folder + "/" + file.name);
    EXPECT_EQ(found.size, file.size);
  }
}

TEST(DirectoryScan, ALinkBackUpTheTreeEndsTheWalk) {
  TempDir dir;
  dir.Write("a/model.obj", "");
  fs::create_symlink("..", dir.Path("a/up"));
  fs::create_symlink(dir.Path(), dir.Path("a/root"));
  EXPECT_EQ(FoundBelow(dir.Path(), dir.Path()), std::vector<std::string>{"a/model.obj"});
}

TEST(DirectoryScan, AFolderReachedByTwoLinksIsWalkedOnce) {
  TempDir dir, outside;
  outside.Write("far.obj", "");
  fs::create_directory(dir.Path("models"));
  fs::create_directory_symlink(outside.Path(), dir.Path("models/first"));
  fs::create_directory_symlink(outside.Path(), dir.Path("models/second"));
  const std::vector<std::string> found = FoundBelow(dir.Path(), dir.Path("models"));
  ASSERT_EQ(found.size(), 1u) << "followed once";
  EXPECT_TRUE(found[0] == "models/first/far.obj" || found[0] == "models/second/far.obj") << found[0];
}

TEST(DirectoryScan, HiddenFoldersAndTheThumbnailCacheAreLeftOut) {
  TempDir dir;
  dir.Write(".git/objects/kept.obj", "");
  dir.Write("cache/thumbnails/normal/picture.obj", "");
  dir.Write("cache/other/model.obj", "");
  dir.Write(".hidden.obj", "");
  const char* before = std::getenv("XDG_CACHE_HOME");
  const std::string saved = before ? before : "";
  ::setenv("XDG_CACHE_HOME", dir.Path("cache").c_str(), 1);
  const std::vector<std::string> found = FoundBelow(dir.Path(), dir.Path());
  if (before) {
    ::setenv("XDG_CACHE_HOME", saved.c_str(), 1);
  } else {
    ::unsetenv("XDG_CACHE_HOME");
  }
  EXPECT_EQ(found, (std::vector<std::string>{".hidden.obj", "cache/other/model.obj"}))
      << "a hidden file is still a file; only folders are left out";
}

TEST(DirectoryScan, AnUnreadableSubfolderIsSkippedSilently) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  TempDir dir;
  dir.Write("closed/inside.obj", "");
  dir.Write("open/model.obj", "");
  fs::permissions(dir.Path("closed"), fs::perms::none);
  const std::vector<std::string> found = FoundBelow(dir.Path(), dir.Path());
  fs::permissions(dir.Path("closed"), fs::perms::owner_all);
  EXPECT_EQ(found, std::vector<std::string>{"open/model.obj"});
}

TEST(DirectoryScan, FoldersWalkedBeforeAreNotEnteredAgainAndEachEnteredOneIsTold) {
  TempDir dir;
  dir.Write("top.obj", "");
  dir.Write("sub/inner.obj", "");
  std::set<quorvi::FolderId> walked;
  std::vector<std::string> entered, found;
  quorvi::DirectoryScan scan;
  scan.check = ByExtension;
  scan.modelFound = [&](const quorvi::ScannedFile& file, quorvi::ModelType) { found.push_back(file.name); };
  scan.folderEntered = [&](const std::string& folder) { entered.push_back(folder); };
  scan.walked = &walked;
  quorvi::ScanDirectory(dir.Path("sub"), scan);
  scan.withSubfolders = true;
  quorvi::ScanDirectory(dir.Path(), scan);
  EXPECT_EQ(entered, (std::vector<std::string>{dir.Path("sub"), dir.Path()}));
  EXPECT_EQ(found, (std::vector<std::string>{"inner.obj", "top.obj"})) << "the subfolder's file once";
  EXPECT_EQ(walked.size(), 2u);
  quorvi::ScanDirectory(dir.Path(), scan);
  EXPECT_EQ(found.size(), 2u) << "a folder walked before gives nothing";
}

}  // namespace
