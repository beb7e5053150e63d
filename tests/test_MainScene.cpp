// The preview: draw modes, mesh colours, loading the selected catalogue row, mouse, zoom, the render
// timer and the status light, on the real window under Xvfb.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <QBoxLayout>
#include <QCursor>
#include <QFile>
#include <QHelpEvent>
#include <QListWidget>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>
#include <functional>
#include <memory>

#include "BoxModels.h"
#include "CatalogueItem.h"
#include "GuiTestSupport.h"
#include "MainUnit.h"
#include "OtherApplication.h"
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
    window = std::make_unique<TMainForm>(*registry, pathList);
    Child<QTimer>(*window, "tmrLoadFiles")->stop();  // rows are put into the catalogue by the tests
    // The user works in this window: the application is the active one.
    ASSERT_TRUE(ShowActive(*window, {1000, 700}));
    ASSERT_TRUE(Scene()->ContextError().isEmpty());
    // Every frame the view draws is counted.
    Scene()->OnRender = [this, draw = Scene()->OnRender](TGLControl& view) {
      ++frames;
      draw(view);
    };
  }

  // The window's controls.
  TGLControl* Scene() const { return Child<TGLControl>(*window, "glScene"); }
  QTreeWidget* Files() const { return Child<QTreeWidget>(*window, "lstFiles"); }
  QListWidget* Meshes() const { return Child<QListWidget>(*window, "lstMeshes"); }
  TStatusBar* StatusBar() const { return Child<TStatusBar>(*window, "barStatus"); }
  QToolButton* Button(const char* name) const { return Child<QToolButton>(*window, name); }

  // A box model in a file of this test's own.
  QString BoxFile() {
    const QString path = files.path() + "/box.obj";
    QFile file(path);
    if (!file.exists() && file.open(QIODevice::WriteOnly))
      file.write(QByteArray::fromStdString(quorvi::boxes::BoxOBJ()));
    return path;
  }

  static bool ApplicationActive() { return QGuiApplication::applicationState() == Qt::ApplicationActive; }

  // What the screen shows of the view now, with `top` (the main window unless given) raised above the
  // windows of other tests that share the display.
  QImage ShownView(QWidget* top = nullptr) const {
    (top ? top : window.get())->raise();
    QApplication::processEvents();
    const TGLControl& view = *Scene();
    const QPoint origin = view.mapTo(window.get(), QPoint(0, 0));
    return window->screen()
        ->grabWindow(window->winId(), origin.x(), origin.y(), view.width(), view.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
  }

  // The picture the screen shows of the view once it has stopped changing.
  QImage SettledView() const {
    QImage shown = ShownView();
    for (int look = 0; look < 50; ++look) {
      SettleWindows();
      const QImage again = ShownView();
      if (again == shown) break;
      shown = again;
    }
    return shown;
  }

  // Waits until a frame has been drawn and the screen shows a picture of the view other than `before`
  // with the model in it, and returns the picture shown last.
  QImage NewPictureShown(const QImage& before) {
    QImage shown;
    (void)QTest::qWaitFor(
        [&] {
          shown = ShownView();
          return frames > 0 && shown != before && PixelsUnlike(shown, kBackground) > 100;
        },
        5000);
    return shown;
  }

  // Puts a row into the catalogue, as a scan would, and selects it.
  void Select(const QString& path, quorvi::ModelType type = quorvi::MT_3DS) {
    auto* item = catalogue::MakeItem(
        {QStringLiteral("row"), type, path, QFile::encodeName(path), QStringLiteral("1")});
    Files()->addTopLevelItem(item);
    Files()->setCurrentItem(item);
    SettleWindows();
  }

  // Draws a frame with the model standing still and returns it.
  QImage Frame() {
    Button("butRotate")->setChecked(false);
    Scene()->Render();
    return Scene()->grabFramebuffer();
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
    const QImage bar = StatusBar()->grab().toImage();
    return bar.pixelColor(12, 11);
  }

  // Puts the screen cursor at `point` and waits until the display reports it there.
  static bool MoveCursorTo(const QPoint& point) {
    QCursor::setPos(point);
    return QTest::qWaitFor([&] { return QCursor::pos() == point; }, 2000);
  }

  QString PanelText(int index) const { return StatusBar()->Panel(index).text; }

  // Asks the status bar for the tooltip at the light, as hovering does, and returns what shows.
  QString LightTooltip() {
    const QPoint light(12, 11);
    QHelpEvent help(QEvent::ToolTip, light, StatusBar()->mapToGlobal(light));
    QApplication::sendEvent(StatusBar(), &help);
    // A hidden tip lingers a moment before it goes.
    (void)QTest::qWaitFor([] { return !QToolTip::text().isEmpty() || !QToolTip::isVisible(); }, 2000);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
  }

  SettingsFile settings;
  std::unique_ptr<SettingsRegistry> registry;
  std::vector<std::string> pathList;
  std::unique_ptr<TMainForm> window;
  QTemporaryDir files;
  int frames = 0;
};

