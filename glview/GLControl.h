// The OpenGL view: a widget with its own compatibility-profile context that keeps a perspective
// projection matched to its size, clears to its background colour and calls its owner back to set
// up (each time a context is ready: a view moved to another window gets a new one) and to draw each
// frame. It takes the keyboard focus when clicked.
#pragma once

#include <QOpenGLWidget>
#include <QPoint>
#include <QString>
#include <cstdint>
#include <functional>

class TGLControl : public QOpenGLWidget {
  Q_OBJECT
 public:
  using Callback = std::function<void(TGLControl&)>;

  // The error texts of a context that cannot be used.
  static constexpr const char* kContextFailedText = "Initialisation on rendering context failed";
  static constexpr const char* kVersionTooOldText = "The OpenGL version is not up to date";

  explicit TGLControl(QWidget* parent = nullptr);
  ~TGLControl() override;

  // The surface format every view asks for; set it as the default before the first view is made.
  static QSurfaceFormat RequestedFormat();

  // Clear colour as 00BBGGRR, or a negative system colour resolved through the palette; 0 is black.
  int32_t Background() const { return background_; }
  void SetBackground(int32_t colour);

  Callback OnSetup;
  Callback OnRender;
  // Mouse events of the view: the button that changed (none for a move) and the buttons now held.
  using MouseCallback = std::function<void(TGLControl&, Qt::MouseButton, Qt::MouseButtons)>;
  MouseCallback OnMouseDown;
  MouseCallback OnMouseMove;
  MouseCallback OnMouseUp;
  // A turn of the wheel over the view: in eighths of a degree (a notch of most wheels is 120), and in
  // pixels where the device reports them (touchpads; zero otherwise).
  using WheelCallback = std::function<void(TGLControl&, QPoint angleDelta, QPoint pixelDelta)>;
  WheelCallback OnMouseWheel;

  // Draws one frame now: clear, reset the model-view matrix, OnRender, then present.
  void Render();
  // Asks for a frame with the next paint: for a change the picture has to show. Requests made before
  // that paint give one frame.
  void RequestFrame();

  // The oldest OpenGL version the view works with (1.1); a context that offers less is unusable.
  void RequireVersion(int major, int minor);

  // The text of the error that made the context unusable, or empty.
  const QString& ContextError() const { return contextError_; }
  // Viewport size in pixels (height 0 is taken as 1).
  int ViewWidth() const { return viewWidth_; }
  int ViewHeight() const { return viewHeight_; }

  // Makes the context current, nesting: only the outermost pair switches it.
  void Activate();
  void Deactivate();

 signals:
  // Emitted once when the context turned out unusable (see ContextError()).
  void contextFailed(const QString& text);
  // Emitted when the context is about to be destroyed (the view moved to another window, or its window
  // lost its surface), with that context current: every OpenGL object made in it must be deleted now. The
  // view draws again once it has a new context, which starts empty; OnSetup runs for it.
  void contextLost();

 protected:
  void initializeGL() override;
  void resizeEvent(QResizeEvent* event) override;
  void paintGL() override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  bool CheckContext();
  void ReleaseContext();
  void SetupProjection();
  void ApplyBackground();
  void DrawFrame();

  int32_t background_ = 0;
  int viewWidth_ = 0;
  int viewHeight_ = 1;
  int activations_ = 0;
  bool ready_ = false;
  int requiredMajor_ = 1;
  int requiredMinor_ = 1;
  // A frame drawn by Render() that the next paint only has to present.
  bool framePending_ = false;
  QString contextError_;
};

// Activates a view's context for the lifetime of the guard.
class GLActivation {
 public:
  explicit GLActivation(TGLControl& view) : view_(view) { view_.Activate(); }
  ~GLActivation() { view_.Deactivate(); }
  GLActivation(const GLActivation&) = delete;
  GLActivation& operator=(const GLActivation&) = delete;

 private:
  TGLControl& view_;
};
