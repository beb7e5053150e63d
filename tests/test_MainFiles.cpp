// Files beyond the catalogue's scan, on the real window under Xvfb: models and folders dropped on the
// window, the shown model loaded again when its file changes, F5's new scan, and pictures of the view.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <functional>
#include <memory>

#include "CatalogueItem.h"
#include "GuiTestSupport.h"
#include "LoadingUnit.h"
#include "MainUnit.h"
#include "PathListUnit.h"
#include "Registry.h"
#include "StatusBar.h"

namespace {

// Models told apart by their polygon count.
const QByteArray kOneTriangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
// The second face joins vertices 2, 4 and 3, so a loader counts two polygons here and one above;
// the tests wait on that count to know which content was loaded.
const QByteArray kTwoTriangles = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nf 1 2 3\nf 2 4 3\n";
// Long enough for the watcher's settling and the load, short of a test that hangs.
constexpr int kChangeSeenMs = 5000;

// One call of the window's ShowWarning hook, kept so that tests can count the warnings and compare
// their wording.
struct Warning {
  QString caption, text;
};

// A file URL carrying the path's bytes, percent-encoded, as file managers send them.
QUrl FileUrl(const QByteArray& pathBytes) {
  // The slash is exempt from encoding, so the path keeps its separators while other special bytes
  // are escaped: the byte 0xE9 in "/caf\xe9.obj" gives "/caf%E9.obj". The encoded result is plain
  // ASCII, so fromLatin1 loses nothing.
  return QUrl(QStringLiteral("file://") + QString::fromLatin1(pathBytes.toPercentEncoding("/")));
}
// For names that are proper text; a name whose bytes are not valid text has to go through the
// overload above.
QUrl FileUrl(const QString& path) {
  return FileUrl(QFile::encodeName(path));
}

// False if the file can't be opened or takes fewer bytes than given. The file is closed on return,
// so the whole content has been handed to the system before the caller goes on.
bool WriteFile(const QString& path, const QByteArray& content) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// QImage's equality also compares the pixel format, and a picture read back from a PNG or the
// clipboard may have another format than a grabbed one. Both sides go through here, so only size
// and pixels decide.
QImage Comparable(const QImage& image) {
  return image.convertToFormat(QImage::Format_ARGB32);
}

// Each test gets its own settings file, temporary folders and window, so nothing stored by one
// test reaches another. The usual order is AddFile, StoreAndScan, SelectCaption, then the action
// under test.
class MainFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The registry has to exist before OpenWindow, which hands it to both the window and the path
    // list editor.
    registry = std::make_unique<SettingsRegistry>(settings.Path());
    OpenWindow();
  }

  // Also called by tests that close the window with window.reset() and open it again. The
  // registry, the settings file and pathList are kept between the two, so what the new window
  // remembers comes from them.
  void OpenWindow() {
    window = std::make_unique<TMainForm>(*registry, pathList);
    Child<QTimer>(*window, "tmrLoadFiles")->stop();  // each test scans when it is ready
    // With no sample directories, the caption lists can be compared exactly with the files a test
    // has made.
    window->SetSampleDirectories({});
    // The lambdas capture the fixture, which owns the window and so outlives it.
    window->ShowWarning = [this](const QString& caption, const QString& text) {
      warnings.push_back({caption, text});
    };
    // Answers at once with savePath. An empty path, the value a test starts with, stands for a
    // cancelled dialog.
    window->ChooseSavePath = [this](const QString& suggested) {
      suggestedPaths << suggested;
      return savePath;
    };
    pathListForm = std::make_unique<TPathListForm>(*registry, pathList);
    loadingForm = std::make_unique<TLoadingForm>();
    // The window gets plain pointers; the fixture keeps ownership of both forms.
    window->SetCompanions(pathListForm.get(), loadingForm.get());
    window->resize(900, 650);
    window->show();
    // The keys work in the active window.
    window->activateWindow();
    // When this fails in SetUp, the test body is not run. When a test calls OpenWindow itself, the
    // failure ends only this function and the test goes on.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    SettleWindows();
  }

  // Uses EXPECT because ASSERT needs a function that returns nothing. The path is returned even if
  // the write failed.
  QString AddFile(const QString& name, const QByteArray& content, const QTemporaryDir& dir) const {
    const QString path = dir.path() + QLatin1Char('/') + name;
    EXPECT_TRUE(WriteFile(path, content));
    return path;
  }

  // Stores `directory` as the path list, as the editor's Apply would, and scans it.
  void StoreAndScan(const QString& directory) {
    ASSERT_TRUE(registry->OpenKey(quorvi::kSettingsKey, true));
    quorvi::WritePathList(*registry, {directory.toStdString()});
    registry->CloseKey();
    // The list is set in memory as well as in the settings, since the tests check the two
    // separately: pathList for the list in use, StoredPathList() for the stored one.
    pathList = {directory.toStdString()};
    // Calls the timer's handler directly, because OpenWindow has stopped the timer that would
    // otherwise start the scan.
    window->tmrLoadFilesTimer();
    SettleWindows();
  }

  // Drags `urls` onto the window and drops them; whether the window took them.
  bool Drop(const QList<QUrl>& urls) {
    // The events hold only a pointer to this data, so it must live until both have been handled.
    QMimeData data;
    data.setUrls(urls);
    const QPoint at = window->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &enter);
    // A window that refuses the drag is never offered the drop, as on a real desktop.
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &drop);
    SettleWindows();
    return drop.isAccepted();
  }

  QTreeWidget* Files() const { return Child<QTreeWidget>(*window, "lstFiles"); }
  QListWidget* Meshes() const { return Child<QListWidget>(*window, "lstMeshes"); }
  TGLControl* Scene() const { return Child<TGLControl>(*window, "glScene"); }

  // Sorted, so the tests compare which models are listed and not the order the list shows them in.
  // The captions lack the extension: "first.obj" appears as "first".
  QStringList Captions() const {
    QStringList captions;
    for (int i = 0; i < Files()->topLevelItemCount(); ++i) captions << Files()->topLevelItem(i)->text(0);
    captions.sort();
    return captions;
  }

  // Gives the path as bytes, so a name that is not valid UTF-8 can be compared exactly. Empty when
  // no row is selected.
  QByteArray SelectedDiskPath() const {
    const QList<QTreeWidgetItem*> selected = Files()->selectedItems();
    return selected.isEmpty() ? QByteArray() : catalogue::RowOf(*selected[0]).diskPath;
  }

  // Requires exactly one row with this caption, so two models of the same name in different
  // folders would fail here. Making the row current is what loads the model, and settling lets
  // that load finish.
  void SelectCaption(const QString& caption) {
    const QList<QTreeWidgetItem*> found = Files()->findItems(caption, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << caption.toStdString();
    Files()->setCurrentItem(found[0]);
    SettleWindows();
  }

  // The panel's text is the count followed by a space, such as "2 ", and the tests compare it with
  // that space.
  QString PolygonsPanel() const { return Child<TStatusBar>(*window, "barStatus")->Panel(4).text; }

  // Shows the model standing still, so that two grabs of the view give the same picture.
  void StandStill() {
    Child<QToolButton>(*window, "butRotate")->setChecked(false);
    SettleWindows();
  }

  // Sends the keys to the window itself and lets their effects finish before the test looks at
  // them.
  void PressKeys(const QKeySequence& keys) {
    QTest::keySequence(window.get(), keys);
    SettleWindows();
  }

  // Reads the settings rather than pathList, which lets a test tell a folder shown for this run
  // only from a stored one.
  QString StoredPathList() const { return settings.Value(quorvi::kPathListValue).toString(); }

  SettingsFile settings;
  // Both folders start empty and are removed with their contents when the test ends.
  QTemporaryDir stored, dropped;
  // Members are destroyed in reverse order, so the registry and pathList, both given to the
  // window, outlive it.
  std::unique_ptr<SettingsRegistry> registry;
  std::vector<std::string> pathList;
  std::unique_ptr<TMainForm> window;
  std::unique_ptr<TPathListForm> pathListForm;
  std::unique_ptr<TLoadingForm> loadingForm;
  std::vector<Warning> warnings;
  QStringList suggestedPaths;  // what each save dialog offered
  QString savePath;            // what the save dialog answers
};

