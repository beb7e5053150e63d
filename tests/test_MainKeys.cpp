// The keys of the main window and of the directory editor: a key for every toolbar button, the lists'
// own keys, quitting, the shortcuts sheet, and Enter and Escape in the editor.
#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QSignalSpy>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "CatalogueItem.h"
#include "FButton.h"
#include "GuiTestSupport.h"
#include "KeyActions.h"
#include "MainUnit.h"
#include "PathListUnit.h"
#include "Registry.h"

namespace {

// Drives real windows with synthesized key presses and checks which action each key reached,
// through signal spies, widget state and the settings file. One fixture shows and activates the
// main window, a parameterised one built on it sends single keys to either list, and a third does
// the same for the directory editor. The same key can mean different things in the view and in a
// list, so the tests put the focus where they want it before pressing. The registry and path list
// are declared ahead of the window that is given them, so they are destroyed after it.
class MainKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registry = std::make_unique<SettingsRegistry>(settings.Path());
    window = std::make_unique<TMainForm>(*registry, pathList);
    Child<QTimer>(*window, "tmrLoadFiles")->stop();  // the lists are filled by the tests
    // Only records the status, so the test process carries on and a test can check how often
    // quitting was asked for.
    window->Quit = [this](int status) { quitStatuses.push_back(status); };
    window->resize(1000, 700);
    window->show();
    window->activateWindow();
    // Focus and shortcuts need an active window. A failure here is fatal in the set-up, so the
    // test body is not run.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    SettleWindows();
  }

  TGLControl* Scene() const { return Child<TGLControl>(*window, "glScene"); }
  QTreeWidget* Files() const { return Child<QTreeWidget>(*window, "lstFiles"); }
  QListWidget* Meshes() const { return Child<QListWidget>(*window, "lstMeshes"); }
  QToolButton* Button(const char* name) const { return Child<QToolButton>(*window, name); }
  // Null while no sheet exists, which the tests assert on before they use it.
  QDialog* Sheet() const { return window->findChild<QDialog*>(QStringLiteral("ShortcutsSheet")); }

  // A failed assertion leaves only this helper, not the calling test, which goes on with its next
  // line.
  void FocusOn(QWidget* widget) {
    // A closed dialog leaves no window active on a display without a window manager.
    widget->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(widget->window()));
    // Comes after the activation: in an inactive window the widget would not report hasFocus()
    // yet.
    widget->setFocus();
    SettleWindows();
    ASSERT_TRUE(widget->hasFocus()) << widget->objectName().toStdString();
  }

  // The catalogue's rows, with these captions, all showing the sample model.
  void FillCatalogue(std::initializer_list<const char*> captions) {
    for (const char* caption : captions) {
      // For example "box" gives the caption box and the path /models/box.3ds, while the sample's
      // path is the same for every row.
      const QString name = QLatin1String(caption);
      Files()->addTopLevelItem(catalogue::MakeItem({name, quorvi::MT_3DS, "/models/" + name + ".3ds",
                                                    QByteArray(QUORVI_SAMPLE_3DS), QStringLiteral("1")}));
    }
  }

  // The rows of the open sheet: keys and text.
  std::vector<std::pair<QString, QString>> SheetRows() const {
    // Needs an open sheet, as Sheet() is dereferenced unchecked, and an item in both columns of
    // every row.
    std::vector<std::pair<QString, QString>> rows;
    const QTableWidget* table = Child<QTableWidget>(*Sheet(), "tblShortcuts");
    for (int row = 0; row < table->rowCount(); ++row)
      rows.emplace_back(table->item(row, 0)->text(), table->item(row, 1)->text());
    return rows;
  }

  SettingsFile settings;
  std::unique_ptr<SettingsRegistry> registry;
  std::vector<std::string> pathList;
  std::unique_ptr<TMainForm> window;
  // A list rather than a flag, so that a second quit would show.
  std::vector<int> quitStatuses;
};

// One key of one button. A button with two keys has two entries, both with the full tooltip.
struct ButtonKey {
  const char* button;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
  const char* toolTip;
};

