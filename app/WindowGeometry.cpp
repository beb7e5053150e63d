/*
 * Window placement passes through the settings as plain integers: Write stores the normal
 * rectangle and the maximised flag, and Read bounds and checks them. OnScreen then fits a
 * rectangle to a list of free areas, which ScreenAreas supplies from the running application.
 * Since OnScreen falls back to the first area, the order of that list matters.
 */
#include "WindowGeometry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace window_geometry {

namespace {

// Stored numbers beyond these are taken as these: no screen is that large, and sums of them stay in int.
constexpr int32_t kLargestCoordinate = 1 << 20;
// The strip along the window's top edge, where it is grabbed to be moved, that has to lie on a screen.
constexpr int kGripHeight = 24;
constexpr int kGripWidth = 64;

int32_t Bounded(int32_t value, int32_t least) {
  return std::clamp(value, least, kLargestCoordinate);
}

// The full grip height must lie inside one area, but only part of its width. With an area starting
// at x = 0, a window 1000 wide at x = -900 shows 100 pixels and passes; at x = -950 it shows 50
// and fails. A window narrower than kGripWidth must show its whole width.
bool CanBeGrabbedOn(const QRect& place, const QRect& area) {
  const QRect grip = QRect(place.left(), place.top(), place.width(), kGripHeight).intersected(area);
  return grip.width() >= std::min(kGripWidth, place.width()) && grip.height() == kGripHeight;
}

QSize FittedInto(const QSize& size, const QRect& area) {
  return {std::min(size.width(), area.width()), std::min(size.height(), area.height())};
}

}  // namespace

Stored Read(quorvi::RegistryKey& key) {
  Stored stored;
  if (key.ValueExists(kLeft) && key.ValueExists(kTop) && key.ValueExists(kWidth) &&
      key.ValueExists(kHeight)) {
    const QRect place(Bounded(key.ReadInteger(kLeft), -kLargestCoordinate),
                      Bounded(key.ReadInteger(kTop), -kLargestCoordinate),
                      Bounded(key.ReadInteger(kWidth), 0), Bounded(key.ReadInteger(kHeight), 0));
    // A width or height stored as zero or less is bounded to 0, which makes the rectangle empty,
    // so the place stays unset.
    if (!place.isEmpty()) stored.normal = place;
  }
  if (key.ValueExists(kMaximized)) stored.maximized = key.ReadBool(kMaximized);
  return stored;
}

void Write(quorvi::RegistryKey& key, const QWidget& window) {
  const QRect place = window.normalGeometry();
  // An empty rectangle leaves the values stored earlier untouched.
  if (!place.isEmpty()) {
    key.WriteInteger(kLeft, place.left());
    key.WriteInteger(kTop, place.top());
    key.WriteInteger(kWidth, place.width());
    key.WriteInteger(kHeight, place.height());
  }
  key.WriteBool(kMaximized, window.isMaximized());
}

QRect OnScreen(const QRect& place, const QList<QRect>& areas) {
  if (areas.isEmpty()) return place;
  // The first area that passes wins, even if a later one holds more of the window.
  for (const QRect& area : areas) {
    if (CanBeGrabbedOn(place, area)) return {place.topLeft(), FittedInto(place.size(), area)};
  }
  QRect moved({}, FittedInto(place.size(), areas.front()));
  moved.moveCenter(areas.front().center());
  return moved;
}

QList<QRect> ScreenAreas() {
  QList<QRect> areas;
  const QScreen* primary = QGuiApplication::primaryScreen();
  if (primary) areas << primary->availableGeometry();
  for (const QScreen* screen : QGuiApplication::screens()) {
    // The primary screen is already in front, so it is skipped here to keep it from being listed
    // twice.
    if (screen != primary) areas << screen->availableGeometry();
  }
  return areas;
}

}  // namespace window_geometry
