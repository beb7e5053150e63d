// The OpenGL view: its clear colour, its projection and viewport, and the order of its callbacks.
#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <QOpenGLContext>
#include <QPalette>
#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

#include "GuiTestSupport.h"
#include "MainUnit.h"
#include "Registry.h"
#include "SystemColors.h"

namespace {

using Matrix = std::array<GLdouble, 16>;

// Reads from whichever context is current, so the view's context has to be current before the
// call. The values come in OpenGL's column-major order, where elements 12 to 14 hold the
// translation.
Matrix CurrentMatrix(GLenum which) {
  Matrix matrix{};
  glGetDoublev(which, matrix.data());
  return matrix;
}

// The projection a 35 degree, near 1, far 1000 view of this aspect ratio must have.
Matrix ExpectedProjection(double aspect) {
  glMatrixMode(GL_PROJECTION);
  // The push and pop leave the view's own projection as it was. Callers pass this function's
  // result and CurrentMatrix as arguments of one call, and C++ doesn't fix which is evaluated
  // first. The identity is needed because gluPerspective multiplies onto the matrix already there.
  glPushMatrix();
  glLoadIdentity();
  gluPerspective(35.0, aspect, 1.0, 1000.0);
  Matrix matrix = CurrentMatrix(GL_PROJECTION_MATRIX);
  glPopMatrix();
  // The matrix mode is not saved: it is modelview afterwards, whatever it was before.
  glMatrixMode(GL_MODELVIEW);
  return matrix;
}

// Both sides are read back from OpenGL, so the tolerance only has to absorb small rounding
// differences.
void ExpectMatrixNear(const Matrix& actual, const Matrix& expected) {
  for (size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-9) << "element " << i;
}

bool IsIdentity(const Matrix& matrix) {
  // The multiples of 5 (0, 5, 10, 15) are the diagonal of a 4 by 4 matrix. The comparison is
  // exact, so even a tiny leftover transform counts.
  for (int i = 0; i < 16; ++i)
    if (matrix[i] != (i % 5 == 0 ? 1.0 : 0.0)) return false;
  return true;
}

class GLControlTest : public ::testing::Test {
 protected:
  // Only creates and sizes the view. Each test calls show() itself, so it can set callbacks or a
  // background before the first frame. A second call would destroy the view returned by the first.
  TGLControl& Show(int width, int height) {
    view = std::make_unique<TGLControl>();
    view->resize(width, height);
    return *view;
  }
  std::unique_ptr<TGLControl> view;
};

TEST_F(GLControlTest, ClearsToBlackUnlessTold) {
  TGLControl& control = Show(120, 90);
  control.show();
  SettleWindows();
  ASSERT_TRUE(control.ContextError().isEmpty());
  EXPECT_EQ(ViewPixel(control, 60, 45), QColor(0, 0, 0));
}

TEST_F(GLControlTest, SystemColourClearsToThePalettesColour) {
  TGLControl& control = Show(120, 90);
  control.show();
  SettleWindows();
  control.SetBackground(SystemColorValue(kColorBtnFace));
  EXPECT_EQ(ViewPixel(control, 10, 10), control.palette().color(QPalette::Active, QPalette::Window));
}

TEST_F(GLControlTest, SettingTheSameBackgroundAgainTouchesNothing) {
  TGLControl& control = Show(64, 64);
  control.SetBackground(0x102030);
  control.show();
  SettleWindows();
  control.makeCurrent();
  // White is a marker set behind the control's back: it survives only if setting the same
  // background again issues no new clear colour.
  glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
  control.SetBackground(0x102030);
  std::array<GLfloat, 4> clear{};
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear.data());
  EXPECT_EQ(clear, (std::array<GLfloat, 4>{1.0f, 1.0f, 1.0f, 1.0f}));
  // The low byte is red, so 0x0000FF reads back as 1, 0, 0.
  control.SetBackground(0x0000FF);
  control.makeCurrent();
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear.data());
  EXPECT_EQ(clear, (std::array<GLfloat, 4>{1.0f, 0.0f, 0.0f, 1.0f}));
}

TEST_F(GLControlTest, SetupFindsTheProjectionReadyAndRenderAClearedIdentity) {
  TGLControl& control = Show(200, 100);
  int setups = 0;
  // Set before show(), because setup runs once the context exists, and its checks need that
  // context current.
  control.OnSetup = [&](TGLControl&) {
    ++setups;
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    ExpectMatrixNear(CurrentMatrix(GL_PROJECTION_MATRIX), ExpectedProjection(200.0 / 100.0));
  };
  bool identity = false;
  // Overwritten on each frame, so the final value describes the last one. That frame follows one
  // that ended with a translation, which would show up in elements 12 to 14 if the matrix were not
  // reset.
  control.OnRender = [&](TGLControl&) {
    identity = IsIdentity(CurrentMatrix(GL_MODELVIEW_MATRIX));
    glTranslatef(1, 2, 3);  // must not survive into the next frame
  };
  control.show();
  SettleWindows();
  control.Render();
  control.Render();
  EXPECT_EQ(setups, 1);
  EXPECT_TRUE(identity);
}

