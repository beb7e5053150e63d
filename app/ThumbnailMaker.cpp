#include "ThumbnailMaker.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <algorithm>

namespace thumbs {
namespace {

constexpr const char* kProgramName = "quorvi3d-thumbnailer";
// The runs' own time limit, and how long past it a run that has not ended is given before it is killed.
constexpr int kTimeLimitSeconds = 5;
constexpr int kKillAfterMs = (kTimeLimitSeconds + 25) * 1000;
constexpr int kReapMs = 1000;
// Requests beyond this many, the oldest, are forgotten: a quick scroll through many rows leaves only the
// rows it stopped at in line. A forgotten row is asked for again when it is painted again.
constexpr size_t kMostWaiting = 512;

// Whether the run said it drew its picture: its one report line starts with "drawn".
bool ReportsDrawn(const QByteArray& output) {
  return output.trimmed().startsWith("drawn ");
}

// Whether a run that drew nothing ended for a reason of the file's own (it is not tried again until it
// changes), not because the program could not run.
bool FailedOnTheFile(const QProcess& run, const QByteArray& output) {
  return run.exitStatus() == QProcess::CrashExit || output.trimmed().startsWith("failed ");
}

}  // namespace

ThumbnailMaker::ThumbnailMaker(QObject* parent) : QObject(parent) {
  helpers_.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
}

ThumbnailMaker::~ThumbnailMaker() {
  helpers_.clear();
  helpers_.waitForDone();
  StopDraws();
}

QString ThumbnailMaker::FindProgram() {
  const QString beside =
      QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(kProgramName);
  if (QFileInfo(beside).isExecutable()) return beside;
  return QStandardPaths::findExecutable(QLatin1String(kProgramName));
}

void ThumbnailMaker::Request(const QByteArray& path) {
  const auto pending = pending_.find(path);
  if (pending != pending_.end()) {
    pending.value() = true;
    const auto waiting = std::find(toLookUp_.begin(), toLookUp_.end(), path);
    if (waiting != toLookUp_.end()) {
      toLookUp_.erase(waiting);
      toLookUp_.push_front(path);
    }
    const auto drawing =
        std::find_if(toDraw_.begin(), toDraw_.end(), [&path](const Job& job) { return job.path == path; });
    if (drawing != toDraw_.end()) {
      Job job = std::move(*drawing);
      toDraw_.erase(drawing);
      toDraw_.push_front(std::move(job));
    }
  } else {
    pending_.insert(path, true);
    toLookUp_.push_front(path);
  }
  while (toLookUp_.size() > kMostWaiting) {
    Forget(toLookUp_.back());
    toLookUp_.pop_back();
  }
  Pump();
}

void ThumbnailMaker::SetWorking(bool working) {
  if (working_ == working) return;
  working_ = working;
  if (working) {
    Pump();
    return;
  }
  StopDraws();
  for (const QByteArray& path : toLookUp_) Forget(path);
  for (const Job& job : toDraw_) Forget(job.path);
  toLookUp_.clear();
  toDraw_.clear();
}

void ThumbnailMaker::Pump() {
  if (!working_) return;
  StartLookups();
  StartDraws();
  // The helpers and the runs would otherwise idle: the files no one asked for yet are looked at.
  while (toLookUp_.empty() && toDraw_.empty() && lookupsRunning_ == 0 &&
         RunningDraws() < helpers_.maxThreadCount() && FillFromAheadOfTime()) {
    StartLookups();
  }
}

bool ThumbnailMaker::FillFromAheadOfTime() {
  if (!NextAheadOfTime) return false;
  const std::optional<QByteArray> path = NextAheadOfTime();
  if (!path) return false;
  if (!pending_.contains(*path)) {
    pending_.insert(*path, false);
    toLookUp_.push_back(*path);
  }
  return true;
}

void ThumbnailMaker::StartLookups() {
  while (!toLookUp_.empty() && lookupsRunning_ < helpers_.maxThreadCount()) {
    const QByteArray path = toLookUp_.front();
    toLookUp_.pop_front();
    LookUp(path);
  }
}

void ThumbnailMaker::LookUp(const QByteArray& path) {
  ++lookupsRunning_;
  helpers_.start([this, path, cache = cache_, side = pictureSide_] {
    LookupResult result{{path, Describe(path)}, Found::Missing, {}};
    const Source& source = result.job.source;
    if (!source.exists || cache.Holds(source)) {
      result.found = Found::Failure;
    } else if (QImage picture = cache.Read(source); !picture.isNull()) {
      result.found = Found::Picture;
      result.picture = picture.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    } else if (cache.HasFailed(source)) {
      result.found = Found::Failure;
    }
    QMetaObject::invokeMethod(
        this, [this, result] { Looked(result); }, Qt::QueuedConnection);
  });
}

void ThumbnailMaker::Looked(const LookupResult& result) {
  --lookupsRunning_;
  const QByteArray& path = result.job.path;
  if (!pending_.contains(path)) {
    Pump();
    return;
  }
  switch (result.found) {
    case Found::Picture:
      Answer(path, result.picture);
      break;
    case Found::Failure:
      Answer(path, {});
      break;
    case Found::Missing:
      if (pending_.value(path))
        toDraw_.push_front(result.job);
      else
        toDraw_.push_back(result.job);
      while (toDraw_.size() > kMostWaiting) {
        Forget(toDraw_.back().path);
        toDraw_.pop_back();
      }
      break;
  }
  Pump();
}

void ThumbnailMaker::StartDraws() {
  while (!toDraw_.empty() && RunningDraws() < helpers_.maxThreadCount()) {
    const Job job = toDraw_.front();
    toDraw_.pop_front();
    if (programMissing_ || program_.isEmpty())
      Answer(job.path, {});
    else
      Draw(job);
  }
}

void ThumbnailMaker::Draw(const Job& job) {
  auto* run = new QProcess(this);
  draws_.insert(run, job);
  run->setStandardErrorFile(QProcess::nullDevice());
  run->setProperty("picture", drawnFolder_.filePath(QString::number(++drawnCount_) + QStringLiteral(".png")));
  connect(run, &QProcess::finished, this, [this, run] { Drawn(run); });
  connect(run, &QProcess::errorOccurred, this, [this, run](QProcess::ProcessError error) {
    if (error != QProcess::FailedToStart) return;
    // No run of it will start: every picture not at hand is missing for this session, and nothing is
    // recorded against the files.
    programMissing_ = true;
    Drawn(run);
  });
  // A run that outlives its own time limit by far is ended here.
  QTimer::singleShot(kKillAfterMs, run, [run] { run->kill(); });
  // "--" keeps a name that starts with a dash a name; the URI carries bytes that are not UTF-8 whole.
  run->start(program_,
             {QStringLiteral("--report"), QStringLiteral("--time-limit"), QString::number(kTimeLimitSeconds),
              QStringLiteral("--"), QString::fromLatin1(job.source.uri), run->property("picture").toString(),
              QString::number(kLargeSize)});
}

void ThumbnailMaker::Drawn(QProcess* run) {
  const auto found = draws_.find(run);
  if (found == draws_.end()) return;
  const Job job = found.value();
  draws_.erase(found);
  run->disconnect(this);
  run->deleteLater();
  const QString picturePath = run->property("picture").toString();
  const QByteArray output = run->readAllStandardOutput();
  const bool drawn = !programMissing_ && ReportsDrawn(output);
  const bool record = !drawn && !programMissing_ && FailedOnTheFile(*run, output);
  ++lookupsRunning_;
  helpers_.start([this, job, picturePath, drawn, record, cache = cache_, side = pictureSide_] {
    LookupResult result{job, Found::Failure, {}};
    const QImage picture = drawn ? QImage(picturePath, "PNG") : QImage();
    QFile::remove(picturePath);
    if (!picture.isNull() && cache.Store(job.source, picture)) {
      result.found = Found::Picture;
      result.picture = picture.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    } else if (record || drawn) {
      cache.StoreFailure(job.source);
    }
    QMetaObject::invokeMethod(
        this, [this, result] { Looked(result); }, Qt::QueuedConnection);
  });
  Pump();
}

void ThumbnailMaker::Answer(const QByteArray& path, const QImage& picture) {
  const bool handOut = pending_.value(path);
  pending_.remove(path);
  if (!handOut) return;
  if (picture.isNull())
    emit pictureFailed(path);
  else
    emit pictureReady(path, picture);
}

void ThumbnailMaker::StopDraws() {
  for (auto draw = draws_.begin(); draw != draws_.end(); ++draw) {
    QProcess* run = draw.key();
    run->disconnect(this);
    Forget(draw.value().path);
    // A killed run ends at once; it is reaped before it goes.
    run->kill();
    run->waitForFinished(kReapMs);
    delete run;
  }
  draws_.clear();
}

void ThumbnailMaker::Forget(const QByteArray& path) {
  pending_.remove(path);
}

}  // namespace thumbs
