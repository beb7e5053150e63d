// Pictures of model files for the catalogue's grid, without ever holding up the window: each asked-for
// file is looked up in the desktop's thumbnail cache on a helper thread, and a missing picture is drawn
// by the thumbnailer program, one run per file, as many runs at once as the machine has cores. A drawn
// picture is tagged and written to the cache (and a failed one recorded there) on a helper thread too.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <QThreadPool>
#include <deque>
#include <functional>
#include <optional>

#include "ThumbnailCache.h"

class QProcess;

namespace thumbs {

class ThumbnailMaker : public QObject {
  Q_OBJECT
 public:
  explicit ThumbnailMaker(QObject* parent = nullptr);
  ~ThumbnailMaker() override;

  // The thumbnailer beside this program's executable, else the one on the PATH; empty when neither.
  static QString FindProgram();
  void SetProgram(const QString& program) { program_ = program; }
  // The largest side of the pictures handed out.
  void SetPictureSide(int side) { pictureSide_ = side; }
  // Where to turn when nothing asked for is left to do: the next file worth making a picture for ahead of
  // time, none when there is no such file. Such files' pictures are made and stored, never handed out.
  std::function<std::optional<QByteArray>()> NextAheadOfTime;

  // Asks for the picture of the file at `path` (bytes on disk). The latest requests are answered first;
  // one asked for again moves to the head of the line. A file already asked for ahead of time is handed
  // out once it has its picture.
  void Request(const QByteArray& path);
  // While not working, nothing new is started and the drawing runs at work are ended; requests not yet
  // answered are forgotten and have to be made again.
  void SetWorking(bool working);
  // Drawing runs at work.
  int RunningDraws() const { return static_cast<int>(draws_.size()); }

 signals:
  // The picture of an asked-for file, fitted into the picture side.
  void pictureReady(const QByteArray& path, const QImage& picture);
  // No picture can be had of the file as it is now.
  void pictureFailed(const QByteArray& path);

 private:
  struct Job {
    QByteArray path;  // as asked for
    Source source;    // the file when it was looked up
  };
  enum class Found { Picture, Failure, Missing };
  struct LookupResult {
    Job job;
    Found found = Found::Missing;
    QImage picture;
  };

  void Pump();
  void StartLookups();
  void StartDraws();
  bool FillFromAheadOfTime();
  void LookUp(const QByteArray& path);
  void Looked(const LookupResult& result);
  void Draw(const Job& job);
  void Drawn(QProcess* run);
  void Answer(const QByteArray& path, const QImage& picture);
  void StopDraws();
  void Forget(const QByteArray& path);

  ThumbnailCache cache_;
  QString program_ = FindProgram();
  int pictureSide_ = kNormalSize;
  bool working_ = false;
  bool programMissing_ = false;
  // Every file asked for and not answered, and whether its picture is to be handed out.
  QHash<QByteArray, bool> pending_;
  std::deque<QByteArray> toLookUp_;
  std::deque<Job> toDraw_;
  int lookupsRunning_ = 0;
  QHash<QProcess*, Job> draws_;
  QTemporaryDir drawnFolder_;  // where the runs draw before the pictures are stored
  quint64 drawnCount_ = 0;
  QThreadPool helpers_;  // last: ended first, before anything its jobs use
};

}  // namespace thumbs
