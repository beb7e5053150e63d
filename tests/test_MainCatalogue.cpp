// The catalogue: scanning the model directories, the rows' fields, colours, tooltips and order, and
// the first start with no directory.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QTextDocument>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "BoxModels.h"
#include "CatalogueItem.h"
#include "FButton.h"
#include "Formats.h"
#include "GuiTestSupport.h"
#include "LoadingUnit.h"
#include "MainUnit.h"
#include "PathListUnit.h"
#include "Readers.h"
#include "RecordingSink.h"
#include "Registry.h"
#include "StatusBar.h"

namespace {

// Runs the real main window on temporary settings and model directories and checks what it lists,
// colours, sorts and loads. A fixture builds the window with its two companion forms and stops the
// scan timer; a test then writes files, calls the timer's slot to scan, selects a row to load it,
// and reads the outcome from the rows, the window's model state and the status light. Derived
// fixtures add names that are not UTF-8 and paths that hold no readable file. Warnings go into a
// list, so no message box waits for an answer.
struct Warning {
  QString caption, text;
};

// Owns the window and everything it refers to. The order in a test is files first, then Scan or
// the timer's slot, then a selection, with SettleWindows after each step that the window has to
// react to.
class CatalogueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Names collate as an English-speaking user's would, whatever locale runs the tests.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    registry = std::make_unique<SettingsRegistry>(settings.Path());
    window = std::make_unique<TMainForm>(*registry, pathList);
    Child<QTimer>(*window, "tmrLoadFiles")->stop();  // each test scans when it is ready
    // Keeps a sample model near the test program from being picked up. The test of the sample sets
    // its own directory.
    window->SetSampleDirectories({});
    // Stands in for the message box, which would block the test until someone closed it.
    window->ShowWarning = [this](const QString& caption, const QString& text) {
      warnings.push_back({caption, text});
    };
    pathListForm = std::make_unique<TPathListForm>(*registry, pathList);
    loadingForm = std::make_unique<TLoadingForm>();
    // The window gets plain pointers; the fixture keeps ownership of both forms.
    window->SetCompanions(pathListForm.get(), loadingForm.get());
    window->show();
    SettleWindows();
  }

  // Returns the path with the name exactly as given, which matters to tests that compare it with
  // the lower-cased path shown in the list.
  QString AddFile(const QString& name, const QByteArray& content) const {
    const QString path = models.path() + QLatin1Char('/') + name;
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(content);
    return path;
  }

  static QByteArray SampleBytes() {
    QFile sample(QStringLiteral(QUORVI_SAMPLE_3DS));
    sample.open(QIODevice::ReadOnly);
    return sample.readAll();
  }

  // Replaces the list in place, because the window and the editor were given this very vector. An
  // empty argument leads to the first start without a directory. Paths pass through QString here,
  // so names that are not UTF-8 must go into pathList directly.
  void Scan(const std::vector<QString>& directories) {
    pathList.clear();
    for (const QString& directory : directories) pathList.push_back(directory.toStdString());
    // Calls the slot the stopped timer would have called, so the scan runs at once and at a known
    // moment.
    window->tmrLoadFilesTimer();
    SettleWindows();
  }

  QTreeWidget* Files() const { return Child<QTreeWidget>(*window, "lstFiles"); }

  // Returns copies, which stay valid when a later scan replaces the tree's items.
  std::vector<catalogue::Row> Rows() const {
    std::vector<catalogue::Row> rows;
    for (int i = 0; i < Files()->topLevelItemCount(); ++i)
      rows.push_back(catalogue::RowOf(*Files()->topLevelItem(i)));
    return rows;
  }

  // In the order shown, so it checks the sorting and the selection of files at once.
  QStringList Captions() const {
    QStringList captions;
    for (const catalogue::Row& row : Rows()) captions << row.caption;
    return captions;
  }

  // Declared ahead of the registry that opens its path, as the registry and pathList stand ahead
  // of the window that uses them. Members are destroyed in reverse, so what the window refers to
  // outlives it.
  SettingsFile settings;
  QTemporaryDir models;
  std::unique_ptr<SettingsRegistry> registry;
  std::vector<std::string> pathList;  // the model directories the window scans and the editor edits
  std::unique_ptr<TMainForm> window;
  std::unique_ptr<TPathListForm> pathListForm;
  std::unique_ptr<TLoadingForm> loadingForm;
  std::vector<Warning> warnings;
};