// ---------------------------------------------------------------------------------------------------------
// Dropped files and folders

TEST_F(MainFilesTest, ADroppedModelFileIsShownWithItsFolderForThisRunOnly) {
  AddFile("kept.obj", kOneTriangle, stored);
  StoreAndScan(stored.path());
  // Both files are made after the scan, so "beside" can get into the list only if the drop scans
  // the dropped model's folder.
  AddFile("beside.obj", kOneTriangle, dropped);
  const QString model = AddFile("dropped.obj", kTwoTriangles, dropped);

  ASSERT_TRUE(Drop({FileUrl(model)}));
  EXPECT_EQ(window->LoadedPath(), model);
  EXPECT_EQ(SelectedDiskPath(), QFile::encodeName(model));
  EXPECT_TRUE(window->ModelLoaded());
  // Checked apart from ModelLoaded(), which is also true after a load that failed.
  EXPECT_FALSE(window->Model().LoadFailed);
  EXPECT_EQ(window->Model().PolygonCount, 2);
  EXPECT_EQ(PolygonsPanel(), QStringLiteral("2 "));
  EXPECT_EQ(Captions(), (QStringList{"beside", "dropped", "kept"}));
  EXPECT_TRUE(warnings.empty());
  EXPECT_EQ(pathList, std::vector<std::string>{stored.path().toStdString()})
      << "the list in use is not changed";
  EXPECT_EQ(StoredPathList(), stored.path()) << "nor the stored one";
}