struct DrawModeCase {
  const char* button;  // nullptr: no mode button down
  GLint polygonMode;
  bool lighting;
  bool blending;
};

TEST_F(MainSceneTest, EachDrawModeSetsItsOpenGLState) {
  const DrawModeCase cases[] = {
      {nullptr, GL_FILL, false, false},        {"butPoints", GL_POINT, false, false},
      {"butLines", GL_LINE, false, false},     {"butFilled", GL_FILL, true, false},
      {"butTransparent", GL_FILL, true, true},
  };
  for (const DrawModeCase& mode : cases) {
    SCOPED_TRACE(mode.button ? mode.button : "none");
    if (mode.button) Button(mode.button)->setChecked(true);
    Scene()->Render();
    Scene()->makeCurrent();
    GLint polygonMode[2] = {0, 0};
    glGetIntegerv(GL_POLYGON_MODE, polygonMode);
    EXPECT_EQ(polygonMode[0], mode.polygonMode);
    EXPECT_EQ(polygonMode[1], mode.polygonMode);
    EXPECT_EQ(window->PolyMode(), mode.polygonMode);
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
  QTest::mouseClick(Button("butNoZoom"), Qt::LeftButton);
  for (int i = 0; i < 11; ++i) QTest::mouseClick(Button("butZoomIn"), Qt::LeftButton);
  EXPECT_FLOAT_EQ(window->View().zoomDivisor, -30.0f);
  QTest::mouseClick(Button("butZoomOut"), Qt::LeftButton);
  EXPECT_FLOAT_EQ(window->View().zoomDivisor, 0.0f);
  QTest::mouseClick(Button("butNoZoom"), Qt::LeftButton);
  EXPECT_FLOAT_EQ(window->View().zoomDivisor, 300.0f);
}

// One test for both drags: they move the one screen cursor, which tests running side by side share.
TEST_F(MainSceneTest, DragsUseTheCursorOffsetFromThePress) {
  // Right drag: the whole offset since the press is added at every move.
  const QPoint press = Scene()->mapToGlobal(QPoint(100, 100));
  if (!MoveCursorTo(press)) GTEST_SKIP() << "this display does not move the cursor";
  window->glSceneMouseDown();
  const float start = window->View().zoomDivisor;
  for (int move = 0; move < 3; ++move) {
    ASSERT_TRUE(MoveCursorTo(press + QPoint(5 * (move + 1), 10)));
    window->glSceneMouseMove(Qt::RightButton);
  }
  EXPECT_FLOAT_EQ(window->View().zoomDivisor, start + 1.5f);
  // Both buttons held: nothing changes.
  window->glSceneMouseMove(Qt::RightButton | Qt::LeftButton);
  EXPECT_FLOAT_EQ(window->View().zoomDivisor, start + 1.5f);
  window->glSceneMouseUp();
  window->glSceneMouseMove(Qt::RightButton);
  EXPECT_FLOAT_EQ(window->View().zoomDivisor, start + 1.5f);

  // Left drag: the orientation jumps to the one the offset alone gives, whatever it was before.
  const QPoint leftPress = Scene()->mapToGlobal(QPoint(50, 60));
  ASSERT_TRUE(MoveCursorTo(leftPress));
  window->glSceneMouseDown();
  ASSERT_TRUE(MoveCursorTo(leftPress + QPoint(-68, 85)));
  window->glSceneMouseMove(Qt::LeftButton);
  window->glSceneMouseUp();
  EXPECT_FLOAT_EQ(window->View().rotationX, 50.0f);
  EXPECT_FLOAT_EQ(window->View().rotationY, -40.0f);
  ASSERT_TRUE(MoveCursorTo(leftPress));
  window->glSceneMouseDown();
  ASSERT_TRUE(MoveCursorTo(leftPress + QPoint(17, 34)));
  window->glSceneMouseMove(Qt::LeftButton);
  EXPECT_FLOAT_EQ(window->View().rotationX, 20.0f);
  EXPECT_FLOAT_EQ(window->View().rotationY, 10.0f);
}

TEST_F(MainSceneTest, AtMostOneRenderTimerRuns) {
  window->AppActivate();
  EXPECT_EQ(window->RenderTimerId(), 0) << "no model loaded, no timer";
  Select(QStringLiteral(QUORVI_SAMPLE_3DS));
  ASSERT_TRUE(window->ModelLoaded());
  window->AppDeactivate();
  ASSERT_EQ(window->RenderTimerId(), 0);
  window->AppActivate();
  const int first = window->RenderTimerId();
  EXPECT_NE(first, 0);
  window->AppActivate();
  EXPECT_EQ(window->RenderTimerId(), first);
  window->AppDeactivate();
  EXPECT_EQ(window->RenderTimerId(), 0);
  window->AppActivate();
  EXPECT_NE(window->RenderTimerId(), 0);
  window->AppDeactivate();
}

TEST_F(MainSceneTest, SelectedRowLoadsAndShowsTheModel) {
  Select(QStringLiteral(QUORVI_SAMPLE_3DS));
  EXPECT_TRUE(window->ModelLoaded());
  EXPECT_FALSE(window->Model().LoadFailed);
  EXPECT_GT(window->Model().MeshCount, 0);
  EXPECT_EQ(Meshes()->count(), window->Model().MeshCount);
  EXPECT_NE(window->RenderTimerId(), 0) << "the model turns";
  EXPECT_GT(PixelsUnlike(Frame(), kBackground), 1000);
  EXPECT_TRUE(PanelText(2).endsWith(QStringLiteral(" ms ")));
  EXPECT_EQ(PanelText(4), QString::number(window->Model().PolygonCount) + QLatin1Char(' '));
  EXPECT_EQ(PanelText(6), QString::number(window->Model().VertexCount) + QLatin1Char(' '));
  const QString caption = QStringLiteral(" Quorvi 3D - [ " QUORVI_SAMPLE_3DS " ]");
  EXPECT_EQ(window->windowTitle(), caption);
  EXPECT_EQ(product::ApplicationTitle(), caption);
  const QColor light = LightColour();
  EXPECT_GT(light.green(), light.red());
}

TEST_F(MainSceneTest, MissingFileGivesTheOrangeLightAndNoMessage) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/gone.3ds";
  Select(path);
  EXPECT_TRUE(window->Model().LoadFailed);
  EXPECT_EQ(Meshes()->count(), 0);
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
  EXPECT_TRUE(window->Model().LoadFailed);
  EXPECT_EQ(window->windowTitle(), " Quorvi 3D - [ " + path + " ]");
  EXPECT_GT(LightColour().red(), 200);
  EXPECT_EQ(LightTooltip(), QStringLiteral("chunk 0x0002 at byte 6 has the length 0"));

  // A file that cannot be opened says so; a good one turns the light green and takes the tip away.
  Select(dir.path() + "/gone.3ds");
  EXPECT_TRUE(LightTooltip().startsWith(QStringLiteral("Cannot open \"") + dir.path()));
  Select(QStringLiteral(QUORVI_SAMPLE_3DS));
  EXPECT_FALSE(window->Model().LoadFailed);
  QToolTip::hideText();
  ASSERT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000));
  EXPECT_EQ(LightTooltip(), QString());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(MainSceneTest, SelectedMeshIsDrawnRedAndAloneOnRequest) {
  Select(QStringLiteral(QUORVI_SAMPLE_3DS));
  ASSERT_GE(window->Model().MeshCount, 2);
  EXPECT_EQ(window->View().selectedMesh, -1);
  EXPECT_EQ(RedPixels(Frame()), 0);

  Button("butShowSel")->setChecked(true);
  EXPECT_EQ(PixelsUnlike(Frame(), kBackground), 0) << "show-selected-only with no row draws nothing";

  Meshes()->setCurrentRow(1);
  EXPECT_EQ(window->View().selectedMesh, 1);
  const QImage alone = Frame();
  EXPECT_GT(RedPixels(alone), 100);
  // Unlit and unblended: every pixel drawn is the selection's red, so only that mesh was drawn.
  EXPECT_EQ(RedPixels(alone), PixelsUnlike(alone, kBackground));

  Button("butShowAll")->setChecked(true);
  const QImage all = Frame();
  EXPECT_GT(PixelsUnlike(all, kBackground), PixelsUnlike(alone, kBackground));
}

