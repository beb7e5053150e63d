// The catalogue: scanning the model directories, the rows' fields, colours, tooltips and order, and
// the first start with no directory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QToolButton>
#include <QTreeWidget>
#include <memory>

#include "BoxModels.h"
#include "CatalogueItem.h"
#include "FButton.h"
#include "GuiTestSupport.h"
#include "LoadingUnit.h"
#include "MainUnit.h"
#include "PathListUnit.h"
#include "Registry.h"

namespace {

struct Warning {
  QString caption, text;
};

class CatalogueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Names collate as an English-speaking user's would, whatever locale runs the tests.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    registry = std::make_unique<SettingsRegistry>(settings.Path());
    window = std::make_unique<TMainForm>(*registry);
    window->tmrLoadFiles->stop();  // each test scans when it is ready
    window->SampleDirectories = {};
    window->ShowWarning = [this](const QString& caption, const QString& text) {
      warnings.push_back({caption, text});
    };
    pathListForm = std::make_unique<TPathListForm>(*registry, window->PathList);
    loadingForm = std::make_unique<TLoadingForm>();
    window->SetCompanions(pathListForm.get(), loadingForm.get());
    window->show();
    SettleWindows();
  }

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

  void Scan(const std::vector<QString>& directories) {
    window->PathList.clear();
    for (const QString& directory : directories) window->PathList.push_back(directory.toStdString());
    window->tmrLoadFilesTimer();
    SettleWindows();
  }

  std::vector<catalogue::Row> Rows() const {
    std::vector<catalogue::Row> rows;
    for (int i = 0; i < window->lstFiles->topLevelItemCount(); ++i)
      rows.push_back(catalogue::RowOf(*window->lstFiles->topLevelItem(i)));
    return rows;
  }

  QStringList Captions() const {
    QStringList captions;
    for (const catalogue::Row& row : Rows()) captions << row.caption;
    return captions;
  }

  SettingsFile settings;
  QTemporaryDir models;
  std::unique_ptr<SettingsRegistry> registry;
  std::unique_ptr<TMainForm> window;
  std::unique_ptr<TPathListForm> pathListForm;
  std::unique_ptr<TLoadingForm> loadingForm;
  std::vector<Warning> warnings;
};

TEST_F(CatalogueTest, ListsReadableModelsOfRegularFilesOnly) {
  const QByteArray model = SampleBytes();
  const QString ship = AddFile("Ship.3DS", model);
  AddFile("notes.txt", model);
  AddFile("fake.3ds", "not a model at all");
  AddFile("empty.3ds", "");
  QDir(models.path()).mkdir("folder.3ds");
  // Opening a FIFO would block the scan for good.
  ASSERT_EQ(mkfifo(QFile::encodeName(models.path() + "/pipe.3ds").constData(), 0600), 0);
  QFile::link(QStringLiteral("/dev/zero"), models.path() + "/zero.3ds");

  Scan({models.path(), models.path() + "/missing"});
  ASSERT_EQ(Rows().size(), 1u);
  const catalogue::Row row = Rows()[0];
  EXPECT_EQ(row.caption, QStringLiteral("Ship"));
  EXPECT_EQ(row.type, quorvi::MT_3DS);
  EXPECT_EQ(row.fullPath, models.path() + "/Ship.3ds");
  EXPECT_EQ(row.diskPath, ship);
  EXPECT_EQ(row.size, catalogue::SizeInKilobytes(static_cast<uint64_t>(model.size())));
  QTreeWidgetItem* item = window->lstFiles->topLevelItem(0);
  EXPECT_EQ(item->background(0).color(), QColor(223, 235, 246));
  EXPECT_EQ(item->toolTip(0), row.fullPath + " - " + row.size + " kb");
  EXPECT_FALSE(loadingForm->isVisible());
  EXPECT_TRUE(window->lstFiles->selectedItems().isEmpty());

  // Shown by its lower-cased name, opened by its name on disk.
  window->lstFiles->setCurrentItem(item);
  SettleWindows();
  EXPECT_FALSE(window->Model.LoadFailed);
  EXPECT_GT(window->Model.MeshCount, 0);
  EXPECT_EQ(window->LoadedPath, row.fullPath);
}

