// quorvi3d-thumbnailer: a model file as a PNG thumbnail, drawn off screen by the browser's own readers
// and scene code, for file managers (through the installed .thumbnailer entry) and for people at a
// shell; and a contact sheet of every model in a directory.
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QSaveFile>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "ContactSheet.h"
#include "RendererHeap.h"
#include "ThumbnailRenderer.h"

// Read by AddressSanitizer builds only. The OpenGL driver is loaded and unloaded at run time, and what it
// keeps cannot even be named in a leak report: the thumbnailer is checked for memory errors, not leaks.
extern "C" const char* __asan_default_options() {
  return "detect_leaks=0";
}

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitTimedOut = 3;
constexpr int kMaxTimeLimitSeconds = 3600;

constexpr std::string_view kUsage =
    "usage: quorvi3d-thumbnailer [--max-size BYTES] [--time-limit SECONDS] [--report] [--] IN OUT SIZE\n"
    "       quorvi3d-thumbnailer [--max-size BYTES] [--time-limit SECONDS] --batch [--] DIR OUTDIR SIZE\n"
    "       quorvi3d-thumbnailer --help\n";

constexpr std::string_view kDescription =
    "\n"
    "Draws the model in the file IN into OUT, a PNG picture of SIZE x SIZE pixels (8 to 2048), without\n"
    "a window and without a display: as Quorvi 3D shows it with lit polygons, at its default zoom, turned\n"
    "30 degrees about the vertical axis and tipped 20 degrees towards the viewer. Around the model the\n"
    "picture is transparent, so it sits on any file manager's background. The format is told as the\n"
    "browser tells it (3DS, DXF, ASC, LWO, T3D, OBJ, STL, PLY, GLTF, LWO2): the extension picks the\n"
    "formats, in that order, and the first whose check accepts the file decides.\n"
    "IN may also be a file:// URI, whose percent-encoded bytes name the file.\n"
    "\n"
    "Nothing is written when IN is not a model, cannot be read, does not load whole, has nothing to\n"
    "draw (no polygon that covers a pixel: points and lines are not drawn), or is larger than the size\n"
    "cap; and no input is worked on for longer than the time limit.\n"
    "\n"
    "  --max-size BYTES  the size cap (default 268435456, 256 MiB)\n"
    "  --time-limit SECONDS\n"
    "                    the time limit (default 5)\n"
    "  --report          print one line when done: \"drawn POLYGONS VERTICES\" or \"failed REASON\"\n"
    "  --batch           a contact sheet: for every model directly in DIR (regular files only), a\n"
    "                    thumbnail NAME.png in OUTDIR, which is made when missing (a name too long for a\n"
    "                    file is cut and ends in ~HASH.png, a hash of the whole name); index.html, a\n"
    "                    page that shows them with file name, format, polygon and vertex counts; and\n"
    "                    contact.png, one picture of them all with their names. A model that is not\n"
    "                    drawn (too large, unreadable, broken, nothing to draw) is on both with the\n"
    "                    reason. Each model is drawn by a run of its own, which the time limit applies\n"
    "                    to.\n"
    "  --help            this text\n"
    "\n"
    "OpenGL comes from Qt's offscreen platform where an X server is at hand, and from Mesa's surfaceless\n"
    "EGL platform otherwise.\n"
    "\n"
    "Exit status: 0 when the thumbnail (or every thumbnail of the sheet) was written, 1 when one was\n"
    "not, 2 on a usage error, 3 when the time limit ended the run.\n";

struct Options {
  bool help = false;
  bool batch = false;
  bool report = false;
  uint64_t maxBytes = thumbnail::kDefaultMaxBytes;
  int timeLimitSeconds = thumbnail::kDefaultTimeLimitSeconds;
  std::string input;   // IN, or DIR
  std::string output;  // OUT, or OUTDIR
  int size = 0;
};

// ---------------------------------------------------------------------------------------------------------
// The command line

template <typename Number>
bool ParseNumber(std::string_view text, Number& value) {
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && stop == end;
}

// Reads the arguments into `options`; a usage error's text otherwise.
std::string ParseArguments(int argc, char** argv, Options& options) {
  std::vector<std::string_view> positional;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      positional.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--help" || arg == "-h") {
      options.help = true;
      return {};
    } else if (arg == "--batch") {
      options.batch = true;
    } else if (arg == "--report") {
      options.report = true;
    } else if (arg == "--max-size") {
      if (++i == argc || !ParseNumber(argv[i], options.maxBytes)) return "--max-size needs a number of bytes";
    } else if (arg == "--time-limit") {
      if (++i == argc || !ParseNumber(argv[i], options.timeLimitSeconds) || options.timeLimitSeconds < 0 ||
          options.timeLimitSeconds > kMaxTimeLimitSeconds)
        return "--time-limit needs a number of seconds from 0 to 3600";
    } else {
      return "unknown option " + std::string(arg);
    }
  }
  if (options.batch && options.report) return "--report is for one model, not --batch";
  if (positional.size() != 3) return "three arguments are needed";
  if (!ParseNumber(positional[2], options.size) || options.size < thumbnail::kMinSize ||
      options.size > thumbnail::kMaxSize)
    return "SIZE must be a whole number from 8 to 2048";
  options.input = contact::PathOfArgument(positional[0]);
  options.output = positional[1];
  return {};
}

