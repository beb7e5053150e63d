#include "ContactSheet.h"

#include <QByteArray>
#include <QCollator>
#include <QCryptographicHash>
#include <QFile>
#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <QProcess>
#include <QSet>
#include <QTextOption>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "DirectoryScan.h"
#include "Formats.h"

namespace contact {
namespace {

// A run's own watchdog ends it at the time limit; this much later the batch ends it itself.
constexpr int kGraceMs = 2000;

const QColor kSheetBackground(58, 58, 58);  // the browser's view background
const QColor kNameColour(235, 235, 235);
const QColor kFactsColour(170, 170, 170);
const QColor kMissingFrameColour(119, 119, 119);
constexpr int kTileGap = 12;

// The longest file name the file systems take, in bytes.
constexpr qsizetype kMaxFileNameBytes = 255;
const QString kPictureSuffix = QStringLiteral(".png");
// Hexadecimal digits of the hash a cut picture name keeps of the whole name.
constexpr qsizetype kNameHashDigits = 16;

// The first format the file's extension names, whatever the file holds.
quorvi::ModelType TypeNamedByExtension(const std::string& path) {
  const quorvi::FormatEntry* format = quorvi::FirstFormatWithExtension(quorvi::ExtensionOf(path));
  return format != nullptr ? format->type : quorvi::MT_NONE;
}

// The format the file is on the sheet as: it is a model, or it may be one but cannot be looked into (too
// large, unreadable), which its drawing run then reports. MT_NONE keeps it off the sheet.
quorvi::ModelType SheetFormat(const quorvi::ScannedFile& file, uint64_t maxBytes) {
  const quorvi::ModelType type = TypeNamedByExtension(file.path);
  if (type == quorvi::MT_NONE) return type;
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(file.path, error);
  if (!error && size > maxBytes) return type;
  quorvi::ModelState state;
  const bool listed = quorvi::DetectModelType(file.path, state) != quorvi::MT_NONE || state.LoadFailed;
  return listed ? type : quorvi::MT_NONE;
}

qsizetype EncodedSize(const QString& name) {
  return QFile::encodeName(name).size();
}

// `name` cut, between characters, to at most `bytes` bytes as a file name.
QString CutToBytes(QString name, qsizetype bytes) {
  while (EncodedSize(name) > bytes) {
    name.chop(1);
    if (!name.isEmpty() && name.back().isHighSurrogate()) name.chop(1);
  }
  return name;
}

QByteArray NameOnDisk(const Entry& entry) {
  return QByteArray::fromStdString(std::filesystem::path(entry.path).filename().string());
}

QString NameHash(const Entry& entry) {
  const QByteArray hash = QCryptographicHash::hash(NameOnDisk(entry), QCryptographicHash::Sha256);
  return QString::fromLatin1(hash.toHex().left(kNameHashDigits));
}

// The cut picture name of the entry, the `attempt`th one tried: the start of its shown name, "~", the hash,
// a count from the second attempt on, and ".png".
QString CutPictureName(const Entry& entry, int attempt) {
  const QString tail = QLatin1Char('~') + NameHash(entry) +
                       (attempt > 1 ? QLatin1Char('-') + QString::number(attempt) : QString()) +
                       kPictureSuffix;
  return CutToBytes(entry.fileName, kMaxFileNameBytes - EncodedSize(tail)) + tail;
}

// The whole picture name, when the shown name is the name on disk and leaves room for the suffix.
QString WholePictureName(const Entry& entry) {
  const QString whole = entry.fileName + kPictureSuffix;
  if (QFile::encodeName(entry.fileName) != NameOnDisk(entry) || EncodedSize(whole) > kMaxFileNameBytes)
    return {};
  return whole;
}

QString TypeName(quorvi::ModelType type) {
  return QString::fromLatin1(quorvi::ModelTypeName(type).data(),
                             static_cast<qsizetype>(quorvi::ModelTypeName(type).size()));
}

// " · 12 polygons", " · 1 polygon".
QString Counted(int32_t count, const QString& one, const QString& many) {
  return QStringLiteral(" \u00b7 ") + QString::number(count) + QLatin1Char(' ') + (count == 1 ? one : many);
}

QString PolygonsText(const Entry& entry) {
  return Counted(entry.polygons, QStringLiteral("polygon"), QStringLiteral("polygons"));
}

QString Facts(const Entry& entry) {
  if (entry.pictureName.isEmpty()) return TypeName(entry.type);
  return TypeName(entry.type) + PolygonsText(entry) +
         Counted(entry.vertices, QStringLiteral("vertex"), QStringLiteral("vertices"));
}

// Under a tile there is room for less than on the page.
QString ShortFacts(const Entry& entry) {
  if (entry.pictureName.isEmpty()) return TypeName(entry.type);
  return TypeName(entry.type) + PolygonsText(entry);
}

QString HtmlEscaped(const QString& text) {
  QString escaped = text.toHtmlEscaped();  // & < > "
  return escaped.replace(QLatin1Char('\''), QStringLiteral("&#39;"));
}

// Every value goes into one arg() call: a value is not searched for markers again, and a file may well
// be named "%1".
QString HtmlFigure(const Entry& entry, int size) {
  const QString name = HtmlEscaped(entry.fileName);
  const QString picture =
      entry.pictureName.isEmpty()
          ? QStringLiteral("<div class=\"missing\">no thumbnail:<br>%1</div>").arg(HtmlEscaped(entry.failure))
          : QStringLiteral("<img src=\"%1\" width=\"%2\" height=\"%2\" alt=\"%3\">")
                .arg(QString::fromLatin1(QUrl::toPercentEncoding(entry.pictureName)), QString::number(size),
                     name);
  return QStringLiteral("<figure>%1<figcaption><b>%2</b><br>%3</figcaption></figure>\n")
      .arg(picture, name, HtmlEscaped(Facts(entry)));
}

int ColumnsFor(size_t count) {
  return std::max(1, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count)))));
}

