// The catalogue's grid of pictures in the real main window: the pictures it takes from the desktop's
// thumbnail cache and the ones it has the thumbnailer make, the failures it records, the toggle and its
// setting, and selection, keys and hidden rows shared with the list.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <utime.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListView>
#include <QToolButton>
#include <QTreeWidget>
#include <functional>
#include <memory>

#include "BoxModels.h"
#include "CatalogueGrid.h"
#include "CatalogueItem.h"
#include "FButton.h"
#include "GuiTestSupport.h"
#include "MainUnit.h"
#include "Registry.h"

namespace {

constexpr int kDrawTimeoutMs = 90000;  // a thumbnailer run on a busy machine with software OpenGL

class GridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    registry = std::make_unique<SettingsRegistry>(settings.Path());
    OpenWindow();
  }

  // The window takes its thumbnail cache from the environment as it is made. The variable is put back
  // at once: OpenGL's own shader cache in this process follows it too, and would outlive the folder.
  void OpenWindow() {
    const bool wasSet = qEnvironmentVariableIsSet("XDG_CACHE_HOME");
    const QByteArray before = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cacheHome.path()));
    window = std::make_unique<TMainForm>(*registry, pathList);
    if (wasSet)
      qputenv("XDG_CACHE_HOME", before);
    else
      qunsetenv("XDG_CACHE_HOME");
    Child<QTimer>(*window, "tmrLoadFiles")->stop();  // each test scans when it is ready
    window->SetSampleDirectories({});
    UseThumbnailer(QStringLiteral(QUORVI_THUMBNAILER), "logged");
    ASSERT_TRUE(ShowActive(*window, QSize(1000, 700)));
  }

  // The thumbnailer the grid runs: a script that logs the URI each run is given (one line per run), then
  // does what `then` says: run `program` ("exec" it), or else run the shell text `then` itself.
  void UseThumbnailer(const QString& program, const char* name, const QString& then = {}) {
    const QString script = tools.filePath(QLatin1String(name));
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        "#!/bin/sh\necho \"$5\" >> '" + QFile::encodeName(RunLog()) + "'\n" +
        (then.isEmpty() ? "exec '" + QFile::encodeName(program) + "' \"$@\"\n" : then.toUtf8() + "\n"));
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    Grid()->SetThumbnailer(script);
  }

  QString RunLog() const { return tools.filePath(QStringLiteral("runs.log")); }
  // The URIs of the thumbnailer's runs so far.
  QStringList Runs() const {
    QFile log(RunLog());
    if (!log.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }

  QString AddModel(const QString& name, const std::string& bytes) const {
    const QString path = models.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    return path;
  }

  void Scan() {
    pathList = {models.path().toStdString()};
    window->tmrLoadFilesTimer();
    SettleWindows();
  }

  // Lets the event loop run until `condition` holds; false when it still does not after `timeoutMs`.
  static bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 20000) {
    return QTest::qWaitFor(condition, timeoutMs);
  }

  catalogue::Grid* Grid() const { return Child<catalogue::Grid>(*window, "lstGrid"); }
  QTreeWidget* Files() const { return Child<QTreeWidget>(*window, "lstFiles"); }
  TFButton* GridButton() const { return Child<TFButton>(*window, "butGrid"); }

  // The list's row of the model called `caption`.
  QModelIndex ListIndexOf(const QString& caption) const {
    const QList<QTreeWidgetItem*> found = Files()->findItems(caption, Qt::MatchExactly);
    return found.size() == 1 ? Files()->model()->index(Files()->indexOfTopLevelItem(found[0]), 0)
                             : QModelIndex();
  }
  // Its cell in the grid.
  QModelIndex IndexOf(const QString& caption) const { return Grid()->CellOf(ListIndexOf(caption)); }

  // The cell's pixels as the grid shows them.
  QImage Cell(const QModelIndex& index) const {
    return Grid()->viewport()->grab(Grid()->visualRect(index)).toImage();
  }

  static int CountNear(const QImage& image, QColor colour, int tolerance = 6) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QColor pixel = image.pixelColor(x, y);
        if (std::abs(pixel.red() - colour.red()) <= tolerance &&
            std::abs(pixel.green() - colour.green()) <= tolerance &&
            std::abs(pixel.blue() - colour.blue()) <= tolerance)
          ++count;
      }
    }
    return count;
  }

  // The URI the cache knows a file in the models folder by; the folder's name holds no character that
  // needs encoding.
  QString UriOf(const QString& path) const { return QStringLiteral("file://") + path; }
  QString CachePath(const char* folder, const QString& uri) const {
    return cacheHome.path() + QStringLiteral("/thumbnails/") + QLatin1String(folder) + QLatin1Char('/') +
           QString::fromLatin1(QCryptographicHash::hash(uri.toLatin1(), QCryptographicHash::Md5).toHex()) +
           QStringLiteral(".png");
  }

  static qint64 MTimeOf(const QString& path) { return QFileInfo(path).lastModified().toSecsSinceEpoch(); }

  // A picture of `colour` in the cache for the file at `path`, tagged with `mtime`.
  void WritePicture(const char* folder, const QString& path, qint64 mtime, QColor colour) const {
    const QString picturePath = CachePath(folder, UriOf(path));
    QDir().mkpath(QFileInfo(picturePath).absolutePath());
    QImage picture(128, 128, QImage::Format_ARGB32);
    picture.fill(colour);
    picture.setText(QStringLiteral("Thumb::URI"), UriOf(path));
    picture.setText(QStringLiteral("Thumb::MTime"), QString::number(mtime));
    ASSERT_TRUE(picture.save(picturePath, "PNG"));
  }

  void ShowGrid() {
    if (!GridButton()->isChecked()) GridButton()->click();
    SettleWindows();
    ASSERT_TRUE(Grid()->isVisible());
  }

  SettingsFile settings;
  QTemporaryDir cacheHome;
  QTemporaryDir models;
  QTemporaryDir tools;
  std::unique_ptr<SettingsRegistry> registry;
  std::vector<std::string> pathList;
  std::unique_ptr<TMainForm> window;
};