TEST_F(GLControlTest, ZeroHeightIsTakenAsOne) {
  TGLControl& control = Show(160, 120);
  control.show();
  SettleWindows();
  // With the height taken as 1 the aspect ratio is 160 / 1 = 160; a height of 0 would leave it
  // undefined.
  control.resize(160, 0);
  SettleWindows();
  EXPECT_EQ(control.ViewWidth(), 160);
  EXPECT_EQ(control.ViewHeight(), 1);
  control.makeCurrent();
  ExpectMatrixNear(CurrentMatrix(GL_PROJECTION_MATRIX), ExpectedProjection(160.0));
  std::array<GLint, 4> viewport{};
  glGetIntegerv(GL_VIEWPORT, viewport.data());
  EXPECT_EQ(viewport, (std::array<GLint, 4>{0, 0, 160, 1}));
}

TEST_F(GLControlTest, SizeBeforeTheContextOnlyKeepsTheRectangle) {
  TGLControl& control = Show(150, 150);
  EXPECT_EQ(control.size(), QSize(150, 150));
  control.resize(90, 0);
  control.show();
  SettleWindows();
  EXPECT_EQ(control.ViewHeight(), 1);
}

TEST_F(GLControlTest, TheMainWindowsViewClearsToDarkGrey) {
  SettingsFile settings;
  SettingsRegistry registry(settings.Path());
  std::vector<std::string> pathList;
  TMainForm window(registry, pathList);
  // Stopped before events are processed, so its timeout can't fire during the test.
  Child<QTimer>(window, "tmrLoadFiles")->stop();
  window.show();
  SettleWindows();
  TGLControl& scene = *Child<TGLControl>(window, "glScene");
  ASSERT_TRUE(scene.ContextError().isEmpty());
  scene.Render();
  EXPECT_EQ(ViewPixel(scene, scene.width() / 2, scene.height() / 2), QColor(58, 58, 58));
  EXPECT_EQ(ViewPixel(scene, 2, 2), QColor(58, 58, 58));
}

// A view whose OpenGL is too old cannot draw: the window says why and the program ends with a failure,
// before the catalogue is scanned or a model loaded.
TEST_F(GLControlTest, AnUnusableContextIsReportedAndEndsTheProgram) {
  SettingsFile settings;
  SettingsRegistry registry(settings.Path());
  std::vector<std::string> pathList;
  TMainForm window(registry, pathList);
  Child<QTimer>(window, "tmrLoadFiles")->stop();
  QStringList warnings;
  // Both hooks only record, so the test neither waits on a warning nor ends its own process. The
  // status starts at -1 to mark that Quit has not been called.
  window.ShowWarning = [&](const QString& caption, const QString& text) { warnings << caption + "|" + text; };
  int quitStatus = -1;
  window.Quit = [&](int status) { quitStatus = status; };
  // No driver offers version 99.0, so the check fails on any machine. It has to be requested
  // before show() brings up the context.
  Child<TGLControl>(window, "glScene")->RequireVersion(99, 0);
  window.show();
  EXPECT_TRUE(QTest::qWaitFor([&] { return quitStatus != -1; }, 5000));
  EXPECT_EQ(quitStatus, EXIT_FAILURE);
  EXPECT_EQ(warnings, QStringList{" Quorvi 3D|The OpenGL version is not up to date"});
  EXPECT_EQ(Child<TGLControl>(window, "glScene")->ContextError(),
            QStringLiteral("The OpenGL version is not up to date"));
}

// A view moved to another window gets a new context. The view says when the old one goes, with that one
// current so that what was made in it can be deleted, and sets the new one up before it draws again.
TEST_F(GLControlTest, AViewMovedToAnotherWindowReleasesItsContextAndSetsUpTheNext) {
  QWidget first;
  QWidget second;
  auto* control = new TGLControl(&first);  // owned by the window it is in
  control->resize(80, 60);
  int setups = 0;
  control->OnSetup = [&](TGLControl&) { ++setups; };
  std::vector<bool> lossesWhileCurrent;
  // Adds one entry per loss, so the vector tells both how often the context went and whether it
  // was current each time.
  QObject::connect(control, &TGLControl::contextLost, [&] {
    lossesWhileCurrent.push_back(QOpenGLContext::currentContext() == control->context());
  });
  first.show();
  SettleWindows();
  ASSERT_EQ(setups, 1);
  ASSERT_TRUE(lossesWhileCurrent.empty());

  control->setParent(&second);
  // Qt hides a widget when its parent changes, so it must be shown again explicitly.
  control->show();
  second.show();
  SettleWindows();
  EXPECT_EQ(lossesWhileCurrent, std::vector<bool>{true});
  EXPECT_EQ(setups, 2);
  control->SetBackground(0x0000FF);
  EXPECT_EQ(ViewPixel(*control, 10, 10), QColor(255, 0, 0));
}

}  // namespace
