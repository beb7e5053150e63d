// A window of another X client that holds the keyboard focus, as when the user turns to another
// application: the program under test sees its windows lose the focus to a window it does not know.
#pragma once

class OtherApplication {
 public:
  OtherApplication();   // maps its window and gives it the focus
  ~OtherApplication();  // the window goes, and the focus with it
  OtherApplication(const OtherApplication&) = delete;
  OtherApplication& operator=(const OtherApplication&) = delete;

  bool Running() const { return display_ != nullptr; }

 private:
  void* display_ = nullptr;  // a connection of its own to the display
  unsigned long window_ = 0;
};