TEST_F(CatalogueTest, EveryFormatIsListedInTypeOrderAndShown) {
  for (const quorvi::boxes::ModelFile& box : quorvi::boxes::BoxInEveryFormat())
    AddFile(QString::fromStdString(box.fileName), QByteArray::fromStdString(box.bytes));
  Scan({models.path()});
  const std::vector<catalogue::Row> rows = Rows();
  ASSERT_EQ(rows.size(), 6u);
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].fullPath.toStdString());
    EXPECT_EQ(rows[i].type, static_cast<quorvi::ModelType>(i + 1)) << "sorted by type at first start";
    window->lstFiles->setCurrentItem(window->lstFiles->topLevelItem(static_cast<int>(i)));
    SettleWindows();
    EXPECT_FALSE(window->Model.LoadFailed);
    EXPECT_GT(window->Model.MeshCount, 0);
    EXPECT_GT(window->Model.PolygonCount, 0);
    window->glScene->Render();
    const QImage frame = window->glScene->grabFramebuffer();
    EXPECT_NE(frame.pixelColor(frame.width() / 2, frame.height() / 2), QColor(58, 58, 58));
  }
}

TEST(CatalogueSizes, KilobytesRoundHalfToEven) {
  const struct {
    uint64_t bytes;
    const char* shown;
  } cases[] = {{0, "0"}, {512, "0"}, {513, "1"}, {1536, "2"}, {2560, "2"}, {3584, "4"}, {1023, "1"}};
  for (const auto& size : cases) EXPECT_EQ(catalogue::SizeInKilobytes(size.bytes), size.shown) << size.bytes;
}

TEST(CatalogueColours, OnePerFormat) {
  const QColor expected[] = {{255, 255, 255}, {223, 235, 246}, {255, 223, 223}, {223, 255, 223},
                             {223, 223, 255}, {255, 255, 223}, {223, 255, 255}};
  for (quorvi::ModelType type = 0; type <= 6; ++type) EXPECT_EQ(catalogue::TypeColour(type), expected[type]);
}

TEST_F(CatalogueTest, SortModesOrderTheRows) {
  const catalogue::Row rows[] = {
      {"beta", quorvi::MT_ASC, "/b/beta.asc", "/b/beta.asc", "1"},
      {"alpha", quorvi::MT_OBJ, "/c/alpha.obj", "/c/alpha.obj", "1"},
      {"gamma", quorvi::MT_DXF, "/a/gamma.dxf", "/a/gamma.dxf", "1"},
      {"Delta", quorvi::MT_DXF, "/a/Delta.dxf", "/a/Delta.dxf", "1"},
  };
  for (const catalogue::Row& row : rows) window->lstFiles->addTopLevelItem(catalogue::MakeItem(row));
  const struct {
    QToolButton* button;
    QStringList order;
  } modes[] = {
      {window->butAlpha, {"alpha", "beta", "Delta", "gamma"}},
      {window->butByType, {"Delta", "gamma", "beta", "alpha"}},
      {window->butByPath, {"Delta", "gamma", "beta", "alpha"}},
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
  window->lstFiles->setCurrentItem(window->lstFiles->topLevelItem(1));
  SettleWindows();
  const QString loaded = window->LoadedPath;
  ASSERT_TRUE(loaded.endsWith("zeta.3ds"));
  const int meshes = window->Model.MeshCount;
  QTest::mouseClick(window->butAlpha, Qt::LeftButton);
  QTest::mouseClick(window->butByPath, Qt::LeftButton);
  SettleWindows();
  EXPECT_EQ(catalogue::RowOf(*window->lstFiles->selectedItems().value(0)).fullPath, loaded);
  EXPECT_EQ(window->LoadedPath, loaded);
  EXPECT_TRUE(window->ModelLoaded);
  EXPECT_EQ(window->Model.MeshCount, meshes);
}

TEST_F(CatalogueTest, RescanLeavesNoSelectionAndTheSameFileLoadsAgain) {
  AddFile("one.3ds", SampleBytes());
  Scan({models.path()});
  window->lstFiles->setCurrentItem(window->lstFiles->topLevelItem(0));
  SettleWindows();
  ASSERT_FALSE(window->LoadedPath.isEmpty());
  Scan({models.path()});
  EXPECT_TRUE(window->lstFiles->selectedItems().isEmpty());
  EXPECT_TRUE(window->LoadedPath.isEmpty());
  window->Model.MeshCount = 0;
  window->lstFiles->setCurrentItem(window->lstFiles->topLevelItem(0));
  SettleWindows();
  EXPECT_GT(window->Model.MeshCount, 0);
}

TEST_F(CatalogueTest, SampleBesideTheProgramIsListedAndShown) {
  QTemporaryDir programDir;
  QFile::copy(QStringLiteral(QUORVI_SAMPLE_3DS), programDir.path() + "/Sample.3ds");
  window->SampleDirectories = {programDir.path()};
  Scan({});
  EXPECT_EQ(window->PathList, std::vector<std::string>{programDir.path().toStdString()});
  ASSERT_EQ(window->lstFiles->selectedItems().size(), 1);
  EXPECT_EQ(window->lstFiles->selectedItems()[0]->text(0), QStringLiteral("Sample"));
  EXPECT_TRUE(window->ModelLoaded);
  EXPECT_GT(window->Model.MeshCount, 0);
  EXPECT_TRUE(warnings.empty());
  // In memory only: the stored list stays empty.
  EXPECT_EQ(settings.Value("PATH_LIST").toString(), QString());
}

TEST_F(CatalogueTest, NoDirectoryAndNoSampleWarnsAndOpensTheEditor) {
  Scan({});
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].caption, QStringLiteral(" Quorvi3D warning"));
  EXPECT_EQ(warnings[0].text,
            QStringLiteral("No model directories are chosen !\rClick on the path list button to add some."));
  EXPECT_TRUE(pathListForm->isVisible());
  EXPECT_FALSE(pathListForm->findChild<TFButton*>("butCancel")->isEnabled());
  EXPECT_FALSE(loadingForm->isVisible());
  EXPECT_EQ(window->lstFiles->topLevelItemCount(), 0);
}

