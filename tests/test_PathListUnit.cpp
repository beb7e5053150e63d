// The model-directory editor: its layout, the enabling of its buttons, the checks of a new path and
// their warnings, the editing of the list, and what Apply stores.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>
#include <functional>
#include <optional>

#include "FButton.h"
#include "GuiTestSupport.h"
#include "PathListUnit.h"
#include "ProductInfo.h"
#include "Registry.h"

namespace {

using Paths = std::vector<std::string>;

// One call of the form's ShowWarning hook. The defaulted comparison lets a test compare the whole
// recorded list at once, so a warning too many fails as surely as a wrong text.
struct Warning {
  QString caption;
  QString text;
  bool operator==(const Warning&) const = default;
};

// GoogleTest finds this operator by the argument's type and uses it in failure messages; without
// it a mismatch would be printed as raw bytes.
std::ostream& operator<<(std::ostream& out, const Warning& warning) {
  return out << '"' << warning.caption.toStdString() << "\": \"" << warning.text.toStdString() << '"';
}

// One list entry as the user sees it: its text and whether it is marked invalid.
struct Entry {
  std::string text;
  // Taken from the item's mark and not from its colour; InvalidEntriesAreMarkedAndGreyed checks
  // that the two agree.
  bool invalid;
  bool operator==(const Entry&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Entry& entry) {
  return out << '"' << entry.text << '"' << (entry.invalid ? " (invalid)" : "");
}

// The text colour expected on rows marked invalid. Rows without the mark are expected to carry no
// colour of their own.
const QColor kGreyText(136, 136, 136);

// A table's cases are listed and printed by their names.
template <typename Case>
requires std::is_same_v<decltype(Case::name), const char*>
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

// Makes the case's name the last part of the test's name. GoogleTest accepts letters, digits and
// underscores there and wants no name twice in a suite, so the names in the tables below are
// single words.
constexpr auto CaseName = [](const auto& info) { return std::string(info.param.name); };

// Runs a form on a settings file of its own, with the warning box, the directory chooser and the
// opening of web addresses replaced by hooks that record their arguments. A test stores paths,
// shows the form, which reads them, then works the controls by their object names and compares the
// list, the warnings, the settings and pathList. Storing has to come before showing, as the list
// is read when the form appears.
class PathListFormTest : public ::testing::Test {
 protected:
  // The form is given registry and pathList, so both are declared, and therefore built, before it.
  PathListFormTest() : registry(settings.Path()), form(registry, pathList) {
    // A real box would wait for somebody to close it. The record keeps the order of the warnings
    // as well as their wording.
    form.ShowWarning = [this](const QString& caption, const QString& text) {
      warnings.push_back({caption, text});
    };
    // Answers at once with whatever the test has put into chosenDirectory, and keeps the start
    // directory it was asked to open.
    form.ChooseDirectory = [this](const QString& start) {
      chooserStarts.push_back(start);
      return chosenDirectory;
    };
    form.OpenWebAddress = [this](const QUrl& address) { openedAddresses.push_back(address); };
  }

  // A directory under the test's own temporary folder; its name may carry blanks.
  std::string MakeDirectory(const QString& name) {
    // mkpath also succeeds when the directory is there already. This is an expectation and not an
    // assertion because ASSERT_ macros cannot be used in a function that returns a value.
    EXPECT_TRUE(QDir(root.path()).mkpath(name));
    return Missing(name);
  }
  // Builds the path and touches nothing on disk, so it also serves for a file that a test creates
  // itself and for the path of a directory already made.
  std::string Missing(const QString& name) const { return (root.path() + "/" + name).toStdString(); }

  // Goes through the registry object that the form uses too, and closes the key again so that the
  // form does not find it open. A failed assertion ends this helper but not the test that called
  // it.
  void StoreSetting(const char* name, const std::string& value) {
    ASSERT_TRUE(registry.OpenKey(quorvi::kSettingsKey, true));
    registry.WriteString(name, value);
    registry.CloseKey();
  }
  // Stores the list as one line of comma text, in which a path with a blank is quoted: "/data/My
  // Models",/srv/obj.
  void StorePaths(const Paths& paths) { StoreSetting(quorvi::kPathListValue, quorvi::WriteCommaText(paths)); }
  // Reads through the settings helper and not through the form's registry object, so the check
  // does not lean on the object under test.
  QString StoredPathList() const { return settings.Value(quorvi::kPathListValue).toString(); }

  void Show() {
    form.show();
    SettleWindows();
  }
  // The order matters: the form picks up the stored list while it is being shown.
  void ShowWith(const Paths& paths) {
    StorePaths(paths);
    Show();
  }

  // Looks a child up by type and object name together, so a control of another type counts as not
  // found. The result is then null after a failed expectation; the layout tests assert on it
  // before they use it.
  template <typename T>
  T* Control(const char* name) {
    T* control = form.findChild<T*>(QLatin1String(name));
    EXPECT_NE(control, nullptr) << name;
    return control;
  }
  QListWidget* List() { return Control<QListWidget>("lstPaths"); }
  QLineEdit* Edit() { return Control<QLineEdit>("edtNewPath"); }
  TFButton* Button(const char* name) { return Control<TFButton>(name); }

  // A negative row stands for no selection, the same value that SelectedRow gives back.
  void Select(int row) {
    if (row < 0) {
      List()->clearSelection();
    } else {
      // Selecting a row also puts its path into the edit box, so a test that wants other text
      // there has to type after this.
      List()->setCurrentRow(row);
    }
  }
  // Replaces the whole text in one step. QLineEdit reports this by textChanged and not by
  // textEdited, so the button states have to follow the former.
  void Type(const std::string& text) { Edit()->setText(QString::fromStdString(text)); }
  // A click on a disabled button does nothing, and a test that expects no change would then pass
  // for the wrong reason; hence the check first.
  void Click(const char* name) {
    TFButton* button = Button(name);
    ASSERT_TRUE(button->isEnabled()) << name;
    button->click();
  }

