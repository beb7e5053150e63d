// The desktop's thumbnail cache as the catalogue's grid uses it: the files' URIs and the pictures' names,
// where the cache is, what counts as a picture of a file as it is now, and how pictures and failures are
// written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <fstream>
#include <string>

#include "TempDir.h"
#include "ThumbnailCache.h"

namespace thumbs {
namespace {

// The picture's name is a hash of the URI, so a character encoded differently gives another name
// and misses a picture that is already in the cache. Parentheses, the colon, the comma and signs
// such as @ & $ stay as they are, while # ? ; % and square brackets become a percent sign and two
// upper-case hex digits: a semicolon turns into %3B.
TEST(ThumbnailCacheNames, UrisKeepPathCharactersAndEncodeTheRest) {
  const struct {
    QByteArray path;
    QByteArray uri;
  } cases[] = {
      {"/home/ann/models/ship.3ds", "file:///home/ann/models/ship.3ds"},
      {"/home/ann/my models/big ship.obj", "file:///home/ann/my%20models/big%20ship.obj"},
      // Latin-1 bytes, not UTF-8: each byte is encoded as it is.
      {"/m/caf\xE9 \xFF.3ds", "file:///m/caf%E9%20%FF.3ds"},
      {"/m/caf\xC3\xA9.3ds", "file:///m/caf%C3%A9.3ds"},
      {"/m/(1) a+b,c=d@e&f$!~*'_-.obj", "file:///m/(1)%20a+b,c=d@e&f$!~*'_-.obj"},
      {"/m/#x?y;z%[q]\"<>\\^`{|}.obj", "file:///m/%23x%3Fy%3Bz%25%5Bq%5D%22%3C%3E%5C%5E%60%7B%7C%7D.obj"},
      {"/m/a:b/\x01\x7F.dxf", "file:///m/a:b/%01%7F.dxf"},
  };
  for (const auto& [path, uri] : cases) EXPECT_EQ(FileUri(path), uri) << path.toStdString();
}

TEST(ThumbnailCacheNames, PictureNameIsTheUrisMd5InHex) {
  // md5sum of the URIs' text.
  EXPECT_EQ(PictureName("file:///home/jens/photos/me.png"),
            QStringLiteral("c6ee772d9e49320e97ec29a7eb5b1697.png"));
  // The hash is taken of the encoded text, so byte E9 enters it as the three characters %E9 and
  // the hashed text is plain ASCII.
  EXPECT_EQ(PictureName("file:///m/caf%E9%20%FF.3ds"),
            QStringLiteral("f1d45adc3a274a60bd148a4bcbb8d0f6.png"));
}

// One file spelled in two ways must end as one path, or it would have two URIs and two pictures.
// In the first case the doubled slash, the single dot and the pair c/.. all go, which leaves
// /a/b/d.3ds.
TEST(ThumbnailCacheNames, PathsAreMadeAbsoluteAndNormal) {
  EXPECT_EQ(AbsolutePath("/a//b/./c/../d.3ds"), QByteArray("/a/b/d.3ds"));
  EXPECT_EQ(AbsolutePath("/a/b/"), QByteArray("/a/b"));
  EXPECT_EQ(AbsolutePath("/"), QByteArray("/"));
  // A relative path is joined to the working folder, which is turned into file name bytes first
  // because the result is bytes too.
  EXPECT_EQ(AbsolutePath("x/y.obj"), QFile::encodeName(QDir::currentPath()) + "/x/y.obj");
}

TEST(ThumbnailCacheNames, RootFollowsTheCacheHome) {
  // The environment belongs to the whole process, so the value is kept here and put back at the
  // end for the tests that follow.
  const QByteArray saved = qgetenv("XDG_CACHE_HOME");
  qputenv("XDG_CACHE_HOME", "/var/tmp/elsewhere/");
  // The slash at the end of the variable must not be doubled when the folder name is added.
  EXPECT_EQ(ThumbnailCache().Root(), QStringLiteral("/var/tmp/elsewhere/thumbnails"));
  // Only an absolute path is a cache home.
  qputenv("XDG_CACHE_HOME", "relative/cache");
  EXPECT_EQ(ThumbnailCache().Root(), QDir::homePath() + QStringLiteral("/.cache/thumbnails"));
  // An unset variable leads to the same folder as a relative one.
  qunsetenv("XDG_CACHE_HOME");
  EXPECT_EQ(ThumbnailCache().Root(), QDir::homePath() + QStringLiteral("/.cache/thumbnails"));
  qputenv("XDG_CACHE_HOME", saved);
}

// Each test has a folder of its own with one model in it. The model's name holds byte E9, so every
// use of it also shows that names are handled as bytes. The cache folder is only named here, not
// made: storing has to create it.
class ThumbnailCacheFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    root = Folder() + QStringLiteral("/cache/thumbnails");
    model = QFile::encodeName(Folder()) + "/models/caf\xE9 box.3ds";
    // The folder must exist before WriteModel runs, because opening an output stream creates a
    // file but no folders.
    QDir().mkpath(Folder() + QStringLiteral("/models"));
    WriteModel("first");
  }

