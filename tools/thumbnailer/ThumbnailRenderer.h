// A model file drawn as the browser draws it, into a picture of its own: the thumbnail. The model is
// loaded and drawn by the browser's own readers and scene code, seen through the browser's projection.
#pragma once

#include <QImage>
#include <QString>
#include <cstdint>
#include <string>

#include "Utils.h"

namespace thumbnail {

// Every thumbnail shows lit opaque polygons at the browser's default zoom, turned 30 degrees about the
// vertical axis and then tipped 20 degrees towards the viewer, so a model shows its depth and its top.
inline constexpr float kRotationX = 20.0f;
inline constexpr float kRotationY = 30.0f;

// Thumbnails are drawn at this many times their size and scaled down, which smooths the edges.
inline constexpr int kSupersampling = 2;
inline constexpr int kMinSize = 8;
inline constexpr int kMaxSize = 2048;
inline constexpr uint64_t kDefaultMaxBytes = uint64_t{256} << 20;
// No input may keep a file manager's thumbnail queue waiting longer than this.
inline constexpr int kDefaultTimeLimitSeconds = 5;

struct Result {
  QImage image;     // size x size, transparent around the model; null when nothing was drawn
  QString failure;  // why there is no image
  quorvi::ModelType type = quorvi::MT_NONE;
  int32_t polygons = 0;
  int32_t vertices = 0;
};

// Draws the model in the file at `path` into a size x size picture. A file larger than `maxBytes`, one
// that is not a model, cannot be read, does not load whole or has nothing to draw (no polygon of it
// covers a pixel) gives no image.
Result Render(const std::string& path, int size, uint64_t maxBytes);

}  // namespace thumbnail