TEST_F(MainFilesTest, ADroppedFolderAddsItsModelsAndKeepsTheShownOne) {
  AddFile("kept.obj", kOneTriangle, stored);
  StoreAndScan(stored.path());
  SelectCaption("kept");
  AddFile("one.obj", kOneTriangle, dropped);
  AddFile("two.obj", kTwoTriangles, dropped);

  ASSERT_TRUE(Drop({FileUrl(dropped.path())}));
  EXPECT_EQ(Captions(), (QStringList{"kept", "one", "two"}));
  // Unlike a dropped model, a dropped folder leaves the selection where it was.
  EXPECT_EQ(SelectedDiskPath(), QFile::encodeName(stored.path() + "/kept.obj"));
  EXPECT_TRUE(window->ModelLoaded());
  EXPECT_EQ(window->Model().PolygonCount, 1);
  EXPECT_EQ(StoredPathList(), stored.path());
  const auto* label = Child<QLabel>(*pathListForm, "lblRunOnly");
  EXPECT_EQ(label->toolTip(), "Also shown for this run: " + dropped.path());

  // Apply stores the edited list and scans again: the dropped folder stays for the run, unstored.
  pathListForm->show();
  SettleWindows();
  QTest::mouseClick(Child<QWidget>(*pathListForm, "butApply"), Qt::LeftButton);
  SettleWindows();
  EXPECT_EQ(Captions(), (QStringList{"kept", "one", "two"}));
  EXPECT_EQ(StoredPathList(), stored.path());
}

