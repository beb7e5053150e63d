// Live folders and subfolders, on the real window under Xvfb: models added, removed or renamed in a listed
// folder come and go without a scan, the selection and the order kept; a folder marked in the editor is
// listed with its subfolders, which are watched too.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <memory>

#include "CatalogueFolders.h"
#include "CatalogueItem.h"
#include "FButton.h"
#include "GuiTestSupport.h"
#include "LoadingUnit.h"
#include "MainUnit.h"
#include "PathListUnit.h"
#include "Registry.h"

namespace {

const QByteArray kOneTriangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
// Ample for the watcher's settling on a busy machine, short of a test that hangs.
constexpr int kChangeSeenMs = 3000;

bool WriteFile(const QString& path, const QByteArray& content) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

class MainFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registry = std::make_unique<SettingsRegistry>(settings.Path());
    window = std::make_unique<TMainForm>(*registry, pathList);
    Child<QTimer>(*window, "tmrLoadFiles")->stop();  // each test scans when it is ready
    window->SetSampleDirectories({});
    window->ShowWarning = [this](const QString&, const QString& text) { warnings << text; };
    pathListForm = std::make_unique<TPathListForm>(*registry, pathList);
    pathListForm->ShowWarning = [this](const QString&, const QString& text) { warnings << text; };
    loadingForm = std::make_unique<TLoadingForm>();
    window->SetCompanions(pathListForm.get(), loadingForm.get());
    window->resize(900, 650);
    window->show();
    SettleWindows();
  }

  QString Add(const QTemporaryDir& dir, const QString& name, const QByteArray& content = kOneTriangle) {
    const QString path = dir.path() + QLatin1Char('/') + name;
    EXPECT_TRUE(WriteFile(path, content)) << path.toStdString();
    return path;
  }

  // Stores `directories` as the path list and scans them.
  void StoreAndScan(const QStringList& directories) {
    std::vector<std::string> list;
    for (const QString& directory : directories) list.push_back(directory.toStdString());
    ASSERT_TRUE(registry->OpenKey(quorvi::kSettingsKey, true));
    quorvi::WritePathList(*registry, list);
    registry->CloseKey();
    pathList = list;
    window->tmrLoadFilesTimer();
    SettleWindows();
  }

  // Ticks the editor's row `row` with the keyboard and applies the list, which scans it.
  void MarkWithSubfoldersAndApply(int row) {
    pathListForm->show();
    SettleWindows();
    auto* list = Child<QListWidget>(*pathListForm, "lstPaths");
    list->setFocus();
    list->setCurrentRow(row);
    QTest::keyClick(list, Qt::Key_Space);
    ASSERT_EQ(list->item(row)->checkState(), Qt::Checked);
    Child<TFButton>(*pathListForm, "butApply")->click();
    SettleWindows();
  }

  QTreeWidget* Files() const { return Child<QTreeWidget>(*window, "lstFiles"); }

  // The captions in the list's order.
  QStringList Captions() const {
    QStringList captions;
    for (int i = 0; i < Files()->topLevelItemCount(); ++i) captions << Files()->topLevelItem(i)->text(0);
    return captions;
  }

  const QTreeWidgetItem* RowOfCaption(const QString& caption) const {
    const QList<QTreeWidgetItem*> found = Files()->findItems(caption, Qt::MatchExactly);
    return found.size() == 1 ? found[0] : nullptr;
  }

  void SelectCaption(const QString& caption) {
    const QList<QTreeWidgetItem*> found = Files()->findItems(caption, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << caption.toStdString();
    Files()->setCurrentItem(found[0]);
    SettleWindows();
  }

  QByteArray SelectedDiskPath() const {
    const QList<QTreeWidgetItem*> selected = Files()->selectedItems();
    return selected.isEmpty() ? QByteArray() : catalogue::RowOf(*selected[0]).diskPath;
  }

  bool WaitForCaptions(const QStringList& expected) {
    return QTest::qWaitFor([&] { return Captions() == expected; }, kChangeSeenMs);
  }

  SettingsFile settings;
  QTemporaryDir models, other;
  std::unique_ptr<SettingsRegistry> registry;
  std::vector<std::string> pathList;
  std::unique_ptr<TMainForm> window;
  std::unique_ptr<TPathListForm> pathListForm;
  std::unique_ptr<TLoadingForm> loadingForm;
  QStringList warnings;
};