TEST_F(GridTest, ShowsPicturesFromTheCacheAndRemakesStaleOnes) {
  const QString fresh = AddModel(QStringLiteral("Fresh.obj"), quorvi::boxes::BoxOBJ());
  const QString stale = AddModel(QStringLiteral("Stale.obj"), quorvi::boxes::BoxOBJ());
  WritePicture("normal", fresh, MTimeOf(fresh), Qt::magenta);
  WritePicture("normal", stale, MTimeOf(stale) - 1, Qt::green);
  WritePicture("large", stale, MTimeOf(stale) - 1, Qt::green);
  // Runs that end without a word: no picture, and nothing recorded against the file.
  UseThumbnailer({}, "silent", QStringLiteral("exit 1"));
  Scan();
  ShowGrid();

  const QModelIndex freshRow = IndexOf(QStringLiteral("Fresh"));
  const QModelIndex staleRow = IndexOf(QStringLiteral("Stale"));
  ASSERT_TRUE(WaitUntil([&] { return CountNear(Cell(freshRow), Qt::magenta) > 80 * 80; }));
  ASSERT_TRUE(WaitUntil([&] { return Grid()->PictureOf(staleRow).failed; }));
  SettleWindows();
  EXPECT_EQ(CountNear(Cell(staleRow), Qt::green), 0);
  EXPECT_EQ(Runs(), QStringList{UriOf(stale)});
  EXPECT_FALSE(QFile::exists(CachePath("fail/quorvi3d", UriOf(stale))));
}

