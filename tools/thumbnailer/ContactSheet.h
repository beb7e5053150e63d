// The contact sheet of a directory: a thumbnail of every model in it, an HTML page that shows them in a
// grid with their facts, and one picture that tiles them all with their names.
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>
#include <vector>

#include "Utils.h"

namespace contact {

struct Entry {
  std::string path;  // the model file, its bytes as on disk
  QString fileName;  // its name, as shown (a byte that is not UTF-8 shows as U+FFFD)
  quorvi::ModelType type = quorvi::MT_NONE;
  QString pictureName;  // its thumbnail in the output directory; empty when none was drawn
  QString failure;      // why none was drawn
  int32_t polygons = 0;
  int32_t vertices = 0;
};

// The regular files directly in `directory` that are models of a readable format, sorted by name. A file
// whose extension names a format is listed too, to be shown with the reason it is not drawn, when it is
// larger than `maxBytes` (it is not looked into) or cannot be read.
std::vector<Entry> FindModels(const std::string& directory, uint64_t maxBytes);

// The name of each entry's thumbnail: its file name and ".png", unless that is longer than a file name may
// be, or than the shown name stands for other bytes than the name on disk (which is not UTF-8); such a name
// is cut where needed and takes a hash of the name on disk, so that names that start or show alike stay
// apart. No two entries get the same name.
std::vector<QString> PictureNames(const std::vector<Entry>& entries);

// `path` as a file:// URI: its bytes, made absolute, percent-encoded. A drawing run is handed its model so,
// because a name that is not UTF-8 would not survive being passed as text.
QString FileUri(const std::string& path);
// The path a model argument names: a file:// URI's bytes, or the argument as it is.
std::string PathOfArgument(std::string_view argument);

// The one line a thumbnailer run started with --report prints: "drawn POLYGONS VERTICES" or
// "failed REASON".
QByteArray DrawnReport(int32_t polygons, int32_t vertices);
QByteArray FailedReport(const QString& reason);

// Reads such a line into `entry`: its counts, or why it was not drawn. False when the line is neither.
bool ReadReport(const QByteArray& line, Entry& entry);

// What every drawing run of a sheet is given.
struct RunSettings {
  int size = 0;
  uint64_t maxBytes = 0;
  int timeLimitSeconds = 0;
};

// Draws every entry's thumbnail into `outDir`, named by PictureNames, by running `program` once per model,
// so a model that crashes a reader or runs out of time costs only its own thumbnail.
void DrawThumbnails(const QString& program, std::vector<Entry>& entries, const QString& outDir,
                    const RunSettings& settings);

// The page: a grid of the thumbnails with each model's file name, format and counts.
QString IndexHtml(const std::vector<Entry>& entries, const QString& title, int size);

// One picture of every entry, each above its file name and format: its thumbnail (read from `outDir`), or a
// frame that says why there is none. Null when there are no entries.
QImage ContactPicture(const std::vector<Entry>& entries, const QString& outDir, int size);

}  // namespace contact