TEST_F(CatalogueTest, ListsReadableModelsOfRegularFilesOnly) {
  const QByteArray model = SampleBytes();
  const QString ship = AddFile("Ship.3DS", model);
  // Good bytes under a foreign extension, so the name alone must keep it out. The next two files
  // have the right extension and fail by their content.
  AddFile("notes.txt", model);
  AddFile("fake.3ds", "not a model at all");
  AddFile("empty.3ds", "");
  QDir(models.path()).mkdir("folder.3ds");
  // Opening a FIFO would block the scan for good.
  ASSERT_EQ(mkfifo(QFile::encodeName(models.path() + "/pipe.3ds").constData(), 0600), 0);
  QFile::link(QStringLiteral("/dev/zero"), models.path() + "/zero.3ds");

  // The second directory does not exist and must not stop the scan of the first.
  Scan({models.path(), models.path() + "/missing"});
  ASSERT_EQ(Rows().size(), 1u);
  const catalogue::Row row = Rows()[0];
  EXPECT_EQ(row.caption, QStringLiteral("Ship"));
  EXPECT_EQ(row.type, quorvi::MT_3DS);
  // The shown path has its extension in lower case while the disk path keeps "Ship.3DS". Where
  // case counts, no file of the shown name exists, so loading must go by the disk path.
  EXPECT_EQ(row.fullPath, models.path() + "/Ship.3ds");
  EXPECT_EQ(row.diskPath, QFile::encodeName(ship));
  EXPECT_EQ(row.size, catalogue::SizeInKilobytes(static_cast<uint64_t>(model.size())));
  QTreeWidgetItem* item = Files()->topLevelItem(0);
  EXPECT_EQ(item->background(0).color(), QColor(223, 235, 246));
  EXPECT_EQ(item->toolTip(0), row.fullPath + " - " + row.size + " kb");
  EXPECT_FALSE(loadingForm->isVisible());
  // A scan of listed directories selects nothing, so no model is loaded until a row is chosen.
  EXPECT_TRUE(Files()->selectedItems().isEmpty());

  // Shown by its lower-cased name, opened by its name on disk.
  Files()->setCurrentItem(item);
  SettleWindows();
  EXPECT_FALSE(window->Model().LoadFailed);
  EXPECT_GT(window->Model().MeshCount, 0);
  EXPECT_EQ(window->LoadedPath(), row.fullPath);
}

TEST_F(CatalogueTest, EveryFormatIsListedInTypeOrderAndShown) {
  std::vector<quorvi::ModelType> types;
  for (const quorvi::boxes::ModelFile& box : quorvi::boxes::BoxInEveryFormat()) {
    AddFile(QString::fromStdString(box.fileName), QByteArray::fromStdString(box.bytes));
    types.push_back(quorvi::ModelTypeNamed(box.format));
  }
  // The list sorts by type at first start, so the sorted types are the expected sequence of rows
  // whatever order the boxes were written in.
  std::sort(types.begin(), types.end());
  Scan({models.path()});
  const std::vector<catalogue::Row> rows = Rows();
  ASSERT_EQ(rows.size(), types.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].fullPath.toStdString());
    EXPECT_EQ(rows[i].type, types[i]) << "sorted by type at first start";
    // The last part of the path. The caption expected below is the text before its first dot, so
    // "a.3ds" would give "a".
    const QString fileName = rows[i].fullPath.section(QLatin1Char('/'), -1);
    EXPECT_EQ(rows[i].caption, fileName.section(QLatin1Char('.'), 0, 0))
        << "the name without its extension, however long";
    EXPECT_EQ(Files()->topLevelItem(static_cast<int>(i))->background(0).color(),
              catalogue::TypeColour(rows[i].type));
    Files()->setCurrentItem(Files()->topLevelItem(static_cast<int>(i)));
    SettleWindows();
    EXPECT_FALSE(window->Model().LoadFailed);
    EXPECT_GT(window->Model().MeshCount, 0);
    EXPECT_GT(window->Model().PolygonCount, 0);
    Child<TGLControl>(*window, "glScene")->Render();
    const QImage frame = Child<TGLControl>(*window, "glScene")->grabFramebuffer();
    // A centre pixel of another colour than this grey shows that the model was really drawn, which
    // the counts above cannot tell.
    EXPECT_NE(frame.pixelColor(frame.width() / 2, frame.height() / 2), QColor(58, 58, 58));
  }
}

TEST(CatalogueSizes, KilobytesRoundHalfToEven) {
  // Exact halves go to the even neighbour: 512 bytes are 0.5 and give 0, 1536 are 1.5 and give 2,
  // 2560 are 2.5 and give 2. One byte over the half, 513, rounds up to 1.
  const struct {
    uint64_t bytes;
    const char* shown;
  } cases[] = {{0, "0"}, {512, "0"}, {513, "1"}, {1536, "2"}, {2560, "2"}, {3584, "4"}, {1023, "1"}};
  for (const auto& size : cases) EXPECT_EQ(catalogue::SizeInKilobytes(size.bytes), size.shown) << size.bytes;
}

TEST(CatalogueColours, OnePerFormat) {
  // Indexed by the type's number, so the order of the entries matters. The later formats are
  // checked by name below.
  const QColor expected[] = {{255, 255, 255}, {223, 235, 246}, {255, 223, 223}, {223, 255, 223},
                             {223, 223, 255}, {255, 255, 223}, {223, 255, 255}};
  for (quorvi::ModelType type = 0; type <= 6; ++type) EXPECT_EQ(catalogue::TypeColour(type), expected[type]);
  EXPECT_EQ(catalogue::TypeColour(quorvi::MT_PLY), QColor(226, 240, 203));
  EXPECT_EQ(catalogue::TypeColour(quorvi::MT_GLTF), QColor(240, 220, 250));
  EXPECT_EQ(catalogue::TypeColour(quorvi::MT_LWO2), QColor(205, 215, 250));
}