TEST_F(MainFilesTest, SeveralDroppedAtOnceAreEachTaken) {
  QTemporaryDir other;
  AddFile("inside.obj", kOneTriangle, other);
  // No path list is stored in this test, so the folders of the two dropped models are listed only
  // because of the drop.
  const QString first = AddFile("first.obj", kTwoTriangles, dropped);
  const QString second = AddFile("second.obj", kOneTriangle, stored);
  const QString notes = AddFile("notes.txt", "a note", dropped);
  const QString missing = dropped.path() + "/missing.obj";

  ASSERT_TRUE(
      Drop({FileUrl(notes), FileUrl(other.path()), FileUrl(first), FileUrl(missing), FileUrl(second)}));
  EXPECT_EQ(Captions(), (QStringList{"first", "inside", "second"}))
      << "every folder and every model's folder";
  EXPECT_EQ(window->LoadedPath(), first) << "the first model is shown";
  EXPECT_EQ(window->Model().PolygonCount, 2);
  ASSERT_EQ(warnings.size(), 1u) << "one warning for all that are not models";
  // With two or more files refused, the warning lists one path per line in the order of the drop;
  // a single one gets a sentence of its own, as the next test shows.
  EXPECT_EQ(warnings[0].text, "These files are not models that can be shown:\n" + notes + "\n" + missing);
  EXPECT_TRUE(pathList.empty());
}

// One way for a dropped path not to be a readable model. The path is made only when its case runs,
// in a folder of that case's own.
struct NotAModelCase {
  const char* name;
  std::function<QString(const QTemporaryDir&)> make;  // the path dropped
  bool unreadableToUsers = false;                     // root reads it all the same
};

TEST_F(MainFilesTest, WhatIsNotAReadableModelIsNamedInAWarningAndChangesNothing) {
  AddFile("kept.obj", kOneTriangle, stored);
  StoreAndScan(stored.path());
  SelectCaption("kept");
  const NotAModelCase cases[] = {
      {"text under a model's extension",
       [this](const QTemporaryDir& dir) { return AddFile("text.obj", "just words\n", dir); }},
      {"an empty file", [this](const QTemporaryDir& dir) { return AddFile("empty.3ds", "", dir); }},
      {"a missing file", [](const QTemporaryDir& dir) { return dir.path() + "/gone.obj"; }},
      // Opening it would wait for a writer for good.
      {"a FIFO",
       [](const QTemporaryDir& dir) {
         const QString path = dir.path() + "/pipe.obj";
         // Mode 0600 lets the owner read the FIFO, so a refusal can't be put down to its
         // permissions.
         EXPECT_EQ(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
         return path;
       }},
      {"a file no one may read",
       [this](const QTemporaryDir& dir) {
         const QString path = AddFile("locked.obj", kOneTriangle, dir);
         // An empty permission set clears every permission bit. The temporary folder can still
         // remove the file, since that depends on the rights of the folder.
         QFile::setPermissions(path, QFileDevice::Permissions());
         return path;
       },
       true},
  };
  for (const NotAModelCase& test : cases) {
    SCOPED_TRACE(test.name);
    // Root opens the file whatever its permission bits say, so the case would show a model instead
    // of a warning.
    if (test.unreadableToUsers && geteuid() == 0) continue;
    warnings.clear();
    QTemporaryDir dir;
    const QString path = test.make(dir);
    // The drop itself is accepted, since the path is local; that it is no model comes out as a
    // warning afterwards.
    ASSERT_TRUE(Drop({FileUrl(path)}));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].caption, QStringLiteral(" Quorvi3D warning"));
    EXPECT_EQ(warnings[0].text, "The file  " + path + "  is not a model that can be shown");
    // The refused file's folder must not be scanned either: only "kept" is listed, and it is still
    // the loaded model.
    EXPECT_EQ(Captions(), QStringList{"kept"});
    EXPECT_EQ(window->LoadedPath(), stored.path() + "/kept.obj");
  }
}

