// Colours in the 00BBGGRR form the windows use, where a negative value names a system element whose
// colour comes from the desktop's palette.
#pragma once

#include <QColor>
#include <QPalette>
#include <cstdint>

// System element numbers (the low byte of a negative colour value).
enum SystemColorElement : uint8_t {
  kColorScrollBar = 0,
  kColorBackground = 1,
  kColorActiveCaption = 2,
  kColorInactiveCaption = 3,
  kColorMenu = 4,
  kColorWindow = 5,
  kColorWindowFrame = 6,
  kColorMenuText = 7,
  kColorWindowText = 8,
  kColorCaptionText = 9,
  kColorHighlight = 13,
  kColorHighlightText = 14,
  kColorBtnFace = 15,
  kColorBtnShadow = 16,
  kColorGrayText = 17,
  kColorBtnText = 18,
  kColorBtnHighlight = 20,
  kColor3DDarkShadow = 21,
  kColor3DLight = 22,
  kColorInfoText = 23,
  kColorInfoBk = 24,
};

// The value of system element `element` as a colour value (negative).
constexpr int32_t SystemColorValue(SystemColorElement element) {
  return static_cast<int32_t>(0x80000000u | element);
}

// A colour value resolved to RGB: system colours through `palette`, others as 00BBGGRR.
QColor ResolveColor(int32_t value, const QPalette& palette);
