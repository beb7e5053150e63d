/*
 * Keeps thumbnails as PNG files under one root folder, each named by a hash of its source file's
 * URI. Describe turns a path into a Source, and the cache's methods work from that. Store writes
 * two sizes and StoreFailure writes a mark; Read and HasFailed accept a file only if the URI and
 * modification time written inside it match the Source. A changed source file thus makes its old
 * entries count as absent, without anything being deleted. The methods share no state but the
 * root.
 */
#include "ThumbnailCache.h"

#include <errno.h>
#include <sys/stat.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "ProductInfo.h"

namespace thumbs {
namespace {

// The characters beyond letters, digits and "-._~" (which are never encoded) that a URI's path holds as
// they are.
constexpr const char* kPlainPathCharacters = "!*'():@&=+$,/";

constexpr const char* kFailureFolder = "fail/quorvi3d";

// A missing or unreadable file loads as a null picture, which simply counts as no match.
bool HasText(const QImage& picture, const char* key, const QString& wanted) {
  return !picture.isNull() && picture.text(QLatin1String(key)) == wanted;
}

// Tagged with the file as it is now.
bool Matches(const QImage& picture, const Source& source) {
  return HasText(picture, kUriKey, QString::fromLatin1(source.uri)) &&
         HasText(picture, kMTimeKey, QString::number(source.mtime));
}

// Only ever shrinks, keeping the proportions: with a side of 256, 1024x512 becomes 256x128, while
// 100x50 stays as it is.
QImage FittedInto(const QImage& picture, int side) {
  if (picture.width() <= side && picture.height() <= side) return picture;
  return picture.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// Makes `folder` and the missing folders above it up to and including `root`, each readable by the user
// only; the folders above `root` as any other.
bool MakePrivateFolder(const QString& folder, const QString& root) {
  // Climbs by recursion until it meets an existing folder or the root, then makes the folders on
  // the way back down. A folder outside the root is refused.
  if (QFileInfo(folder).isDir()) return true;
  if (folder == root) {
    if (!QDir().mkpath(QFileInfo(root).absolutePath())) return false;
  } else if (!folder.startsWith(root + QLatin1Char('/')) ||
             !MakePrivateFolder(QFileInfo(folder).absolutePath(), root)) {
    return false;
  }
  // Another program may have made the folder since the check above, so finding it there counts as
  // success.
  return ::mkdir(QFile::encodeName(folder).constData(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

// Works on the text of the path alone: "/a/./b/../c" becomes "/a/c", and symbolic links are not
// resolved. An empty path gives the current folder.
QByteArray AbsolutePath(const QByteArray& path) {
  namespace fs = std::filesystem;
  fs::path absolute(path.toStdString());
  if (absolute.is_relative()) {
    std::error_code error;
    // With the error code nothing is thrown: if the current folder cannot be told, it comes back
    // empty and the path stays relative.
    absolute = fs::current_path(error) / absolute;
  }
  absolute = absolute.lexically_normal();
  // "/a/b/" names the folder "/a/b".
  if (!absolute.has_filename() && absolute.has_relative_path()) absolute = absolute.parent_path();
  return QByteArray::fromStdString(absolute.native());
}

QByteArray FileUri(const QByteArray& absolutePath) {
  return QByteArrayLiteral("file://") + absolutePath.toPercentEncoding(kPlainPathCharacters);
}

// The name depends on every byte of the URI. A change to AbsolutePath or FileUri that alters the
// URI would leave thumbnails already stored under names no longer looked up.
QString PictureName(const QByteArray& uri) {
  return QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex()) +
         QStringLiteral(".png");
}

Source Describe(const QByteArray& path) {
  Source source;
  source.path = AbsolutePath(path);
  source.uri = FileUri(source.path);
  struct stat status {};
  // Links are followed, and only a regular file counts as existing. For anything else the path and
  // URI are still filled in.
  if (::stat(source.path.constData(), &status) == 0 && S_ISREG(status.st_mode)) {
    source.exists = true;
    source.mtime = status.st_mtim.tv_sec;
    source.size = status.st_size;
  }
  return source;
}

ThumbnailCache::ThumbnailCache() {
  const QString cacheHome = qEnvironmentVariable("XDG_CACHE_HOME");
  // A relative value is not a cache home at all.
  const QString base =
      QDir::isAbsolutePath(cacheHome) ? cacheHome : QDir::homePath() + QStringLiteral("/.cache");
  // An unset or empty variable is not absolute either and so leads to the home folder. Cleaning
  // drops a trailing slash, which the comparisons with the root in MakePrivateFolder rely on.
  root_ = QDir::cleanPath(base + QStringLiteral("/thumbnails"));
}

ThumbnailCache::ThumbnailCache(QString root) : root_(QDir::cleanPath(root)) {}

QString ThumbnailCache::NormalPath(const Source& source) const {
  return root_ + QStringLiteral("/normal/") + PictureName(source.uri);
}

QString ThumbnailCache::LargePath(const Source& source) const {
  return root_ + QStringLiteral("/large/") + PictureName(source.uri);
}

QString ThumbnailCache::FailurePath(const Source& source) const {
  return root_ + QLatin1Char('/') + QLatin1String(kFailureFolder) + QLatin1Char('/') +
         PictureName(source.uri);
}

bool ThumbnailCache::Holds(const Source& source) const {
  // The added slash keeps a neighbour out: with the root "/c/thumbnails", the file
  // "/c/thumbnails2/x.png" is not inside. The root goes through AbsolutePath as the source did, so
  // both have the same form.
  return source.path.startsWith(AbsolutePath(QFile::encodeName(root_)) + '/');
}

QImage ThumbnailCache::Read(const Source& source) const {
  // Each size is checked on its own, so an outdated normal picture does not hide a matching large
  // one. The large one is returned unscaled, so the result can be of either size, or null if
  // neither matches.
  for (const QString& path : {NormalPath(source), LargePath(source)}) {
    QImage picture(path, "PNG");
    if (Matches(picture, source)) return picture;
  }
  return {};
}

bool ThumbnailCache::HasFailed(const Source& source) const {
  return Matches(QImage(FailurePath(source), "PNG"), source);
}

bool ThumbnailCache::Store(const Source& source, const QImage& picture) const {
  const QImage large = FittedInto(picture.convertToFormat(QImage::Format_ARGB32), kLargeSize);
  // Both sizes are tried even if the first fails, and the normal one is scaled from the large one.
  // False can therefore still mean that one of them was written.
  const bool largeWritten = Write(LargePath(source), large, source);
  const bool normalWritten = Write(NormalPath(source), FittedInto(large, kNormalSize), source);
  return largeWritten && normalWritten;
}

bool ThumbnailCache::StoreFailure(const Source& source) const {
  // One transparent pixel is enough, since HasFailed looks only at the texts Write adds. A later
  // change of the source's modification time ends the match, and the failure no longer counts.
  QImage mark(1, 1, QImage::Format_ARGB32);
  mark.fill(Qt::transparent);
  return Write(FailurePath(source), mark, source);
}

bool ThumbnailCache::Write(const QString& path, QImage picture, const Source& source) const {
  const QString folder = QFileInfo(path).absolutePath();
  if (!MakePrivateFolder(folder, root_)) return false;
  // The picture came by value, so the caller's own does not get these texts. The first two are
  // what Matches compares.
  picture.setText(QLatin1String(kUriKey), QString::fromLatin1(source.uri));
  picture.setText(QLatin1String(kMTimeKey), QString::number(source.mtime));
  picture.setText(QLatin1String(kSizeKey), QString::number(source.size));
  picture.setText(QLatin1String(kSoftwareKey), product::MainCaption().trimmed());
  // Written beside its place under a name of its own (made readable by the user only), then renamed over
  // it: a reader sees the old picture or the new one, never half of one.
  QTemporaryFile file(folder + QStringLiteral("/.quorvi3d-XXXXXX.png"));
  // Flushing here brings out a write error, such as a full disk, before the old picture is
  // replaced.
  if (!file.open() || !picture.save(&file, "PNG") || !file.flush()) return false;
  // std::rename replaces an existing file on POSIX systems, where QFile::rename would refuse. Both
  // names are in the same folder, so nothing has to be copied.
  if (std::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
    return false;
  // Only now: on each earlier return the temporary file still removes itself, and after the rename
  // its old name no longer belongs to it.
  file.setAutoRemove(false);
  return true;
}

}  // namespace thumbs