// In place of a thumbnail: a dashed frame with the reason there is none inside it.
void DrawMissingThumbnail(QPainter& painter, const QRect& square, const QString& reason) {
  painter.setPen(QPen(kMissingFrameColour, 1, Qt::DashLine));
  painter.drawRect(square.adjusted(0, 0, -1, -1));
  painter.setPen(kFactsColour);
  // Lines break between words where they can, and text that does not fit is cut off at the frame.
  QTextOption wrapping(Qt::AlignCenter);
  wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  const QRect inside = square.adjusted(3, 3, -3, -3);
  painter.save();
  painter.setClipRect(inside);
  painter.drawText(QRectF(inside), QStringLiteral("no thumbnail: ") + reason, wrapping);
  painter.restore();
}

void DrawTile(QPainter& painter, const QRect& tile, const QImage& thumbnail, const Entry& entry) {
  if (!thumbnail.isNull()) {
    painter.drawImage(tile.topLeft(), thumbnail);
  } else {
    const QString reason =
        entry.failure.isEmpty() ? QStringLiteral("the thumbnail cannot be read back") : entry.failure;
    DrawMissingThumbnail(painter, QRect(tile.topLeft(), QSize(tile.width(), tile.width())), reason);
  }
  const QFontMetrics metrics = painter.fontMetrics();
  const int width = tile.width();
  QRect line(tile.left(), tile.top() + tile.width() + 4, width, metrics.height());
  painter.setPen(kNameColour);
  painter.drawText(line, Qt::AlignHCenter, metrics.elidedText(entry.fileName, Qt::ElideMiddle, width));
  line.translate(0, metrics.height());
  painter.setPen(kFactsColour);
  painter.drawText(line, Qt::AlignHCenter, metrics.elidedText(ShortFacts(entry), Qt::ElideRight, width));
}

void DrawThumbnail(const QString& program, Entry& entry, const QString& pictureName, const QString& outDir,
                   const RunSettings& settings) {
  QProcess run;
  run.setStandardErrorFile(QProcess::nullDevice());
  // "--" keeps a file name that starts with a dash a file name.
  run.start(program,
            {QStringLiteral("--report"), QStringLiteral("--max-size"), QString::number(settings.maxBytes),
             QStringLiteral("--time-limit"), QString::number(settings.timeLimitSeconds), QStringLiteral("--"),
             FileUri(entry.path), outDir + QLatin1Char('/') + pictureName, QString::number(settings.size)});
  if (!run.waitForFinished(settings.timeLimitSeconds * 1000 + kGraceMs)) {
    run.kill();
    run.waitForFinished();
  }
  if (!ReadReport(run.readAllStandardOutput(), entry)) {
    entry.failure = run.exitStatus() == QProcess::CrashExit
                        ? QStringLiteral("the drawing run crashed")
                        : QStringLiteral("the drawing run gave no report");
  } else if (entry.failure.isEmpty()) {
    entry.pictureName = pictureName;
  }
}

}  // namespace

std::vector<Entry> FindModels(const std::string& directory, uint64_t maxBytes) {
  std::vector<Entry> models;
  quorvi::DirectoryScan scan;
  scan.check = [maxBytes](const quorvi::ScannedFile& file) { return SheetFormat(file, maxBytes); };
  scan.modelFound = [&](const quorvi::ScannedFile& file, quorvi::ModelType type) {
    Entry entry;
    // Named as the directory listing names it: the directory, a separator unless it ends in one, the name.
    entry.path = (std::filesystem::path(directory) / file.name).string();
    entry.fileName = QFile::decodeName(file.name.c_str());
    entry.type = type;
    models.push_back(std::move(entry));
  };
  quorvi::ScanDirectory(directory, scan);
  // In the browser's name order: the locale's, with case telling names apart.
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseSensitive);
  std::sort(models.begin(), models.end(), [&collator](const Entry& a, const Entry& b) {
    return collator.compare(a.fileName, b.fileName) < 0;
  });
  return models;
}

