// The desktop's shared thumbnail cache, the one file managers fill too: pictures of files kept under
// $XDG_CACHE_HOME/thumbnails (~/.cache/thumbnails by default), named by the MD5 of the file's URI and
// tagged with that URI and the file's modification time, so a picture of a file that changed since is
// known to be stale. Failed attempts are kept as small tagged files of their own, so a file that cannot
// be drawn is not tried again until it changes. Qt only: no window and no OpenGL here.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace thumbs {

// The file as the cache knows it.
struct Source {
  QByteArray path;      // absolute and normal, as bytes on disk (which need not be UTF-8)
  QByteArray uri;       // "file://" and the path's bytes percent-encoded
  qint64 mtime = 0;     // last modification, whole seconds since the epoch
  qint64 size = 0;      // bytes
  bool exists = false;  // a regular file that could be looked at
};

// `path` made absolute (against the working directory) and normal: no "." or ".." steps, no doubled or
// trailing separators.
QByteArray AbsolutePath(const QByteArray& path);
// "file://" and the bytes of `absolutePath`, each byte percent-encoded unless a URI path may hold it as
// it is (letters, digits and - _ . ! ~ * ' ( ) : @ & = + $ , /). Names that are not UTF-8 keep their bytes.
QByteArray FileUri(const QByteArray& absolutePath);
// The name of a URI's picture in each size folder and of its failure record: the URI's MD5 in lower-case
// hex, and ".png".
QString PictureName(const QByteArray& uri);
// What the cache needs to know of the file at `path` now.
Source Describe(const QByteArray& path);

// Text keys of the cache's pictures.
inline constexpr const char* kUriKey = "Thumb::URI";
inline constexpr const char* kMTimeKey = "Thumb::MTime";
inline constexpr const char* kSizeKey = "Thumb::Size";
inline constexpr const char* kSoftwareKey = "Software";

// The picture sizes: the largest side of a picture in `normal`, and in `large`.
inline constexpr int kNormalSize = 128;
inline constexpr int kLargeSize = 256;

class ThumbnailCache {
 public:
  // The cache of the environment: $XDG_CACHE_HOME/thumbnails when that variable holds an absolute path,
  // else ~/.cache/thumbnails.
  ThumbnailCache();
  explicit ThumbnailCache(QString root);

  const QString& Root() const { return root_; }
  QString NormalPath(const Source& source) const;
  QString LargePath(const Source& source) const;
  QString FailurePath(const Source& source) const;

  // A file in the cache's own folders: never given a picture (the cache would picture itself).
  bool Holds(const Source& source) const;
  // The picture of `source` from `normal` or `large`, whichever holds one tagged with its URI and its
  // current modification time; a null image when neither does.
  QImage Read(const Source& source) const;
  // Whether an attempt at the file as it is now failed before.
  bool HasFailed(const Source& source) const;

  // Tags `picture` (at most kLargeSize on a side) with what identifies the file and writes it to `large`
  // and, scaled, to `normal`, each written whole or not at all. The folders are made private to the user,
  // the files readable by the user only. False when a picture could not be written.
  bool Store(const Source& source, const QImage& picture) const;
  // Records that the file as it is now cannot be pictured.
  bool StoreFailure(const Source& source) const;

 private:
  bool Write(const QString& path, QImage picture, const Source& source) const;
  QString root_;
};

}  // namespace thumbs
