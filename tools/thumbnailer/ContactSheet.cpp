#include "ContactSheet.h"

#include <QByteArray>
#include <QCollator>
#include <QFile>
#include <QFontMetrics>
#include <QPainter>
#include <QProcess>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace contact {
namespace {

// A run's own watchdog ends it at the time limit; this much later the batch ends it itself.
constexpr int kGraceMs = 2000;

const QColor kSheetBackground(58, 58, 58);  // the browser's view background
const QColor kNameColour(235, 235, 235);
const QColor kFactsColour(170, 170, 170);
constexpr int kTileGap = 12;

bool IsLargerThan(const std::filesystem::directory_entry& file, uint64_t maxBytes) {
  std::error_code error;
  const uintmax_t bytes = file.file_size(error);
  return !error && bytes > maxBytes;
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

void DrawTile(QPainter& painter, const QRect& tile, const QImage& thumbnail, const Entry& entry) {
  painter.drawImage(tile.topLeft(), thumbnail);
  const QFontMetrics metrics = painter.fontMetrics();
  const int width = tile.width();
  QRect line(tile.left(), tile.top() + tile.width() + 4, width, metrics.height());
  painter.setPen(kNameColour);
  painter.drawText(line, Qt::AlignHCenter, metrics.elidedText(entry.fileName, Qt::ElideMiddle, width));
  line.translate(0, metrics.height());
  painter.setPen(kFactsColour);
  painter.drawText(line, Qt::AlignHCenter, metrics.elidedText(ShortFacts(entry), Qt::ElideRight, width));
}

void DrawThumbnail(const QString& program, Entry& entry, const QString& outDir, const RunSettings& settings) {
  const QString pictureName = entry.fileName + QStringLiteral(".png");
  QProcess run;
  run.setStandardErrorFile(QProcess::nullDevice());
  // "--" keeps a file name that starts with a dash a file name.
  run.start(program,
            {QStringLiteral("--report"), QStringLiteral("--max-size"), QString::number(settings.maxBytes),
             QStringLiteral("--time-limit"), QString::number(settings.timeLimitSeconds), QStringLiteral("--"),
             QFile::decodeName(entry.path.c_str()), outDir + QLatin1Char('/') + pictureName,
             QString::number(settings.size)});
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

Listing FindModels(const std::string& directory, uint64_t maxBytes) {
  Listing listing;
  std::error_code error;
  for (const auto& file : std::filesystem::directory_iterator(directory, error)) {
    if (!file.is_regular_file(error)) continue;
    const std::string path = file.path().string();
    if (IsLargerThan(file, maxBytes)) {
      listing.tooLarge.push_back(path);
      continue;
    }
    quorvi::ModelState state;
    const quorvi::ModelType type = quorvi::DetectModelType(path, state);
    if (type == quorvi::MT_NONE) continue;
    Entry entry;
    entry.path = path;
    entry.fileName = QFile::decodeName(file.path().filename().string().c_str());
    entry.type = type;
    listing.models.push_back(std::move(entry));
  }
  // In the browser's name order: the locale's, with case telling names apart.
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseSensitive);
  std::sort(listing.models.begin(), listing.models.end(), [&collator](const Entry& a, const Entry& b) {
    return collator.compare(a.fileName, b.fileName) < 0;
  });
  return listing;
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
  for (Entry& entry : entries) DrawThumbnail(program, entry, outDir, settings);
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
    if (entry.pictureName.isEmpty()) continue;
    const QImage thumbnail(outDir + QLatin1Char('/') + entry.pictureName);
    if (!thumbnail.isNull()) tiles.emplace_back(&entry, thumbnail);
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