  std::vector<Entry> Entries() {
    std::vector<Entry> entries;
    for (int row = 0; row < List()->count(); ++row) {
      const QListWidgetItem* item = List()->item(row);
      // An item that has no mark gives an invalid variant, whose toInt() is 0, so it counts as
      // valid just like one marked 0.
      entries.push_back(
          {item->text().toStdString(), item->data(TPathListForm::kInvalidMarkRole).toInt() == 1});
    }
    return entries;
  }
  Paths Texts() {
    Paths texts;
    for (const Entry& entry : Entries()) texts.push_back(entry.text);
    return texts;
  }
  // Asks for the selected items and not for the current row, because Qt keeps a current row after
  // the selection is cleared.
  int SelectedRow() {
    const QList<QListWidgetItem*> selected = List()->selectedItems();
    return selected.isEmpty() ? -1 : List()->row(selected.first());
  }

  // Members are destroyed from the last to the first, so the form goes before pathList, the
  // registry, the settings file and the temporary folder that it works on. Keep these five in this
  // order.
  QTemporaryDir root;
  SettingsFile settings;
  SettingsRegistry registry;
  // The list in use by the program. Showing the form fills it from the settings and a successful
  // Apply replaces it; edits in the window alone leave it as it was.
  Paths pathList;
  TPathListForm form;
  std::vector<Warning> warnings;
  std::vector<QString> chooserStarts;
  // The answer of the next Browse. Empty, as it is at the start, stands for a cancelled chooser.
  QString chosenDirectory;
  std::vector<QUrl> openedAddresses;
};

// ---------------------------------------------------------------------------------------------------------
// The window

struct Place {
  const char* name;
  // Position and size relative to the parent widget, as QWidget::geometry() reports them.
  QRect geometry;
  const char* text;
};

// The exact numbers are the point here: a control that is moved or resized by a single pixel fails
// under its own name.
TEST_F(PathListFormTest, ControlsSitWhereTheLayoutPutsThem) {
  const Place places[] = {
      {"bevMain", {6, 6, 425, 249}, nullptr},
      {"lstPaths", {16, 16, 370, 147}, nullptr},
      {"butUp", {394, 109, 25, 26}, ""},
      {"butDown", {394, 137, 25, 26}, ""},
      {"butBrowse", {394, 187, 25, 24}, ""},
      {"edtNewPath", {16, 191, 370, 19}, nullptr},
      {"butReplace", {17, 221, 73, 25}, "Replace"},
      {"butAdd", {99, 221, 73, 25}, "Add"},
      {"butDelete", {182, 221, 73, 25}, "Delete"},
      {"butDelPaths", {263, 221, 122, 25}, "Delete invalid paths"},
      {"imgLogo", {8, 266, 105, 20}, nullptr},
      {"butCancel", {230, 267, 76, 25}, "Cancel"},
      {"butApply", {330, 267, 100, 25}, "Apply"},
  };
  Show();
  for (const Place& place : places) {
    SCOPED_TRACE(place.name);
    QWidget* control = Control<QWidget>(place.name);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->geometry(), place.geometry);
    if (auto* button = qobject_cast<TFButton*>(control)) {
      // Rows that are not buttons hold a null text, which is not read because the cast fails for
      // them. An empty text is different: it demands a button without a caption, as for the two
      // arrows and Browse.
      EXPECT_EQ(button->text(), QLatin1String(place.text));
    }
  }
  // Nine is the number of table rows with a text, so a button added to the form without a row
  // above is noticed here.
  EXPECT_EQ(form.findChildren<TFButton*>().size(), 9);
}

// Holds a position but no size, since a label's width depends on the font; the test compares it
// with the measured text instead.
struct LabelPlace {
  const char* name;
  QPoint place;
  QString text;
};

TEST_F(PathListFormTest, LabelsStartAtTheirPlaceAndShowTheirWholeText) {
  const LabelPlace labels[] = {
      {"lblInvalid", {16, 171}, QStringLiteral("Greyed items denote invalid path.")},
      {"lblHalvenor", {130, 264}, QStringLiteral("Halvenor 2026")},
      {"lblLink", {127, 278}, QUrl(QLatin1String(product::kWebAddress)).host()},
  };
  Show();
  const QRect cancel = Button("butCancel")->geometry();
  for (const LabelPlace& expected : labels) {
    SCOPED_TRACE(expected.name);
    QLabel* label = Control<QLabel>(expected.name);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), expected.text);
    EXPECT_EQ(label->pos(), expected.place);
    // A label narrower than its text would cut it off. The width is measured with the label's own
    // font, so the check holds on systems with other fonts.
    EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(expected.text));
    // The link starts at x = 127 and Cancel at x = 230, on the same height, which leaves the link
    // 103 pixels before it would run under the button.
    EXPECT_FALSE(label->geometry().intersects(cancel));
  }
}

