/*
 * Opens a second X connection, shows a 64 by 64 window on it and takes the keyboard focus. Without
 * a display, construction and destruction do nothing further.
 */
#include "OtherApplication.h"

#include <X11/Xlib.h>

namespace {

Display* AsDisplay(void* display) {
  return static_cast<Display*>(display);
}

}  // namespace

OtherApplication::OtherApplication() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return;
  display_ = display;
  window_ = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 64, 64, 0, 0, 0);
  // Selected before mapping, or the loop below could wait forever for its MapNotify.
  XSelectInput(display, window_, StructureNotifyMask);
  XMapWindow(display, window_);
  // The focus can only go to a window the server shows.
  XEvent event;
  do XWindowEvent(display, window_, StructureNotifyMask, &event);
  while (event.type != MapNotify);
  XSetInputFocus(display, window_, RevertToPointerRoot, CurrentTime);
  XSync(display, False);
}

OtherApplication::~OtherApplication() {
  if (!display_) return;
  XDestroyWindow(AsDisplay(display_), window_);
  XCloseDisplay(AsDisplay(display_));
}
