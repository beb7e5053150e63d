// The model facts panel on the real window under Xvfb: the key and the status bar's figures open it, it
// shows the loaded model's facts as plain text, and it follows the loads while it is open.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTreeWidget>
#include <memory>

#include "CatalogueItem.h"
#include "GuiTestSupport.h"
#include "MainUnit.h"
#include "Registry.h"
#include "StatusBar.h"

#ifndef QUORVI_SAMPLE_3DS
#error "QUORVI_SAMPLE_3DS must name the sample model"
#endif

namespace {

// A box 2 wide, 4 high and 6 deep, off the origin: eight corners and six quads.
constexpr const char* kBox246 =
    "v 1 -2 3\nv 3 -2 3\nv 3 2 3\nv 1 2 3\nv 1 -2 9\nv 3 -2 9\nv 3 2 9\nv 1 2 9\n"
    "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 3 4 8 7\nf 2 3 7 6\nf 4 1 5 8\n";

class ModelFactsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registry = std::make_unique<SettingsRegistry>(settings.Path());
    window = std::make_unique<TMainForm>(*registry, pathList);
    Child<QTimer>(*window, "tmrLoadFiles")->stop();  // rows are put into the catalogue by the tests
    window->resize(1000, 700);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    SettleWindows();
  }

  QString Write(const QString& name, const QByteArray& bytes) {
    const QString path = files.path() + "/" + name;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
    return path;
  }

  // Puts a row into the catalogue, as a scan would, selects it and waits for its load.
  void Select(const QString& path, quorvi::ModelType type) {
    auto* catalogue = Child<QTreeWidget>(*window, "lstFiles");
    auto* item = catalogue::MakeItem(
        {QStringLiteral("row"), type, path, QFile::encodeName(path), QStringLiteral("1")});
    catalogue->addTopLevelItem(item);
    catalogue->setCurrentItem(item);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->ModelLoaded(); }, 5000));
    SettleWindows();
  }

  // The view has the focus, as after a click on it, and takes key `key`.
  void PressOnView(Qt::Key key) {
    auto* view = Child<TGLControl>(*window, "glScene");
    view->setFocus();
    QTest::keyClick(view, key);
    SettleWindows();
  }

  QWidget* Panel() const { return window->findChild<QWidget*>(QStringLiteral("ModelFacts")); }
  bool PanelShown() const { return Panel() && Panel()->isVisible(); }
  QString Fact(const char* name) const { return Child<QLabel>(*Panel(), name)->text(); }
  QString ShownPath() const { return Child<QLineEdit>(*Panel(), "edtPath")->text(); }

  SettingsFile settings;
  std::unique_ptr<SettingsRegistry> registry;
  std::vector<std::string> pathList;
  std::unique_ptr<TMainForm> window;
  QTemporaryDir files;
};

TEST_F(ModelFactsTest, KeyIOpensThePanelWithTheModelsSizeFormatAndCountsAndClosesIt) {
  const QString path = Write(QStringLiteral("box.obj"), kBox246);
  Select(path, quorvi::MT_OBJ);
  EXPECT_FALSE(PanelShown());
  PressOnView(Qt::Key_I);
  ASSERT_TRUE(PanelShown());
  EXPECT_EQ(Fact("lblSize"), QStringLiteral("2 \u00d7 4 \u00d7 6"));
  EXPECT_EQ(Fact("lblFormat"), QStringLiteral("OBJ"));
  EXPECT_EQ(Fact("lblFileSize"), QString::number(qstrlen(kBox246)) + QStringLiteral(" bytes"));
  EXPECT_EQ(ShownPath(), path);
  EXPECT_EQ(Fact("lblResult"), QStringLiteral("loaded"));
  EXPECT_EQ(Fact("lblMeshes"), QStringLiteral("1"));
  EXPECT_EQ(Fact("lblPolygons"), QStringLiteral("6"));
  EXPECT_EQ(Fact("lblVertices"), QStringLiteral("8"));
  for (const char* stage : {"lblReading", "lblParsing", "lblBuilding"})
    EXPECT_TRUE(Fact(stage).endsWith(QStringLiteral(" ms"))) << stage << ": " << Fact(stage).toStdString();
  EXPECT_EQ(Fact("lblWholeLoad") + QLatin1Char(' '), Child<TStatusBar>(*window, "barStatus")->Panel(2).text);
  // The main window keeps the focus: browsing goes on while the panel shows.
  EXPECT_TRUE(window->isActiveWindow());

  PressOnView(Qt::Key_I);
  EXPECT_FALSE(PanelShown());
}