TEST_F(MainKeysTest, EachButtonsKeyClicksItAndItsTooltipNamesTheKey) {
  // The order matters for the states checked at the end: within a group of exclusive choices the
  // last key pressed wins.
  const ButtonKey keys[] = {
      {"butRotate", Qt::Key_R, Qt::NoModifier, "Toggle auto-rotate model (R)"},
      {"butPoints", Qt::Key_1, Qt::NoModifier, "Vertices only (1)"},
      {"butLines", Qt::Key_2, Qt::NoModifier, "Wireframe (2)"},
      {"butTransparent", Qt::Key_3, Qt::NoModifier, "Transparent polygons (3)"},
      {"butFilled", Qt::Key_4, Qt::NoModifier, "Opaque polygons (4)"},
      {"butShowSel", Qt::Key_S, Qt::NoModifier, "Show selected mesh only (S)"},
      {"butShowAll", Qt::Key_A, Qt::NoModifier, "Show all meshes (A)"},
      {"butNoZoom", Qt::Key_0, Qt::NoModifier, "No zoom (0)"},
      {"butZoomIn", Qt::Key_Plus, Qt::NoModifier, "Zoom in (+, =)"},
      {"butZoomIn", Qt::Key_Equal, Qt::NoModifier, "Zoom in (+, =)"},
      {"butZoomOut", Qt::Key_Minus, Qt::NoModifier, "Zoom out (-)"},
      {"butAlpha", Qt::Key_1, Qt::ControlModifier, "Sort models by name (Ctrl+1)"},
      {"butByPath", Qt::Key_3, Qt::ControlModifier, "Sort models by path (Ctrl+3)"},
      {"butByType", Qt::Key_2, Qt::ControlModifier, "Sort models by type (Ctrl+2)"},
      {"butPaths", Qt::Key_D, Qt::ControlModifier, "Edit model path list (Ctrl+D)"},
      {"butShowMeshList", Qt::Key_M, Qt::NoModifier, "Toggle meshes list visibility (M)"},
  };
  // The view has the focus because the lists keep plain letters and digits for themselves.
  FocusOn(Scene());
  for (const ButtonKey& key : keys) {
    SCOPED_TRACE(key.toolTip);
    QToolButton* button = Button(key.button);
    EXPECT_EQ(button->toolTip(), QLatin1String(key.toolTip));
    // A new spy for each entry, so the second key of butZoomIn is counted from 0 again.
    QSignalSpy clicks(button, &QAbstractButton::clicked);
    QTest::keyClick(Scene(), key.key, key.modifiers);
    EXPECT_EQ(clicks.count(), 1);
  }
  // The clicks did what the buttons do.
  EXPECT_FALSE(Button("butRotate")->isChecked());
  // The last pressed of each group: 4 after 1 to 3, A after S, and Ctrl+2 after Ctrl+1 and Ctrl+3.
  EXPECT_TRUE(Button("butFilled")->isChecked());
  EXPECT_TRUE(Button("butShowAll")->isChecked());
  EXPECT_TRUE(Button("butByType")->isChecked());
  EXPECT_FALSE(Button("butShowMeshList")->isChecked());
}

TEST_F(MainKeysTest, TheViewTakesTheFocusWhenClicked) {
  // Focus starts elsewhere, so the check below can only pass if the click moved it.
  FocusOn(Files());
  QTest::mouseClick(Scene(), Qt::LeftButton, Qt::NoModifier, Scene()->rect().center());
  SettleWindows();
  EXPECT_TRUE(Scene()->hasFocus());
}

// A key pressed in one of the lists: the row it moves to, and the button whose key it is elsewhere. No
// other button is clicked.
struct ListKey {
  // Also the suffix of the test's name, so it has to be unique and made of letters, digits or
  // underscores.
  const char* name;
  const char* list;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
  int rowAfter;        // the list's current row after the key
  const char* button;  // the button the key belongs to, if any
  bool buttonClicked;  // the key reaches the button, not the list
};

