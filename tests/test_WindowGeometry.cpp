// The main window's place and size between runs: stored at close, shown so at the next start, and
// brought back onto the screen when the stored place lies off it.
#include <gtest/gtest.h>

#include <QScreen>
#include <QToolButton>
#include <memory>

#include "GuiTestSupport.h"
#include "MainUnit.h"
#include "Registry.h"
#include "WindowGeometry.h"

namespace {

// The normal place the window has when no usable one is stored. The first-start test and four of
// the stored cases below compare normalGeometry() with it, so it has to change together with the
// form's own default.
const QRect kDefaultPlace(163, 119, 913, 570);

// One call of OnScreen(): the stored place, the screen areas in order, and the place that must
// come back. The first area is the one a lost window is moved to.
struct OnScreenCase {
  const char* name;
  QRect place;
  QList<QRect> areas;
  QRect expected;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of its type.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const OnScreenCase& c, std::ostream* out) {
  *out << c.name;
}

class OnScreenTest : public ::testing::TestWithParam<OnScreenCase> {};

TEST_P(OnScreenTest, APlaceThatCannotBeGrabbedIsMovedToTheFirstScreen) {
  EXPECT_EQ(window_geometry::OnScreen(GetParam().place, GetParam().areas), GetParam().expected);
}

// Two screens side by side: the first covers x 0 to 1279 and the second begins at 1280. A window
// at x 1400 is therefore visible only while the second is in the list.
const QRect kFirst(0, 0, 1280, 1000);
const QRect kSecond(1280, 0, 1920, 1080);
// An 800 x 600 window in the middle of the first screen.
const QRect kMiddleOfFirst(240, 200, 800, 600);

// The sliver case shows 30 columns (-770 + 800) and is moved, while the grabbable one shows 100
// (-700 + 800) and stays. A top at 990 leaves 10 of the 1000 rows, which is too few. Moved windows
// are centred: (1280 - 800) / 2 = 240 and (1000 - 600) / 2 = 200. On the second screen an
// oversized window is cut to 1920 x 1080 but keeps its left edge at 1300. With no areas the place
// comes back unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, OnScreenTest,
    ::testing::Values(
        OnScreenCase{"OnTheFirstScreen", {100, 80, 800, 600}, {kFirst}, {100, 80, 800, 600}},
        OnScreenCase{"OnTheSecondScreen", {1400, 100, 800, 600}, {kFirst, kSecond}, {1400, 100, 800, 600}},
        OnScreenCase{"OnAScreenThatIsGone", {1400, 100, 800, 600}, {kFirst}, kMiddleOfFirst},
        OnScreenCase{"FarRightOfEveryScreen", {5000, 100, 800, 600}, {kFirst, kSecond}, kMiddleOfFirst},
        OnScreenCase{"TopAboveTheScreen", {100, -50, 800, 600}, {kFirst}, kMiddleOfFirst},
        OnScreenCase{"TopAtTheBottomEdge", {100, 990, 800, 600}, {kFirst}, kMiddleOfFirst},
        OnScreenCase{"OnlyASliverShowing", {-770, 100, 800, 600}, {kFirst}, kMiddleOfFirst},
        OnScreenCase{"PartlyOffButGrabbable", {-700, 100, 800, 600}, {kFirst}, {-700, 100, 800, 600}},
        OnScreenCase{"LargerThanTheScreen", {0, 0, 4000, 3000}, {kFirst}, kFirst},
        OnScreenCase{
            "LargerThanTheSecondScreen", {1300, 0, 4000, 3000}, {kFirst, kSecond}, {1300, 0, 1920, 1080}},
        OnScreenCase{"NoScreenKnown", {5000, 5000, 800, 600}, {}, {5000, 5000, 800, 600}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

class WindowGeometryTest : public ::testing::Test {
 protected:
  // Makes the window and shows it as the program's start does, with the settings file as it stands.
  TMainForm& Open() {
    // The old window goes before the registry it was built with is replaced. A reference returned
    // by an earlier Open() is dead from here on.
    window.reset();
    registry = std::make_unique<SettingsRegistry>(settings.Path());
    window = std::make_unique<TMainForm>(*registry, pathList);
    // Stopped before the window is shown, so that its tick cannot come in while the events below
    // are handled.
    Child<QTimer>(*window, "tmrLoadFiles")->stop();
    window->ShowAtStart();
    SettleWindows();
    return *window;
  }

  // The primary screen without the parts that panels and docks reserve.
  static QRect ScreenArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

  // Members are destroyed in reverse order: the window goes before the path list and the registry
  // it was built with, and the settings file goes last. The file outlives each Open(), which lets
  // one test play several starts.
  SettingsFile settings;
  std::unique_ptr<SettingsRegistry> registry;
  std::vector<std::string> pathList;
  std::unique_ptr<TMainForm> window;
};

TEST_F(WindowGeometryTest, TheFirstStartShowsTheWindowMaximisedOverItsDefaultPlace) {
  TMainForm& form = Open();
  EXPECT_TRUE(form.isMaximized());
  EXPECT_EQ(form.normalGeometry(), kDefaultPlace);
}

// The place is the normal one even where maximized is true, since that is what un-maximising has
// to restore.
struct LeftAs {
  const char* name;
  QRect place;
  bool maximized;
};

void PrintTo(const LeftAs& c, std::ostream* out) {
  *out << c.name;
}

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base.
class WindowLeftAsTest : public WindowGeometryTest, public ::testing::WithParamInterface<LeftAs> {};

TEST_P(WindowLeftAsTest, TheNextStartShowsTheWindowAsItWasLeft) {
  const LeftAs& left = GetParam();
  TMainForm& first = Open();
  // A first start is maximised, so the window is made normal before its place is set. Maximising
  // afterwards keeps that place as normalGeometry().
  first.showNormal();
  first.setGeometry(left.place);
  if (left.maximized) first.showMaximized();
  SettleWindows();
  first.close();
  // Read after close(), which has to have stored the values by then. toInt() gives 0 for text that
  // is no number, and no case has a 0, so an unreadable value cannot pass.
  EXPECT_EQ(settings.Value(window_geometry::kLeft).toString().toInt(), left.place.left());
  EXPECT_EQ(settings.Value(window_geometry::kTop).toString().toInt(), left.place.top());
  EXPECT_EQ(settings.Value(window_geometry::kWidth).toString().toInt(), left.place.width());
  EXPECT_EQ(settings.Value(window_geometry::kHeight).toString().toInt(), left.place.height());
  EXPECT_EQ(settings.Value(window_geometry::kMaximized).toString(), left.maximized ? "1" : "0");

  TMainForm& next = Open();
  EXPECT_EQ(next.isMaximized(), left.maximized);
  EXPECT_EQ(next.normalGeometry(), left.place);
  // A maximised window's geometry() is the area it fills, so only a normal one can be compared
  // with the place directly.
  if (!left.maximized) {
    EXPECT_EQ(next.geometry(), left.place);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowLeftAsTest,
                         ::testing::Values(LeftAs{"Normal", {120, 90, 800, 560}, false},
                                           LeftAs{"NormalElsewhere", {300, 250, 700, 500}, false},
                                           LeftAs{"Maximised", {140, 100, 760, 540}, true}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Stored places that would put the window where it cannot be reached, or larger than the screen.
TEST_F(WindowGeometryTest, AStoredPlaceOffTheScreenIsBroughtBackOntoIt) {
  // Off to the lower right, to the left and above, then far too large, then at the limits of a
  // 32-bit int, where top plus height no longer fits in an int.
  const char* const stored[] = {
      "WINDOW_LEFT=5000\nWINDOW_TOP=5000\nWINDOW_WIDTH=800\nWINDOW_HEIGHT=600\n",
      "WINDOW_LEFT=-5000\nWINDOW_TOP=100\nWINDOW_WIDTH=800\nWINDOW_HEIGHT=600\n",
      "WINDOW_LEFT=100\nWINDOW_TOP=-3000\nWINDOW_WIDTH=800\nWINDOW_HEIGHT=600\n",
      "WINDOW_LEFT=0\nWINDOW_TOP=0\nWINDOW_WIDTH=100000\nWINDOW_HEIGHT=100000\n",
      "WINDOW_LEFT=-2147483648\nWINDOW_TOP=2147483647\nWINDOW_WIDTH=2147483647\nWINDOW_HEIGHT=2147483647\n",
  };
  for (const char* place : stored) {
    SCOPED_TRACE(place);
    // Stored as not maximised, because a maximised window fills the screen whatever its place and
    // the check below would prove nothing.
    settings.Write(QByteArray("[General]\nWINDOW_MAXIMIZED=0\n") + place);
    TMainForm& form = Open();
    EXPECT_FALSE(form.isMaximized());
    // The whole rectangle must lie inside, not just a part that can be grabbed. geometry() leaves
    // out the window frame.
    EXPECT_TRUE(ScreenArea().contains(form.geometry()))
        << form.geometry().x() << "," << form.geometry().y() << " " << form.width() << "x" << form.height();
  }
}

struct StoredCase {
  const char* name;
  const char* content;
  QRect place;     // where the window is not maximised
  bool maximized;  // the window is shown maximised
  bool rotating;   // the view value stored beside it was read
};

void PrintTo(const StoredCase& c, std::ostream* out) {
  *out << c.name;
}

class StoredGeometryTest : public WindowGeometryTest, public ::testing::WithParamInterface<StoredCase> {};

// The place and the view values are read in steps of their own: a bad value in one leaves the other.
TEST_P(StoredGeometryTest, AValueOfAnotherTypeStopsOnlyItsOwnStep) {
  const StoredCase& c = GetParam();
  settings.Write(QByteArray("[General]\n") + c.content);
  TMainForm& form = Open();
  EXPECT_EQ(form.isMaximized(), c.maximized);
  EXPECT_EQ(form.normalGeometry(), c.place);
  // The button is checked unless a readable AUTO_ROTATE=0 is stored, so an unchecked button shows
  // that the view value got through beside a bad place.
  EXPECT_EQ(Child<QToolButton>(form, "butRotate")->isChecked(), c.rotating);
}

// A value of the wrong type drops the whole window step: with WINDOW_TOP=abc the good
// WINDOW_MAXIMIZED=0 is lost too, and the window opens maximised at its default place. A missing
// height, or a size of 0 by -5, drops only the place, and the stored 0 still opens the window
// unmaximised.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoredGeometryTest,
    ::testing::Values(
        StoredCase{"BadPlaceKeepsTheDefault",
                   "AUTO_ROTATE=0\nWINDOW_LEFT=10\nWINDOW_TOP=abc\nWINDOW_WIDTH=700\nWINDOW_HEIGHT=500\n"
                   "WINDOW_MAXIMIZED=0\n",
                   kDefaultPlace, true, false},
        StoredCase{"BadMaximisedKeepsTheDefault",
                   "AUTO_ROTATE=0\nWINDOW_LEFT=10\nWINDOW_TOP=20\nWINDOW_WIDTH=700\nWINDOW_HEIGHT=500\n"
                   "WINDOW_MAXIMIZED=yes\n",
                   kDefaultPlace, true, false},
        StoredCase{"BadViewValueKeepsThePlace",
                   "AUTO_ROTATE=yes\nWINDOW_LEFT=10\nWINDOW_TOP=20\nWINDOW_WIDTH=700\nWINDOW_HEIGHT=500\n"
                   "WINDOW_MAXIMIZED=0\n",
                   {10, 20, 700, 500},
                   false,
                   true},
        StoredCase{"PartOfThePlaceMissing",
                   "WINDOW_LEFT=10\nWINDOW_TOP=20\nWINDOW_WIDTH=700\nWINDOW_MAXIMIZED=0\n", kDefaultPlace,
                   false, true},
        StoredCase{"NoSize",
                   "WINDOW_LEFT=10\nWINDOW_TOP=20\nWINDOW_WIDTH=0\nWINDOW_HEIGHT=-5\nWINDOW_MAXIMIZED=0\n",
                   kDefaultPlace, false, true}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
