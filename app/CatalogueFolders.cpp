/*
 * Keeps a map of the walked folders beside a file system watcher and gathers the watcher's signals
 * into one late call. A signal or CheckAgainLater puts the folder in pending_ and restarts a
 * single-shot timer; when it runs out, TellSettled hands the set to the owner's callback.
 */
#include "CatalogueFolders.h"

#include <QFile>

#include "ShownFileWatcher.h"

CatalogueFolders::CatalogueFolders(QObject* parent) : QObject(parent) {
  settle_.setSingleShot(true);
  settle_.setInterval(kSettleMs);
  connect(&settle_, &QTimer::timeout, this, &CatalogueFolders::TellSettled);
  connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &CatalogueFolders::FolderChanged);
}

void CatalogueFolders::Clear() {
  settle_.stop();
  pending_.clear();
  known_.clear();
  // The watcher warns when given an empty list, hence the test.
  if (!watcher_.directories().isEmpty()) watcher_.removePaths(watcher_.directories());
}

void CatalogueFolders::Add(const std::string& folder, const Place& place, bool now) {
  known_[folder] = place;
  QString name;
  if (now && WatchableName(QByteArray::fromStdString(folder), name)) watcher_.addPath(name);
}

void CatalogueFolders::WatchAll() {
  QStringList names;
  for (const auto& [folder, place] : known_) {
    QString name;
    if (WatchableName(QByteArray::fromStdString(folder), name)) names << name;
  }
  // What the system refuses (its limit of watches reached) is left unwatched: F5 still scans it.
  if (!names.isEmpty()) watcher_.addPaths(names);
}

void CatalogueFolders::Remove(const std::string& folder) {
  known_.erase(folder);
  QString name;
  if (WatchableName(QByteArray::fromStdString(folder), name) && watcher_.directories().contains(name))
    watcher_.removePath(name);
}

void CatalogueFolders::CheckAgainLater(const std::string& folder) {
  pending_.insert(folder);
  // Starting a running timer begins its wait anew: calls at 0 and 150 ms are told together at 350
  // ms, a folder named twice only once.
  settle_.start();
}

std::set<quorvi::FolderId> CatalogueFolders::WalkedBesides(const std::string& except) const {
  std::set<quorvi::FolderId> walked;
  for (const auto& [folder, place] : known_) {
    if (folder != except) walked.insert(place.id);
  }
  return walked;
}

void CatalogueFolders::FolderChanged(const QString& folder) {
  CheckAgainLater(QFile::encodeName(folder).toStdString());
}

void CatalogueFolders::TellSettled() {
  const std::vector<std::string> folders(pending_.begin(), pending_.end());
  // Emptied before the call, so that a folder the callback passes to CheckAgainLater joins the
  // next batch instead of being wiped.
  pending_.clear();
  if (changed) changed(folders);
}
