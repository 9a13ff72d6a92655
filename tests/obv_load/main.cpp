#include <gtest/gtest.h>

#include <QApplication>

#include "info/obv_window.h"

// A program that links the main window but not the energy K-line window's library, as quorvel
// does: on the offscreen platform at a pinned 96 DPI. The library lies beside it.
int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (!qEnvironmentVariableIsSet("QT_FONT_DPI")) qputenv("QT_FONT_DPI", "96");
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  info::prepareWebEngine();
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