TEST_F(MainFilesTest, DragsOfAnythingButLocalFilesAreRefused) {
  const QString model = AddFile("model.obj", kOneTriangle, dropped);
  // A web address, a local file together with a web address, a file URL naming another host, and
  // no URL at all. The second case shows that one foreign URL refuses the whole drag.
  const QList<QUrl> refused[] = {
      {QUrl("https://example.com/model.obj")},
      {FileUrl(model), QUrl("https://example.com/model.obj")},
      {QUrl("file://otherhost" + model)},
      {},
  };
  for (const QList<QUrl>& urls : refused) {
    SCOPED_TRACE(QUrl::toStringList(urls).join(' ').toStdString());
    EXPECT_FALSE(Drop(urls));
  }
  EXPECT_EQ(Files()->topLevelItemCount(), 0);
  EXPECT_TRUE(window->LoadedPath().isEmpty());
  EXPECT_TRUE(warnings.empty());
  EXPECT_TRUE(Drop({QUrl("file://localhost" + model)})) << "the machine's own name is this machine";
  EXPECT_EQ(window->LoadedPath(), model);
}

TEST_F(MainFilesTest, ADroppedNameThatIsNotUtf8OpensByItsBytes) {
  // A name in Latin-1: its bytes are not UTF-8, and as text it would name another file.
  const QByteArray bytes = QFile::encodeName(dropped.path()) + "/caf\xe9.obj";
  // The C library takes the name as raw bytes. QFile takes a QString, which can't carry the lone
  // byte 0xE9 through UTF-8 unchanged.
  FILE* file = std::fopen(bytes.constData(), "wb");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(std::fwrite(kTwoTriangles.constData(), 1, kTwoTriangles.size(), file),
            static_cast<size_t>(kTwoTriangles.size()));
  std::fclose(file);

  ASSERT_TRUE(Drop({FileUrl(bytes)}));
  EXPECT_TRUE(warnings.empty());
  // Compares bytes with bytes: had the path passed through text on the way, 0xE9 would have been
  // replaced and the file not found.
  EXPECT_EQ(SelectedDiskPath(), bytes);
  EXPECT_FALSE(window->Model().LoadFailed);
  EXPECT_EQ(window->Model().PolygonCount, 2);
  // The temporary folder removes its files by their names as text, which this one's is not.
  EXPECT_EQ(unlink(bytes.constData()), 0);
}

// ---------------------------------------------------------------------------------------------------------
// The shown model loaded again when its file changes

struct FileChangeCase {
  const char* name;
  std::function<void(const QString& path)> change;
};