TEST_F(CatalogueTest, SortModesOrderTheRows) {
  // Rows are put straight into the tree, since sorting needs no files. Two share a type and a
  // directory, which makes the name decide between them.
  const catalogue::Row rows[] = {
      {"beta", quorvi::MT_ASC, "/b/beta.asc", "/b/beta.asc", "1"},
      {"alpha", quorvi::MT_OBJ, "/c/alpha.obj", "/c/alpha.obj", "1"},
      {"gamma", quorvi::MT_DXF, "/a/gamma.dxf", "/a/gamma.dxf", "1"},
      {"Delta", quorvi::MT_DXF, "/a/Delta.dxf", "/a/Delta.dxf", "1"},
  };
  for (const catalogue::Row& row : rows) Files()->addTopLevelItem(catalogue::MakeItem(row));
  const struct {
    QToolButton* button;
    QStringList order;
  } modes[] = {
      {Child<QToolButton>(*window, "butAlpha"), {"alpha", "beta", "Delta", "gamma"}},
      {Child<QToolButton>(*window, "butByType"), {"Delta", "gamma", "beta", "alpha"}},
      {Child<QToolButton>(*window, "butByPath"), {"Delta", "gamma", "beta", "alpha"}},
  };
  for (const auto& mode : modes) {
    SCOPED_TRACE(mode.button->objectName().toStdString());
    QTest::mouseClick(mode.button, Qt::LeftButton);
    EXPECT_TRUE(mode.button->isChecked());
    EXPECT_EQ(Captions(), mode.order);
  }
}

TEST_F(CatalogueTest, ResortingKeepsTheSelectionAndTheModel) {
  AddFile("zeta.3ds", SampleBytes());
  AddFile("alpha.3ds", SampleBytes());
  Scan({models.path()});
  // Both files have the same type, so the names decide and zeta is the second row. The ASSERT
  // below confirms it before the test relies on it.
  Files()->setCurrentItem(Files()->topLevelItem(1));
  SettleWindows();
  const QString loaded = window->LoadedPath();
  ASSERT_TRUE(loaded.endsWith("zeta.3ds"));
  const int meshes = window->Model().MeshCount;
  // Two sorts in a row, so the selected item is moved by one order and then by another.
  QTest::mouseClick(Child<QToolButton>(*window, "butAlpha"), Qt::LeftButton);
  QTest::mouseClick(Child<QToolButton>(*window, "butByPath"), Qt::LeftButton);
  SettleWindows();
  // The selection has to follow the file and not the row number.
  EXPECT_EQ(catalogue::RowOf(*Files()->selectedItems().value(0)).fullPath, loaded);
  EXPECT_EQ(window->LoadedPath(), loaded);
  EXPECT_TRUE(window->ModelLoaded());
  EXPECT_EQ(window->Model().MeshCount, meshes);
}

TEST_F(CatalogueTest, RescanLeavesNoSelectionAndTheSameFileLoadsAgain) {
  AddFile("one.3ds", SampleBytes());
  Scan({models.path()});
  Files()->setCurrentItem(Files()->topLevelItem(0));
  SettleWindows();
  ASSERT_FALSE(window->LoadedPath().isEmpty());
  Scan({models.path()});
  EXPECT_TRUE(Files()->selectedItems().isEmpty());
  // The path of the last load is cleared along with the selection; otherwise choosing the same
  // file again could pass for no change.
  EXPECT_TRUE(window->LoadedPath().isEmpty());
  Files()->setCurrentItem(Files()->topLevelItem(0));
  SettleWindows();
  EXPECT_FALSE(window->LoadedPath().isEmpty()) << "the rescan forgot the load: this is a new one";
  EXPECT_GT(window->Model().MeshCount, 0);
}

TEST_F(CatalogueTest, SampleBesideTheProgramIsListedAndShown) {
  QTemporaryDir programDir;
  QFile::copy(QStringLiteral(QUORVI_SAMPLE_3DS), programDir.path() + "/Sample.3ds");
  // Replaces the empty list from SetUp, so the first start finds a model in this directory.
  window->SetSampleDirectories({programDir.path()});
  Scan({});
  // The sample's directory joins the list in memory, which the window and the editor share.
  EXPECT_EQ(pathList, std::vector<std::string>{programDir.path().toStdString()});
  // Here the scan does select a row, unlike a scan of chosen directories, so the user sees a model
  // straight away.
  ASSERT_EQ(Files()->selectedItems().size(), 1);
  EXPECT_EQ(Files()->selectedItems()[0]->text(0), QStringLiteral("Sample"));
  EXPECT_TRUE(window->ModelLoaded());
  EXPECT_GT(window->Model().MeshCount, 0);
  EXPECT_TRUE(warnings.empty());
  // In memory only: the stored list stays empty.
  EXPECT_EQ(settings.Value(quorvi::kPathListValue).toString(), QString());
}

TEST_F(CatalogueTest, NoDirectoryAndNoSampleWarnsAndOpensTheEditor) {
  Scan({});
  // One warning, shown before the editor opens, tells why the editor is there.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].caption, QStringLiteral(" Quorvi3D warning"));
  EXPECT_EQ(warnings[0].text,
            QStringLiteral("No model directories are chosen !\rClick on the path list button to add some."));
  EXPECT_TRUE(pathListForm->isVisible());
  // With no directory in the list there is no earlier choice for Cancel to go back to.
  EXPECT_FALSE(pathListForm->findChild<TFButton*>("butCancel")->isEnabled());
  EXPECT_FALSE(loadingForm->isVisible());
  EXPECT_EQ(Files()->topLevelItemCount(), 0);
}