TEST_F(MainFoldersTest, ModelsComeAndGoWithoutAScanAndTheShownOneStays) {
  Add(models, "bravo.obj");
  Add(models, "delta.obj");
  StoreAndScan({models.path()});
  SelectCaption("delta");
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->ModelLoaded(); }, kChangeSeenMs));
  const QString shown = window->LoadedPath();
  QSignalSpy scans(window.get(), &TMainForm::scanStarted);
  bool splashSeen = false;
  QTimer splashWatch;
  QObject::connect(&splashWatch, &QTimer::timeout,
                   [&] { splashSeen = splashSeen || loadingForm->isVisible(); });
  splashWatch.start(5);

  Add(models, "alpha.obj");
  EXPECT_TRUE(WaitForCaptions({"alpha", "bravo", "delta"})) << Captions().join(' ').toStdString();
  ASSERT_TRUE(QFile::rename(models.path() + "/bravo.obj", models.path() + "/echo.obj"));
  EXPECT_TRUE(WaitForCaptions({"alpha", "delta", "echo"}))
      << "renamed: " << Captions().join(' ').toStdString();
  ASSERT_TRUE(QFile::remove(models.path() + "/alpha.obj"));
  EXPECT_TRUE(WaitForCaptions({"delta", "echo"})) << "removed: " << Captions().join(' ').toStdString();

  EXPECT_EQ(SelectedDiskPath(), QFile::encodeName(models.path() + "/delta.obj"));
  EXPECT_EQ(window->LoadedPath(), shown) << "the shown model stays";
  EXPECT_TRUE(window->ModelLoaded());
  EXPECT_EQ(scans.count(), 0) << "no scan";
  EXPECT_FALSE(splashSeen) << "no splash";
  EXPECT_TRUE(warnings.isEmpty());
}

// The shown file deleted keeps its row while it is shown (its load fails: the orange light); the row goes
// at a later change once another is selected.
TEST_F(MainFoldersTest, TheShownFilesRowStaysWhileItIsShown) {
  Add(models, "alpha.obj");
  Add(models, "bravo.obj");
  Add(models, "charlie.obj");
  StoreAndScan({models.path()});
  SelectCaption("bravo");
  ASSERT_TRUE(QFile::remove(models.path() + "/bravo.obj"));
  ASSERT_TRUE(QFile::remove(models.path() + "/charlie.obj"));
  EXPECT_TRUE(WaitForCaptions({"alpha", "bravo"})) << Captions().join(' ').toStdString();
  EXPECT_TRUE(QTest::qWaitFor([&] { return window->Model().LoadFailed; }, kChangeSeenMs));
  EXPECT_EQ(SelectedDiskPath(), QFile::encodeName(models.path() + "/bravo.obj"));

  SelectCaption("alpha");
  Add(models, "delta.obj");
  EXPECT_TRUE(WaitForCaptions({"alpha", "delta"})) << Captions().join(' ').toStdString();
  EXPECT_EQ(SelectedDiskPath(), QFile::encodeName(models.path() + "/alpha.obj"));
}

// A copy in pieces: the row comes once the writes have settled, with the file's whole size.
TEST_F(MainFoldersTest, AFileWrittenInPiecesAppearsOnceWithItsFinalSize) {
  Add(models, "kept.obj");
  StoreAndScan({models.path()});
  int rowsMade = 0;
  QObject::connect(Files()->model(), &QAbstractItemModel::rowsInserted, [&] { ++rowsMade; });
  const QString path = models.path() + "/growing.obj";
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  const QByteArray piece = kOneTriangle.repeated(64);  // 2,048 bytes
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(file.write(piece), piece.size());
    ASSERT_TRUE(file.flush());
    QTest::qWait(CatalogueFolders::kSettleMs / 2);  // the writer's pace, shorter than the settling
  }
  file.close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return RowOfCaption("growing") != nullptr; }, kChangeSeenMs));
  EXPECT_EQ(catalogue::RowOf(*RowOfCaption("growing")).size, QStringLiteral("8"));
  QTest::qWait(2 * CatalogueFolders::kSettleMs);  // any late second row would have come by now
  EXPECT_EQ(rowsMade, 1);
}

