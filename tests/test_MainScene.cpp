// The preview: draw modes, mesh colours, loading the selected catalogue row, mouse, zoom, the render
// timer and the status light, on the real window under Xvfb.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <QCursor>
#include <QFile>
#include <QListWidget>
#include <QHelpEvent>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>
#include <memory>

#include "CatalogueItem.h"
#include "GuiTestSupport.h"
#include "MainUnit.h"
#include "ProductInfo.h"
#include "Registry.h"
#include "StatusBar.h"

#ifndef QUORVI_SAMPLE_3DS
#error "QUORVI_SAMPLE_3DS must name the sample model"
#endif

namespace {

const QColor kBackground(58, 58, 58);

class MainSceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registry = std::make_unique<SettingsRegistry>(settings.Path());
    window = std::make_unique<TMainForm>(*registry);
    window->tmrLoadFiles->stop();  // rows are put into the catalogue by the tests
    window->resize(1000, 700);
    window->show();
    SettleWindows();
    ASSERT_TRUE(window->glScene->ContextError().isEmpty());
  }

  // Puts a row into the catalogue, as a scan would, and selects it.
  void Select(const QString& path, quorvi::ModelType type = quorvi::MT_3DS) {
    auto* item =
        catalogue::MakeItem({QStringLiteral("row"), type, path, QFile::encodeName(path), QStringLiteral("1")});
    window->lstFiles->addTopLevelItem(item);
    window->lstFiles->setCurrentItem(item);
    SettleWindows();
  }

  // Draws a frame with the model standing still and returns it.
  QImage Frame() {
    window->butRotate->setChecked(false);
    window->glScene->Render();
    return window->glScene->grabFramebuffer();
  }

  static int PixelsUnlike(const QImage& image, const QColor& colour) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) count += image.pixelColor(x, y) != colour;
    return count;
  }

  static int RedPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        count += c.red() > 200 && c.green() < 30 && c.blue() < 30;
      }
    return count;
  }

  // The colour at the centre of the status light.
  QColor LightColour() {
    const QImage bar = window->barStatus->grab().toImage();
    return bar.pixelColor(12, 11);
  }

  // Puts the screen cursor at `point` and waits until the display reports it there.
  static bool MoveCursorTo(const QPoint& point) {
    QCursor::setPos(point);
    return QTest::qWaitFor([&] { return QCursor::pos() == point; }, 2000);
  }

  QString PanelText(int index) const { return window->barStatus->Panel(index).text; }

  // Asks the status bar for the tooltip at the light, as hovering does, and returns what shows.
  QString LightTooltip() {
    const QPoint light(12, 11);
    QHelpEvent help(QEvent::ToolTip, light, window->barStatus->mapToGlobal(light));
    QApplication::sendEvent(window->barStatus, &help);
    // A hidden tip lingers a moment before it goes.
    (void)QTest::qWaitFor([] { return !QToolTip::text().isEmpty() || !QToolTip::isVisible(); }, 2000);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
  }

  SettingsFile settings;
  std::unique_ptr<SettingsRegistry> registry;
  std::unique_ptr<TMainForm> window;
};

struct DrawModeCase {
  const char* button;  // nullptr: no mode button down
  GLint polygonMode;
  bool lighting;
  bool blending;
};

TEST_F(MainSceneTest, EachDrawModeSetsItsOpenGLState) {
  const DrawModeCase cases[] = {
      {nullptr, GL_FILL, false, false},
      {"butPoints", GL_POINT, false, false},
      {"butLines", GL_LINE, false, false},
      {"butFilled", GL_FILL, true, false},
      {"butTransparent", GL_FILL, true, true},
  };
  for (const DrawModeCase& mode : cases) {
    SCOPED_TRACE(mode.button ? mode.button : "none");
    if (mode.button) window->findChild<QToolButton*>(mode.button)->setChecked(true);
    window->glScene->Render();
    window->glScene->makeCurrent();
    GLint polygonMode[2] = {0, 0};
    glGetIntegerv(GL_POLYGON_MODE, polygonMode);
    EXPECT_EQ(polygonMode[0], mode.polygonMode);
    EXPECT_EQ(polygonMode[1], mode.polygonMode);
    EXPECT_EQ(window->PolyMode, mode.polygonMode);
    EXPECT_EQ(glIsEnabled(GL_LIGHTING) == GL_TRUE, mode.lighting);
    EXPECT_EQ(glIsEnabled(GL_BLEND) == GL_TRUE, mode.blending);
    GLint source = 0, destination = 0;
    glGetIntegerv(GL_BLEND_SRC, &source);
    glGetIntegerv(GL_BLEND_DST, &destination);
    EXPECT_EQ(source, GL_SRC_ALPHA);
    EXPECT_EQ(destination, GL_ONE);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  }
}

