// Tests of the desktop files `cmake --install` puts in place: where they land, that the desktop's own
// validators accept them, that the menu entry, the thumbnailer entry and the AppStream file agree, and
// that the MIME definitions give every format a type the entry opens while *.asc files of other kinds
// keep theirs.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QImage>
#include <QMimeDatabase>
#include <QString>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "BoxModels.h"
#include "ToolRunning.h"

namespace quorvi {
namespace {

using testing_tools::CommandRun;
using testing_tools::HaveProgram;
using testing_tools::RunCommand;
using Strings = std::vector<std::string>;

// ---------------------------------------------------------------------------------------------------------
// One installation per test program

struct Installation {
  // The members are filled in by Installed(): the prefix comes first because the install command
  // writes into it, and mimeCacheBuilt stays false when the tool is missing or fails.
  TempDir prefix{"quorvi-install"};
  CommandRun install;
  bool mimeCacheBuilt = false;

  // An empty argument gives the share directory itself with a trailing slash, which is how the XDG
  // search paths are built.
  std::string Share(const std::string& relative) const {
    return (prefix.Root() / "share" / relative).string();
  }
};

// Installs the desktop component once, builds its MIME cache when the tool is there, and points this
// process's MIME lookups at it (and away from the user's own definitions) before any lookup is made.
const Installation& Installed() {
  // A function-local static runs this once, on the first call, whichever test makes it. The object
  // is never deleted, so the returned reference holds until the process ends.
  static const Installation* installation = [] {
    auto* made = new Installation;
    // The status is only recorded here; the tests assert it, so that a failed installation is
    // reported with cmake's output.
    made->install = RunCommand({QUORVI_CMAKE, "--install", QUORVI_BUILD_DIR, "--component", "desktop",
                                "--prefix", made->prefix.Root().string()});
    // The cache is built before the variables point at it. /usr/share stays in the search path,
    // after the installed files, because the system's own types, such as those for PGP files, are
    // needed as well.
    if (HaveProgram("update-mime-database"))
      made->mimeCacheBuilt = RunCommand({"update-mime-database", made->Share("mime")}).status == 0;
    ::setenv("XDG_DATA_DIRS", (made->Share("") + ":/usr/share").c_str(), 1);
    ::setenv("XDG_DATA_HOME", made->prefix.Path("no-user-data").c_str(), 1);
    return made;
  }();
  return *installation;
}

// A file that cannot be opened reads as "", so callers see an empty value and not an error.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The value of `key=` in an entry file, or "" when it has none.
std::string EntryValue(const std::string& path, const std::string& key) {
  std::istringstream lines(ReadText(path));
  for (std::string line; std::getline(lines, line);) {
    // rfind() with position 0 matches only at the start of the line. For the key Icon, "Icon=abc"
    // gives substr(5), which is "abc", while a translated "Icon[de]=" does not match. Group
    // headers are ignored: the first matching line in the file wins.
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  }
  return {};
}

// Empty items are dropped, so "a;b;" with its closing semicolon gives {a, b}. Being a set, the
// result ignores order and duplicates.
std::set<std::string> SplitList(const std::string& value) {
  std::set<std::string> items;
  std::istringstream parts(value);
  for (std::string item; std::getline(parts, item, ';');) {
    if (!item.empty()) items.insert(item);
  }
  return items;
}

std::set<std::string> MimeTypesOf(const std::string& entryFile) {
  return SplitList(EntryValue(entryFile, "MimeType"));
}

// Paths relative to share/, to be passed through Share().
const char kDesktopEntry[] = "applications/quorvi3d.desktop";
const char kThumbnailerEntry[] = "thumbnailers/quorvi3d.thumbnailer";
const char kMetainfo[] = "metainfo/example.halvenor.Quorvi3D.metainfo.xml";
const char kMimeDefinitions[] = "mime/packages/quorvi3d-mime.xml";

// A fatal failure in SetUp() keeps the test body from running, so these tests never look for files
// that a failed installation did not put there.
class Desktop : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(Installed().install.status, 0) << Installed().install.output; }
};

// ---------------------------------------------------------------------------------------------------------
// Where the files land