  // Written by its bytes: the name is not UTF-8.
  void WriteModel(const std::string& content) const {
    std::ofstream file(model.toStdString(), std::ios::binary | std::ios::trunc);
    file << content;
    // A failed assertion leaves only this helper; the calling test goes on with the failure
    // recorded.
    ASSERT_TRUE(file.good());
  }

  // Sets the model's modification time, in seconds since the epoch.
  void SetModelTime(time_t seconds) const {
    // The first field is the access time and the second the modification time.
    const utimbuf times{seconds, seconds};
    ASSERT_EQ(::utime(model.constData(), &times), 0);
  }

  // One colour all over lets a test look at any pixel, even after the picture was scaled.
  static QImage Square(int side, QColor colour) {
    QImage picture(side, side, QImage::Format_ARGB32);
    picture.fill(colour);
    return picture;
  }

  static mode_t ModeOf(const QString& path) {
    // Zeroed first, so that a path stat cannot reach gives mode 0, which matches none of the
    // expected modes.
    struct stat status {};
    ::stat(QFile::encodeName(path).constData(), &status);
    return status.st_mode & 0777;
  }

  QString Folder() const { return QString::fromStdString(dir.Path()); }

  TempDir dir;  // removed by bytes: the model's name is not UTF-8
  QString root;
  QByteArray model;
};

TEST_F(ThumbnailCacheFiles, DescribesTheFileAsItIsNow) {
  SetModelTime(1700000000);
  const Source source = Describe(model);
  EXPECT_TRUE(source.exists);
  EXPECT_EQ(source.path, model);
  EXPECT_EQ(source.mtime, 1700000000);
  // The text "first" is five bytes long.
  EXPECT_EQ(source.size, 5);
  EXPECT_FALSE(Describe(model + ".gone").exists);
  EXPECT_FALSE(Describe(QFile::encodeName(Folder())).exists);  // a folder is no file
}

TEST_F(ThumbnailCacheFiles, StoredPicturesAreTaggedPrivateAndReadBackWhileTheFileIsUnchanged) {
  SetModelTime(1700000000);
  const ThumbnailCache cache(root);
  const Source source = Describe(model);
  // One call with a picture of side 256 writes both sizes: 256 in the large folder and 128 in the
  // normal one.
  ASSERT_TRUE(cache.Store(source, Square(256, Qt::magenta)));

  const QString name = PictureName(source.uri);
  EXPECT_EQ(cache.LargePath(source), root + QStringLiteral("/large/") + name);
  EXPECT_EQ(cache.NormalPath(source), root + QStringLiteral("/normal/") + name);
  for (const auto& [path, side] :
       {std::pair{cache.LargePath(source), 256}, {cache.NormalPath(source), 128}}) {
    const QImage written(path, "PNG");
    ASSERT_FALSE(written.isNull()) << path.toStdString();
    EXPECT_EQ(written.size(), QSize(side, side));
    EXPECT_EQ(written.text(QStringLiteral("Thumb::URI")), QString::fromLatin1(source.uri));
    EXPECT_EQ(written.text(QStringLiteral("Thumb::MTime")), QStringLiteral("1700000000"));
    EXPECT_EQ(written.text(QStringLiteral("Thumb::Size")), QStringLiteral("5"));
    // Only its presence is checked, not its wording.
    EXPECT_FALSE(written.text(QStringLiteral("Software")).isEmpty());
    EXPECT_EQ(ModeOf(path), 0600u);
  }
  // None of these folders existed before Store, so their modes are the ones it gave them.
  for (const QString& folder : {root, root + QStringLiteral("/large"), root + QStringLiteral("/normal")})
    EXPECT_EQ(ModeOf(folder), 0700u) << folder.toStdString();
  // Nothing but the pictures is left behind.
  EXPECT_EQ(QDir(root + QStringLiteral("/large")).entryList(QDir::Files | QDir::Hidden), QStringList{name});

  EXPECT_EQ(cache.Read(source).pixelColor(10, 10), QColor(Qt::magenta));
  // A changed file is a new file to the cache.
  SetModelTime(1700000001);
  // The file is described again because a Source keeps the time it was taken with; the old one
  // would still ask for the old picture.
  EXPECT_TRUE(cache.Read(Describe(model)).isNull());
}