TEST_F(MainFoldersTest, AMarkedFolderIsListedWithItsSubfoldersAndSortingByPathGroupsThem) {
  for (const char* name :
       {"alpha.obj", "mike.obj", "zulu.obj", "sub/bravo.obj", "sub/deeper/yankee.obj", ".git/hidden.obj"})
    Add(models, QLatin1String(name));
  Add(other, "other.obj");
  Add(other, "nested/unlisted.obj");
  StoreAndScan({models.path(), other.path()});
  EXPECT_EQ(Captions(), (QStringList{"alpha", "mike", "other", "zulu"})) << "no subfolders yet";

  MarkWithSubfoldersAndApply(0);
  EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
  Child<QToolButton>(*window, "butAlpha")->click();
  EXPECT_EQ(Captions(), (QStringList{"alpha", "bravo", "mike", "other", "yankee", "zulu"}))
      << "the unmarked folder's subfolder and hidden folders are left out";
  const catalogue::Row yankee = catalogue::RowOf(*RowOfCaption("yankee"));
  EXPECT_EQ(yankee.subfolder, QStringLiteral("sub/deeper"));
  EXPECT_EQ(yankee.fullPath, models.path() + "/sub/deeper/yankee.obj");
  EXPECT_EQ(yankee.diskPath, QFile::encodeName(models.path() + "/sub/deeper/yankee.obj"));
  EXPECT_TRUE(catalogue::RowOf(*RowOfCaption("alpha")).subfolder.isEmpty());

  Child<QToolButton>(*window, "butByPath")->click();
  const QStringList byPath = Captions();
  const qsizetype bravo = byPath.indexOf("bravo");
  EXPECT_EQ(byPath.indexOf("yankee"), bravo + 1)
      << "a subfolder's models lie together: " << byPath.join(' ').toStdString();

  // The subfolders are watched too, and a new one in the marked folder.
  SelectCaption("mike");
  Add(models, "sub/deeper/xray.obj");
  // Still being written when its new folder is first walked: looked at again in that folder.
  const QString quebec = Add(models, "fresh/new/quebec.obj");
  QTest::qWait(CatalogueFolders::kSettleMs / 2);
  ASSERT_TRUE(WriteFile(quebec, kOneTriangle + kOneTriangle));
  Add(other, "nested/still.obj");
  ASSERT_TRUE(QTest::qWaitFor([&] { return RowOfCaption("xray") && RowOfCaption("quebec"); }, kChangeSeenMs))
      << Captions().join(' ').toStdString();
  EXPECT_EQ(catalogue::RowOf(*RowOfCaption("quebec")).subfolder, QStringLiteral("fresh/new"));
  EXPECT_EQ(RowOfCaption("still"), nullptr) << "the unmarked folder's subfolders stay out";
  EXPECT_EQ(SelectedDiskPath(), QFile::encodeName(models.path() + "/mike.obj"));
  const QStringList sorted = Captions();
  Child<QToolButton>(*window, "butByPath")->click();
  EXPECT_EQ(Captions(), sorted) << "new rows took their sorted places";

  // A subfolder removed takes its models with it.
  ASSERT_TRUE(QDir(models.path() + "/sub").removeRecursively());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !RowOfCaption("bravo") && !RowOfCaption("xray"); }, kChangeSeenMs))
      << Captions().join(' ').toStdString();
  EXPECT_NE(RowOfCaption("quebec"), nullptr);
}

}  // namespace
