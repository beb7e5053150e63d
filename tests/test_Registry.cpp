// The settings store over an INI file: typed values, wrong types, missing and unwritable files.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "Registry.h"

namespace {

class RegistryTest : public ::testing::Test {
 protected:
  QString FileName() const { return dir.path() + "/Halvenor/Quorvi3D.ini"; }
  void WriteFile(const QByteArray& content) {
    QDir().mkpath(dir.path() + "/Halvenor");
    QFile file(FileName());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
  }

  QTemporaryDir dir;
};

TEST_F(RegistryTest, OpeningWithoutCreatingNeedsAnExistingKey) {
  SettingsRegistry registry(FileName());
  EXPECT_FALSE(registry.OpenKey(quorvi::kSettingsKey, false));
  EXPECT_TRUE(registry.OpenKey(quorvi::kSettingsKey, true));
  registry.WriteString("PATH_LIST", "");
  registry.CloseKey();
  EXPECT_TRUE(QFile::exists(FileName()));
  EXPECT_TRUE(registry.OpenKey(quorvi::kSettingsKey, false));
  EXPECT_FALSE(registry.OpenKey("Software\\Elsewhere", true));
}

TEST_F(RegistryTest, ValuesReadBackWithTheirTypes) {
  SettingsRegistry registry(FileName());
  ASSERT_TRUE(registry.OpenKey(quorvi::kSettingsKey, true));
  registry.WriteString("PATH_LIST", "/models,\"/my models\"");
  registry.WriteInteger("SORT_MODE", -7);
  registry.WriteBool("AUTO_ROTATE", true);
  registry.WriteBool("TRANSPARENCY", false);
  registry.CloseKey();

  ASSERT_TRUE(registry.OpenKey(quorvi::kSettingsKey, false));
  EXPECT_EQ(registry.ReadString("PATH_LIST"), "/models,\"/my models\"");
  EXPECT_EQ(registry.ReadInteger("SORT_MODE"), -7);
  EXPECT_TRUE(registry.ReadBool("AUTO_ROTATE"));
  EXPECT_FALSE(registry.ReadBool("TRANSPARENCY"));
  EXPECT_TRUE(registry.ValueExists("SORT_MODE"));
  EXPECT_FALSE(registry.ValueExists("POLY_MODE"));
}

TEST_F(RegistryTest, WrongTypesRaise) {
  WriteFile(
      "[General]\nAUTO_ROTATE=yes\nPOLY_MODE=6914.5\nSORT_MODE=99999999999\nSHOW_MESH_LIST=0,1\n"
      "PATH_LIST=@Rect(0 0 1 1)\n");
  SettingsRegistry registry(FileName());
  ASSERT_TRUE(registry.OpenKey(quorvi::kSettingsKey, false));
  EXPECT_THROW(registry.ReadBool("AUTO_ROTATE"), quorvi::RegistryError);
  EXPECT_THROW(registry.ReadInteger("POLY_MODE"), quorvi::RegistryError);
  EXPECT_THROW(registry.ReadInteger("SORT_MODE"), quorvi::RegistryError);
  // Unquoted commas make a list, which is text but no number.
  EXPECT_THROW(registry.ReadBool("SHOW_MESH_LIST"), quorvi::RegistryError);
  EXPECT_THROW(registry.ReadString("PATH_LIST"), quorvi::RegistryError);
}

// A list written by hand without quotes is read as the comma text it was written as.
TEST_F(RegistryTest, HandWrittenPathListsReadAsCommaText) {
  const struct {
    const char* line;  // as written in the file
    std::string text;  // what is read as the value's text
    std::vector<std::string> paths;
  } cases[] = {
      {"PATH_LIST=/a,/b", "/a,/b", {"/a", "/b"}},
      {"PATH_LIST=/a, /b ,/c", "/a,/b,/c", {"/a", "/b", "/c"}},
      // An unquoted blank ends an item, as everywhere in the comma text.
      {"PATH_LIST=/a,/x y", "/a,/x y", {"/a", "/x", "y"}},
      {"PATH_LIST=/a,", "/a,", {"/a", ""}},
      {"PATH_LIST=\"/a,/my models\"", "/a,/my models", {"/a", "/my", "models"}},
      {"PATH_LIST=\"/a,\\\"/my models\\\"\"", "/a,\"/my models\"", {"/a", "/my models"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    WriteFile(QByteArray("[General]\n") + c.line + "\n");
    SettingsRegistry registry(FileName());
    ASSERT_TRUE(registry.OpenKey(quorvi::kSettingsKey, false));
    EXPECT_EQ(registry.ReadString("PATH_LIST"), c.text);
    registry.CloseKey();
    std::vector<std::string> paths = {"/before"};
    quorvi::LoadPathList(registry, paths);
    EXPECT_EQ(paths, c.paths);
  }
}

// Folder names are bytes: whatever they hold, the list read at the next start is the list written.
TEST_F(RegistryTest, PathListsKeepTheirBytesThroughTheStore) {
  const struct {
    const char* what;
    std::vector<std::string> paths;
  } cases[] = {
      {"UTF-8 only", {"/data/mod\xc3\xa8les", "/srv/My Models"}},
      {"Latin-1", {"/data/mod\xe8les", "/srv/caf\xe9 bar"}},
      {"two names that show alike", {"/m/caf\xe9", "/m/caf\xe8", "/m/caf\xe9/x"}},
      {"overlong, surrogate, cut short, past U+10FFFF",
       {"/a\xc0\xaf", "/b\xed\xa0\x80", "/c\xe2\x82", "/d\xf4\x90\x80\x80"}},
      {"bytes that look like the stored forms", {"/%E9\xe9", "/\"q\",\xff", "/\xef\xbf\xbd\xff"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QFile::remove(FileName());
    SettingsRegistry registry(FileName());
    ASSERT_TRUE(registry.OpenKey(quorvi::kSettingsKey, true));
    quorvi::WritePathList(registry, c.paths);
    registry.CloseKey();
    SettingsRegistry nextStart(FileName());
    std::vector<std::string> paths;
    quorvi::LoadPathList(nextStart, paths);
    EXPECT_EQ(paths, c.paths);
  }
}

// A list edited by hand after it was stored: what still shows as a stored name gets its bytes back,
// the rest is read as written.
TEST_F(RegistryTest, HandEditedListKeepsTheBytesOfTheNamesItStillHolds) {
  SettingsRegistry registry(FileName());
  ASSERT_TRUE(registry.OpenKey(quorvi::kSettingsKey, true));
  quorvi::WritePathList(registry, {"/a\xe9", "/b\xe9"});
  const std::string bytes = registry.ReadString("PATH_LIST_BYTES");
  registry.CloseKey();
  WriteFile("[General]\nPATH_LIST=/b\xef\xbf\xbd,/new,/c\xef\xbf\xbd\nPATH_LIST_BYTES=" +
            QByteArray::fromStdString(bytes) + "\n");
  std::vector<std::string> paths;
  quorvi::LoadPathList(registry, paths);
  EXPECT_EQ(paths, (std::vector<std::string>{"/b\xe9", "/new", "/c\xef\xbf\xbd"}));
}

// What cannot be written is told with the file's path and the reason.
TEST_F(RegistryTest, FailuresSayWhereAndWhy) {
  const QString inProc = QStringLiteral("/proc/quorvi-registry-test/Halvenor/Quorvi3D.ini");
  SettingsRegistry unmakeable(inProc);
  EXPECT_FALSE(unmakeable.OpenKey(quorvi::kSettingsKey, true));
  EXPECT_EQ(unmakeable.Location(), inProc.toStdString());
  EXPECT_NE(unmakeable.LastError().find("its folder cannot be made: "), std::string::npos)
      << unmakeable.LastError();

  QDir().mkpath(FileName());
  SettingsRegistry folderInPlace(FileName());
  EXPECT_FALSE(folderInPlace.OpenKey(quorvi::kSettingsKey, true));
  EXPECT_EQ(folderInPlace.LastError(), "it is not a file");
  QDir(FileName()).removeRecursively();

  // A file whose writes go nowhere, root included.
  QDir().mkpath(dir.path() + "/Halvenor");
  ASSERT_TRUE(QFile::link(QStringLiteral("/proc/version"), FileName()));
  SettingsRegistry unwritable(FileName());
  ASSERT_TRUE(unwritable.OpenKey(quorvi::kSettingsKey, true));
  EXPECT_THROW(unwritable.WriteString("PATH_LIST", "/a"), quorvi::RegistryError);
  EXPECT_FALSE(unwritable.LastError().empty());
}

TEST_F(RegistryTest, JunkFileReadsWithoutHarmAndIsOverwritten) {
  QByteArray junk;
  for (int i = 0; i < 4096; ++i) junk.append(static_cast<char>((i * 7919) & 0xFF));
  WriteFile(junk);
  SettingsRegistry registry(FileName());
  ASSERT_TRUE(registry.OpenKey(quorvi::kSettingsKey, true));
  EXPECT_NO_FATAL_FAILURE(registry.ValueExists("AUTO_ROTATE"));
  registry.WriteInteger("SORT_MODE", 2);
  registry.CloseKey();
  ASSERT_TRUE(registry.OpenKey(quorvi::kSettingsKey, false));
  EXPECT_EQ(registry.ReadInteger("SORT_MODE"), 2);
}

TEST_F(RegistryTest, UnwritableStoreFailsEachWrite) {
  // A directory where the file should be: nothing can be written there, whoever runs the test.
  QDir().mkpath(FileName());
  SettingsRegistry registry(FileName());
  EXPECT_FALSE(registry.OpenKey(quorvi::kSettingsKey, true));
  EXPECT_THROW(registry.WriteInteger("SORT_MODE", 1), quorvi::RegistryError);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