TEST_F(ThumbnailCacheFiles, PicturesOfEitherSizeCountOnlyWithTheFilesUriAndTime) {
  SetModelTime(1700000000);
  const ThumbnailCache cache(root);
  const Source source = Describe(model);
  // Writes a picture past Store, as a foreign program would. Its side of 100 fits neither cache
  // size, so the cases also show that Read judges by the tags and not by the dimensions.
  const auto writeTagged = [&](const QString& path, const QString& uri, const QString& mtime, QColor colour) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage picture = Square(100, colour);
    picture.setText(QStringLiteral("Thumb::URI"), uri);
    picture.setText(QStringLiteral("Thumb::MTime"), mtime);
    ASSERT_TRUE(picture.save(path, "PNG"));
  };
  const QString uri = QString::fromLatin1(source.uri);
  const struct {
    const char* what;
    QString path, uri, mtime;
    bool counts;
  } cases[] = {
      {"large, as another program wrote it", cache.LargePath(source), uri, "1700000000", true},
      {"normal", cache.NormalPath(source), uri, "1700000000", true},
      {"an older time", cache.NormalPath(source), uri, "1699999999", false},
      {"another file's URI", cache.NormalPath(source), uri + "x", "1700000000", false},
      {"no tags", cache.NormalPath(source), "", "", false},
  };
  for (const auto& c : cases) {
    // Without this, the good picture of an earlier case would still be found and would hide a
    // wrongly tagged one.
    QDir(root).removeRecursively();
    writeTagged(c.path, c.uri, c.mtime, Qt::cyan);
    EXPECT_EQ(cache.Read(source).isNull(), !c.counts) << c.what;
  }
}

TEST_F(ThumbnailCacheFiles, FailuresAreRecordedUntilTheFileChanges) {
  SetModelTime(1700000000);
  const ThumbnailCache cache(root);
  const Source source = Describe(model);
  EXPECT_FALSE(cache.HasFailed(source));
  ASSERT_TRUE(cache.StoreFailure(source));
  // Failures lie in a folder of the program's own, since a file that one program cannot draw may
  // be no trouble to another.
  EXPECT_EQ(cache.FailurePath(source), root + QStringLiteral("/fail/quorvi3d/") + PictureName(source.uri));
  const QImage mark(cache.FailurePath(source), "PNG");
  EXPECT_EQ(mark.text(QStringLiteral("Thumb::URI")), QString::fromLatin1(source.uri));
  EXPECT_EQ(mark.text(QStringLiteral("Thumb::MTime")), QStringLiteral("1700000000"));
  EXPECT_EQ(ModeOf(root + QStringLiteral("/fail/quorvi3d")), 0700u);
  EXPECT_TRUE(cache.HasFailed(source));
  // The mark is itself a tagged PNG, yet it must not be served as a picture.
  EXPECT_TRUE(cache.Read(source).isNull());

  WriteModel("second, mended");
  // Set after the write, which would otherwise leave the present time on the file.
  SetModelTime(1700000100);
  EXPECT_FALSE(cache.HasFailed(Describe(model)));
}

// None of these cache files exists, so the answer comes from the path alone. A path through .. is
// resolved first, and a folder named thumbnails2 is outside although its path begins with the same
// text as the root.
TEST_F(ThumbnailCacheFiles, KnowsItsOwnFiles) {
  const ThumbnailCache cache(root);
  EXPECT_TRUE(cache.Holds(Describe(QFile::encodeName(root) + "/normal/x.png")));
  EXPECT_TRUE(cache.Holds(Describe(QFile::encodeName(root) + "/../thumbnails/large/y.3ds")));
  EXPECT_FALSE(cache.Holds(Describe(QFile::encodeName(root) + "2/z.3ds")));
  EXPECT_FALSE(cache.Holds(Describe(model)));
}

}  // namespace
}  // namespace thumbs
