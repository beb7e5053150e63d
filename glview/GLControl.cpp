#include "GLControl.h"

#include <GL/gl.h>

#include <QMouseEvent>
#include <QOpenGLContext>
#include <QResizeEvent>
#include <QSurfaceFormat>
#include <QWheelEvent>
#include <algorithm>
#include <cstdio>

#include "Projection.h"
#include "SystemColors.h"

namespace {

// The leading "major.minor" of an OpenGL version string, as in "4.5 (Compatibility Profile) Mesa".
bool VersionAtLeast(const char* version, int wantMajor, int wantMinor) {
  int major = 0;
  int minor = 0;
  if (!version || std::sscanf(version, "%d.%d", &major, &minor) != 2) return false;
  return major > wantMajor || (major == wantMajor && minor >= wantMinor);
}

}  // namespace

TGLControl::TGLControl(QWidget* parent) : QOpenGLWidget(parent) {
  resize(150, 150);
  // Frames drawn by Render() stay in the framebuffer until they are presented.
  setUpdateBehavior(QOpenGLWidget::PartialUpdate);
}

TGLControl::~TGLControl() {
  // The widget destroys its context after this part of it is gone: the view cannot answer then, and its
  // owner deletes what it made in the context before.
  if (context())
    disconnect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &TGLControl::ReleaseContext);
}

QSurfaceFormat TGLControl::RequestedFormat() {
  QSurfaceFormat format;
  format.setRenderableType(QSurfaceFormat::OpenGL);
  format.setProfile(QSurfaceFormat::CompatibilityProfile);
  format.setVersion(2, 1);
  format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
  format.setRedBufferSize(8);
  format.setGreenBufferSize(8);
  format.setBlueBufferSize(8);
  format.setDepthBufferSize(24);
  format.setStencilBufferSize(0);
  return format;
}

void TGLControl::Activate() {
  if (activations_ == 0) makeCurrent();
  ++activations_;
}

void TGLControl::Deactivate() {
  if (activations_ > 0 && --activations_ == 0) doneCurrent();
}

bool TGLControl::CheckContext() {
  if (!context() || !context()->isValid()) {
    contextError_ = QString::fromLatin1(kContextFailedText);
  } else if (!VersionAtLeast(reinterpret_cast<const char*>(glGetString(GL_VERSION)), requiredMajor_,
                             requiredMinor_)) {
    contextError_ = QString::fromLatin1(kVersionTooOldText);
  }
  if (contextError_.isEmpty()) return true;
  emit contextFailed(contextError_);
  return false;
}

void TGLControl::initializeGL() {
  // Qt has made the context current for this call: count it as the outer activation.
  ++activations_;
  connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &TGLControl::ReleaseContext);
  ready_ = CheckContext();
  if (ready_) {
    viewWidth_ = width();
    viewHeight_ = std::max(height(), 1);
    SetupProjection();
    ApplyBackground();
    if (OnSetup) OnSetup(*this);
  }
  --activations_;
}

// The context goes: nothing is drawn until the next one is set up, and what was made in this one is
// deleted while it is still there (the widget can make it current until it is destroyed).
void TGLControl::ReleaseContext() {
  const bool wasReady = ready_;
  ready_ = false;
  framePending_ = false;
  if (!wasReady) return;
  const GLActivation active(*this);
  emit contextLost();
}

void TGLControl::resizeEvent(QResizeEvent* event) {
  // The widget itself skips sizes with no area; the view takes a height of 0 as 1 and keeps the
  // projection matched to every size.
  viewWidth_ = event->size().width();
  viewHeight_ = std::max(event->size().height(), 1);
  framePending_ = false;
  QOpenGLWidget::resizeEvent(event);
  if (ready_) SetupProjection();
}

void TGLControl::SetupProjection() {
  GLActivation active(*this);
  projection::Apply(static_cast<double>(viewWidth_) / static_cast<double>(viewHeight_));
  const qreal ratio = devicePixelRatioF();
  glViewport(0, 0, static_cast<GLsizei>(viewWidth_ * ratio), static_cast<GLsizei>(viewHeight_ * ratio));
}

void TGLControl::ApplyBackground() {
  const QColor colour = ResolveColor(background_, palette());
  {
    GLActivation active(*this);
    glClearColor(static_cast<float>(colour.red()) / 255.0f, static_cast<float>(colour.green()) / 255.0f,
                 static_cast<float>(colour.blue()) / 255.0f, 1.0f);
  }
  framePending_ = false;
  update();
}

void TGLControl::SetBackground(int32_t colour) {
  if (colour == background_) return;
  background_ = colour;
  // Before the context exists the colour is only stored; creating the context applies it.
  if (!ready_) return;
  ApplyBackground();
  repaint();
}

void TGLControl::DrawFrame() {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  if (OnRender) OnRender(*this);
}

void TGLControl::Render() {
  if (!ready_) return;
  // The frame is in the widget's framebuffer; the next paint presents it without drawing again, unless
  // the frame itself asks for another (see RequestFrame).
  framePending_ = true;
  {
    GLActivation active(*this);
    DrawFrame();
    glFlush();
  }
  update();
}

void TGLControl::RequestFrame() {
  // A frame that Render() left for the paint to present would no longer show the change.
  framePending_ = false;
  update();
}

void TGLControl::RequireVersion(int major, int minor) {
  requiredMajor_ = major;
  requiredMinor_ = minor;
}

void TGLControl::paintGL() {
  if (!ready_) return;
  if (framePending_) {
    framePending_ = false;
    return;
  }
  ++activations_;
  DrawFrame();
  --activations_;
}

void TGLControl::mousePressEvent(QMouseEvent* event) {
  if (OnMouseDown) OnMouseDown(*this, event->button(), event->buttons());
}

void TGLControl::mouseMoveEvent(QMouseEvent* event) {
  if (OnMouseMove) OnMouseMove(*this, Qt::NoButton, event->buttons());
}

void TGLControl::mouseReleaseEvent(QMouseEvent* event) {
  if (OnMouseUp) OnMouseUp(*this, event->button(), event->buttons());
}

void TGLControl::wheelEvent(QWheelEvent* event) {
  if (!OnMouseWheel) {
    QOpenGLWidget::wheelEvent(event);
    return;
  }
  OnMouseWheel(*this, event->angleDelta(), event->pixelDelta());
  event->accept();
}
