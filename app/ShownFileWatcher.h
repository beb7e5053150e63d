// Tells when the file of the shown model changes on disk: written anew in place, replaced by another file
// renamed over it (as editors save), deleted, or made again. A burst of changes (a write in pieces) is
// told once, when it has settled.
#pragma once

#include <QByteArray>
#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

// The watcher takes names as text. A name whose bytes are not UTF-8 does not come back the same from text,
// and cannot be watched: false then. `name` is the text to watch.
bool WatchableName(const QByteArray& diskPath, QString& name);

class ShownFileWatcher : public QObject {
  Q_OBJECT
 public:
  // How long the file has to stay quiet before a change is told.
  static constexpr int kSettleMs = 150;

  explicit ShownFileWatcher(QObject* parent = nullptr);

  // Watches the file at `diskPath` (its bytes on disk), or nothing when it is empty. Called after every
  // load: the file that was loaded is the one watched from then on, whatever was there before.
  void Watch(const QByteArray& diskPath);
  const QByteArray& Watched() const { return diskPath_; }

 signals:
  void changed();

 private:
  // What tells one state of the file from another: a file renamed over it is another inode.
  struct Identity {
    bool exists = false;
    quint64 device = 0, inode = 0;
    qint64 size = 0, modifiedNs = 0;
    bool operator==(const Identity&) const = default;
  };
  static Identity IdentityOf(const QByteArray& diskPath);

  void FileChanged();
  void DirectoryChanged();

  QFileSystemWatcher watcher_;
  QTimer settle_;
  QByteArray diskPath_;
  Identity seen_;
};