TEST_F(MainFilesTest, AShownFileChangedOnDiskIsDrawnAnewKeepingTheView) {
  const FileChangeCase cases[] = {
      {"written anew in place", [](const QString& path) { ASSERT_TRUE(WriteFile(path, kTwoTriangles)); }},
      {"written in two pieces",
       [](const QString& path) {
         QFile file(path);
         ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
         // The first 20 bytes are two vertex lines of 8 bytes each and "v 0 " of the third, so the
         // cut falls inside a line and no face has been written yet.
         file.write(kTwoTriangles.left(20));
         // Without the flush, the first piece could stay in QFile's buffer and both would reach
         // the disk together.
         file.flush();
         // qWait keeps the event loop running, so the window may notice the half-written file
         // before the rest arrives.
         QTest::qWait(20);
         file.write(kTwoTriangles.mid(20));
       }},
      {"replaced by a rename, as editors save",
       [](const QString& path) {
         const QString saved = path + ".new";
         ASSERT_TRUE(WriteFile(saved, kTwoTriangles));
         // std::rename replaces an existing target in one step, while QFile::rename refuses when
         // the new name is taken.
         ASSERT_EQ(std::rename(QFile::encodeName(saved).constData(), QFile::encodeName(path).constData()), 0);
       }},
      // The replaced file lives on under another name: a watch left on it would see nothing more.
      {"replaced by a rename, the old file kept as a backup link",
       [](const QString& path) {
         // The hard link gives the old content a second name, "shown.obj~", so the rename below
         // takes away only its first name and the old file is not deleted.
         ASSERT_EQ(link(QFile::encodeName(path).constData(), QFile::encodeName(path + "~").constData()), 0);
         const QString saved = path + ".new";
         ASSERT_TRUE(WriteFile(saved, kTwoTriangles));
         ASSERT_EQ(std::rename(QFile::encodeName(saved).constData(), QFile::encodeName(path).constData()), 0);
       }},
  };
  for (const FileChangeCase& test : cases) {
    SCOPED_TRACE(test.name);
    // A new folder for each case, so backups and earlier models don't turn up in the next case's
    // list.
    const QTemporaryDir folder;
    const QString path = AddFile("shown.obj", kOneTriangle, folder);
    StoreAndScan(folder.path());
    SelectCaption("shown");
    StandStill();
    ASSERT_EQ(window->Model().PolygonCount, 1);
    // Moves the zoom off its starting value; otherwise a reload that reset the view would pass the
    // zoom check below.
    Child<QToolButton>(*window, "butZoomIn")->click();
    Meshes()->setCurrentRow(0);
    // A copy, so it keeps the values from before the change while the window's own view moves on.
    const scene::View view = window->View();
    const QImage before = Scene()->grabFramebuffer();

    test.change(path);
    // The load follows the change at some later time, so the count is polled while events are
    // processed, and the wait ends as soon as the count is 2.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->Model().PolygonCount == 2; }, kChangeSeenMs));
    SettleWindows();
    EXPECT_TRUE(window->ModelLoaded());
    EXPECT_FALSE(window->Model().LoadFailed);
    EXPECT_EQ(PolygonsPanel(), QStringLiteral("2 "));
    EXPECT_NE(Scene()->grabFramebuffer(), before) << "the new model is drawn";
    EXPECT_EQ(SelectedDiskPath(), QFile::encodeName(path));
    EXPECT_EQ(Meshes()->currentRow(), 0) << "the selected mesh stays selected";
    EXPECT_EQ(window->View().selectedMesh, 0);
    EXPECT_EQ(window->View().zoomDivisor, view.zoomDivisor);
    // The frame that loads turns the model a step, as every load does.
    EXPECT_NEAR(window->View().rotationX, view.rotationX, 1.0f);
    EXPECT_NEAR(window->View().rotationY, view.rotationY, 1.0f);

    // Watched still, the replacement included.
    ASSERT_TRUE(WriteFile(path, kOneTriangle));
    // The count going from 2 back to 1 shows that a second change was noticed, on the file that
    // took the first one's place.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->Model().PolygonCount == 1; }, kChangeSeenMs));
  }
}

TEST_F(MainFilesTest, AShownFileDeletedGivesTheOrangeLightAndComesBackWhenMadeAgain) {
  const QString path = AddFile("shown.obj", kOneTriangle, dropped);
  StoreAndScan(dropped.path());
  SelectCaption("shown");
  ASSERT_FALSE(window->Model().LoadFailed);

  ASSERT_TRUE(QFile::remove(path));
  EXPECT_TRUE(QTest::qWaitFor([&] { return window->Model().LoadFailed; }, kChangeSeenMs));
  // A failed load still counts as loaded: the window has dealt with the file, and LoadFailed
  // carries the outcome.
  EXPECT_TRUE(window->ModelLoaded());
  EXPECT_FALSE(window->Model().LoadError.empty());
  EXPECT_EQ(window->barStatusPanelHint(0).toStdString(), window->Model().LoadError) << "the light says why";
  EXPECT_TRUE(warnings.empty()) << "as a failed load: no box";

  // The same path is made anew with other content, so a count of 2 can't be left over from the
  // first load.
  ASSERT_TRUE(WriteFile(path, kTwoTriangles));
  EXPECT_TRUE(QTest::qWaitFor([&] { return window->Model().PolygonCount == 2; }, kChangeSeenMs));
  EXPECT_FALSE(window->Model().LoadFailed);
}