TEST_F(GridTest, MakesMissingPicturesInTheBackgroundAndRecordsBrokenModels) {
  const QString box = AddModel(QStringLiteral("Box.3ds"), quorvi::boxes::Box3DS());
  // The box, then a line that cannot be read: the model does not load whole.
  const QString broken = AddModel(QStringLiteral("Broken.obj"), quorvi::boxes::BoxOBJ() + "v 1 2 z\n");
  Scan();
  ShowGrid();
  const QModelIndex boxRow = IndexOf(QStringLiteral("Box"));
  // The grid is up and takes input while its pictures are made.
  Files()->setCurrentItem(Files()->topLevelItem(ListIndexOf(QStringLiteral("Box")).row()));
  ASSERT_TRUE(WaitUntil([&] { return window->LoadedPath() == models.path() + QStringLiteral("/Box.3ds"); }))
      << window->LoadedPath().toStdString();

  const QString large = CachePath("large", UriOf(box));
  ASSERT_TRUE(WaitUntil([&] { return Grid()->PictureOf(boxRow).image != nullptr; }, kDrawTimeoutMs));
  const QImage written(large, "PNG");
  ASSERT_FALSE(written.isNull());
  EXPECT_EQ(written.size(), QSize(256, 256));
  EXPECT_EQ(written.text(QStringLiteral("Thumb::URI")), UriOf(box));
  EXPECT_EQ(written.text(QStringLiteral("Thumb::MTime")), QString::number(MTimeOf(box)));
  const QImage normal(CachePath("normal", UriOf(box)), "PNG");
  EXPECT_EQ(normal.size(), QSize(128, 128));
  EXPECT_EQ(normal.text(QStringLiteral("Thumb::MTime")), QString::number(MTimeOf(box)));
  // The cell shows it: the picture's middle colour is in the cell.
  SettleWindows();
  const QColor middle = written.pixelColor(128, 128);
  ASSERT_EQ(middle.alpha(), 255);
  EXPECT_GT(CountNear(Cell(boxRow), middle), 50);

  const QModelIndex brokenRow = IndexOf(QStringLiteral("Broken"));
  const QString failure = CachePath("fail/quorvi3d", UriOf(broken));
  ASSERT_TRUE(WaitUntil([&] { return QFile::exists(failure); }, kDrawTimeoutMs));
  ASSERT_TRUE(WaitUntil([&] { return Grid()->PictureOf(brokenRow).failed; }));
  EXPECT_EQ(QImage(failure, "PNG").text(QStringLiteral("Thumb::URI")), UriOf(broken));
  EXPECT_FALSE(QFile::exists(CachePath("large", UriOf(broken))));
  EXPECT_EQ(Runs().count(UriOf(box)), 1);
  EXPECT_EQ(Runs().count(UriOf(broken)), 1);

  // Scanned again, both files are looked up anew: neither is run again.
  Scan();
  ASSERT_TRUE(WaitUntil([&] { return Grid()->PictureOf(IndexOf(QStringLiteral("Broken"))).failed; }));
  ASSERT_TRUE(WaitUntil([&] { return Grid()->PictureOf(IndexOf(QStringLiteral("Box"))).image != nullptr; }));
  EXPECT_EQ(Runs().size(), 2);

  // A changed file is tried again.
  const utimbuf later{MTimeOf(broken) + 10, MTimeOf(broken) + 10};
  ASSERT_EQ(::utime(QFile::encodeName(broken).constData(), &later), 0);
  Scan();
  ASSERT_TRUE(WaitUntil([&] { return Runs().count(UriOf(broken)) == 2; }, kDrawTimeoutMs));
  ASSERT_TRUE(WaitUntil(
      [&] {
        return QImage(failure, "PNG").text(QStringLiteral("Thumb::MTime")) ==
               QString::number(MTimeOf(broken));
      },
      kDrawTimeoutMs));
}

