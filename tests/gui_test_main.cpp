// Entry of the test programs that need real widgets and an OpenGL context (run under Xvfb): one
// application object for all cases, and settings kept in a private folder, never the user's.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSurfaceFormat>
#include <QTemporaryDir>

#include "GLControl.h"

// The OpenGL driver is loaded and unloaded at run time; what it keeps cannot even be named in a leak
// report. Window tests check memory errors, not leaks (the import tests keep the leak check).
extern "C" const char* __asan_default_options() {
  return "detect_leaks=0";
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the cases needs no display.
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  QTemporaryDir configHome;
  qputenv("XDG_CONFIG_HOME", configHome.path().toUtf8());
  QSurfaceFormat::setDefaultFormat(TGLControl::RequestedFormat());
  QApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