TEST_F(CatalogueTest, FileGivenAtStartIsListedWithItsDirectoryAndShown) {
  AddFile("first.3ds", SampleBytes());
  const QString wanted = AddFile("second.3ds", SampleBytes());
  // Must come before the scan, which takes in the file's directory and then selects the file.
  ASSERT_TRUE(window->OpenAtStart(wanted.toStdString()));
  window->tmrLoadFilesTimer();
  SettleWindows();
  EXPECT_TRUE(pathList.empty()) << "its directory is scanned for this run, not added to the list";
  EXPECT_EQ(Rows().size(), 2u);
  ASSERT_EQ(Files()->selectedItems().size(), 1);
  EXPECT_EQ(Files()->selectedItems()[0]->text(0), QStringLiteral("second"));
  EXPECT_TRUE(window->ModelLoaded());
  EXPECT_GT(window->Model().MeshCount, 0);
  EXPECT_EQ(settings.Value(quorvi::kPathListValue).toString(), QString()) << "the stored list is not changed";
}

TEST_F(CatalogueTest, DirectoryGivenAtStartIsScannedBesideTheStoredOnes) {
  QTemporaryDir stored;
  QFile::copy(QStringLiteral(QUORVI_SAMPLE_3DS), stored.path() + "/kept.3ds");
  AddFile("given.3ds", SampleBytes());
  // Set directly and followed by the timer's slot, because Scan would clear the list and put its
  // own argument in its place.
  pathList = {stored.path().toStdString()};
  ASSERT_TRUE(window->OpenAtStart(models.path().toStdString()));
  window->tmrLoadFilesTimer();
  SettleWindows();
  EXPECT_EQ(Captions(), (QStringList{"given", "kept"}));
  // A directory names no single model, so nothing is selected, in contrast to a file given at the
  // start.
  EXPECT_TRUE(Files()->selectedItems().isEmpty());
}

TEST_F(CatalogueTest, MissingPathAtStartIsNamedInAWarningAndIgnored) {
  const QString missing = models.path() + "/nothing here.obj";
  // The path is refused at once, with its warning, and not at the later scan.
  EXPECT_FALSE(window->OpenAtStart(missing.toStdString()));
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].text, "The file or directory  " + missing + "  does not exist");
  Scan({});
  EXPECT_EQ(warnings.size(), 2u) << "then it starts as without it: no directory, so the editor";
  EXPECT_TRUE(pathListForm->isVisible());
}

TEST_F(CatalogueTest, FolderGivenAtStartStaysAfterApplyAndTheEditorNamesIt) {
  QTemporaryDir stored;
  QFile::copy(QStringLiteral(QUORVI_SAMPLE_3DS), stored.path() + "/kept.3ds");
  AddFile("given.3ds", SampleBytes());
  ASSERT_TRUE(registry->OpenKey(quorvi::kSettingsKey, true));
  // The stored list and the one in memory now hold the same directory, as after a usual start. The
  // check at the end can then tell whether Apply wrote the given folder as well.
  quorvi::WritePathList(*registry, {stored.path().toStdString()});
  registry->CloseKey();
  pathList = {stored.path().toStdString()};
  ASSERT_TRUE(window->OpenAtStart(models.path().toStdString()));
  window->tmrLoadFilesTimer();
  SettleWindows();
  ASSERT_EQ(Captions(), (QStringList{"given", "kept"}));

  QTest::mouseClick(Child<QToolButton>(*window, "butPaths"), Qt::LeftButton);
  SettleWindows();
  const auto* label = pathListForm->findChild<QLabel*>("lblRunOnly");
  ASSERT_NE(label, nullptr);
  EXPECT_TRUE(label->isVisible());
  // The label is checked by its beginning and the tooltip in full, so the whole path is required
  // in the tooltip alone.
  EXPECT_TRUE(label->text().startsWith("Also shown for this run: "));
  EXPECT_EQ(label->toolTip(), "Also shown for this run: " + models.path());
  const QRect list = pathListForm->findChild<QListWidget*>("lstPaths")->geometry();
  // The geometries can be compared directly because both widgets are placed by coordinates in the
  // same form.
  EXPECT_GT(label->y(), list.bottom()) << "under the list";
  EXPECT_LE(label->geometry().right(), list.right()) << "within the list's width";

  QTest::mouseClick(pathListForm->findChild<TFButton*>("butApply"), Qt::LeftButton);
  SettleWindows();
  EXPECT_EQ(Captions(), (QStringList{"given", "kept"})) << "the given folder is still shown after Apply";
  // The stored value equals the one directory exactly, so a second entry of any kind would fail
  // here.
  EXPECT_EQ(settings.Value(quorvi::kPathListValue).toString(), stored.path()) << "and still not stored";
}

// ---------------------------------------------------------------------------------------------------------
// Names on disk that are not UTF-8, and names that look like markup