TEST_F(MainSceneTest, NoMeshRowIsSelectedAfterALoad) {
  Select(QStringLiteral(QUORVI_SAMPLE_3DS));
  Meshes()->setCurrentRow(0);
  ASSERT_EQ(window->View().selectedMesh, 0);
  Files()->clearSelection();
  SettleWindows();
  EXPECT_TRUE(window->LoadedPath().isEmpty());
  Select(QStringLiteral(QUORVI_SAMPLE_3DS));
  EXPECT_EQ(window->View().selectedMesh, -1);
  EXPECT_TRUE(Meshes()->selectedItems().isEmpty());
  EXPECT_EQ(RedPixels(Frame()), 0);
}

// With nothing moving the view draws nothing: no frame, no CPU.
TEST_F(MainSceneTest, AStillPictureDrawsNoFrames) {
  Button("butRotate")->setChecked(false);
  Select(QStringLiteral(QUORVI_SAMPLE_3DS));
  ASSERT_TRUE(window->ModelLoaded());
  frames = 0;
  QTest::qWait(300);
  EXPECT_EQ(frames, 0);
  EXPECT_EQ(window->RenderTimerId(), 0);
}

// Each change of what the view shows draws a frame, and the screen shows the new picture.
TEST_F(MainSceneTest, EachChangeDrawsAFrameThatTheScreenShows) {
  const QString box = BoxFile();
  Button("butRotate")->setChecked(false);
  Select(QStringLiteral(QUORVI_SAMPLE_3DS));
  ASSERT_GE(window->Model().MeshCount, 2);
  const QPoint press = Scene()->mapToGlobal(QPoint(100, 300));
  const struct {
    const char* change;
    std::function<void()> make;
  } changes[] = {
      {"zoom in", [&] { QTest::mouseClick(Button("butZoomIn"), Qt::LeftButton); }},
      {"zoom back", [&] { QTest::mouseClick(Button("butNoZoom"), Qt::LeftButton); }},
      {"wireframe", [&] { QTest::mouseClick(Button("butLines"), Qt::LeftButton); }},
      {"opaque", [&] { QTest::mouseClick(Button("butFilled"), Qt::LeftButton); }},
      {"mesh row", [&] { Meshes()->setCurrentRow(1); }},
      {"selected mesh only", [&] { QTest::mouseClick(Button("butShowSel"), Qt::LeftButton); }},
      {"all meshes", [&] { QTest::mouseClick(Button("butShowAll"), Qt::LeftButton); }},
      {"left drag",
       [&] {
         ASSERT_TRUE(MoveCursorTo(press));
         window->glSceneMouseDown();
         ASSERT_TRUE(MoveCursorTo(press + QPoint(60, 30)));
         window->glSceneMouseMove(Qt::LeftButton);
         window->glSceneMouseUp();
       }},
      {"right drag",
       [&] {
         ASSERT_TRUE(MoveCursorTo(press));
         window->glSceneMouseDown();
         ASSERT_TRUE(MoveCursorTo(press + QPoint(0, -250)));
         for (int move = 0; move < 4; ++move) window->glSceneMouseMove(Qt::RightButton);
         window->glSceneMouseUp();
       }},
      {"load", [&] { Select(box, quorvi::MT_OBJ); }},
      {"resize", [&] { window->resize(900, 640); }},
      {"auto-rotation", [&] { QTest::mouseClick(Button("butRotate"), Qt::LeftButton); }},
  };
  for (const auto& change : changes) {
    SCOPED_TRACE(change.change);
    const QImage before = SettledView();
    frames = 0;
    change.make();
    const QImage shown = NewPictureShown(before);
    EXPECT_GT(frames, 0);
    EXPECT_NE(shown, before);
    EXPECT_EQ(shown.size(), Scene()->size());
    EXPECT_GT(PixelsUnlike(shown, kBackground), 100) << "the model is in the picture";
  }
}