TEST_F(CatalogueTest, FileGivenAtStartIsListedWithItsDirectoryAndShown) {
  AddFile("first.3ds", SampleBytes());
  const QString wanted = AddFile("second.3ds", SampleBytes());
  ASSERT_TRUE(window->OpenAtStart(wanted));
  window->tmrLoadFilesTimer();
  SettleWindows();
  EXPECT_EQ(window->PathList, std::vector<std::string>{models.path().toStdString()});
  EXPECT_EQ(Rows().size(), 2u);
  ASSERT_EQ(window->lstFiles->selectedItems().size(), 1);
  EXPECT_EQ(window->lstFiles->selectedItems()[0]->text(0), QStringLiteral("second"));
  EXPECT_TRUE(window->ModelLoaded);
  EXPECT_GT(window->Model.MeshCount, 0);
  EXPECT_EQ(settings.Value("PATH_LIST").toString(), QString()) << "the stored list is not changed";
}

TEST_F(CatalogueTest, DirectoryGivenAtStartIsScannedBesideTheStoredOnes) {
  QTemporaryDir stored;
  QFile::copy(QStringLiteral(QUORVI_SAMPLE_3DS), stored.path() + "/kept.3ds");
  AddFile("given.3ds", SampleBytes());
  window->PathList = {stored.path().toStdString()};
  ASSERT_TRUE(window->OpenAtStart(models.path()));
  window->tmrLoadFilesTimer();
  SettleWindows();
  EXPECT_EQ(Captions(), (QStringList{"given", "kept"}));
  EXPECT_TRUE(window->lstFiles->selectedItems().isEmpty());
}

TEST_F(CatalogueTest, MissingPathAtStartIsNamedInAWarningAndIgnored) {
  const QString missing = models.path() + "/nothing here.obj";
  EXPECT_FALSE(window->OpenAtStart(missing));
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].text, "The file or directory  " + missing + "  does not exist");
  Scan({});
  EXPECT_EQ(warnings.size(), 2u) << "then it starts as without it: no directory, so the editor";
  EXPECT_TRUE(pathListForm->isVisible());
}

}  // namespace
