#pragma once

// The main of the window test programs: one QApplication on the offscreen platform at a pinned
// 96 DPI without high-DPI scaling (15 twips per pixel), unless the environment chooses another
// platform or DPI, then every test.
#include <gtest/gtest.h>

#include <QApplication>

#include "info/obv_window.h"

namespace testing_support {

inline int runOffscreenTests(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (!qEnvironmentVariableIsSet("QT_FONT_DPI")) qputenv("QT_FONT_DPI", "96");
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  info::prepareWebEngine();
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

}  // namespace testing_support
