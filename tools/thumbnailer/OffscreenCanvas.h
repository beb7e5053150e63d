// An OpenGL compatibility context, current on a square framebuffer with depth that no window shows.
//
// Qt's own off-screen surface is tried first. Qt's offscreen platform offers OpenGL only through an X
// server, and file managers start thumbnailers without one, so Mesa's surfaceless EGL platform with a
// pixel buffer is the fallback: it needs no display of any kind.
#pragma once

#include <QString>
#include <memory>

class OffscreenCanvas {
 public:
  virtual ~OffscreenCanvas() = default;
  OffscreenCanvas(const OffscreenCanvas&) = delete;
  OffscreenCanvas& operator=(const OffscreenCanvas&) = delete;

  // How the context was made, for messages: "Qt" or "EGL".
  virtual QString Kind() const = 0;

 protected:
  OffscreenCanvas() = default;
};

// A canvas of size x size pixels, made current; nullptr and the reasons in `error` when no way works.
std::unique_ptr<OffscreenCanvas> CreateOffscreenCanvas(int size, QString& error);