// A name in Latin-1, as older systems and archives still write them: its bytes are not UTF-8.
const std::string kLatin1File = "caf\xe9.3ds";
// The byte E8 opens a sequence of three bytes in UTF-8 and the l after it cannot continue one, so
// the name cannot be decoded.
const std::string kLatin1Folder = "mod\xe8les";

// One place for the undecodable byte: the file's name, the folder's name or both. The scan and the
// opening at start are each run with every case.
struct ByteNameCase {
  // Becomes part of the test's name, where googletest takes letters, digits and underscores.
  const char* name;
  std::string folder;  // made under the test's models folder
  std::string file;
};

// Found by googletest when it prints a parameter. Without it a failure would show the struct as
// raw bytes.
void PrintTo(const ByteNameCase& c, std::ostream* out) {
  *out << c.name;
}

class ByteNameTest : public CatalogueTest, public ::testing::WithParamInterface<ByteNameCase> {
 protected:
  // The case's model file, as bytes on disk.
  std::string MakeModelFile() const {
    // Put together as bytes. A path that went through QString would come back with replacement
    // characters and name another file.
    const std::string folder = models.path().toStdString() + "/" + GetParam().folder;
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/" + GetParam().file;
    const QByteArray bytes = SampleBytes();
    // The stream is a temporary, so the file is closed and complete by the end of the statement.
    std::ofstream(path, std::ios::binary).write(bytes.constData(), bytes.size());
    return path;
  }

  void ExpectTheOnlyRowIsShownAndLoaded(const std::string& path) {
    // Guards the access to the first row. On failure it leaves this helper, and the calling test
    // goes on.
    ASSERT_EQ(Rows().size(), 1u);
    const catalogue::Row row = Rows()[0];
    EXPECT_EQ(row.diskPath, QByteArray::fromStdString(path)) << "the bytes on disk are kept";
    EXPECT_EQ(row.fullPath, QString::fromUtf8(path.data(), qsizetype(path.size())))
        << "shown with U+FFFD for the bytes that are not UTF-8";
    // Each case has an undecodable byte in its folder or its file, so the shown path must contain
    // the replacement character.
    EXPECT_TRUE(row.fullPath.contains(QChar::ReplacementCharacter));
    EXPECT_EQ(Files()->selectedItems().size(), 1);
    EXPECT_TRUE(window->ModelLoaded());
    EXPECT_FALSE(window->Model().LoadFailed);
    EXPECT_GT(window->Model().MeshCount, 0);
  }
};

TEST_P(ByteNameTest, IsListedAndOpensFromTheScan) {
  const std::string path = MakeModelFile();
  // native() hands over the bytes unchanged. The Scan helper takes QString and would lose them.
  pathList = {std::filesystem::path(path).parent_path().native()};
  window->tmrLoadFilesTimer();
  SettleWindows();
  Files()->setCurrentItem(Files()->topLevelItem(0));
  SettleWindows();
  ExpectTheOnlyRowIsShownAndLoaded(path);
}

TEST_P(ByteNameTest, OpensWhenGivenAtStart) {
  const std::string path = MakeModelFile();
  ASSERT_TRUE(window->OpenAtStart(path));
  // The path was found under its own bytes; a lookup by the shown text would end in the warning of
  // a missing path.
  EXPECT_TRUE(warnings.empty());
  window->tmrLoadFilesTimer();
  SettleWindows();
  ExpectTheOnlyRowIsShownAndLoaded(path);
}