TEST_F(PathListFormTest, WindowIsAFixedGreyWindowAboveTheOthers) {
  Show();
  EXPECT_EQ(form.windowTitle(), QStringLiteral(" Model directories"));
  // Equal minimum and maximum sizes are what keep the user from resizing the window.
  EXPECT_EQ(form.minimumSize(), QSize(438, 300));
  EXPECT_EQ(form.maximumSize(), QSize(438, 300));
  // The point (2, 2) lies outside bevMain, which starts at (6, 6), so this is the colour of the
  // window itself.
  EXPECT_EQ(form.grab().toImage().pixelColor(2, 2), QColor(224, 224, 224));
  EXPECT_TRUE(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(Button("butApply")->font().bold());
  EXPECT_FALSE(Button("butCancel")->font().bold());
  QLabel* link = Control<QLabel>("lblLink");
  EXPECT_TRUE(link->font().underline());
  EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(0, 0, 187));
  EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_TRUE(Edit()->text().isEmpty());
}

// ---------------------------------------------------------------------------------------------------------
// Enabling

struct EnablingCase {
  const char* name;
  // How many of the test's two paths are stored, counted from the first.
  size_t listed;
  int selectedRow;
  std::optional<std::string> typed;  // typed after the selection, which fills the edit box itself
  // The expected state of the buttons. Up and Down share one flag because they are expected to
  // change together.
  bool replace, add, remove, upDown, deleteInvalid;
};

class PathListEnablingTest : public PathListFormTest, public ::testing::WithParamInterface<EnablingCase> {};

// Neither of the two paths exists, so all listed rows are invalid and "Delete invalid paths" is
// expected to be enabled whenever the list has a row.
TEST_P(PathListEnablingTest, ButtonsFollowTheListSelectionAndEditText) {
  const EnablingCase& c = GetParam();
  const Paths stored = {"/nowhere/a", "/nowhere/b"};
  ShowWith(Paths(stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(c.listed)));
  Select(c.selectedRow);
  if (c.typed) Type(*c.typed);
  EXPECT_EQ(Button("butReplace")->isEnabled(), c.replace);
  EXPECT_EQ(Button("butAdd")->isEnabled(), c.add);
  EXPECT_EQ(Button("butDelete")->isEnabled(), c.remove);
  EXPECT_EQ(Button("butUp")->isEnabled(), c.upDown);
  EXPECT_EQ(Button("butDown")->isEnabled(), c.upDown);
  EXPECT_EQ(Button("butDelPaths")->isEnabled(), c.deleteInvalid);
}

// Read across, the rows give the conditions: Add needs text that is more than blanks, Replace
// needs that and a selection, Delete needs a selection. Up and Down need just a list with
// something in it, so they stay enabled with nothing selected. The text " \t " disables Add and
// Replace but leaves Delete alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, PathListEnablingTest,
    ::testing::Values(EnablingCase{"EmptyList", 0, -1, std::nullopt, false, false, false, false, false},
                      EnablingCase{"EmptyListWithText", 0, -1, "/x", false, true, false, false, false},
                      EnablingCase{"NoSelection", 2, -1, std::nullopt, false, false, false, true, true},
                      EnablingCase{"NoSelectionWithText", 2, -1, "/x", false, true, false, true, true},
                      EnablingCase{"Selected", 2, 1, std::nullopt, true, true, true, true, true},
                      EnablingCase{"SelectedWithBlanksOnly", 2, 1, " \t ", false, false, true, true, true}),
    CaseName);

// Clearing the selection empties the edit box too, so no path of an earlier selection stays behind
// to be added by mistake.
TEST_F(PathListFormTest, EditBoxShowsTheSelectedPath) {
  ShowWith({"/nowhere/a", "/nowhere/b"});
  Select(1);
  EXPECT_EQ(Edit()->text(), QStringLiteral("/nowhere/b"));
  Select(-1);
  EXPECT_TRUE(Edit()->text().isEmpty());
}

// ---------------------------------------------------------------------------------------------------------
// Checking a new path

struct RefusalCase {
  const char* name;
  // Add and Replace are both tried, as a new path can enter the list through either.
  const char* button;
  const char* lead;  // typed before the test's folder, which holds "Models" (listed) and "other"
  const char* typed;
  const char* caption;
  const char* shown;  // the path as the message shows it, after the test's folder
  const char* verdict;
};

class PathListRefusalTest : public PathListFormTest, public ::testing::WithParamInterface<RefusalCase> {};

// The list must be unchanged in text and mark, and exactly one warning must come: a path that is
// both a duplicate and missing is reported once.
TEST_P(PathListRefusalTest, RefusedPathIsReportedAndLeavesTheListAlone) {
  const RefusalCase& c = GetParam();
  const std::string listed = MakeDirectory("Models");
  MakeDirectory("other");
  ShowWith({listed});
  Select(0);
  // The parts join to lead, folder, "/" and typed. With the lead "\t" and the name "Models  " the
  // text has blanks on both sides, yet the message shows the path without them.
  Edit()->setText(QLatin1String(c.lead) + root.path() + "/" + QLatin1String(c.typed));
  Click(c.button);
  // The two blanks on either side of the path belong to the message.
  const QString text = "The directory  " + root.path() + "/" + c.shown + "  " + c.verdict;
  EXPECT_EQ(warnings, std::vector<Warning>({{QLatin1String(c.caption), text}}));
  EXPECT_EQ(Entries(), std::vector<Entry>({{listed, false}}));
}

constexpr const char* kListed = "is already in the path list";
constexpr const char* kMissing = "does not exist";

