// The catalogue's live folders: every folder the last whole scan walked, watched for models added, removed
// or renamed in it. A burst of changes (a copy in pieces, many files at once) is told once it has settled,
// with the folders it touched.
#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "DirectoryScan.h"

class CatalogueFolders : public QObject {
 public:
  // How long the folders have to stay quiet before their changes are told.
  static constexpr int kSettleMs = 200;

  // Where a walked folder belongs: the listed folder it was found in and whether that one is scanned with
  // its subfolders.
  struct Place {
    std::string listed;
    bool withSubfolders = false;
    quorvi::FolderId id;
  };

  explicit CatalogueFolders(QObject* parent = nullptr);

  // Called with the changed folders (their paths as the scan walked them) once they have settled.
  std::function<void(const std::vector<std::string>& folders)> changed;

  // Forgets every folder and the changes not told yet: a whole scan begins.
  void Clear();
  // Remembers `folder` as walked; watched from `WatchAll` on, or at once when `now`. A folder whose name is
  // not UTF-8, or past the system's limit of watches, is remembered but not watched.
  void Add(const std::string& folder, const Place& place, bool now = false);
  void WatchAll();
  // Forgets `folder`, which is gone.
  void Remove(const std::string& folder);
  // Tells `folder` as changed again once the settling time has passed: a file in it is still being written.
  void CheckAgainLater(const std::string& folder);

  const std::map<std::string, Place>& Known() const { return known_; }
  // The folders known so far, but `except`: what a walk from `except` need not enter again.
  std::set<quorvi::FolderId> WalkedBesides(const std::string& except) const;
  // The watched folders, as the watcher names them.
  QStringList Watched() const { return watcher_.directories(); }

 private:
  void FolderChanged(const QString& folder);
  void TellSettled();

  QFileSystemWatcher watcher_;
  QTimer settle_;
  std::map<std::string, Place> known_;
  std::set<std::string> pending_;
};
