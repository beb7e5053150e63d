#include "ThumbnailRenderer.h"

#include <GL/gl.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "GLFramebufferSink.h"
#include "OffscreenCanvas.h"
#include "Projection.h"
#include "Readers.h"
#include "ScenePainter.h"

namespace thumbnail {
namespace {

// The file's size within `maxBytes`; a failure text otherwise.
QString CheckFileSize(const std::string& path, uint64_t maxBytes) {
  std::error_code error;
  const uintmax_t bytes = std::filesystem::file_size(path, error);
  if (error) return QStringLiteral("cannot be read: ") + QString::fromStdString(error.message());
  if (bytes > maxBytes) return QStringLiteral("larger than the size cap of %1 bytes").arg(maxBytes);
  return {};
}

// The browser's projection on a square view of `pixels`.
void SetupProjection(int pixels) {
  glViewport(0, 0, pixels, pixels);
  projection::Apply(1.0);
  glLoadIdentity();
}

// Sets the frame up as the scene draws its lists: transparent around the model (a file manager shows
// thumbnails on its own background), the lit mode's state, the view's transform, and the colour every
// mesh is drawn in when none is selected.
void BeginFrame() {
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  scene::View view;
  view.mode = scene::DrawMode::Filled;
  view.zoomDivisor = scene::kDefaultZoomDivisor;
  view.rotationX = kRotationX;
  view.rotationY = kRotationY;
  scene::ApplyView(view);
  glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, scene::kMeshColour.data());
  glColor4fv(scene::kMeshColour.data());
}

// Draws the model into the framebuffer as the reader sends it, in the frame BeginFrame set up: a picture
// drawn once needs no lists kept for later frames. A failure text when it does not load whole.
QString DrawModel(const std::string& path, Result& result, quorvi::ModelState& state) {
  GLFramebufferSink sink;
  BeginFrame();
  QString readError;
  try {
    quorvi::LoadModel(result.type, path, state, sink);
  } catch (const std::exception& error) {
    readError = QStringLiteral("cannot be read: ") + QString::fromLocal8Bit(error.what());
  }
  sink.FinishOpenList();
  glFinish();
  if (!readError.isEmpty()) return readError;
  result.polygons = state.PolygonCount;
  result.vertices = state.VertexCount;
  if (state.LoadFailed) {
    return QStringLiteral("the model could not be read whole: ") + QString::fromStdString(state.LoadError);
  }
  return {};
}

// The framebuffer as a picture, top row first; a null one when the model covers no pixel at all (it has
// no polygons or points, only polygons of one or two corners, or polygons that name no vertex or have no
// area), which would be a blank thumbnail. The scene's material carries an alpha below 1 that opaque
// drawing writes into the framebuffer as well, so coverage comes from the depth buffer instead: a pixel the
// model covers is opaque, every other one fully transparent.
QImage ReadCoveredPixels(int pixels) {
  QImage image(pixels, pixels, QImage::Format_RGBA8888);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, pixels, pixels, GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
  std::vector<float> depth(static_cast<size_t>(pixels) * static_cast<size_t>(pixels));
  glReadPixels(0, 0, pixels, pixels, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());

  uchar* rgba = image.bits();
  bool covered = false;
  for (const float pixelDepth : depth) {
    if (pixelDepth < 1.0f) {
      rgba[3] = 255;
      covered = true;
    } else {
      std::fill_n(rgba, 4, uchar{0});
    }
    rgba += 4;
  }
  if (!covered) return {};
  // OpenGL's rows run from the bottom up.
  return image.mirrored();
}

QImage ScaleDown(const QImage& image, int size) {
  return image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
      .scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
      .convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

Result Render(const std::string& path, int size, uint64_t maxBytes) {
  Result result;
  result.failure = CheckFileSize(path, maxBytes);
  if (!result.failure.isEmpty()) return result;

  quorvi::ModelState state;
  result.type = quorvi::DetectModelType(path, state);
  if (result.type == quorvi::MT_NONE) {
    result.failure = state.LoadFailed
                         ? QStringLiteral("cannot be read: ") + QString::fromStdString(state.LoadError)
                         : QStringLiteral("not a model file of a format this program reads");
    return result;
  }

  const int pixels = size * kSupersampling;
  QString canvasError;
  const std::unique_ptr<OffscreenCanvas> canvas = CreateOffscreenCanvas(pixels, canvasError);
  if (!canvas) {
    result.failure = QStringLiteral("no OpenGL to draw with: ") + canvasError;
    return result;
  }
  scene::SetupState();
  SetupProjection(pixels);
  result.failure = DrawModel(path, result, state);
  if (!result.failure.isEmpty()) return result;
  const QImage covered = ReadCoveredPixels(pixels);
  if (covered.isNull()) {
    result.failure = QStringLiteral("the model has nothing to draw");
    return result;
  }
  result.image = ScaleDown(covered, size);
  return result;
}

}  // namespace thumbnail