// "MODELS" was not created, but the verdict is a duplicate: letter case is ignored and the list is
// searched before the disk. Replacing a row by its own text is a duplicate as well. " /…/other" is
// refused although "other" exists, because the disk is asked for the text with its leading blank,
// while the message shows it trimmed.
INSTANTIATE_TEST_SUITE_P(Cases, PathListRefusalTest,
                         ::testing::Values(RefusalCase{"OtherLetterCase", "butAdd", "", "MODELS",
                                                       "Duplicate path", "MODELS", kListed},
                                           RefusalCase{"DuplicateWithBlanksAround", "butAdd", "\t",
                                                       "Models  ", "Duplicate path", "Models", kListed},
                                           RefusalCase{"ReplaceByItsOwnText", "butReplace", "", "Models",
                                                       "Duplicate path", "Models", kListed},
                                           RefusalCase{"LeadingBlankBeforeAnExistingDirectory", "butAdd", " ",
                                                       "other", "Invalid path", "other", kMissing},
                                           RefusalCase{"MissingDirectory", "butAdd", "", "missing",
                                                       "Invalid path", "missing", kMissing},
                                           RefusalCase{"ReplaceByAMissingDirectory", "butReplace", "",
                                                       "missing", "Invalid path", "missing", kMissing}),
                         CaseName);

// ---------------------------------------------------------------------------------------------------------
// Editing the list

TEST_F(PathListFormTest, AddKeepsTheTextAsTypedAndLeavesTheSelectionAlone) {
  const std::string listed = MakeDirectory("Models");
  // The blank at the end is part of this directory's name; a trimmed text would name another
  // directory.
  const std::string blankEnded = MakeDirectory("shapes ");
  ShowWith({listed});
  Type(blankEnded);
  Click("butAdd");
  EXPECT_TRUE(warnings.empty());
  EXPECT_EQ(Entries(), std::vector<Entry>({{listed, false}, {blankEnded, false}}));
  // Nothing was selected before, and the added row does not become selected either.
  EXPECT_EQ(SelectedRow(), -1);
}

// Here the two buttons differ: Add lists "shapes " with its blank, Replace lists "shapes".
TEST_F(PathListFormTest, ReplaceTrimsTheTextAndClearsTheInvalidMark) {
  const std::string blankEnded = MakeDirectory("shapes ");
  const std::string missing = Missing("gone");
  ShowWith({missing});
  Select(0);
  Type(blankEnded);
  Click("butReplace");
  EXPECT_TRUE(warnings.empty());
  EXPECT_EQ(Entries(), std::vector<Entry>({{Missing("shapes"), false}}));
  // An invalid variant means that the item has no colour of its own, so the grey was removed and
  // not painted over with another colour.
  EXPECT_FALSE(List()->item(0)->data(Qt::ForegroundRole).isValid());
}

// A mark left on the replaced row would let "Delete invalid paths" take it away together with
// "lost".
TEST_F(PathListFormTest, ReplacedInvalidItemSurvivesDeleteInvalidPaths) {
  const std::string existing = MakeDirectory("Models");
  ShowWith({Missing("gone"), Missing("lost")});
  Select(0);
  Type(existing);
  Click("butReplace");
  Click("butDelPaths");
  EXPECT_EQ(Entries(), std::vector<Entry>({{existing, false}}));
}

// Duplicates are found by comparing the text, so "Models/" passes beside "Models". Apply then
// takes off the trailing separator, and the list in use holds the same path twice.
TEST_F(PathListFormTest, SameDirectoryWithAndWithoutSeparatorIsAddedTwiceAndStoredAlike) {
  const std::string models = MakeDirectory("Models");
  ShowWith({models});
  Type(models + "/");
  Click("butAdd");
  Click("butApply");
  EXPECT_TRUE(warnings.empty());
  EXPECT_EQ(pathList, Paths({models, models}));
}

// Valid means an existing directory: a plain file and an empty entry are marked like a path that
// is not there.
TEST_F(PathListFormTest, InvalidEntriesAreMarkedAndGreyed) {
  const std::string existing = MakeDirectory("Models");
  const std::string file = Missing("model.obj");
  // Opening for writing creates the empty file; the temporary object closes it at the end of the
  // statement.
  QFile(QString::fromStdString(file)).open(QIODevice::WriteOnly);
  ShowWith({existing, Missing("gone"), file, ""});
  EXPECT_EQ(Entries(),
            std::vector<Entry>({{existing, false}, {Missing("gone"), true}, {file, true}, {"", true}}));
  for (int row = 0; row < List()->count(); ++row) {
    const QListWidgetItem* item = List()->item(row);
    // The role is checked first because foreground() gives a default brush for an item without a
    // colour, which says nothing about whether one was set.
    const bool grey = item->data(Qt::ForegroundRole).isValid() && item->foreground().color() == kGreyText;
    EXPECT_EQ(grey, item->data(TPathListForm::kInvalidMarkRole).toInt() == 1) << "row " << row;
  }
}

// The selection goes with the row and does not pass to a neighbour, so a second click cannot
// delete another path.
TEST_F(PathListFormTest, DeleteRemovesTheSelectedItem) {
  ShowWith({"/nowhere/a", "/nowhere/b", "/nowhere/c"});
  Select(1);
  Click("butDelete");
  EXPECT_EQ(Texts(), Paths({"/nowhere/a", "/nowhere/c"}));
  EXPECT_EQ(SelectedRow(), -1);
  EXPECT_FALSE(Button("butDelete")->isEnabled());
}

struct DeleteInvalidCase {
  const char* name;
  int selectedRow;
  // Counted in the shortened list, or -1 when the selected row itself was removed.
  int selectedAfter;
};

class PathListDeleteInvalidTest : public PathListFormTest,
                                  public ::testing::WithParamInterface<DeleteInvalidCase> {};

TEST_P(PathListDeleteInvalidTest, EveryMarkedItemGoesAndTheSelectionOnlyWithItsItem) {
  const std::string first = MakeDirectory("first");
  const std::string second = MakeDirectory("second");
  // Invalid rows stand at both ends and side by side at 2 and 3. A loop that removes a row and
  // then steps on would skip the second of the neighbours.
  ShowWith({Missing("a"), first, Missing("b"), Missing("c"), second, Missing("d")});
  Select(GetParam().selectedRow);
  Click("butDelPaths");
  EXPECT_EQ(Entries(), std::vector<Entry>({{first, false}, {second, false}}));
  EXPECT_EQ(SelectedRow(), GetParam().selectedAfter);
}