// A view that was covered shows its picture again when it comes to light.
TEST_F(MainSceneTest, AnUncoveredViewShowsItsPictureAgain) {
  Button("butRotate")->setChecked(false);
  Select(QStringLiteral(QUORVI_SAMPLE_3DS));
  const QImage picture = SettledView();
  ASSERT_GT(PixelsUnlike(picture, kBackground), 1000);

  QWidget cover(nullptr, Qt::Window | Qt::FramelessWindowHint);
  cover.setStyleSheet(QStringLiteral("background: white;"));
  cover.setGeometry(QRect(Scene()->mapToGlobal(QPoint(0, 0)), Scene()->size()));
  cover.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&cover));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const QImage covered = ShownView(&cover);
        return covered.pixelColor(covered.width() / 2, covered.height() / 2) == QColor(Qt::white);
      },
      5000));
  cover.hide();
  EXPECT_TRUE(QTest::qWaitFor([&] { return ShownView() == picture; }, 5000));
}

// A view moved to another window gets a new context, which starts empty: the model is loaded into it and
// drawn there, and again when the view comes back.
TEST_F(MainSceneTest, AViewMovedToAnotherWindowDrawsTheModelThereAndBack) {
  Select(QStringLiteral(QUORVI_SAMPLE_3DS));
  ASSERT_GT(PixelsUnlike(Frame(), kBackground), 1000);
  TGLControl* view = Scene();
  const auto modelDrawn = [view] {
    view->Render();
    return PixelsUnlike(view->grabFramebuffer(), kBackground) > 1000;
  };
  QWidget* home = view->parentWidget();
  auto* homeLayout = qobject_cast<QBoxLayout*>(home->layout());
  ASSERT_NE(homeLayout, nullptr);

  QWidget other;
  other.resize(view->size());
  view->setParent(&other);
  view->show();
  other.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
  SettleWindows();
  const QOpenGLContext* away = view->context();
  EXPECT_TRUE(QTest::qWaitFor(modelDrawn, 5000)) << "drawn in the other window";
  EXPECT_EQ(Meshes()->count(), window->Model().MeshCount);

  view->setParent(home);
  homeLayout->addWidget(view, 1);
  view->show();
  SettleWindows();
  EXPECT_NE(view->context(), away);
  EXPECT_TRUE(QTest::qWaitFor(modelDrawn, 5000)) << "drawn back in the main window";
}