INSTANTIATE_TEST_SUITE_P(Cases, ByteNameTest,
                         ::testing::Values(ByteNameCase{"LatinFile", "plain", kLatin1File},
                                           ByteNameCase{"LatinFolder", kLatin1Folder, "plain.3ds"},
                                           ByteNameCase{"LatinFileInLatinFolder", kLatin1Folder,
                                                        kLatin1File}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Files whose shown paths are the same are still two files: each selection shows its own.
TEST_F(CatalogueTest, FilesThatShowAlikeEachLoadTheirOwnModel) {
  // The first two names differ in a byte that is shown as U+FFFD in both. The other two differ in
  // the case of the extension, which the list shows in lower case.
  const struct {
    const char* name;
    std::string first, second;
  } cases[] = {{"Latin-1 names", "caf\xe9.3ds", "caf\xe8.3ds"}, {"extension cases", "box.3DS", "box.3ds"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString folder = models.path() + QLatin1Char('/') + QLatin1String(c.name);
    QDir().mkpath(folder);
    const std::string base = QFile::encodeName(folder).toStdString() + "/";
    // The box goes into the first file and the sample into the second; their polygon counts
    // differ, which is how the test tells them apart.
    const std::string box = quorvi::boxes::Box3DS();
    const QByteArray sample = SampleBytes();
    std::ofstream(base + c.first, std::ios::binary).write(box.data(), std::streamsize(box.size()));
    std::ofstream(base + c.second, std::ios::binary).write(sample.constData(), sample.size());
    Scan({folder});
    ASSERT_EQ(Rows().size(), 2u);
    ASSERT_EQ(Rows()[0].fullPath, Rows()[1].fullPath) << "the case needs two rows that show alike";
    std::vector<int32_t> polygons;
    for (int row = 0; row < 2; ++row) {
      Files()->setCurrentItem(Files()->topLevelItem(row));
      SettleWindows();
      ASSERT_TRUE(window->ModelLoaded());
      polygons.push_back(window->Model().PolygonCount);
    }
    // Rows that show alike may come in either order, so the test asks that the counts differ, not
    // which comes first.
    EXPECT_NE(polygons[0], polygons[1]) << "the second selection kept the first model";
  }
}

// What a tooltip shows of its text: Qt takes text that looks like markup as rich text.
QString ShownToolTip(const QString& tip) {
  // The same question Qt's tooltips ask. Text that passes as plain is shown as it stands;
  // otherwise the HTML is laid out and read back, so an unescaped tag would be missing from the
  // result.
  if (!Qt::mightBeRichText(tip)) return tip;
  QTextDocument document;
  document.setHtml(tip);
  return document.toPlainText();
}

TEST_F(CatalogueTest, TheLightsReasonShowsANameThatLooksLikeMarkupAsItIs) {
  const QString gone = AddFile("<b>gone.3ds", SampleBytes());
  Scan({models.path()});
  ASSERT_EQ(Rows().size(), 1u);
  // Taken away after the scan, so the row is still there and its load fails with a reason that
  // names the path.
  QFile::remove(gone);
  Files()->setCurrentItem(Files()->topLevelItem(0));
  SettleWindows();
  ASSERT_TRUE(window->Model().LoadFailed);
  const QString reason = QString::fromStdString(window->Model().LoadError);
  ASSERT_TRUE(reason.contains("<b>gone.3ds")) << reason.toStdString();
  EXPECT_EQ(ShownToolTip(window->barStatusPanelHint(0)), reason);
}

TEST_F(CatalogueTest, NamesThatLookLikeMarkupShowAsTheyAreInTheTooltip) {
  // The names cover what HTML would change: a tag disappears, two blanks shrink to one and "&amp;"
  // turns into "&". The last name takes the plain route.
  for (const char* name : {"<b>bold tag.3ds", "<i>two  blanks &amp; more.3ds", "plain.3ds"})
    AddFile(name, SampleBytes());
  Scan({models.path()});
  ASSERT_EQ(Rows().size(), 3u);
  for (int i = 0; i < Files()->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = Files()->topLevelItem(i);
    const catalogue::Row row = catalogue::RowOf(*item);
    EXPECT_EQ(ShownToolTip(item->toolTip(0)), row.fullPath + " - " + row.size + " kb");
  }
}

// ---------------------------------------------------------------------------------------------------------
// Hostile entries in the model directories, at the scan and at the load

namespace fs = std::filesystem;

// A socket bound at a path, closed with the object.
class BoundSocket {
 public:
  // Every step may fail without an exception; Bound() tells the caller whether the socket is
  // really there.
  explicit BoundSocket(const QString& path) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    // A name as long as the field is refused too, since it would leave no room for the closing
    // zero. The descriptor may be open by then, and the destructor still closes it.
    if (fd_ < 0 || static_cast<size_t>(name.size()) >= sizeof address.sun_path) return;
    std::copy(name.begin(), name.end(), address.sun_path);
    bound_ = ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  ~BoundSocket() {
    // Closing leaves the entry on disk, which goes away with the temporary directory.
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor a second time.
  BoundSocket(const BoundSocket&) = delete;
  BoundSocket& operator=(const BoundSocket&) = delete;
  bool Bound() const { return bound_; }

 private:
  int fd_;
  bool bound_ = false;
};

// Ways a path can hold no model file the readers can read; each puts its thing at `path`.
struct Hostile {
  const char* what;
  // Expects that nothing exists at the path yet: making a FIFO, a directory or a link fails on a
  // name already taken.
  std::function<void(const QString& path)> make;
  bool probeFails;  // a probe would meet a read error there (the scan then turns the light orange)
};

// The socket entry keeps a reference to the caller's vector, so the vector must live as long as
// the returned functions. It also holds the sockets open while the test runs.
std::vector<Hostile> HostileEntries(std::vector<std::unique_ptr<BoundSocket>>& sockets) {
  // The loop is a link whose target is its own file name, so following it leads back to itself. An
  // ASSERT inside one of these functions ends that function and marks the test as failed, but the
  // test goes on.
  return {
      {"a FIFO", [](const QString& p) { ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0); },
       false},
      {"a socket",
       [&](const QString& p) {
         sockets.push_back(std::make_unique<BoundSocket>(p));
         ASSERT_TRUE(sockets.back()->Bound());
       },
       false},
      {"a directory", [](const QString& p) { ASSERT_TRUE(QDir().mkdir(p)); }, false},
      {"a symlink loop",
       [](const QString& p) { fs::create_symlink(fs::path(p.toStdString()).filename(), p.toStdString()); },
       false},
      {"a link to /dev/zero", [](const QString& p) { ASSERT_TRUE(QFile::link("/dev/zero", p)); }, false},
      // A regular file by its type that no one can read from its start, root included.
      {"a link to /proc/self/mem", [](const QString& p) { ASSERT_TRUE(QFile::link("/proc/self/mem", p)); },
       true},
  };
}

// Adds the status light to what can be checked, and a good file that must still load after each
// bad one, so a failure that spoils the window for later loads is noticed.
class HostileFilesTest : public CatalogueTest {
 protected:
  // The colour at the centre of the status light.
  QColor LightColour() const {
    return Child<TStatusBar>(*window, "barStatus")->grab().toImage().pixelColor(12, 11);
  }
  // Ranges instead of one exact colour, so shading does not matter. Pure red fails for lack of
  // green, and yellowish white for its blue.
  static bool IsOrange(const QColor& c) { return c.red() > 200 && c.green() > 80 && c.blue() < 80; }
  static bool IsGreen(const QColor& c) { return c.green() > c.red(); }

  // Gives null when no row has the caption, and the first one when several do.
  QTreeWidgetItem* RowCalled(const QString& caption) const {
    for (int i = 0; i < Files()->topLevelItemCount(); ++i) {
      if (Files()->topLevelItem(i)->text(0) == caption) return Files()->topLevelItem(i);
    }
    return nullptr;
  }

  void SelectRow(const QString& caption) {
    QTreeWidgetItem* item = RowCalled(caption);
    // Stops before a null item reaches setCurrentItem, which would clear the selection and hide
    // the real cause.
    ASSERT_NE(item, nullptr) << caption.toStdString();
    Files()->setCurrentItem(item);
    SettleWindows();
  }

  // After whatever came before, the window still lists and shows a good file.
  void ExpectTheGoodFileShows(const QString& caption) {
    SelectRow(caption);
    EXPECT_TRUE(window->ModelLoaded());
    EXPECT_FALSE(window->Model().LoadFailed);
    EXPECT_GT(window->Model().MeshCount, 0);
    EXPECT_EQ(Child<QListWidget>(*window, "lstMeshes")->count(), window->Model().MeshCount);
    EXPECT_TRUE(IsGreen(LightColour()));
    // A modal window left open would mean that the failure before had asked the user something.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  }

  // A directory of its own under the models folder.
  QString Folder(const QString& name) const {
    // Gives the path whether or not the directory was there before.
    QDir(models.path()).mkdir(name);
    return models.path() + QLatin1Char('/') + name;
  }
  // Takes a full path, unlike AddFile, and fails the test when the file cannot be opened.
  static void Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }

  // Filled by the socket entry, and kept by the fixture so that the sockets stay bound up to the
  // test's end.
  std::vector<std::unique_ptr<BoundSocket>> sockets;
};

TEST_F(HostileFilesTest, TheScanSkipsWhatHoldsNoReadableModel) {
  int n = 0;
  for (const Hostile& entry : HostileEntries(sockets)) {
    SCOPED_TRACE(entry.what);
    // A folder of its own for each entry, so the scan meets one kind at a time.
    const QString folder = Folder(QString::number(++n));
    Write(folder + "/good.3ds", SampleBytes());
    // The same thing under two extensions, so the refusal does not hang on a single format's
    // probe.
    entry.make(folder + "/bad.obj");
    entry.make(folder + "/bad.asc");
    Scan({folder});
    EXPECT_EQ(Captions(), QStringList{"good"});
    // Entries refused by their kind are no errors. A regular file that cannot be read is one, and
    // the scan records it in the model state before any model is loaded.
    EXPECT_EQ(window->Model().LoadFailed, entry.probeFails);
    EXPECT_EQ(IsOrange(LightColour()), entry.probeFails) << "the light says a probe could not read a file";
    ExpectTheGoodFileShows("good");
  }
}

TEST_F(HostileFilesTest, EmptyFilesOfEveryExtensionAreNotListed) {
  // Capitals are among them because extensions match in any case; an empty file must be refused
  // under those as well.
  for (const char* extension : {"3ds", "asc", "dxf", "lwo", "t3d", "obj", "3DS", "Obj"})
    Write(models.path() + "/empty." + extension, {});
  Write(models.path() + "/good.3ds", SampleBytes());
  Scan({models.path()});
  EXPECT_EQ(Captions(), QStringList{"good"});
  EXPECT_FALSE(window->Model().LoadFailed) << "an empty file is read without error: it is simply no model";
  ExpectTheGoodFileShows("good");
}

TEST_F(HostileFilesTest, AFileWithoutReadPermissionIsNotListed) {
  if (::geteuid() == 0) {
    GTEST_SKIP() << "root reads a file whatever its mode; the /proc/self/mem link of the scan test is the "
                    "unreadable file that holds for root too";
  }
  const QString locked = models.path() + "/locked.3ds";
  Write(locked, SampleBytes());
  // The mode is taken away after the writing, which needs it.
  ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0), 0);
  Write(models.path() + "/good.3ds", SampleBytes());
  Scan({models.path()});
  EXPECT_EQ(Captions(), QStringList{"good"});
  // Unlike an empty file, one that cannot be opened counts as a failure and turns the light.
  EXPECT_TRUE(window->Model().LoadFailed);
  EXPECT_TRUE(IsOrange(LightColour()));
  ExpectTheGoodFileShows("good");
}

// A file listed by the scan and then taken away or replaced before it is selected: the load step ends
// with the orange light, no message, no meshes and the file named in the caption.
TEST_F(HostileFilesTest, AFileChangedAfterTheScanGivesTheOrangeLight) {
  // Its function does nothing, because the loop removes the victim before calling it, and for this
  // case the removal is the whole change.
  std::vector<Hostile> changes = {{"deleted", [](const QString&) {}, false}};
  for (Hostile& entry : HostileEntries(sockets)) changes.push_back(std::move(entry));
  // Root could still read the file, and the load would then succeed.
  if (::geteuid() != 0) {
    changes.push_back({"made unreadable",
                       [](const QString& p) {
                         // A valid model is written first, so the missing permission is the one
                         // thing that can make the load fail.
                         Write(p, QByteArray::fromStdString(quorvi::boxes::BoxOBJ()));
                         ASSERT_EQ(::chmod(QFile::encodeName(p).constData(), 0), 0);
                       },
                       true});
  }
  int n = 0;
  for (const Hostile& change : changes) {
    SCOPED_TRACE(change.what);
    const QString folder = Folder(QString::number(++n));
    Write(folder + "/good.3ds", SampleBytes());
    const QString victim = folder + "/victim.obj";
    Write(victim, QByteArray::fromStdString(quorvi::boxes::BoxOBJ()));
    Scan({folder});
    // Makes sure that the victim was listed while it was good; otherwise the failure would belong
    // to the scan.
    ASSERT_EQ(Captions(), (QStringList{"good", "victim"}));

    // Clears the name for the entry's function, which cannot make its thing over an existing file.
    ASSERT_TRUE(QFile::remove(victim));
    change.make(victim);
    SelectRow("victim");
    // ModelLoaded says that the load step has run for the selection, not that it succeeded;
    // LoadFailed tells that.
    EXPECT_TRUE(window->ModelLoaded());
    EXPECT_TRUE(window->Model().LoadFailed);
    EXPECT_EQ(window->LoadedPath(), victim);
    EXPECT_EQ(window->windowTitle(), " Quorvi 3D - [ " + victim + " ]");
    EXPECT_EQ(Child<QListWidget>(*window, "lstMeshes")->count(), 0);
    EXPECT_EQ(window->Model().MeshCount, 0);
    // The panels must go back to zero and not keep the figures of the model shown before.
    EXPECT_EQ(Child<TStatusBar>(*window, "barStatus")->Panel(4).text, QStringLiteral("0 "));
    EXPECT_EQ(Child<TStatusBar>(*window, "barStatus")->Panel(6).text, QStringLiteral("0 "));
    EXPECT_TRUE(IsOrange(LightColour()));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    ExpectTheGoodFileShows("good");
  }
}

// The probe saw the whole file; by the load it has shrunk. The load reads what is there then, and the
// window shows exactly what the reader makes of those bytes.
TEST_F(HostileFilesTest, AFileThatShrinksBetweenProbeAndLoadShowsWhatIsLeft) {
  int n = 0;
  for (const quorvi::boxes::ModelFile& box : quorvi::boxes::BoxInEveryFormat()) {
    // Half a file may keep some whole meshes, one byte is too short for any format's beginning,
    // and zero bytes is an emptied file.
    for (const size_t kept : {box.bytes.size() / 2, size_t{1}, size_t{0}}) {
      SCOPED_TRACE(testing::Message() << box.fileName << " cut to " << kept << " bytes");
      const QString folder = Folder(QString::number(++n));
      Write(folder + "/good.3ds", SampleBytes());
      // Everything after the first dot of the box's name, so the renamed file keeps its format's
      // extension.
      const QString path = folder + "/shrinking." + QString::fromStdString(box.fileName).section('.', 1);
      Write(path, QByteArray::fromStdString(box.bytes));
      Scan({folder});
      ASSERT_EQ(Captions(), (QStringList{"good", "shrinking"}));
      ASSERT_TRUE(QFile::resize(path, static_cast<qint64>(kept)));

      // The expectation is worked out by loading the same cut bytes from memory. The test thus
      // needs no list of which cuts fail, and it stays right when a reader starts to accept more
      // or less.
      quorvi::ModelState expected;
      expected.FileName = QFileInfo(path).fileName().toStdString();  // as the load from the file has it
      quorvi::RecordingSink sink(&expected.MeshNames);
      // The type comes from the row, as the scan found it from the whole file. The shortened bytes
      // might not be recognised any more.
      quorvi::LoadModelFromMemory(catalogue::RowOf(*RowCalled("shrinking")).type, box.bytes.substr(0, kept),
                                  expected, sink);
      SelectRow("shrinking");
      EXPECT_TRUE(window->ModelLoaded());
      EXPECT_EQ(window->Model().LoadFailed, expected.LoadFailed);
      EXPECT_EQ(window->Model().MeshNames, expected.MeshNames);
      EXPECT_EQ(window->Model().MeshCount, expected.MeshCount);
      EXPECT_EQ(window->Model().VertexCount, expected.VertexCount);
      EXPECT_EQ(window->Model().PolygonCount, expected.PolygonCount);
      EXPECT_EQ(Child<QListWidget>(*window, "lstMeshes")->count(), expected.MeshCount);
      // A cut file can still load in part, so the light has to follow the outcome and not the mere
      // fact that the file changed.
      EXPECT_EQ(IsOrange(LightColour()), expected.LoadFailed);
      ExpectTheGoodFileShows("good");
    }
  }
}

}  // namespace