// Found by GoogleTest through the parameter's type; without it a failure would print the struct's
// raw bytes.
void PrintTo(const ListKey& c, std::ostream* out) {
  *out << c.name;
}

// Adds a parameter to the fixture above and keeps its set-up.
class ListKeysTest : public MainKeysTest, public ::testing::WithParamInterface<ListKey> {};

// The catalogue holds "box", "apple", "mesh", "2nd part" (row 0 to 3) and the mesh list "Body", "Sail",
// "0 ring", "Mast"; each list starts at its row 0.
TEST_P(ListKeysTest, TheListsKeepTheirPlainKeys) {
  const ListKey& c = GetParam();
  FillCatalogue({"box", "apple", "mesh", "2nd part"});
  Meshes()->addItems({"Body", "Sail", "0 ring", "Mast"});
  QAbstractItemView* list = Child<QAbstractItemView>(*window, c.list);
  // Type-ahead searches from the current row, so each case starts from the same one: A moves from
  // "box" to "apple", row 1.
  list->setCurrentIndex(list->model()->index(0, 0));
  // Clicked before the spies are made, so this click is not counted.
  Button("butShowSel")->click();  // so that the key of Show all would be seen
  FocusOn(list);
  // Every click of a button the key could reach.
  std::vector<std::pair<QString, std::unique_ptr<QSignalSpy>>> clicks;
  // All tool buttons are watched, not just the expected one, so a stray click fails too. The spies
  // are held by pointer because a QObject can be neither copied nor moved.
  for (QToolButton* button : window->findChildren<QToolButton*>())
    clicks.emplace_back(button->objectName(),
                        std::make_unique<QSignalSpy>(button, &QAbstractButton::clicked));
  QTest::keyClick(list, c.key, c.modifiers);
  SettleWindows();
  EXPECT_EQ(list->currentIndex().row(), c.rowAfter);
  for (const auto& [name, spy] : clicks) {
    // Cases without a button have buttonClicked false, so their null name is never compared.
    const bool reached = c.buttonClicked && name == QLatin1String(c.button);
    EXPECT_EQ(spy->count(), reached ? 1 : 0) << name.toStdString();
  }
}