// For "ValidSelected", rows 0, 2 and 3 above the selected row 4 go, so the same item is then at 4
// - 3 = 1.
INSTANTIATE_TEST_SUITE_P(Cases, PathListDeleteInvalidTest,
                         ::testing::Values(DeleteInvalidCase{"NoSelection", -1, -1},
                                           DeleteInvalidCase{"ValidSelected", 4, 1},
                                           DeleteInvalidCase{"InvalidSelected", 2, -1}),
                         CaseName);

struct MoveCase {
  const char* name;
  int selectedRow;
  const char* button;
  Paths order;  // of a, b and c, which start in that order
  int selectedAfter;
};

class PathListMoveTest : public PathListFormTest, public ::testing::WithParamInterface<MoveCase> {};

// The arrows must carry the mark along with the text, or "Delete invalid paths" would later remove
// the wrong row.
TEST_P(PathListMoveTest, MoveKeepsTextAndMarkTogether) {
  const MoveCase& c = GetParam();
  // Only b exists, so the marks show whether they travel with their texts.
  const std::string a = Missing("a"), b = MakeDirectory("b"), cPath = Missing("c");
  ShowWith({a, b, cPath});
  Select(c.selectedRow);
  Click(c.button);
  std::vector<Entry> expected;
  // Missing() just builds a path, so it serves for b too, which exists and is therefore the one
  // name expected without a mark.
  for (const std::string& name : c.order)
    expected.push_back({Missing(QString::fromStdString(name)), name != "b"});
  EXPECT_EQ(Entries(), expected);
  EXPECT_EQ(SelectedRow(), c.selectedAfter);
}

// A moved row stays selected, so repeated clicks carry it further. At either end, and without a
// selection, the click changes nothing, though the buttons are enabled.
INSTANTIATE_TEST_SUITE_P(Cases, PathListMoveTest,
                         ::testing::Values(MoveCase{"UpOnFirst", 0, "butUp", {"a", "b", "c"}, 0},
                                           MoveCase{"DownOnFirst", 0, "butDown", {"b", "a", "c"}, 1},
                                           MoveCase{"UpOnMiddle", 1, "butUp", {"b", "a", "c"}, 0},
                                           MoveCase{"UpOnLast", 2, "butUp", {"a", "c", "b"}, 1},
                                           MoveCase{"DownOnLast", 2, "butDown", {"a", "b", "c"}, 2},
                                           MoveCase{"UpWithoutSelection", -1, "butUp", {"a", "b", "c"}, -1},
                                           MoveCase{
                                               "DownWithoutSelection", -1, "butDown", {"a", "b", "c"}, -1}),
                         CaseName);

struct BrowseCase {
  const char* name;
  const char* typed;
  const char* chosen;  // empty: the user cancels
  // What the chooser is asked to open: the text of the edit box without the blanks around it.
  const char* startExpected;
  const char* editAfter;
};

class PathListBrowseTest : public PathListFormTest, public ::testing::WithParamInterface<BrowseCase> {};

TEST_P(PathListBrowseTest, ChooserStartsAtTheTrimmedTextAndFillsTheEditBox) {
  const BrowseCase& c = GetParam();
  Show();
  Type(c.typed);
  chosenDirectory = QLatin1String(c.chosen);
  Click("butBrowse");
  // Comparing the whole record also proves that one click opens the chooser once.
  EXPECT_EQ(chooserStarts, std::vector<QString>({QLatin1String(c.startExpected)}));
  EXPECT_EQ(Edit()->text(), QLatin1String(c.editAfter));
}

// After a cancel the edit box still has its leading blank: trimming serves the start directory and
// does not write back to the text.
INSTANTIATE_TEST_SUITE_P(Cases, PathListBrowseTest,
                         ::testing::Values(BrowseCase{"Confirmed", "  /srv/models \t", "/home/user/models",
                                                      "/srv/models", "/home/user/models"},
                                           BrowseCase{"Cancelled", " /srv/models", "", "/srv/models",
                                                      " /srv/models"}),
                         CaseName);

// ---------------------------------------------------------------------------------------------------------
// Storing the list

struct ApplyCase {
  const char* name;
  Paths listed;
  // The comma text in the settings, where the Utf8Name case shows that it is kept as characters;
  // pathList holds the same names as bytes.
  QString stored;
  Paths pathList;
};

class PathListApplyTest : public PathListFormTest, public ::testing::WithParamInterface<ApplyCase> {};

TEST_P(PathListApplyTest, ApplyStoresTheListClosesAndThenAsksForAScan) {
  const ApplyCase& c = GetParam();
  ShowWith(c.listed);
  // Notes at the moment of the signal whether the form is still visible. A single false proves
  // both that the signal came once and that the window had already closed.
  std::vector<bool> visibleAtSignal;
  QObject::connect(&form, &TPathListForm::pathListApplied,
                   [&] { visibleAtSignal.push_back(form.isVisible()); });
  Click("butApply");
  EXPECT_TRUE(warnings.empty());
  EXPECT_EQ(StoredPathList(), c.stored);
  EXPECT_FALSE(settings.Value(quorvi::kPathListBytesValue).isValid())
      << "UTF-8 names need nothing beside PATH_LIST";
  EXPECT_EQ(pathList, c.pathList);
  EXPECT_EQ(visibleAtSignal, std::vector<bool>({false}));
}

