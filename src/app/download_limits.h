#pragma once

#include <QtGlobal>
#include <chrono>

namespace app {

// Bounds of the stock code table download.
struct DownloadLimits {
  std::chrono::milliseconds inactivity{15000};  // no byte for this long: give up
  std::chrono::milliseconds total{60000};       // the whole transfer, however it trickles
  qint64 maxBytes = 16 * 1024 * 1024;           // a larger body is not a code table
};

}  // namespace app