// ---------------------------------------------------------------------------------------------------------
// F5: the folders scanned again

TEST_F(MainFilesTest, F5FindsNewModelsAndKeepsTheSelection) {
  AddFile("first.obj", kOneTriangle, stored);
  StoreAndScan(stored.path());
  SelectCaption("first");
  Meshes()->setCurrentRow(0);
  // Added after the scan, and the check below finds it still unlisted, so its later appearance is
  // the work of F5.
  AddFile("added.obj", kTwoTriangles, stored);
  ASSERT_EQ(Captions(), QStringList{"first"});

  PressKeys(QKeySequence(Qt::Key_F5));
  EXPECT_EQ(Captions(), (QStringList{"added", "first"}));
  EXPECT_EQ(SelectedDiskPath(), QFile::encodeName(stored.path() + "/first.obj"));
  EXPECT_TRUE(window->ModelLoaded());
  EXPECT_EQ(window->LoadedPath(), stored.path() + "/first.obj");
  EXPECT_EQ(window->Model().PolygonCount, 1);
  // The mesh selection is kept as well, not only the model's row.
  EXPECT_EQ(Meshes()->currentRow(), 0);

  // A selected model that is gone leaves no selection.
  ASSERT_TRUE(QFile::remove(stored.path() + "/first.obj"));
  PressKeys(QKeySequence(Qt::Key_F5));
  EXPECT_EQ(Captions(), QStringList{"added"});
  // The selection doesn't move on to "added", although that is the only model left.
  EXPECT_TRUE(Files()->selectedItems().isEmpty());
  EXPECT_EQ(StoredPathList(), stored.path());
}

// ---------------------------------------------------------------------------------------------------------
// Pictures of the view

TEST_F(MainFilesTest, CtrlSSavesTheViewsPixelsAndTheNextDialogStartsThere) {
  // The space in the name shows that the suggested file name takes over the whole caption.
  AddFile("box model.obj", kTwoTriangles, stored);
  StoreAndScan(stored.path());
  SelectCaption("box model");
  StandStill();
  QTemporaryDir pictures;
  savePath = pictures.path() + "/picture.png";

  PressKeys(QKeySequence(Qt::CTRL | Qt::Key_S));
  ASSERT_EQ(suggestedPaths.size(), 1);
  EXPECT_EQ(QFileInfo(suggestedPaths[0]).fileName(), QStringLiteral("box model.png"));
  const QImage saved(savePath, "PNG");
  ASSERT_FALSE(saved.isNull());
  // Grabbed only after the save, so the two pictures can be equal only because StandStill() has
  // stopped the model.
  const QImage view = Scene()->grabFramebuffer();
  // The framebuffer is measured in device pixels and the widget's size is not: at a ratio of 2, a
  // view 400 wide gives a picture 800 wide.
  EXPECT_EQ(saved.size(), Scene()->size() * Scene()->devicePixelRatio());
  EXPECT_EQ(Comparable(saved), Comparable(view));
  EXPECT_TRUE(warnings.empty());

  savePath.clear();  // the user cancels: nothing is written
  PressKeys(QKeySequence(Qt::CTRL | Qt::Key_S));
  ASSERT_EQ(suggestedPaths.size(), 2);
  // The folder comes from the last save but the name from the shown model: "box model.png", not
  // the "picture.png" chosen before.
  EXPECT_EQ(suggestedPaths[1], pictures.path() + "/box model.png");
  EXPECT_TRUE(warnings.empty());

  // Remembered beyond this run.
  window.reset();
  OpenWindow();
  PressKeys(QKeySequence(Qt::CTRL | Qt::Key_S));
  ASSERT_EQ(suggestedPaths.size(), 3);
  // Nothing has been scanned or shown in the new window, so only the folder is compared and not
  // the suggested name.
  EXPECT_EQ(QFileInfo(suggestedPaths[2]).absolutePath(), pictures.path());
}