std::vector<QString> PictureNames(const std::vector<Entry>& entries) {
  std::vector<QString> names(entries.size());
  QSet<QString> taken;
  // Whole names first: the files' names are unique, so these are, and no cut name may take one of them.
  for (size_t i = 0; i < entries.size(); ++i) {
    names[i] = WholePictureName(entries[i]);
    if (!names[i].isEmpty()) taken.insert(names[i]);
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!names[i].isEmpty()) continue;
    for (int attempt = 1; names[i].isEmpty(); ++attempt) {
      const QString cut = CutPictureName(entries[i], attempt);
      if (taken.contains(cut)) continue;
      names[i] = cut;
      taken.insert(cut);
    }
  }
  return names;
}

QString FileUri(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  const QByteArray bytes = QByteArray::fromStdString(error ? path : absolute.string());
  return QStringLiteral("file://") + QString::fromLatin1(bytes.toPercentEncoding("/"));
}

std::string PathOfArgument(std::string_view argument) {
  constexpr std::string_view kScheme = "file://";
  if (!argument.starts_with(kScheme)) return std::string(argument);
  const QByteArray encoded(argument.data() + kScheme.size(),
                           static_cast<qsizetype>(argument.size() - kScheme.size()));
  return QByteArray::fromPercentEncoding(encoded).toStdString();
}

QByteArray DrawnReport(int32_t polygons, int32_t vertices) {
  return QByteArrayLiteral("drawn ") + QByteArray::number(polygons) + ' ' + QByteArray::number(vertices) +
         '\n';
}

QByteArray FailedReport(const QString& reason) {
  QString oneLine = reason;
  oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return QByteArrayLiteral("failed ") + oneLine.toUtf8() + '\n';
}

bool ReadReport(const QByteArray& line, Entry& entry) {
  const QByteArray text = line.trimmed();
  if (text.startsWith("failed ")) {
    entry.failure = QString::fromUtf8(text.mid(7));
    return true;
  }
  const QList<QByteArray> fields = text.split(' ');
  if (fields.size() != 3 || fields[0] != "drawn") return false;
  bool polygonsRead = false;
  bool verticesRead = false;
  entry.polygons = fields[1].toInt(&polygonsRead);
  entry.vertices = fields[2].toInt(&verticesRead);
  return polygonsRead && verticesRead;
}

void DrawThumbnails(const QString& program, std::vector<Entry>& entries, const QString& outDir,
                    const RunSettings& settings) {
  const std::vector<QString> pictureNames = PictureNames(entries);
  for (size_t i = 0; i < entries.size(); ++i)
    DrawThumbnail(program, entries[i], pictureNames[i], outDir, settings);
}

QString IndexHtml(const std::vector<Entry>& entries, const QString& title, int size) {
  QString html =
      QStringLiteral(
          "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>%1</title>\n"
          "<style>\n"
          "body { background: #3a3a3a; color: #ebebeb; font-family: sans-serif; margin: 24px; }\n"
          ".sheet { display: grid; grid-template-columns: repeat(auto-fill, %2px); gap: 24px; }\n"
          "figure { margin: 0; }\n"
          "figcaption { font-size: small; color: #aaaaaa; overflow-wrap: anywhere; }\n"
          "figcaption b { color: #ebebeb; }\n"
          ".missing { width: %2px; height: %2px; display: flex; align-items: center; "
          "justify-content: center; text-align: center; border: 1px dashed #777777; "
          "box-sizing: border-box; }\n"
          "</style>\n</head>\n<body>\n<h1>%1</h1>\n<div class=\"sheet\">\n")
          .arg(HtmlEscaped(title), QString::number(size));
  for (const Entry& entry : entries) html += HtmlFigure(entry, size);
  if (entries.empty()) html += QStringLiteral("<p>No model files in this directory.</p>\n");
  html += QStringLiteral("</div>\n</body>\n</html>\n");
  return html;
}

QImage ContactPicture(const std::vector<Entry>& entries, const QString& outDir, int size) {
  std::vector<std::pair<const Entry*, QImage>> tiles;
  for (const Entry& entry : entries) {
    tiles.emplace_back(&entry, entry.pictureName.isEmpty()
                                   ? QImage()
                                   : QImage(outDir + QLatin1Char('/') + entry.pictureName));
  }
  if (tiles.empty()) return {};

  QFont font;
  font.setPixelSize(std::clamp(size / 11, 10, 16));
  const int textHeight = QFontMetrics(font).height();
  const int columns = ColumnsFor(tiles.size());
  const int rows = (static_cast<int>(tiles.size()) + columns - 1) / columns;
  const QSize tile(size, size + 4 + 2 * textHeight);
  QImage sheet(kTileGap + columns * (tile.width() + kTileGap), kTileGap + rows * (tile.height() + kTileGap),
               QImage::Format_RGB32);
  sheet.fill(kSheetBackground);

  QPainter painter(&sheet);
  painter.setFont(font);
  for (size_t i = 0; i < tiles.size(); ++i) {
    const int column = static_cast<int>(i) % columns;
    const int row = static_cast<int>(i) / columns;
    const QPoint corner(kTileGap + column * (tile.width() + kTileGap),
                        kTileGap + row * (tile.height() + kTileGap));
    DrawTile(painter, QRect(corner, tile), tiles[i].second, *tiles[i].first);
  }
  return sheet;
}

}  // namespace contact
