#pragma once

#include <string>

#include "analysis/status_panels.h"

namespace analysis {

// What a screen reader is told of the chart: the stock, the bar period and the verdict, then
// the bar the status bar shows (the bar under the crosshair, else the caption's bar) with its
// date, prices and volume, each as its status panel reads. Panels without a text are left out,
// a verdict that is empty too.
std::string readerDescription(const StatusPanels& panels);

}  // namespace analysis