TEST_F(MainFilesTest, APictureThatCannotBeWrittenIsNamedInAWarning) {
  QTemporaryDir pictures;
  // The parent folder doesn't exist, which makes the write fail whatever rights the test runs
  // with.
  savePath = pictures.path() + "/missing folder/picture.png";
  PressKeys(QKeySequence(Qt::CTRL | Qt::Key_S));
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].text, "The picture could not be saved as  " + savePath);
  EXPECT_FALSE(QFile::exists(savePath));
  // Not remembered: nothing was saved there.
  PressKeys(QKeySequence(Qt::CTRL | Qt::Key_S));
  ASSERT_EQ(suggestedPaths.size(), 2);
  // With no folder remembered the dialog starts in the home folder, and with no model shown the
  // name is "view.png".
  EXPECT_EQ(suggestedPaths[1], QDir::homePath() + "/view.png");
}

TEST_F(MainFilesTest, CtrlCCopiesTheViewsPixels) {
  AddFile("box.obj", kTwoTriangles, stored);
  StoreAndScan(stored.path());
  SelectCaption("box");
  StandStill();
  // Emptied first, so a picture already on the clipboard can't pass for the copied one.
  QGuiApplication::clipboard()->clear();
  // Item views have a Ctrl+C of their own that copies the current row's text, so the focus is put
  // on the view and not left in the list.
  Scene()->setFocus();
  PressKeys(QKeySequence(Qt::CTRL | Qt::Key_C));
  const QImage copied = QGuiApplication::clipboard()->image();
  ASSERT_FALSE(copied.isNull());
  EXPECT_EQ(Comparable(copied), Comparable(Scene()->grabFramebuffer()));
}

// Settings text with one good or bad value, and what the window should make of it. A bad value
// must cost only the setting it belongs to.
struct PictureFolderSettingsCase {
  const char* name;
  const char* settings;  // %1 stands for the picture folder
  // Whether the save dialog should start in the folder from the settings.
  bool folderRead;
  bool autoRotate;
};

// With AUTO_ROTATE=text the rotate button keeps its checked default and the folder is still read.
// With PICTURE_FOLDER=@Rect(1 2 3 4), which QSettings reads as a rectangle and not a string, the
// folder is dropped while AUTO_ROTATE=0 still takes effect.
TEST_F(MainFilesTest, ThePictureFolderIsReadInAStepOfItsOwn) {
  QTemporaryDir pictures;
  const PictureFolderSettingsCase cases[] = {
      {"both good", "[General]\nAUTO_ROTATE=0\nPICTURE_FOLDER=%1\n", true, false},
      {"a bad view value", "[General]\nAUTO_ROTATE=text\nPICTURE_FOLDER=%1\n", true, true},
      {"a bad folder value", "[General]\nAUTO_ROTATE=0\nPICTURE_FOLDER=@Rect(1 2 3 4)\n", false, false},
  };
  for (const PictureFolderSettingsCase& test : cases) {
    SCOPED_TRACE(test.name);
    window.reset();
    // Written while no window is open and before OpenWindow, as the button is checked straight
    // after opening.
    settings.Write(QString::fromLatin1(test.settings).replace("%1", pictures.path()).toUtf8());
    OpenWindow();
    EXPECT_EQ(Child<QToolButton>(*window, "butRotate")->isChecked(), test.autoRotate);
    // Each case asks for one picture, so the paths of earlier cases must go for the count of 1
    // below to hold.
    suggestedPaths.clear();
    PressKeys(QKeySequence(Qt::CTRL | Qt::Key_S));
    ASSERT_EQ(suggestedPaths.size(), 1);
    // For the bad folder value this asks only that the dialog starts somewhere else, without
    // saying where.
    EXPECT_EQ(QFileInfo(suggestedPaths[0]).absolutePath() == pictures.path(), test.folderRead);
  }
}

}  // namespace
