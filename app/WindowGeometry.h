// The main window's place and size between runs: its normal geometry and whether it was maximised, kept
// in settings values of their own, and a stored place brought back onto the screens there are now.
#pragma once

#include <QList>
#include <QRect>
#include <optional>

#include "Utils.h"

class QWidget;

namespace window_geometry {

inline constexpr const char* kLeft = "WINDOW_LEFT";
inline constexpr const char* kTop = "WINDOW_TOP";
inline constexpr const char* kWidth = "WINDOW_WIDTH";
inline constexpr const char* kHeight = "WINDOW_HEIGHT";
inline constexpr const char* kMaximized = "WINDOW_MAXIMIZED";

struct Stored {
  std::optional<QRect> normal;  // the window's place and size when it is not maximised
  bool maximized = true;        // the first start shows the window maximised
};

// What the open key holds: a place needs all four of its values and a size of at least a pixel; what is
// missing keeps its default. RegistryError on a value of another type.
Stored Read(quorvi::RegistryKey& key);
// Writes `window`'s normal place and size and whether it is maximised into the open key.
void Write(quorvi::RegistryKey& key, const QWidget& window);
// `place` on screens whose free areas are `areas`, the primary one first: kept where its top edge can
// still be grabbed on one of them, otherwise moved to the middle of the first; never larger than the area
// it lies on.
QRect OnScreen(const QRect& place, const QList<QRect>& areas);
// The free areas of the screens there are, the primary one first.
QList<QRect> ScreenAreas();

}  // namespace window_geometry