// One separator is taken off the end and no more: "/srv//" becomes "/srv/". The root "/" keeps its
// own, as nothing would be left of it. An empty entry is dropped from the stored text and from the
// list in use alike.
INSTANTIATE_TEST_SUITE_P(
    Cases, PathListApplyTest,
    ::testing::Values(ApplyCase{"BlankIsQuoted",
                                {"/data/My Models", "/srv/obj"},
                                "\"/data/My Models\",/srv/obj",
                                {"/data/My Models", "/srv/obj"}},
                      ApplyCase{"OneTrailingSeparatorGoes",
                                {"/data/models/", "/srv//"},
                                "/data/models,/srv/",
                                {"/data/models", "/srv/"}},
                      ApplyCase{"RootKeepsItsSeparator", {"/", "/data"}, "/,/data", {"/", "/data"}},
                      ApplyCase{"EmptyEntryIsDropped", {"/a", "", "/b"}, "/a,/b", {"/a", "/b"}},
                      ApplyCase{"Utf8NameAsItIs",
                                {"/data/mod\xc3\xa8les"},
                                "/data/mod\u00e8les",
                                {"/data/mod\xc3\xa8les"}}),
    CaseName);

struct EmptyApplyCase {
  const char* name;
  Paths stored;
  // Empties the list by the Delete button, so that the store and the editor differ when Apply is
  // clicked.
  bool deleteAll;
};

class PathListEmptyApplyTest : public PathListFormTest,
                               public ::testing::WithParamInterface<EmptyApplyCase> {};

// A refused Apply has to leave the window open for a choice and send no signal, or a scan would
// start without directories.
TEST_P(PathListEmptyApplyTest, EmptyListIsRefusedAndNothingIsStored) {
  const EmptyApplyCase& c = GetParam();
  ShowWith(c.stored);
  if (c.deleteAll) {
    Select(0);
    Click("butDelete");
  }
  const QString storedBefore = StoredPathList();
  QSignalSpy applied(&form, &TPathListForm::pathListApplied);
  Click("butApply");
  EXPECT_EQ(warnings,
            std::vector<Warning>({{"No directory", "You must choose at least one model directory"}}));
  EXPECT_EQ(StoredPathList(), storedBefore);
  // The showing filled pathList from the settings. In the "AllDeleted" case the row is gone from
  // the editor, but the list in use still has it.
  EXPECT_EQ(pathList, c.stored);
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(applied.count(), 0);
}

// A list with just an empty entry is refused like an empty one, since Apply drops such entries.
INSTANTIATE_TEST_SUITE_P(Cases, PathListEmptyApplyTest,
                         ::testing::Values(EmptyApplyCase{"NothingStored", {}, false},
                                           EmptyApplyCase{"AllDeleted", {"/srv/models"}, true},
                                           EmptyApplyCase{"OnlyAnEmptyEntry", {""}, false}),
                         CaseName);

// Cancel is disabled before the form is shown and has to stay so through the showing; a successful
// Apply, which leaves a list to work with, lifts it.
TEST_F(PathListFormTest, ApplyEnablesCancelAgain) {
  form.DisableCancel();
  ShowWith({"/srv/models"});
  EXPECT_FALSE(Button("butCancel")->isEnabled());
  Click("butApply");
  EXPECT_TRUE(Button("butCancel")->isEnabled());
}

TEST_F(PathListFormTest, EveryShowingReadsTheStoredList) {
  const std::string models = MakeDirectory("Models");
  const std::string shapes = MakeDirectory("shapes");
  ShowWith({"/srv/models"});
  Type(models);
  Click("butAdd");
  // Cancel drops the added row: neither the stored text nor the next showing has it.
  Click("butCancel");
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(StoredPathList(), QStringLiteral("/srv/models"));
  Show();
  EXPECT_EQ(Texts(), Paths({"/srv/models"}));

  // The form is visible here, and show() on a visible window would not count as a new showing, so
  // it is hidden first.
  form.hide();
  StorePaths({shapes});
  Show();
  EXPECT_EQ(Entries(), std::vector<Entry>({{shapes, false}}));
  // Showing also refreshes the list in use, without any Apply.
  EXPECT_EQ(pathList, Paths({shapes}));
}

// A folder named in Latin-1, whose bytes are not UTF-8, beside one named in UTF-8.
TEST_F(PathListFormTest, FolderNamesThatAreNotUtf8SurviveApplyAndTheNextStart) {
  // The byte E8 is "è" in Latin-1. In UTF-8 it would have to be followed by two continuation
  // bytes, but "l" follows, so the name is not valid UTF-8.
  const std::string latin1 = root.path().toStdString() + "/mod\xe8les";
  ASSERT_TRUE(std::filesystem::create_directory(latin1));
  const std::string utf8 = MakeDirectory(QString::fromUtf8("mod\xc3\xa8les"));
  ASSERT_TRUE(registry.OpenKey(quorvi::kSettingsKey, true));
  // The comma text alone would lose the byte E8, so the list is written by the function that keeps
  // the bytes as well, and not by StorePaths.
  quorvi::WritePathList(registry, {latin1});
  registry.CloseKey();

  Show();
  const std::string shown = quorvi::WithReplacementCharacters(latin1);
  // The text with U+FFFD names no folder on disk, so the missing mark proves that the entry is
  // checked by its bytes.
  EXPECT_EQ(Entries(), std::vector<Entry>({{shown, false}})) << "shown with U+FFFD, and found on disk";
  Type(utf8);
  Click("butAdd");
  Click("butApply");
  EXPECT_TRUE(warnings.empty());
  EXPECT_EQ(pathList, Paths({latin1, utf8}));
  EXPECT_EQ(StoredPathList().toStdString(), shown + "," + utf8)
      << "the text shows both, UTF-8 as it always was";

  // A second registry object on the same file stands for the next start of the program: what it
  // loads can have come from the file alone.
  SettingsRegistry nextStart(settings.Path());
  Paths loaded;
  quorvi::LoadPathList(nextStart, loaded);
  EXPECT_EQ(loaded, Paths({latin1, utf8}));
}

