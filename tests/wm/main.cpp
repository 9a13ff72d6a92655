#include <gtest/gtest.h>

#include <QApplication>

#include "info/frm_obv.h"

// Window-manager tests: a real QApplication on the X display that with_window_manager.sh
// started, with openbox managing the windows, at a pinned 96 DPI (15 twips per pixel).
// QT_SCALE_FACTOR=2 runs them at a device pixel ratio of 2.
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) {
    fprintf(stderr,
            "wm_tests: needs a display with a window manager (tests/wm/with_window_manager.sh)\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "xcb");
  if (!qEnvironmentVariableIsSet("QT_FONT_DPI")) qputenv("QT_FONT_DPI", "96");
  info::prepareWebEngine();
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
