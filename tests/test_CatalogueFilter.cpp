// The catalogue's filter box: which rows a text keeps, typing and clearing in the window, Ctrl+F, the
// filter over a new scan, the selected row the filter hides, and what the catalogue says when it shows no
// row.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <memory>
#include <string>
#include <vector>

#include "BoxModels.h"
#include "CatalogueFilter.h"
#include "CatalogueItem.h"
#include "GuiTestSupport.h"
#include "KeyActions.h"
#include "LoadingUnit.h"
#include "MainUnit.h"
#include "PathListUnit.h"
#include "Registry.h"

namespace {

// ---------------------------------------------------------------------------------------------------------
// The rules, without a window

struct NamedRow {
  const char* caption;
  quorvi::ModelType type;
};

const NamedRow kRows[] = {
    {"Chair", quorvi::MT_OBJ},       {"armchair_old", quorvi::MT_3DS}, {"Tisch", quorvi::MT_DXF},
    {"\u00C9clair", quorvi::MT_LWO}, {"objet", quorvi::MT_3DS},        {"car3ds", quorvi::MT_OBJ},
    {"stra\u00DFe", quorvi::MT_ASC}, {"DRAGON", quorvi::MT_T3D},       {"tower", quorvi::MT_LWO2},
    {"engine", quorvi::MT_GLTF},
};

QStringList Kept(const QString& text) {
  const catalogue::Filter filter(text);
  QStringList kept;
  for (const NamedRow& row : kRows) {
    if (filter.Matches(QString::fromUtf8(row.caption), row.type)) kept << QString::fromUtf8(row.caption);
  }
  return kept;
}

TEST(CatalogueFilterRules, EachTextKeepsTheRowsItDescribes) {
  const QStringList all = Kept(QString());
  ASSERT_EQ(all.size(), static_cast<qsizetype>(std::size(kRows)));
  const struct {
    const char* text;
    QStringList kept;
  } cases[] = {
      {"", all},
      {"   \t ", all},
      {"chair", {"Chair", "armchair_old"}},
      {"CHAIR", {"Chair", "armchair_old"}},
      {"hAiR", {"Chair", "armchair_old"}},
      {"gon", {"DRAGON"}},
      {"\u00E9clair", {"\u00C9clair"}},  // non-ASCII in the other case
      {"E\u0301CL", {"\u00C9clair"}},    // typed decomposed: the accent as a mark of its own
      {"STRA\u00DF", {"stra\u00DFe"}},
      {"obj", {"Chair", "objet", "car3ds"}},  // the format, and a name holding the word
      {"OBJ", {"Chair", "objet", "car3ds"}},
      {".obj", {"Chair", "car3ds"}},  // the format only
      {"3ds", {"armchair_old", "objet", "car3ds"}},
      {"lwo", {"\u00C9clair", "tower"}},  // an extension both LightWave generations take
      {".lwo", {"\u00C9clair", "tower"}},
      {"lwo2", {"tower"}},
      {"glb", {"engine"}},  // an extension of the GLTF format
      {"GLTF", {"engine"}},
      {"obj chair", {"Chair"}},  // every word holds
      {"  chair   old ", {"armchair_old"}},
      {"old chair", {"armchair_old"}},
      {".3ds obj", {"objet"}},
      {"chair xyz", {}},
      {".xyz", {}},  // not a format: a name part like any other
      {".", {}},
  };
  for (const auto& c : cases) {
    const QString text = QString::fromUtf8(c.text);
    SCOPED_TRACE(text.toStdString());
    EXPECT_EQ(Kept(text), c.kept);
    EXPECT_EQ(catalogue::Filter(text).IsEmpty(), text.trimmed().isEmpty());
  }
}

// ---------------------------------------------------------------------------------------------------------
// In the window

class CatalogueFilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    registry = std::make_unique<SettingsRegistry>(settings.Path());
    window = std::make_unique<TMainForm>(*registry, pathList);
    Child<QTimer>(*window, "tmrLoadFiles")->stop();  // each test scans when it is ready
    window->SetSampleDirectories({});
    window->ShowWarning = [this](const QString&, const QString& text) { warnings << text; };
    pathListForm = std::make_unique<TPathListForm>(*registry, pathList);
    loadingForm = std::make_unique<TLoadingForm>();
    pathListForm->ShowWarning = [this](const QString&, const QString& text) { warnings << text; };
    window->SetCompanions(pathListForm.get(), loadingForm.get());
    ASSERT_TRUE(ShowActive(*window, QSize(900, 650)));
  }

  // A box model named `name`, in the format its extension names.
  void AddModel(const QString& name) const {
    const QString extension = QFileInfo(name).suffix();
    for (const quorvi::boxes::ModelFile& box : quorvi::boxes::BoxInEveryFormat()) {
      if (extension.compare(QLatin1String(box.format), Qt::CaseInsensitive) != 0) continue;
      QFile file(models.path() + QLatin1Char('/') + name);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(QByteArray::fromStdString(box.bytes));
      return;
    }
    FAIL() << "no box in the format of " << name.toStdString();
  }

  // Stores `directories` as the path list, as the editor's Apply would, and scans them.
  void Scan(const std::vector<QString>& directories) {
    pathList.clear();
    for (const QString& directory : directories) pathList.push_back(directory.toStdString());
    ASSERT_TRUE(registry->OpenKey(quorvi::kSettingsKey, true));
    quorvi::WritePathList(*registry, pathList);
    registry->CloseKey();
    window->tmrLoadFilesTimer();
    SettleWindows();
  }

  QTreeWidget* Files() const { return Child<QTreeWidget>(*window, "lstFiles"); }
  QLineEdit* FilterBox() const { return Child<QLineEdit>(*window, "edtFilter"); }
  QLabel* Notice() const { return Child<QLabel>(*window, "lblCatalogueEmpty"); }
  TGLControl* Scene() const { return Child<TGLControl>(*window, "glScene"); }

  // The captions of the rows shown, sorted.
  QStringList Shown() const {
    QStringList captions;
    for (int row = 0; row < Files()->topLevelItemCount(); ++row) {
      if (!Files()->isRowHidden(row, QModelIndex())) captions << Files()->topLevelItem(row)->text(0);
    }
    captions.sort();
    return captions;
  }

  QTreeWidgetItem* Row(const QString& caption) const {
    const QList<QTreeWidgetItem*> found = Files()->findItems(caption, Qt::MatchExactly);
    return found.size() == 1 ? found[0] : nullptr;
  }

  // The selected row, shown or not (the list's selectedItems() leaves out hidden rows).
  QString SelectedCaption() const {
    const QModelIndexList selected = Files()->selectionModel()->selectedRows();
    return selected.isEmpty() ? QString() : selected[0].data().toString();
  }

  void Type(QWidget* target, const QString& text) {
    QTest::keyClicks(target, text);
    SettleWindows();
  }
  void Press(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(target, key, modifiers);
    SettleWindows();
  }

  void FocusOn(QWidget* widget) {
    widget->setFocus();
    SettleWindows();
    ASSERT_TRUE(widget->hasFocus()) << widget->objectName().toStdString();
  }

  // The four models most tests use: two chairs, a table and a sofa, in two formats.
  void ScanFurniture() {
    for (const char* name : {"chair.obj", "armchair.3ds", "table.obj", "sofa.3ds"}) AddModel(name);
    Scan({models.path()});
    ASSERT_EQ(Shown(), (QStringList{"armchair", "chair", "sofa", "table"}));
  }

  SettingsFile settings;
  QTemporaryDir models;
  std::unique_ptr<SettingsRegistry> registry;
  std::vector<std::string> pathList;
  std::unique_ptr<TMainForm> window;
  std::unique_ptr<TPathListForm> pathListForm;
  std::unique_ptr<TLoadingForm> loadingForm;
  QStringList warnings;
};