TEST_F(GridTest, NeverPicturesTheCachesOwnFiles) {
  const QString inside = cacheHome.path() + QStringLiteral("/thumbnails/kept");
  QDir().mkpath(inside);
  QFile file(inside + QStringLiteral("/Box.obj"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray::fromStdString(quorvi::boxes::BoxOBJ()));
  file.close();
  pathList = {inside.toStdString()};
  window->tmrLoadFilesTimer();
  ShowGrid();
  ASSERT_TRUE(WaitUntil([&] { return Grid()->PictureOf(IndexOf(QStringLiteral("Box"))).failed; }));
  EXPECT_TRUE(Runs().isEmpty());
}

TEST_F(GridTest, RunsStillGoingEndWhenTheGridOrTheWindowCloses) {
  const QString pidFile = tools.filePath(QStringLiteral("pid"));
  UseThumbnailer({}, "sleeper", QStringLiteral("echo $$ > '%1'\nexec sleep 600").arg(pidFile));
  AddModel(QStringLiteral("Box.obj"), quorvi::boxes::BoxOBJ());
  Scan();
  for (const bool closeWindow : {false, true}) {
    QFile::remove(pidFile);
    ShowGrid();
    ASSERT_TRUE(WaitUntil([&] { return QFileInfo(pidFile).size() > 0; }));
    QFile pid(pidFile);
    ASSERT_TRUE(pid.open(QIODevice::ReadOnly));
    const pid_t run = pid.readAll().trimmed().toInt();
    ASSERT_GT(run, 0);
    ASSERT_EQ(::kill(run, 0), 0);
    if (closeWindow)
      window->close();
    else
      GridButton()->click();  // back to the list
    EXPECT_FALSE(Grid()->isVisible());
    // Killed and reaped: the process is gone.
    EXPECT_EQ(::kill(run, 0), -1) << (closeWindow ? "window closed" : "list shown");
  }
}

TEST_F(GridTest, ButtonAndCtrlGSwitchViewsAndTheChoiceIsKept) {
  Scan();
  EXPECT_TRUE(Files()->isVisible());
  EXPECT_FALSE(Grid()->isVisible());
  GridButton()->click();
  SettleWindows();
  EXPECT_TRUE(Grid()->isVisible());
  EXPECT_FALSE(Files()->isVisible());
  QTest::keyClick(window.get(), Qt::Key_G, Qt::ControlModifier);
  SettleWindows();
  EXPECT_TRUE(Files()->isVisible());
  EXPECT_FALSE(Grid()->isVisible());
  EXPECT_FALSE(GridButton()->isChecked());
  QTest::keyClick(window.get(), Qt::Key_G, Qt::ControlModifier);
  SettleWindows();
  EXPECT_TRUE(Grid()->isVisible());
  EXPECT_TRUE(GridButton()->toolTip().contains(QStringLiteral("Ctrl+G")));

  window->close();
  EXPECT_EQ(settings.Value("CATALOGUE_VIEW").toInt(), 1);
  OpenWindow();
  EXPECT_TRUE(Grid()->isVisible());
  EXPECT_FALSE(Files()->isVisible());
  GridButton()->click();
  window->close();
  EXPECT_EQ(settings.Value("CATALOGUE_VIEW").toInt(), 0);
}

TEST_F(GridTest, StoredViewIsReadInAStepOfItsOwn) {
  const struct {
    const char* stored;
    bool grid;
  } cases[] = {{"1", true}, {"0", false}, {"7", false}, {"grid", false}};
  for (const auto& [stored, grid] : cases) {
    window.reset();
    // A bad view value leaves the list; the background, read in the step before, is still taken.
    settings.Write(QByteArray("[General]\nBACKGROUND=1\nCATALOGUE_VIEW=") + stored + "\n");
    OpenWindow();
    EXPECT_EQ(Grid()->isVisible(), grid) << stored;
    EXPECT_EQ(GridButton()->isChecked(), grid) << stored;
    EXPECT_TRUE(window->View().lightBackground) << stored;
  }
}

TEST_F(GridTest, SelectionKeysAndTypeAheadAreTheLists) {
  for (const char* name : {"Alpha", "Sierra", "Tango"})
    AddModel(QLatin1String(name) + QStringLiteral(".obj"), quorvi::boxes::BoxOBJ());
  Scan();
  ShowGrid();

  // A click on a cell selects the list's row and loads its model.
  const QModelIndex sierra = IndexOf(QStringLiteral("Sierra"));
  QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, {}, Grid()->visualRect(sierra).center());
  SettleWindows();
  ASSERT_EQ(Files()->selectedItems().size(), 1);
  EXPECT_EQ(Files()->selectedItems()[0]->text(0), QStringLiteral("Sierra"));
  ASSERT_TRUE(WaitUntil([&] {
    return window->LoadedPath() == models.path() + QStringLiteral("/Sierra.obj");
  })) << window->LoadedPath().toStdString();

  // The arrows move through the cells, and the list follows.
  Grid()->setFocus();
  QTest::keyClick(Grid(), Qt::Key_Right);
  SettleWindows();
  EXPECT_EQ(Files()->currentItem()->text(0), QStringLiteral("Tango"));
  ASSERT_TRUE(WaitUntil([&] { return window->LoadedPath() == models.path() + QStringLiteral("/Tango.obj"); }))
      << window->LoadedPath().toStdString();

  // Typed letters pick a row by its name, and "s" stays the grid's, not "show selected mesh only".
  QTest::keyClicks(Grid(), QStringLiteral("si"));
  SettleWindows();
  EXPECT_EQ(Files()->currentItem()->text(0), QStringLiteral("Sierra"));
  EXPECT_FALSE(Child<QToolButton>(*window, "butShowSel")->isChecked());

  // A row picked in the list is the grid's current cell.
  Files()->setCurrentItem(Files()->topLevelItem(ListIndexOf(QStringLiteral("Alpha")).row()));
  EXPECT_EQ(Grid()->currentIndex().row(), IndexOf(QStringLiteral("Alpha")).row());
}

