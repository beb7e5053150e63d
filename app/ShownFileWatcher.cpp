#include "ShownFileWatcher.h"

#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>

bool WatchableName(const QByteArray& diskPath, QString& name) {
  name = QFile::decodeName(diskPath);
  return QFile::encodeName(name) == diskPath;
}

namespace {

QByteArray FolderOf(const QByteArray& diskPath) {
  const qsizetype slash = diskPath.lastIndexOf('/');
  return slash <= 0 ? QByteArray("/") : diskPath.left(slash);
}

}  // namespace

ShownFileWatcher::ShownFileWatcher(QObject* parent) : QObject(parent) {
  settle_.setSingleShot(true);
  settle_.setInterval(kSettleMs);
  connect(&settle_, &QTimer::timeout, this, &ShownFileWatcher::changed);
  connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &ShownFileWatcher::FileChanged);
  connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &ShownFileWatcher::DirectoryChanged);
}

void ShownFileWatcher::Watch(const QByteArray& diskPath) {
  settle_.stop();
  // Removed and added again even for the same name: after a rename over it the watch would stay on the
  // file that was replaced, if that lives on under another name or held open.
  if (!watcher_.files().isEmpty()) watcher_.removePaths(watcher_.files());
  if (!watcher_.directories().isEmpty()) watcher_.removePaths(watcher_.directories());
  diskPath_ = diskPath;
  seen_ = IdentityOf(diskPath_);
  if (diskPath_.isEmpty()) return;
  // A name that is not UTF-8 cannot be watched: its folder (if that one's name can) still tells of renames
  // and deletions, which `Identity` sees.
  QString name;
  if (seen_.exists && WatchableName(diskPath_, name)) watcher_.addPath(name);
  if (WatchableName(FolderOf(diskPath_), name) && QFileInfo(name).isDir()) watcher_.addPath(name);
}

ShownFileWatcher::Identity ShownFileWatcher::IdentityOf(const QByteArray& diskPath) {
  struct stat status {};
  if (diskPath.isEmpty() || ::stat(diskPath.constData(), &status) != 0) return {};
  return {.exists = true,
          .device = static_cast<quint64>(status.st_dev),
          .inode = static_cast<quint64>(status.st_ino),
          .size = static_cast<qint64>(status.st_size),
          .modifiedNs = static_cast<qint64>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec};
}

void ShownFileWatcher::FileChanged() {
  settle_.start();
}

void ShownFileWatcher::DirectoryChanged() {
  // The folder changes with any of its files; only a change of this one counts.
  const Identity now = IdentityOf(diskPath_);
  if (now == seen_) return;
  seen_ = now;
  settle_.start();
}