TEST_F(CatalogueFilterTest, TypingNarrowsTheRowsAndEscapeBringsThemBack) {
  ScanFurniture();
  EXPECT_EQ(FilterBox()->placeholderText(), "Filter (Ctrl+F)");
  FocusOn(FilterBox());

  Type(FilterBox(), "CH");
  EXPECT_EQ(Shown(), (QStringList{"armchair", "chair"}));
  Type(FilterBox(), "air obj");
  EXPECT_EQ(Shown(), QStringList{"chair"});
  // The letters went into the box, not to the window's keys (R turns auto-rotation off, B the background).
  EXPECT_EQ(FilterBox()->text(), "CHair obj");
  EXPECT_TRUE(Child<QToolButton>(*window, "butRotate")->isChecked());

  Press(FilterBox(), Qt::Key_Escape);
  EXPECT_EQ(FilterBox()->text(), QString());
  EXPECT_EQ(Shown(), (QStringList{"armchair", "chair", "sofa", "table"}));
  EXPECT_TRUE(FilterBox()->hasFocus());
  // Escape in the empty box goes back to the list.
  Press(FilterBox(), Qt::Key_Escape);
  EXPECT_TRUE(Files()->hasFocus());
}

TEST_F(CatalogueFilterTest, CtrlFPutsTheFocusInTheBoxWithItsTextSelected) {
  ScanFurniture();
  FocusOn(FilterBox());
  Type(FilterBox(), "sofa");
  for (QWidget* from : std::initializer_list<QWidget*>{Files(), Scene()}) {
    SCOPED_TRACE(from->objectName().toStdString());
    FocusOn(from);
    Press(from, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(FilterBox()->hasFocus());
    EXPECT_EQ(FilterBox()->selectedText(), "sofa");
  }
  // What is typed then replaces the old text.
  Type(FilterBox(), "table");
  EXPECT_EQ(Shown(), QStringList{"table"});
  const QAction* action = Child<QAction>(*window, "actFilter");
  EXPECT_EQ(keys::ShortcutText(*action), "Ctrl+F");
}

TEST_F(CatalogueFilterTest, TheFilterHoldsOverANewScanAndANewOrder) {
  ScanFurniture();
  FocusOn(FilterBox());
  Type(FilterBox(), "chair");
  AddModel("highchair.obj");
  AddModel("bench.obj");

  Press(FilterBox(), Qt::Key_F5);
  EXPECT_EQ(Files()->topLevelItemCount(), 6);
  EXPECT_EQ(Shown(), (QStringList{"armchair", "chair", "highchair"}));

  // The editor's Apply scans too.
  AddModel("deckchair.3ds");
  pathListForm->show();
  SettleWindows();
  QTest::mouseClick(Child<QWidget>(*pathListForm, "butApply"), Qt::LeftButton);
  SettleWindows();
  EXPECT_EQ(Files()->topLevelItemCount(), 7);
  EXPECT_EQ(Shown(), (QStringList{"armchair", "chair", "deckchair", "highchair"}));

  // Sorted anew, the rows keep what the filter says of each, narrowing further and clearing alike.
  Press(FilterBox(), Qt::Key_1, Qt::ControlModifier);
  ASSERT_TRUE(Child<QToolButton>(*window, "butAlpha")->isChecked());
  EXPECT_EQ(Shown(), (QStringList{"armchair", "chair", "deckchair", "highchair"}));
  Type(FilterBox(), " 3ds");
  EXPECT_EQ(Shown(), (QStringList{"armchair", "deckchair"}));
  Press(FilterBox(), Qt::Key_Escape);
  EXPECT_EQ(Shown().size(), 7);
}

TEST_F(CatalogueFilterTest, AHiddenSelectionKeepsItsModelAndTheKeysMoveAmongTheRowsShown) {
  ScanFurniture();
  Files()->setCurrentItem(Row("table"));
  SettleWindows();
  ASSERT_EQ(window->LoadedPath(), models.path() + "/table.obj");
  FocusOn(FilterBox());

  Type(FilterBox(), "chair");
  EXPECT_EQ(SelectedCaption(), "table");
  EXPECT_EQ(window->LoadedPath(), models.path() + "/table.obj");
  EXPECT_TRUE(window->ModelLoaded());
  EXPECT_FALSE(Files()->currentIndex().isValid()) << "a hidden row is the current one";
  // F5 keeps it selected and shown, still hidden.
  Press(FilterBox(), Qt::Key_F5);
  EXPECT_EQ(SelectedCaption(), "table");
  EXPECT_EQ(window->LoadedPath(), models.path() + "/table.obj");
  EXPECT_EQ(Shown(), (QStringList{"armchair", "chair"}));

  // Down goes on to the list and picks the first row shown (sorted by type: the 3DS before the OBJ).
  Press(FilterBox(), Qt::Key_Down);
  EXPECT_TRUE(Files()->hasFocus());
  EXPECT_EQ(SelectedCaption(), "armchair");
  EXPECT_EQ(window->LoadedPath(), models.path() + "/armchair.3ds");
  // Down in the list goes to the next row shown, past the hidden ones, and no further.
  Press(Files(), Qt::Key_Down);
  EXPECT_EQ(SelectedCaption(), "chair");
  Press(Files(), Qt::Key_Down);
  EXPECT_EQ(SelectedCaption(), "chair");
  EXPECT_EQ(window->LoadedPath(), models.path() + "/chair.obj");

  // Cleared, every row is back and the selection is where it was left.
  Press(Files(), Qt::Key_F, Qt::ControlModifier);
  Press(FilterBox(), Qt::Key_Escape);
  EXPECT_EQ(Shown().size(), 4);
  EXPECT_EQ(SelectedCaption(), "chair");
  EXPECT_EQ(Files()->currentItem(), Row("chair"));
}

TEST_F(CatalogueFilterTest, TheCatalogueSaysWhyItShowsNoRow) {
  const QString missing = models.path() + "/gone away";
  const QString emptyFolder = models.path() + "/empty";
  ASSERT_TRUE(QDir().mkdir(emptyFolder));
  const struct {
    std::vector<QString> folders;
    QStringList lines;  // each in the notice
    QStringList absent;
  } cases[] = {
      {{emptyFolder},
       {"No model files in these folders.", "Add a folder with the path list button (Ctrl+D)."},
       {"no longer exists"}},
      {{missing}, {"The folder " + missing + " no longer exists.", "(Ctrl+D)"}, {"No model files"}},
      {{emptyFolder, missing, missing + "2"},
       {"No model files in these folders.", "The folder " + missing + " no longer exists.",
        "The folder " + missing + "2 no longer exists."},
       {"The folder " + emptyFolder}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines.join(' ').toStdString());
    Scan(c.folders);
    EXPECT_EQ(Files()->topLevelItemCount(), 0);
    EXPECT_TRUE(Notice()->isVisible());
    EXPECT_EQ(Notice()->geometry(), Files()->viewport()->rect());
    for (const QString& line : c.lines)
      EXPECT_TRUE(Notice()->text().contains(line)) << Notice()->text().toStdString();
    for (const QString& line : c.absent) EXPECT_FALSE(Notice()->text().contains(line));
  }

  // A scan that finds models takes the notice away.
  AddModel("chair.obj");
  Scan({models.path(), missing});
  EXPECT_EQ(Shown(), QStringList{"chair"});
  EXPECT_FALSE(Notice()->isVisible());

  // A filter that hides every row says so, and goes with the filter.
  FocusOn(FilterBox());
  Type(FilterBox(), "xyz");
  EXPECT_TRUE(Notice()->isVisible());
  EXPECT_TRUE(Notice()->text().contains("No model matches \"xyz\"")) << Notice()->text().toStdString();
  EXPECT_TRUE(Notice()->text().contains("Escape"));
  Press(FilterBox(), Qt::Key_Escape);
  EXPECT_FALSE(Notice()->isVisible());
}

TEST_F(CatalogueFilterTest, NoFolderAtAllStillWarnsAndOpensTheEditor) {
  Scan({});
  ASSERT_EQ(warnings.size(), 1);
  EXPECT_TRUE(warnings[0].startsWith("No model directories are chosen !"));
  EXPECT_TRUE(pathListForm->isVisible());
  EXPECT_TRUE(Notice()->isVisible());
  EXPECT_TRUE(Notice()->text().contains("No model folders are chosen.")) << Notice()->text().toStdString();
}

}  // namespace
