/*
 * Makes a desktop OpenGL context current on a hidden square target, trying Qt first and EGL
 * second. Each canvas class starts out empty, and its Create acquires what it needs step by step,
 * stopping at the first failure with a reason. The destructors therefore have to cope with a
 * canvas that is only partly built. A canvas that succeeds stays current until it is destroyed, so
 * the caller must hold on to it for as long as it draws or reads pixels.
 */
#include "OffscreenCanvas.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>

#include "GLControl.h"

namespace {

// ---------------------------------------------------------------------------------------------------------
// Qt: an off-screen surface for the context, a framebuffer object to draw into

class QtCanvas final : public OffscreenCanvas {
 public:
  ~QtCanvas() override {
    // The framebuffer object must go while its context is still current.
    if (framebuffer_) context_.makeCurrent(&surface_);
    framebuffer_.reset();
    context_.doneCurrent();
  }

  QString Kind() const override { return QStringLiteral("Qt"); }

  // The order matters: the surface takes its format from the created context, and the framebuffer
  // object can only be made while that context is current.
  bool Create(int size, QString& error) {
    // The very context the browser's view asks for, so both draw alike.
    context_.setFormat(TGLControl::RequestedFormat());
    if (!context_.create()) return Fail(error, "no OpenGL context on this platform");
    // The format the context really got, which may differ from the one requested; the two must be
    // compatible to be made current together.
    surface_.setFormat(context_.format());
    surface_.create();
    if (!surface_.isValid() || !context_.makeCurrent(&surface_))
      return Fail(error, "the off-screen surface cannot be made current");
    framebuffer_ = std::make_unique<QOpenGLFramebufferObject>(size, size, QOpenGLFramebufferObject::Depth);
    // It stays bound on return, so later drawing and glReadPixels use this framebuffer and not the
    // surface, whose size is never set.
    if (!framebuffer_->isValid() || !framebuffer_->bind()) return Fail(error, "no framebuffer object");
    return true;
  }

 private:
  static bool Fail(QString& error, const char* reason) {
    error = QStringLiteral("Qt: ") + QLatin1String(reason);
    return false;
  }

  QOpenGLContext context_;
  QOffscreenSurface surface_;
  std::unique_ptr<QOpenGLFramebufferObject> framebuffer_;
};

// ---------------------------------------------------------------------------------------------------------
// EGL: Mesa's surfaceless platform and a pixel buffer the size of the picture

class EglCanvas final : public OffscreenCanvas {
 public:
  ~EglCanvas() override {
    if (display_ == EGL_NO_DISPLAY) return;
    // A context that is still current is not destroyed at once but only marked for it, so it is
    // released first.
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
    if (surface_ != EGL_NO_SURFACE) eglDestroySurface(display_, surface_);
    eglTerminate(display_);
  }

  QString Kind() const override { return QStringLiteral("EGL"); }

  bool Create(int size, QString& error) {
    display_ = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display_ == EGL_NO_DISPLAY) return Fail(error, "no surfaceless display");
    if (!eglInitialize(display_, nullptr, nullptr)) {
      // A display that did not initialise must not be terminated.
      display_ = EGL_NO_DISPLAY;
      return Fail(error, "the surfaceless display does not initialise");
    }
    // Without this, eglCreateContext would make an OpenGL ES context, EGL's default API.
    if (!eglBindAPI(EGL_OPENGL_API)) return Fail(error, "no desktop OpenGL");
    EGLConfig config = nullptr;
    if (!ChooseConfig(config)) return Fail(error, "no pixel-buffer configuration with depth");
    const EGLint surfaceAttributes[] = {EGL_WIDTH, size, EGL_HEIGHT, size, EGL_NONE};
    surface_ = eglCreatePbufferSurface(display_, config, surfaceAttributes);
    if (surface_ == EGL_NO_SURFACE) return Fail(error, "no pixel buffer");
    // The drawing code uses fixed-function calls such as glLoadIdentity and glMaterialfv, which a
    // core profile does not have.
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                        2,
                                        EGL_CONTEXT_MINOR_VERSION,
                                        1,
                                        EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                        EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                                        EGL_NONE};
    context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, contextAttributes);
    if (context_ == EGL_NO_CONTEXT) return Fail(error, "no OpenGL 2.1 compatibility context");
    if (!eglMakeCurrent(display_, surface_, surface_, context_)) return Fail(error, "cannot make current");
    return true;
  }

 private:
  // The sizes are minimums. A search that matches nothing still succeeds, with a count of 0, so
  // the count is checked too.
  bool ChooseConfig(EGLConfig& config) const {
    const EGLint attributes[] = {EGL_SURFACE_TYPE,
                                 EGL_PBUFFER_BIT,
                                 EGL_RENDERABLE_TYPE,
                                 EGL_OPENGL_BIT,
                                 EGL_RED_SIZE,
                                 8,
                                 EGL_GREEN_SIZE,
                                 8,
                                 EGL_BLUE_SIZE,
                                 8,
                                 EGL_ALPHA_SIZE,
                                 8,
                                 EGL_DEPTH_SIZE,
                                 24,
                                 EGL_NONE};
    EGLint count = 0;
    return eglChooseConfig(display_, attributes, &config, 1, &count) && count == 1;
  }

  // Call it straight after the failing step: eglGetError reports the latest EGL call only. A
  // failed allocation ends in "(error 0x3003)", a search without a match in "(error 0x3000)",
  // EGL's code for success.
  static bool Fail(QString& error, const char* reason) {
    error = QStringLiteral("EGL: %1 (error 0x%2)").arg(QLatin1String(reason)).arg(eglGetError(), 0, 16);
    return false;
  }

  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLSurface surface_ = EGL_NO_SURFACE;
  EGLContext context_ = EGL_NO_CONTEXT;
};

// On failure the half-built canvas is destroyed on return, so nothing of it remains when the next
// kind is tried.
template <typename Canvas>
std::unique_ptr<OffscreenCanvas> TryCanvas(int size, QString& error) {
  auto canvas = std::make_unique<Canvas>();
  if (!canvas->Create(size, error)) return nullptr;
  return canvas;
}

}  // namespace

std::unique_ptr<OffscreenCanvas> CreateOffscreenCanvas(int size, QString& error) {
  QString qtError;
  if (auto canvas = TryCanvas<QtCanvas>(size, qtError)) return canvas;
  QString eglError;
  if (auto canvas = TryCanvas<EglCanvas>(size, eglError)) return canvas;
  // Reached only when both ways failed, so `error` stays untouched on success, even if Qt failed
  // first.
  error = qtError + QStringLiteral("; ") + eglError;
  return nullptr;
}
