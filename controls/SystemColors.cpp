/*
 * Turns a colour value into a QColor, its sign choosing between a palette lookup by element number
 * and plain red, green and blue bytes.
 */
#include "SystemColors.h"

namespace {

QPalette::ColorRole RoleOf(uint8_t element) {
  switch (element) {
    case kColorWindow:
      return QPalette::Base;
    case kColorWindowText:
    case kColorMenuText:
      return QPalette::Text;
    case kColorHighlight:
    case kColorActiveCaption:
      return QPalette::Highlight;
    case kColorHighlightText:
    case kColorCaptionText:
      return QPalette::HighlightedText;
    case kColorBtnShadow:
      return QPalette::Dark;
    case kColorBtnHighlight:
      return QPalette::Light;
    case kColor3DDarkShadow:
    case kColorWindowFrame:
      return QPalette::Shadow;
    case kColor3DLight:
      return QPalette::Midlight;
    case kColorBtnText:
      return QPalette::ButtonText;
    case kColorGrayText:
      return QPalette::PlaceholderText;
    case kColorInfoText:
      return QPalette::ToolTipText;
    case kColorInfoBk:
      return QPalette::ToolTipBase;
    case kColorBackground:
    case kColorInactiveCaption:
    case kColorMenu:
    case kColorScrollBar:
    case kColorBtnFace:
    // Numbers without a case end here too: -1 has the low byte 255 and gives Window.
    default:
      return QPalette::Window;
  }
}

}  // namespace

QColor ResolveColor(int32_t value, const QPalette& palette) {
  // Bits 8 to 30 are ignored: 0x80000005 is element 5, so Base. Naming the Active group keeps the
  // colour the same whatever the palette's current group is.
  if (value < 0) return palette.color(QPalette::Active, RoleOf(static_cast<uint8_t>(value & 0xFF)));
  const auto rgb = static_cast<uint32_t>(value);
  // Red is the lowest byte: 0x00FF8000 gives red 0, green 128, blue 255.
  return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}
