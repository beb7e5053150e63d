// The flat button: its default size, its flat look, and the one-pixel raised frame it draws over the
// base look whenever it is neither held down nor latched down.
#include <gtest/gtest.h>

#include <QImage>
#include <functional>

#include "FButton.h"
#include "GuiTestSupport.h"

namespace {

// Colours no style uses for a tool button, so a pixel in one of them can only come from the frame.
const QColor kShadow(10, 200, 30);
const QColor kHighlight(200, 10, 180);

class FButtonTest : public ::testing::Test {
 protected:
  FButtonTest() {
    window.resize(200, 100);
    button = new TFButton(&window);
    button->setText(QStringLiteral("Apply"));
    QPalette colours = button->palette();
    colours.setColor(QPalette::Dark, kShadow);
    colours.setColor(QPalette::Light, kHighlight);
    button->setPalette(colours);
    window.show();
    SettleWindows();
  }

  QWidget window;
  TFButton* button = nullptr;
};

TEST_F(FButtonTest, StartsFlatAtItsDefaultSize) {
  EXPECT_EQ(button->size(), QSize(75, 25));
  EXPECT_TRUE(button->autoRaise());
}

TEST_F(FButtonTest, TurningFlatModeOffLastsOnlyUntilTheNextPaint) {
  button->setAutoRaise(false);
  button->grab();
  EXPECT_TRUE(button->autoRaise());
}

// Where a frame pixel is and which colour it takes when the frame is drawn.
struct FramePixel {
  QPoint at;
  QColor colour;
};

std::vector<FramePixel> FramePixels(int w, int h) {
  std::vector<FramePixel> pixels;
  // The shadow takes the whole bottom row and right column, so the top-right and bottom-left corners.
  for (int x = 0; x < w; ++x) pixels.push_back({{x, h - 1}, kShadow});
  for (int y = 0; y < h - 1; ++y) pixels.push_back({{w - 1, y}, kShadow});
  // The highlight takes the rest of the top row and of the left column, the top-left corner included.
  for (int x = 0; x < w - 1; ++x) pixels.push_back({{x, 0}, kHighlight});
  for (int y = 1; y < h - 1; ++y) pixels.push_back({{0, y}, kHighlight});
  return pixels;
}

struct ButtonState {
  const char* name;
  std::function<void(TFButton&)> apply;
  bool framed;
};

void PrintTo(const ButtonState& state, std::ostream* out) {
  *out << state.name;
}

class FButtonFrameTest : public FButtonTest, public ::testing::WithParamInterface<ButtonState> {};

TEST_P(FButtonFrameTest, FrameIsDrawnOnlyWhileTheButtonIsUp) {
  GetParam().apply(*button);
  const QImage image = button->grab().toImage();
  ASSERT_EQ(image.size(), QSize(75, 25));
  int framePixels = 0;
  for (const FramePixel& pixel : FramePixels(image.width(), image.height())) {
    const QColor seen = image.pixelColor(pixel.at);
    if (GetParam().framed) {
      EXPECT_EQ(seen, pixel.colour) << "at " << pixel.at.x() << "," << pixel.at.y();
    } else if (seen == kShadow || seen == kHighlight) {
      ++framePixels;
    }
  }
  EXPECT_EQ(framePixels, 0);
}

INSTANTIATE_TEST_SUITE_P(
    States, FButtonFrameTest,
    ::testing::Values(ButtonState{"Up", [](TFButton&) {}, true},
                      ButtonState{"Disabled", [](TFButton& b) { b.setEnabled(false); }, true},
                      ButtonState{"Latched",
                                  [](TFButton& b) {
                                    b.setCheckable(true);
                                    b.setChecked(true);
                                  },
                                  false},
                      ButtonState{"HeldDown", [](TFButton& b) { b.setDown(true); }, false}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