// The directory chooser gives a folder's name as text, with U+FFFD for the bytes that are not UTF-8.
TEST_F(PathListFormTest, AChosenFolderWhoseNameIsNotUtf8IsListedByItsBytes) {
  const std::string latin1 = root.path().toStdString() + "/mod\xe8les";
  ASSERT_TRUE(std::filesystem::create_directories(latin1 + "/caf\xe9"));
  const std::string inner = latin1 + "/caf\xe9";
  ShowWith({MakeDirectory("first")});
  // Decoding puts U+FFFD in place of E8 and E9, which gives the same text that the chooser would
  // return.
  chosenDirectory = QString::fromUtf8(inner.data(), qsizetype(inner.size()));
  Click("butBrowse");
  Click("butAdd");
  // Selecting fills the edit box, so it has to come before Browse puts the chosen folder there.
  Select(0);
  chosenDirectory = QString::fromUtf8(latin1.data(), qsizetype(latin1.size()));
  Click("butBrowse");
  Click("butReplace");
  EXPECT_TRUE(warnings.empty());
  Click("butApply");
  // Replace put the outer folder into row 0 and Add had put the inner one into row 1. Both came
  // back from a text with U+FFFD to the names on disk.
  EXPECT_EQ(pathList, Paths({latin1, inner})) << "replaced and added by the folders' own bytes";
}

// ---------------------------------------------------------------------------------------------------------
// With subfolders

std::vector<bool> Ticks(QListWidget* list) {
  std::vector<bool> ticks;
  for (int row = 0; row < list->count(); ++row) ticks.push_back(list->item(row)->checkState() == Qt::Checked);
  return ticks;
}

// Ticked with Space, a folder whose name is not UTF-8 among them: stored apart from the list on Apply, and
// ticked again at the next showing.
TEST_F(PathListFormTest, SubfolderTicksAreStoredOnApplyApartFromTheList) {
  const std::string latin1 = root.path().toStdString() + "/mod\xe8les";
  ASSERT_TRUE(std::filesystem::create_directory(latin1));
  const std::string plain = MakeDirectory("plain");
  const std::string blank = MakeDirectory("with blank");
  ASSERT_TRUE(registry.OpenKey(quorvi::kSettingsKey, true));
  quorvi::WritePathList(registry, {latin1, plain, blank});
  registry.CloseKey();
  Show();
  EXPECT_EQ(Ticks(List()), (std::vector<bool>{false, false, false}));
  for (int row = 0; row < List()->count(); ++row)
    EXPECT_TRUE(List()->item(row)->flags().testFlag(Qt::ItemIsUserCheckable)) << row;

  List()->setFocus();
  // Space acts on the selected row. Row 1 comes twice, so it is ticked and unticked again, and
  // rows 0 and 2 stay ticked.
  for (int row : {0, 2, 1, 1}) {
    Select(row);
    QTest::keyClick(List(), Qt::Key_Space);
  }
  EXPECT_EQ(Ticks(List()), (std::vector<bool>{true, false, true})) << "Space ticks and unticks";
  Click("butApply");
  EXPECT_TRUE(warnings.empty());
  EXPECT_EQ(form.SubfolderList(), Paths({latin1, blank}));
  EXPECT_EQ(StoredPathList().toStdString(),
            quorvi::WriteCommaText({quorvi::WithReplacementCharacters(latin1), plain, blank}))
      << "the list is stored as it always was";
  // Read back from the settings, the ticked folders have their own bytes, as in the form, although
  // the path list's text shows U+FFFD.
  EXPECT_EQ(quorvi::LoadSubfolderList(registry), Paths({latin1, blank}));

  // A new form on a new registry object has nothing of the first form's state but the list in use,
  // so its ticks must come from the settings file.
  SettingsRegistry nextStart(settings.Path());
  TPathListForm nextForm(nextStart, pathList);
  nextForm.show();
  SettleWindows();
  EXPECT_EQ(Ticks(nextForm.findChild<QListWidget*>("lstPaths")), (std::vector<bool>{true, false, true}));
}

TEST_F(PathListFormTest, ABadSubfolderValueLeavesTheListAndApplyMendsIt) {
  const std::string models = MakeDirectory("models");
  StorePaths({models});
  // Stores a rectangle where a text is expected. The temporary QSettings writes its change out
  // when it is destroyed at the end of the statement, before the form reads the file.
  QSettings(settings.Path(), QSettings::IniFormat).setValue(quorvi::kSubfolderListValue, QRect(0, 0, 1, 1));
  Show();
  EXPECT_EQ(Texts(), Paths({models}));
  EXPECT_EQ(Ticks(List()), std::vector<bool>{false});
  List()->item(0)->setCheckState(Qt::Checked);
  Click("butApply");
  EXPECT_EQ(pathList, Paths({models}));
  EXPECT_EQ(settings.Value(quorvi::kSubfolderListValue).toString().toStdString(), models);
}

// The settings file cannot take the list: a folder in its place, or a file whose writes go nowhere
// (both hold for root too); and a read-only file where the permission holds.
struct UnstorableCase {
  const char* name;
  // Gets the path of the settings file and puts the obstacle there; it runs before the form is
  // shown.
  std::function<void(const QString& file)> make;
  const char* why;    // part of the reason given, or "" when it is the system's to word
  bool holdsForRoot;  // root writes where permissions say no
};