TEST_F(MainSceneTest, NoSelectionDrawsNothingAndKeepsTheStartTexts) {
  EXPECT_EQ(PixelsUnlike(Frame(), kBackground), 0);
  EXPECT_EQ(PanelText(2), QStringLiteral("0 ms "));
  EXPECT_EQ(PanelText(4), QStringLiteral("0 "));
  EXPECT_EQ(PanelText(6), QStringLiteral("0 "));
}

TEST_F(MainSceneTest, ZoomButtonsHaveNoBounds) {
  QTest::mouseClick(window->butNoZoom, Qt::LeftButton);
  for (int i = 0; i < 11; ++i) QTest::mouseClick(window->butZoomIn, Qt::LeftButton);
  EXPECT_FLOAT_EQ(window->ZoomDivisor, -30.0f);
  QTest::mouseClick(window->butZoomOut, Qt::LeftButton);
  EXPECT_FLOAT_EQ(window->ZoomDivisor, 0.0f);
  QTest::mouseClick(window->butNoZoom, Qt::LeftButton);
  EXPECT_FLOAT_EQ(window->ZoomDivisor, 300.0f);
}

// One test for both drags: they move the one screen cursor, which tests running side by side share.
TEST_F(MainSceneTest, DragsUseTheCursorOffsetFromThePress) {
  // Right drag: the whole offset since the press is added at every move.
  const QPoint press = window->glScene->mapToGlobal(QPoint(100, 100));
  if (!MoveCursorTo(press)) GTEST_SKIP() << "this display does not move the cursor";
  window->glSceneMouseDown();
  const float start = window->ZoomDivisor;
  for (int move = 0; move < 3; ++move) {
    ASSERT_TRUE(MoveCursorTo(press + QPoint(5 * (move + 1), 10)));
    window->glSceneMouseMove(Qt::RightButton);
  }
  EXPECT_FLOAT_EQ(window->ZoomDivisor, start + 1.5f);
  // Both buttons held: nothing changes.
  window->glSceneMouseMove(Qt::RightButton | Qt::LeftButton);
  EXPECT_FLOAT_EQ(window->ZoomDivisor, start + 1.5f);
  window->glSceneMouseUp();
  window->glSceneMouseMove(Qt::RightButton);
  EXPECT_FLOAT_EQ(window->ZoomDivisor, start + 1.5f);

  // Left drag: the orientation jumps to the one the offset alone gives.
  window->RotationX = 123.0f;
  window->RotationY = -40.0f;
  const QPoint leftPress = window->glScene->mapToGlobal(QPoint(50, 60));
  ASSERT_TRUE(MoveCursorTo(leftPress));
  window->glSceneMouseDown();
  ASSERT_TRUE(MoveCursorTo(leftPress + QPoint(17, 34)));
  window->glSceneMouseMove(Qt::LeftButton);
  EXPECT_FLOAT_EQ(window->RotationX, 20.0f);
  EXPECT_FLOAT_EQ(window->RotationY, 10.0f);
}

TEST_F(MainSceneTest, AtMostOneRenderTimerRuns) {
  window->AppActivate();
  EXPECT_EQ(window->RenderTimerId, 0) << "no model loaded, no timer";
  window->ModelLoaded = true;
  window->AppActivate();
  const int first = window->RenderTimerId;
  EXPECT_NE(first, 0);
  window->AppActivate();
  EXPECT_EQ(window->RenderTimerId, first);
  window->AppDeactivate();
  EXPECT_EQ(window->RenderTimerId, 0);
  window->AppActivate();
  EXPECT_NE(window->RenderTimerId, 0);
  window->AppDeactivate();
}