TEST_F(Desktop, InstallPutsEveryFileWhereTheDesktopLooksForIt) {
  // EXPECT and not ASSERT, so that one run names every file that is missing.
  for (const std::string relative :
       {kDesktopEntry, kThumbnailerEntry, kMetainfo, kMimeDefinitions, "man/man1/quorvi3d.1",
        "man/man1/quorvi3d-info.1", "man/man1/quorvi3d-thumbnailer.1",
        "icons/hicolor/scalable/apps/quorvi3d.svg"})
    EXPECT_TRUE(std::filesystem::is_regular_file(Installed().Share(relative))) << relative;
}

TEST_F(Desktop, EachHicolorIconIsAPictureOfItsDirectorysSize) {
  // The entry names its icon without directory or suffix, and the picture files must carry that
  // name for the icon theme to find them.
  const std::string icon = EntryValue(Installed().Share(kDesktopEntry), "Icon");
  ASSERT_FALSE(icon.empty());
  for (const int size : {16, 32, 48, 64, 128, 256}) {
    const std::string dimensions = std::to_string(size) + "x" + std::to_string(size);
    // A missing or unreadable picture gives a null QImage of size 0 x 0, so it fails the same
    // comparison as one of the wrong size.
    const QImage image(
        QString::fromStdString(Installed().Share("icons/hicolor/" + dimensions + "/apps/" + icon + ".png")));
    EXPECT_EQ(image.size(), QSize(size, size)) << dimensions;
  }
}

// ---------------------------------------------------------------------------------------------------------
// The desktop's validators

struct Validation {
  const char* program;
  const char* package;  // the Debian package that has it
  Strings options;
  const char* file;  // under share/
  bool quiet;        // warnings, which do not change the exit status, count as failures too
};

void PrintTo(const Validation& v, std::ostream* os) {
  *os << v.program << " " << v.file;
}

// Not derived from Desktop, so the test asserts the installation itself, after the check that the
// validator is there.
class DesktopValidation : public testing::TestWithParam<Validation> {};

TEST_P(DesktopValidation, AcceptsTheInstalledFile) {
  const Validation& v = GetParam();
  if (!HaveProgram(v.program))
    GTEST_SKIP() << v.program << " is not installed (Debian package " << v.package << ")";
  ASSERT_EQ(Installed().install.status, 0) << Installed().install.output;
  Strings words = {v.program};
  words.insert(words.end(), v.options.begin(), v.options.end());
  words.push_back(Installed().Share(v.file));
  const CommandRun run = RunCommand(words);
  EXPECT_EQ(run.status, 0) << run.output;
  if (v.quiet) {
    EXPECT_EQ(run.output, "");
  }
}

// --noout and -z suppress the normal output of xmllint and groff, so whatever is left is a
// complaint, and quiet can demand an empty text. appstreamcli prints a report on success too, so
// only its exit status counts.
INSTANTIATE_TEST_SUITE_P(
    Desktop, DesktopValidation,
    testing::Values(
        Validation{"desktop-file-validate", "desktop-file-utils", {}, kDesktopEntry, true},
        Validation{"appstreamcli", "appstream", {"validate", "--no-net"}, kMetainfo, false},
        Validation{"xmllint", "libxml2-utils", {"--noout"}, kMimeDefinitions, true},
        Validation{"groff", "groff-base", {"-man", "-ww", "-z"}, "man/man1/quorvi3d.1", true},
        Validation{"groff", "groff-base", {"-man", "-ww", "-z"}, "man/man1/quorvi3d-info.1", true},
        Validation{"groff", "groff-base", {"-man", "-ww", "-z"}, "man/man1/quorvi3d-thumbnailer.1", true}));

// ---------------------------------------------------------------------------------------------------------
// The entries agree

TEST_F(Desktop, TheThumbnailerTakesEveryTypeTheMenuEntryOpens) {
  // The sets drop duplicates, so two formats sharing one type would make the count too small. A
  // new format needs its type in both entry files.
  const std::set<std::string> opened = MimeTypesOf(Installed().Share(kDesktopEntry));
  // One type per format, and GLTF's two: its JSON texts and its binary files.
  EXPECT_EQ(opened.size(), boxes::BoxInEveryFormat().size() + 1) << "one type per format";
  EXPECT_EQ(MimeTypesOf(Installed().Share(kThumbnailerEntry)), opened);
}

TEST_F(Desktop, TheAppStreamFileLaunchesTheInstalledEntry) {
  // Kept in a variable because the match results point into this string.
  const std::string metainfo = ReadText(Installed().Share(kMetainfo));
  std::smatch launchable;
  ASSERT_TRUE(
      std::regex_search(metainfo, launchable, std::regex("<launchable type=\"desktop-id\">([^<]+)<")));
  // The id is used as a file name, so it has to include the .desktop suffix.
  EXPECT_TRUE(std::filesystem::is_regular_file(Installed().Share("applications/" + launchable[1].str())))
      << launchable[1];
}