class PathListUnstorableTest : public PathListFormTest,
                               public ::testing::WithParamInterface<UnstorableCase> {};

TEST_P(PathListUnstorableTest, ApplyTellsTheUserAndKeepsTheListForThisRun) {
  // Root is not held back by permission bits, so the cases built on them would store the list and
  // prove nothing.
  if (!GetParam().holdsForRoot && ::geteuid() == 0) GTEST_SKIP() << "root writes there anyway";
  const std::string models = MakeDirectory("Models");
  GetParam().make(settings.Path());
  Show();
  Type(models);
  Click("butAdd");
  QSignalSpy applied(&form, &TPathListForm::pathListApplied);
  Click("butApply");

  // An assertion, because the lines below read the first warning and must not run without one.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].caption, QStringLiteral("Directories not saved"));
  EXPECT_TRUE(warnings[0].text.contains(settings.Path())) << warnings[0].text.toStdString();
  // An empty reason is contained in any text, so for such a case this checks nothing and the path
  // above is what counts.
  EXPECT_TRUE(warnings[0].text.contains(QLatin1String(GetParam().why))) << warnings[0].text.toStdString();
  EXPECT_EQ(pathList, Paths({models})) << "in use for this run";
  EXPECT_EQ(applied.count(), 1) << "and the catalogue is scanned from it";
  Show();
  EXPECT_EQ(Texts(), Paths({models})) << "the editor shows the list in use, not the older stored one";
  // So that the temporary folder can go.
  QFile::setPermissions(QFileInfo(settings.Path()).absolutePath(),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PathListUnstorableTest,
    ::testing::Values(UnstorableCase{"FolderInPlace", [](const QString& file) { QDir().mkpath(file); },
                                     "it is not a file", true},
                      UnstorableCase{"WritesGoNowhere",
                                     [](const QString& file) {
                                       QDir().mkpath(QFileInfo(file).absolutePath());
                                       // The settings path becomes a symbolic link to a file of
                                       // the kernel that takes no data, not even from root.
                                       QFile::link(QStringLiteral("/proc/version"), file);
                                     },
                                     "", true},
                      UnstorableCase{"ReadOnlyFile",
                                     [](const QString& file) {
                                       QDir().mkpath(QFileInfo(file).absolutePath());
                                       QFile out(file);
                                       out.open(QIODevice::WriteOnly);
                                       out.close();
                                       QFile::setPermissions(file, QFileDevice::ReadOwner);
                                     },
                                     "the file: Permission denied", false},
                      UnstorableCase{"ReadOnlyFolder",
                                     [](const QString& file) {
                                       const QString folder = QFileInfo(file).absolutePath();
                                       QDir().mkpath(folder);
                                       QFile out(file);
                                       out.open(QIODevice::WriteOnly);
                                       out.close();
                                       // The folder keeps its execute bit so that the file in it
                                       // can still be reached. Without the write bit no new file
                                       // can be made beside it, although the file's own
                                       // permissions are untouched.
                                       QFile::setPermissions(folder,
                                                             QFileDevice::ReadOwner | QFileDevice::ExeOwner);
                                     },
                                     "its folder: Permission denied", false}),
    CaseName);

// Folder names are shown as they are in the warnings, whatever they look like.
TEST_F(PathListFormTest, WarningBoxesShowPlainText) {
  // A form whose hooks are left alone, unlike the fixture's, so that the real message box appears.
  TPathListForm plain(registry, pathList);
  plain.show();
  SettleWindows();
  // As rich text the tag would vanish and "&amp;" would turn into "&", so the comparison of the
  // text below would show any such reading.
  const QString name = QStringLiteral("<b>nowhere &amp; never");
  plain.findChild<QLineEdit*>("edtNewPath")->setText(name);
  MessageBoxSeen seen;
  // Has to be set up before the click, which does not return until the box has been closed.
  CloseNextMessageBox(seen);
  plain.findChild<TFButton*>("butAdd")->click();
  ASSERT_TRUE(seen.shown);
  EXPECT_EQ(seen.format, Qt::PlainText);
  EXPECT_EQ(seen.text, "The directory  " + name + "  does not exist");
}

// ---------------------------------------------------------------------------------------------------------
// The maker's web address

struct AddressCase {
  const char* name;
  // Without a value nothing is stored, and the built-in address is expected.
  std::optional<std::string> setting;
  const char* opened;
};

class PathListAddressTest : public PathListFormTest, public ::testing::WithParamInterface<AddressCase> {};

TEST_P(PathListAddressTest, LinkOpensTheAddressSetting) {
  const AddressCase& c = GetParam();
  if (c.setting) StoreSetting("WEB_ADDRESS", *c.setting);
  Show();
  QLabel* link = Control<QLabel>("lblLink");
  QTest::mouseClick(link, Qt::LeftButton);
  EXPECT_EQ(openedAddresses, std::vector<QUrl>({QUrl(QLatin1String(c.opened))}));
  EXPECT_EQ(link->text(), QUrl(QLatin1String(c.opened)).host());
}

INSTANTIATE_TEST_SUITE_P(Cases, PathListAddressTest,
                         ::testing::Values(AddressCase{"Default", std::nullopt, product::kWebAddress},
                                           AddressCase{"Setting", "https://models.example.org/quorvi",
                                                       "https://models.example.org/quorvi"},
                                           AddressCase{"SettingWithoutScheme", "models.example.org",
                                                       "http://models.example.org"}),
                         CaseName);

}  // namespace