int UsageError(const std::string& message) {
  std::fprintf(stderr, "quorvi3d-thumbnailer: %s\n%.*s", message.c_str(), static_cast<int>(kUsage.size()),
               kUsage.data());
  return kExitUsage;
}

// ---------------------------------------------------------------------------------------------------------
// Messages

void Print(const QByteArray& text) {
  std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
  std::fflush(stdout);
}

void Warn(const std::string& path, const QString& reason) {
  std::fprintf(stderr, "quorvi3d-thumbnailer: %s: %s\n", path.c_str(), reason.toLocal8Bit().constData());
}

int Failed(const Options& options, const QString& reason) {
  Warn(options.input, reason);
  if (options.report) Print(contact::FailedReport(reason));
  return kExitFailed;
}

// Ends the process at the time limit whatever it is doing: a reader caught in a hostile file, or an
// OpenGL driver that hangs, must not hold up whoever waits for the thumbnail. A run that ends in time
// stops the watch and waits for its thread, which leaves nothing behind.
class Watchdog {
 public:
  explicit Watchdog(const Options& options)
      : seconds_(options.timeLimitSeconds),
        reason_(QStringLiteral("gave up after %1 s").arg(seconds_)),
        message_("quorvi3d-thumbnailer: " + QByteArray::fromStdString(options.input) + ": " +
                 reason_.toUtf8() + '\n'),
        report_(options.report ? contact::FailedReport(reason_) : QByteArray()),
        thread_([this](std::stop_token stop) { Watch(stop); }) {}

 private:
  void Watch(std::stop_token stop) const {
    std::mutex mutex;
    std::condition_variable_any wakeUp;
    std::unique_lock lock(mutex);
    wakeUp.wait_for(lock, stop, std::chrono::seconds(seconds_), [] { return false; });
    if (stop.stop_requested()) return;
    Print(report_);
    std::fputs(message_.constData(), stderr);
    std::fflush(stderr);
    std::_Exit(kExitTimedOut);
  }

  const int seconds_;
  const QString reason_;
  const QByteArray message_;
  const QByteArray report_;
  std::jthread thread_;  // last: it starts once everything it reads is in place
};

// ---------------------------------------------------------------------------------------------------------
// Writing

// Written whole or not at all: a file manager may look at OUT while it is being written. An error's
// text, or nothing.
QString WriteFile(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit()) return {};
  return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
}

QByteArray PngBytes(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// ---------------------------------------------------------------------------------------------------------
// The two modes

int DrawModel(const Options& options) {
  const thumbnail::Result result = thumbnail::Render(options.input, options.size, options.maxBytes);
  if (result.image.isNull()) return Failed(options, result.failure);
  const QString writeError = WriteFile(QFile::decodeName(options.output.c_str()), PngBytes(result.image));
  if (!writeError.isEmpty()) return Failed(options, writeError);
  if (options.report) Print(contact::DrawnReport(result.polygons, result.vertices));
  return kExitOk;
}

// Tells which models have no thumbnail; true when every model was drawn.
bool WarnAboutGaps(const std::vector<contact::Entry>& models) {
  bool allDrawn = true;
  for (const contact::Entry& entry : models) {
    if (!entry.pictureName.isEmpty()) continue;
    Warn(entry.path, QStringLiteral("no thumbnail: ") + entry.failure);
    allDrawn = false;
  }
  return allDrawn;
}

int DrawDirectory(const Options& options) {
  std::error_code error;
  if (!std::filesystem::is_directory(options.input, error))
    return Failed(options, QStringLiteral("not a directory"));
  const QString outDir = QFile::decodeName(options.output.c_str());
  if (!QDir().mkpath(outDir)) return Failed(options, QStringLiteral("cannot make the directory ") + outDir);

  std::vector<contact::Entry> models = contact::FindModels(options.input, options.maxBytes);
  const contact::RunSettings settings{options.size, options.maxBytes, options.timeLimitSeconds};
  contact::DrawThumbnails(QCoreApplication::applicationFilePath(), models, outDir, settings);
  const bool allDrawn = WarnAboutGaps(models);

  const QString title = QStringLiteral("Quorvi 3D contact sheet: ") +
                        QDir(QFile::decodeName(options.input.c_str())).absolutePath();
  QString writeError = WriteFile(outDir + QStringLiteral("/index.html"),
                                 contact::IndexHtml(models, title, options.size).toUtf8());
  const QImage picture = contact::ContactPicture(models, outDir, options.size);
  if (writeError.isEmpty() && !picture.isNull())
    writeError = WriteFile(outDir + QStringLiteral("/contact.png"), PngBytes(picture));
  if (!writeError.isEmpty()) return Failed(options, writeError);
  return allDrawn ? kExitOk : kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  const std::string usageError = ParseArguments(argc, argv, options);
  if (!usageError.empty()) return UsageError(usageError);
  if (options.help) {
    std::fwrite(kUsage.data(), 1, kUsage.size(), stdout);
    std::fwrite(kDescription.data(), 1, kDescription.size(), stdout);
    return kExitOk;
  }
  // The limit counts from the start: making the OpenGL context is part of the work. A batch leaves the
  // limit to the run of each model.
  std::optional<Watchdog> watchdog;
  if (!options.batch) watchdog.emplace(options);

  // No window is ever shown, and file managers run thumbnailers with no display at all: Qt's offscreen
  // platform serves both.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  renderer_heap::KeepHeadroom();
  QGuiApplication application(argc, argv);
  return options.batch ? DrawDirectory(options) : DrawModel(options);
}