// ---------------------------------------------------------------------------------------------------------
// MIME types

// The content type GLib's desktop programs (file managers among them) give the file.
std::string GioType(const std::string& path) {
  // The command is given the same two data directories that Installed() sets for this process,
  // quoted because they pass through a shell.
  const CommandRun run =
      RunCommand({"gio", "info", "-a", "standard::content-type", path},
                 "env XDG_DATA_DIRS=" + testing_tools::ShellQuote(Installed().Share("") + ":/usr/share") +
                     " XDG_DATA_HOME=" + testing_tools::ShellQuote(Installed().prefix.Path("no-user-data")));
  std::smatch type;
  // Without a match the whole output is returned. It equals no expected type, and the failure
  // message then shows what gio said.
  return std::regex_search(run.output, type, std::regex("content-type: (\\S+)")) ? type[1].str() : run.output;
}

// Qt's programs have a MIME database of their own.
std::string QtType(const std::string& path) {
  // The default match mode looks at the content as well as the name, so the file has to exist with
  // its real text.
  return QMimeDatabase().mimeTypeForFile(QString::fromStdString(path)).name().toStdString();
}

class DesktopMime : public Desktop {
 protected:
  void SetUp() override {
    // A fatal failure in there returns only from that call, and the lines below still run, but
    // gtest does not start the test body after it.
    Desktop::SetUp();
    if (!Installed().mimeCacheBuilt)
      GTEST_SKIP() << "update-mime-database is not installed (shared-mime-info)";
  }
};

TEST_F(DesktopMime, EveryTypeTheEntriesNameIsKnown) {
  // Qt returns an invalid type for a name that no definition declares, which catches a misspelt
  // type in the menu entry.
  for (const std::string& type : MimeTypesOf(Installed().Share(kDesktopEntry)))
    EXPECT_TRUE(QMimeDatabase().mimeTypeForName(QString::fromStdString(type)).isValid()) << type;
}

TEST_F(DesktopMime, AModelOfEveryFormatGetsATypeTheMenuEntryOpens) {
  if (!HaveProgram("gio")) GTEST_SKIP() << "gio is not installed (libglib2.0-bin)";
  const std::set<std::string> opened = MimeTypesOf(Installed().Share(kDesktopEntry));
  TempDir dir("quorvi-mime");
  for (const boxes::ModelFile& model : boxes::BoxInEveryFormat()) {
    // Each model is written under its own file name with its real bytes, since either can decide
    // the type.
    const std::string type = GioType(dir.Write(model.fileName, model.bytes));
    EXPECT_TRUE(opened.count(type)) << model.fileName << " is " << type;
  }
}

TEST_F(DesktopMime, AscFilesOfOtherKindsKeepTheirTypes) {
  // All four share the .asc suffix, so the content has to decide. The plain note guards against a
  // model type claiming every *.asc file by name alone.
  const struct {
    const char* name;
    const char* text;
    const char* type;
  } cases[] = {
      {"signature.asc", "-----BEGIN PGP SIGNATURE-----\n\niQEzBAABCAAdFiEE\n-----END PGP SIGNATURE-----\n",
       "application/pgp-signature"},
      {"message.asc", "-----BEGIN PGP MESSAGE-----\n\nhQEMA5Rb\n-----END PGP MESSAGE-----\n",
       "application/pgp-encrypted"},
      {"key.asc", "-----BEGIN PGP PUBLIC KEY BLOCK-----\n\nmQINBF\n-----END PGP PUBLIC KEY BLOCK-----\n",
       "application/pgp-keys"},
      {"notes.asc", "Shopping list: bread, milk.\n", "text/plain"},
  };
  const bool haveGio = HaveProgram("gio");
  TempDir dir("quorvi-mime");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.Write(c.name, c.text);
    EXPECT_EQ(QtType(path), c.type);
    if (haveGio) {
      EXPECT_EQ(GioType(path), c.type);
    }
  }
  // Skipped only at the end, after the Qt checks have run. A failure among them still counts,
  // because gtest reports a test that both failed and skipped as failed.
  if (!haveGio) GTEST_SKIP() << "checked with Qt only: gio is not installed (libglib2.0-bin)";
}

}  // namespace
}  // namespace quorvi