// The render timer turns the model, and runs only while there is a model to turn, auto-rotation is on,
// no drag holds the model and this application is the active one.
TEST_F(MainSceneTest, RenderTimerRunsOnlyWhileTheModelTurnsInTheActiveApplication) {
  Select(QStringLiteral(QUORVI_SAMPLE_3DS));
  ASSERT_TRUE(ApplicationActive());
  EXPECT_NE(window->RenderTimerId(), 0);
  QTest::mouseClick(Button("butRotate"), Qt::LeftButton);
  EXPECT_EQ(window->RenderTimerId(), 0) << "auto-rotation off";
  QTest::mouseClick(Button("butRotate"), Qt::LeftButton);
  EXPECT_NE(window->RenderTimerId(), 0) << "auto-rotation on";
  window->glSceneMouseDown();
  EXPECT_EQ(window->RenderTimerId(), 0) << "a drag holds the model";
  window->glSceneMouseUp();
  EXPECT_NE(window->RenderTimerId(), 0) << "the drag let go";

  {
    OtherApplication other;
    if (!other.Running()) GTEST_SKIP() << "no second connection to the display";
    ASSERT_TRUE(QTest::qWaitFor([] { return !ApplicationActive(); }, 5000));
    EXPECT_EQ(window->RenderTimerId(), 0) << "another application is active";
    // A load that ends while another application is active leaves the timer stopped.
    Select(BoxFile(), quorvi::MT_OBJ);
    ASSERT_TRUE(window->ModelLoaded());
    ASSERT_EQ(window->LoadedPath(), BoxFile());
    EXPECT_EQ(window->RenderTimerId(), 0) << "loaded while another application is active";
    frames = 0;
    QTest::qWait(200);
    EXPECT_EQ(frames, 0);
  }
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitFor([] { return ApplicationActive(); }, 5000));
  EXPECT_NE(window->RenderTimerId(), 0) << "active again";
}

