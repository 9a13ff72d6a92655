#pragma once

// The main of the benchmark programs that paint through Qt: one QApplication on the offscreen
// platform at 96 DPI without high-DPI scaling (one pixel is 15 twips), unless the environment
// chooses otherwise, then the benchmarks. `cleanUp` (when given) runs before the application
// ends, to delete the widgets the benchmarks kept.
#include <benchmark/benchmark.h>

#include <QApplication>

namespace bench {

inline int runQtBenchmarks(int argc, char** argv, void (*cleanUp)() = nullptr) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (!qEnvironmentVariableIsSet("QT_FONT_DPI")) qputenv("QT_FONT_DPI", "96");
  if (!qEnvironmentVariableIsSet("QT_ENABLE_HIGHDPI_SCALING"))
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (cleanUp) cleanUp();
  return 0;
}

}  // namespace bench