// The last argument names each case after its name field, as in
// Cases/ListKeysTest.TheListsKeepTheirPlainKeys/EndInTheCatalogue.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListKeysTest,
    ::testing::Values(
        ListKey{"LetterInTheCatalogueIsTypeAhead", "lstFiles", Qt::Key_A, Qt::NoModifier, 1, "butShowAll",
                false},
        ListKey{"LetterMInTheCatalogue", "lstFiles", Qt::Key_M, Qt::NoModifier, 2, "butShowMeshList", false},
        ListKey{"DigitInTheCatalogue", "lstFiles", Qt::Key_2, Qt::NoModifier, 3, "butLines", false},
        ListKey{"EndInTheCatalogue", "lstFiles", Qt::Key_End, Qt::NoModifier, 3, nullptr, false},
        ListKey{"LetterInTheMeshList", "lstMeshes", Qt::Key_S, Qt::NoModifier, 1, "butShowSel", false},
        ListKey{"DigitInTheMeshList", "lstMeshes", Qt::Key_0, Qt::NoModifier, 2, "butNoZoom", false},
        ListKey{"ArrowInTheMeshList", "lstMeshes", Qt::Key_Down, Qt::NoModifier, 1, nullptr, false},
        ListKey{"CtrlKeyInTheCatalogue", "lstFiles", Qt::Key_D, Qt::ControlModifier, 0, "butPaths", true},
        ListKey{"CtrlKeyInTheMeshList", "lstMeshes", Qt::Key_3, Qt::ControlModifier, 0, "butByPath", true}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(MainKeysTest, FunctionKeysStillWorkInTheLists) {
  FillCatalogue({"box", "apple"});
  FocusOn(Files());
  // F1 types no text, so the list has no type-ahead use for it and the shortcut gets it.
  QTest::keyClick(Files(), Qt::Key_F1);
  SettleWindows();
  ASSERT_NE(Sheet(), nullptr);
  EXPECT_TRUE(Sheet()->isVisible());
}

TEST_F(MainKeysTest, CtrlQClosesTheWindowSavesTheSettingsAndEndsTheProgram) {
  // Both settings are set through the buttons first, so the values read back below are those of
  // this session.
  Button("butRotate")->setChecked(false);
  Button("butAlpha")->click();
  FocusOn(Scene());
  QTest::keyClick(Scene(), Qt::Key_Q, Qt::ControlModifier);
  SettleWindows();
  EXPECT_FALSE(window->isVisible());
  // Compares the whole list: exactly one call, with status 0.
  EXPECT_EQ(quitStatuses, std::vector<int>{0});
  // Read while the window object still exists, so the saving is tied to closing it and not to its
  // destruction.
  EXPECT_EQ(settings.Value("AUTO_ROTATE").toString(), "0");
  EXPECT_EQ(settings.Value("SORT_MODE").toString(), "0");
}

// Runs the whole cycle once per key. Each pass ends with the sheet gone, so the next pass can only
// find one that its own key opened.
TEST_F(MainKeysTest, F1AndQuestionMarkOpenTheSheetOfTheActionsAsTheyStandThen) {
  // An action added after the window was made, with a text that would be markup in rich text.
  keys::AddKeyAction(window.get(), "actLater", {QKeySequence(Qt::Key_F7)},
                     QStringLiteral("<b>Later</b> & co"), [] {});
  for (const Qt::Key key : {Qt::Key_F1, Qt::Key_Question}) {
    SCOPED_TRACE(QKeySequence(key).toString().toStdString());
    FocusOn(Scene());
    QTest::keyClick(Scene(), key);
    SettleWindows();
    ASSERT_NE(Sheet(), nullptr);
    EXPECT_TRUE(Sheet()->isVisible());
    const auto rows = SheetRows();
    // Matches a whole row exactly, so the tags and the ampersand of the added action must appear
    // as typed.
    const auto listed = [&](const char* keys, const char* text) {
      return std::find(rows.begin(), rows.end(),
                       std::pair(QString::fromUtf8(keys), QString::fromUtf8(text))) != rows.end();
    };
    EXPECT_TRUE(listed("F7", "<b>Later</b> & co"));
    EXPECT_TRUE(listed("R", "Toggle auto-rotate model"));
    EXPECT_TRUE(listed("+, =", "Zoom in"));
    EXPECT_TRUE(listed("Ctrl+D", "Edit model path list"));
    EXPECT_TRUE(listed("Ctrl+Q", "Quit"));
    EXPECT_TRUE(listed("F1, ?", "Show keys and mouse actions"));
    EXPECT_TRUE(listed("Left drag on the view", "Turn the model"));
    EXPECT_TRUE(listed("Right drag on the view", "Zoom in or out"));
    EXPECT_TRUE(listed("Wheel over the view", "Zoom in or out"));
    EXPECT_TRUE(listed("Arrow keys over the view", "Turn the model"));
    EXPECT_TRUE(listed("Drop a model file or folder", "Show it in the catalogue"));
    // Every action with a key has its row.
    int actionsWithKeys = 0;
    for (const QAction* action : window->actions()) actionsWithKeys += action->shortcuts().isEmpty() ? 0 : 1;
    // The 5 are the rows that belong to no action: left drag, right drag, wheel, arrow keys and
    // drop, each looked up above.
    EXPECT_EQ(static_cast<int>(rows.size()), actionsWithKeys + 5);

    // Becomes null when the dialog is destroyed, where a plain pointer would dangle and could not
    // be tested.
    QPointer<QDialog> sheet = Sheet();
    ASSERT_TRUE(sheet->isAncestorOf(QApplication::focusWidget())) << "the sheet has the keyboard";
    // Sent to the focused widget inside the sheet, where a real key press would arrive.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    SettleWindows();
    EXPECT_TRUE(sheet.isNull()) << "Escape closes the sheet, which goes with it";
  }
}

// ---------------------------------------------------------------------------------------------------------
// The directory editor

class EditorKeysTest : public ::testing::Test {
 protected:
  // Members are initialised in the order they are declared, so the settings file, registry and
  // path list exist before the form that takes them. The list gets its one folder only in the
  // body, before Show() stores it.
  EditorKeysTest() : registry(settings.Path()), form(registry, pathList) {
    form.ShowWarning = [this](const QString& caption, const QString&) { warnings.push_back(caption); };
    pathList = {root.path().toStdString()};
  }

  // Stores the list before showing the form, so memory and settings start with the same content
  // and a test can tell whether either changed. Anything that must hold from the start, such as
  // DisableCancel(), is called before this.
  void Show() {
    ASSERT_TRUE(registry.OpenKey(quorvi::kSettingsKey, true));
    quorvi::WritePathList(registry, pathList);
    registry.CloseKey();
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    Edit()->setFocus();
    SettleWindows();
  }

  QLineEdit* Edit() const { return Child<QLineEdit>(form, "edtNewPath"); }
  QListWidget* List() const { return Child<QListWidget>(form, "lstPaths"); }

  QTemporaryDir root;
  SettingsFile settings;
  SettingsRegistry registry;
  std::vector<std::string> pathList;
  TPathListForm form;
  std::vector<QString> warnings;
};

TEST_F(EditorKeysTest, EnterInThePathBoxAddsTheTypedPathAsAddDoes) {
  const QString added = root.path() + "/more";
  // The folder has to exist, since a missing one is refused.
  QDir().mkpath(added);
  Show();
  QTest::keyClicks(Edit(), added);
  QTest::keyClick(Edit(), Qt::Key_Return);
  // Row 0 is the fixture's own folder, so the added one is row 1.
  ASSERT_EQ(List()->count(), 2);
  EXPECT_EQ(List()->item(1)->text(), added);
  EXPECT_TRUE(warnings.empty());
  // A missing folder is refused with Add's warning; an empty box does nothing.
  Edit()->setText(root.path() + "/missing");
  // Key_Enter is the keypad's key and Key_Return the main one; both have to work.
  QTest::keyClick(Edit(), Qt::Key_Enter);
  EXPECT_EQ(warnings, std::vector<QString>{QStringLiteral("Invalid path")});
  Edit()->clear();
  QTest::keyClick(Edit(), Qt::Key_Return);
  // Still 2: neither the refused path nor the empty box added a row.
  EXPECT_EQ(List()->count(), 2);
  EXPECT_EQ(warnings.size(), 1u);
  EXPECT_TRUE(form.isVisible());
}

TEST_F(EditorKeysTest, EscapeClosesTheEditorWithoutApplyingAsCancelDoes) {
  const QString more = root.path() + "/more";
  QDir().mkpath(more);
  Show();
  QSignalSpy applied(&form, &TPathListForm::pathListApplied);
  Edit()->setText(more);
  Child<TFButton>(form, "butAdd")->click();
  // Makes sure there is an unapplied change for Escape to drop.
  ASSERT_EQ(List()->count(), 2);
  QTest::keyClick(Edit(), Qt::Key_Escape);
  SettleWindows();
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(applied.count(), 0);
  // Neither the list in memory nor the stored one took the added folder.
  EXPECT_EQ(pathList, std::vector<std::string>{root.path().toStdString()});
  // With a single folder the stored value is that path alone, so it compares directly.
  EXPECT_EQ(settings.Value(quorvi::kPathListValue).toString(), root.path());
}

// While the user has to give a folder, Cancel is disabled and Escape does nothing either.
TEST_F(EditorKeysTest, EscapeLeavesTheEditorOpenWhileCancelIsDisabled) {
  form.DisableCancel();
  Show();
  // Tried from both widgets, since a key goes to the focused one first and each could treat Escape
  // differently. The casts give the braced list one element type.
  for (QWidget* focus : {static_cast<QWidget*>(Edit()), static_cast<QWidget*>(List())}) {
    focus->setFocus();
    QTest::keyClick(focus, Qt::Key_Escape);
    SettleWindows();
    EXPECT_TRUE(form.isVisible()) << focus->objectName().toStdString();
  }
}

}  // namespace