// A held arrow key moves the selection faster than models load: the changes that queue up during a load
// give one load, of the row the selection stops on; single presses load each row.
TEST_F(MainSceneTest, ABurstOfSelectionChangesLoadsOnlyTheNewestRow) {
  std::vector<QTreeWidgetItem*> rows;
  for (int i = 0; i < 6; ++i) {
    const QString shown = QStringLiteral("/models/row%1.3ds").arg(i);
    rows.push_back(catalogue::MakeItem({QStringLiteral("row%1").arg(i), quorvi::MT_3DS, shown,
                                        QByteArray(QUORVI_SAMPLE_3DS), QStringLiteral("1")}));
    Files()->addTopLevelItem(rows.back());
  }
  // Each load names its file in the window's caption.
  QStringList loads;
  QObject::connect(window.get(), &QWidget::windowTitleChanged, [&](const QString& title) { loads << title; });
  const auto loadOf = [&](int row) {
    return " Quorvi 3D - [ " + catalogue::RowOf(*rows[row]).fullPath + " ]";
  };
  Files()->setFocus();
  Files()->setCurrentItem(rows[0]);
  SettleWindows();
  EXPECT_EQ(loads, QStringList{loadOf(0)});

  loads.clear();
  for (int press = 0; press < 4; ++press) QTest::keyClick(Files(), Qt::Key_Down);
  SettleWindows();
  EXPECT_EQ(loads, QStringList{loadOf(4)});
  EXPECT_EQ(Files()->currentItem(), rows[4]);
  EXPECT_EQ(window->LoadedPath(), catalogue::RowOf(*rows[4]).fullPath);
  EXPECT_TRUE(window->ModelLoaded());

  for (const int row : {5, 4, 3}) {
    loads.clear();
    QTest::keyClick(Files(), row == 5 ? Qt::Key_Down : Qt::Key_Up);
    SettleWindows();
    EXPECT_EQ(loads, QStringList{loadOf(row)});
  }
}

}  // namespace