TEST_F(ModelFactsTest, AClickOnTheStatusBarsFiguresOpensThePanel) {
  Select(QStringLiteral(QUORVI_SAMPLE_3DS), quorvi::MT_3DS);
  auto* bar = Child<TStatusBar>(*window, "barStatus");
  for (const int panel : {2, 4, 6, 1, 5}) {
    SCOPED_TRACE(panel);
    if (Panel()) Panel()->close();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->PanelRect(panel).center());
    SettleWindows();
    ASSERT_TRUE(PanelShown());
    EXPECT_EQ(Fact("lblFormat"), QStringLiteral("3DS"));
  }
  for (const int panel : {0, 9}) {
    SCOPED_TRACE(panel);
    Panel()->close();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->PanelRect(panel).center());
    SettleWindows();
    EXPECT_FALSE(PanelShown()) << "the light and the blank panel open nothing";
  }
}

TEST_F(ModelFactsTest, AnOpenPanelFollowsTheNextLoad) {
  const QString box = Write(QStringLiteral("box.obj"), kBox246);
  Select(box, quorvi::MT_OBJ);
  PressOnView(Qt::Key_I);
  ASSERT_TRUE(PanelShown());
  ASSERT_EQ(Fact("lblFormat"), QStringLiteral("OBJ"));

  Select(QStringLiteral(QUORVI_SAMPLE_3DS), quorvi::MT_3DS);
  EXPECT_EQ(Fact("lblFormat"), QStringLiteral("3DS"));
  EXPECT_EQ(ShownPath(), QStringLiteral(QUORVI_SAMPLE_3DS));
  EXPECT_EQ(Fact("lblVertices"), QString::number(window->Model().VertexCount));
  EXPECT_NE(Fact("lblSize"), QStringLiteral("2 \u00d7 4 \u00d7 6"));
  EXPECT_EQ(Fact("lblFileSize"),
            QStringLiteral("%1 (%2 bytes)")
                .arg(QLocale::c().formattedDataSize(QFileInfo(QStringLiteral(QUORVI_SAMPLE_3DS)).size(), 1,
                                                    QLocale::DataSizeIecFormat))
                .arg(QFileInfo(QStringLiteral(QUORVI_SAMPLE_3DS)).size()));
}

TEST_F(ModelFactsTest, AFailedLoadShowsNoSizeAndItsReasonAsPlainText) {
  const QString box = Write(QStringLiteral("box.obj"), kBox246);
  Select(box, quorvi::MT_OBJ);
  PressOnView(Qt::Key_I);
  ASSERT_TRUE(PanelShown());

  // A name that looks like markup, of a file that is not there: the box of the model before is gone.
  const QString missing = files.path() + QStringLiteral("/<b>gone</b>.obj");
  Select(missing, quorvi::MT_OBJ);
  EXPECT_EQ(ShownPath(), missing);
  EXPECT_EQ(Fact("lblSize"), QStringLiteral("none"));
  EXPECT_EQ(Fact("lblFileSize"), QStringLiteral("\u2014"));
  EXPECT_EQ(Fact("lblVertices"), QStringLiteral("0"));
  EXPECT_TRUE(Fact("lblResult").startsWith(QStringLiteral("failed: Cannot open \"") + missing))
      << Fact("lblResult").toStdString();
  for (QLabel* label : Panel()->findChildren<QLabel*>()) {
    if (label->objectName().startsWith(QLatin1String("lbl"))) {
      EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
      EXPECT_TRUE(label->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    }
  }
}

}  // namespace