TEST_F(MainSceneTest, SelectedRowLoadsAndShowsTheModel) {
  Select(QStringLiteral(QUORVI_SAMPLE_3DS));
  EXPECT_TRUE(window->ModelLoaded);
  EXPECT_FALSE(window->Model.LoadFailed);
  EXPECT_GT(window->Model.MeshCount, 0);
  EXPECT_EQ(window->lstMeshes->count(), window->Model.MeshCount);
  EXPECT_GT(PixelsUnlike(Frame(), kBackground), 1000);
  EXPECT_TRUE(PanelText(2).endsWith(QStringLiteral(" ms ")));
  EXPECT_EQ(PanelText(4), QString::number(window->Model.PolygonCount) + QLatin1Char(' '));
  EXPECT_EQ(PanelText(6), QString::number(window->Model.VertexCount) + QLatin1Char(' '));
  const QString caption = QStringLiteral(" Quorvi 3D - [ " QUORVI_SAMPLE_3DS " ]");
  EXPECT_EQ(window->windowTitle(), caption);
  EXPECT_EQ(product::ApplicationTitle(), caption);
  const QColor light = LightColour();
  EXPECT_GT(light.green(), light.red());
  EXPECT_NE(window->RenderTimerId, 0);
}

TEST_F(MainSceneTest, MissingFileGivesTheOrangeLightAndNoMessage) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/gone.3ds";
  Select(path);
  EXPECT_TRUE(window->Model.LoadFailed);
  EXPECT_EQ(window->lstMeshes->count(), 0);
  EXPECT_EQ(PanelText(4), QStringLiteral("0 "));
  EXPECT_EQ(PanelText(6), QStringLiteral("0 "));
  EXPECT_EQ(window->windowTitle(), " Quorvi 3D - [ " + path + " ]");
  EXPECT_EQ(PixelsUnlike(Frame(), kBackground), 0);
  const QColor light = LightColour();
  EXPECT_GT(light.red(), 200);
  EXPECT_GT(light.green(), 80);
  EXPECT_LT(light.blue(), 80);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(MainSceneTest, BrokenFileGivesTheOrangeLightWhoseTooltipSaysWhy) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/broken.3ds";
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // A main chunk holding a chunk of length 0, which cannot be skipped.
  file.write(QByteArray::fromHex("4d4d0c000000020000000000"));
  file.close();
  Select(path);
  EXPECT_TRUE(window->Model.LoadFailed);
  EXPECT_EQ(window->windowTitle(), " Quorvi 3D - [ " + path + " ]");
  EXPECT_GT(LightColour().red(), 200);
  EXPECT_EQ(LightTooltip(), QStringLiteral("chunk 0x0002 at byte 6 has the length 0"));

  // A file that cannot be opened says so; a good one turns the light green and takes the tip away.
  Select(dir.path() + "/gone.3ds");
  EXPECT_TRUE(LightTooltip().startsWith(QStringLiteral("Cannot open \"") + dir.path()));
  Select(QStringLiteral(QUORVI_SAMPLE_3DS));
  EXPECT_FALSE(window->Model.LoadFailed);
  QToolTip::hideText();
  ASSERT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000));
  EXPECT_EQ(LightTooltip(), QString());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(MainSceneTest, SelectedMeshIsDrawnRedAndAloneOnRequest) {
  Select(QStringLiteral(QUORVI_SAMPLE_3DS));
  ASSERT_GE(window->Model.MeshCount, 2);
  EXPECT_EQ(window->SelectedMesh, -1);
  EXPECT_EQ(RedPixels(Frame()), 0);

  window->butShowSel->setChecked(true);
  EXPECT_EQ(PixelsUnlike(Frame(), kBackground), 0) << "show-selected-only with no row draws nothing";

  window->lstMeshes->setCurrentRow(1);
  EXPECT_EQ(window->SelectedMesh, 1);
  const QImage alone = Frame();
  EXPECT_GT(RedPixels(alone), 100);
  // Unlit and unblended: every pixel drawn is the selection's red, so only that mesh was drawn.
  EXPECT_EQ(RedPixels(alone), PixelsUnlike(alone, kBackground));

  window->butShowAll->setChecked(true);
  const QImage all = Frame();
  EXPECT_GT(PixelsUnlike(all, kBackground), PixelsUnlike(alone, kBackground));
}

TEST_F(MainSceneTest, NoMeshRowIsSelectedAfterALoad) {
  Select(QStringLiteral(QUORVI_SAMPLE_3DS));
  window->lstMeshes->setCurrentRow(0);
  ASSERT_EQ(window->SelectedMesh, 0);
  window->lstFiles->clearSelection();
  SettleWindows();
  EXPECT_TRUE(window->LoadedPath.isEmpty());
  Select(QStringLiteral(QUORVI_SAMPLE_3DS));
  EXPECT_EQ(window->SelectedMesh, -1);
  EXPECT_TRUE(window->lstMeshes->selectedItems().isEmpty());
  EXPECT_EQ(RedPixels(Frame()), 0);
}

}  // namespace