TEST_F(GridTest, TakesTheListsHiddenRows) {
  for (const char* name : {"Alpha", "Bravo", "Charlie"})
    AddModel(QLatin1String(name) + QStringLiteral(".obj"), quorvi::boxes::BoxOBJ());
  Scan();
  ShowGrid();
  const int bravo = ListIndexOf(QStringLiteral("Bravo")).row();
  const int charlie = ListIndexOf(QStringLiteral("Charlie")).row();
  const QRect bravoCell = Grid()->visualRect(IndexOf(QStringLiteral("Bravo")));

  Files()->setRowHidden(bravo, QModelIndex(), true);
  Grid()->TakeHiddenRows();
  SettleWindows();
  EXPECT_FALSE(IndexOf(QStringLiteral("Bravo")).isValid());
  ASSERT_TRUE(IndexOf(QStringLiteral("Charlie")).isValid());
  EXPECT_EQ(Grid()->visualRect(IndexOf(QStringLiteral("Charlie"))), bravoCell);  // the next cell moves up

  // A selected row the list hides stays the list's selection.
  Files()->setCurrentItem(Files()->topLevelItem(charlie));
  Files()->setRowHidden(charlie, QModelIndex(), true);
  Grid()->TakeHiddenRows();
  SettleWindows();
  ASSERT_EQ(Files()->selectionModel()->selectedRows().size(), 1);
  EXPECT_EQ(Files()->selectionModel()->selectedRows()[0].row(), charlie);

  Files()->setRowHidden(bravo, QModelIndex(), false);
  Files()->setRowHidden(charlie, QModelIndex(), false);
  Grid()->TakeHiddenRows();
  SettleWindows();
  EXPECT_EQ(Grid()->visualRect(IndexOf(QStringLiteral("Bravo"))), bravoCell);
  EXPECT_EQ(Grid()->currentIndex(), IndexOf(QStringLiteral("Charlie")));

  // Told while the list is shown, the grid has the rows hidden once it shows.
  GridButton()->click();
  Files()->setRowHidden(charlie, QModelIndex(), true);
  Grid()->TakeHiddenRows();
  ShowGrid();
  EXPECT_FALSE(IndexOf(QStringLiteral("Charlie")).isValid());
  EXPECT_TRUE(IndexOf(QStringLiteral("Bravo")).isValid());
}

}  // namespace
