/*
 * Joins the status panels' texts into one spoken line of two parts, stock and bar, reading them as
 * StatusPanels holds them and formatting nothing itself.
 */
#include "analysis/reader_description.h"

#include <initializer_list>

namespace analysis {
namespace {

// The texts of `numbers` that are not empty, joined by `separator`.
std::string joined(const StatusPanels& panels, std::initializer_list<int> numbers,
                   const std::string& separator) {
  std::string text;
  for (const int number : numbers) {
    const std::string& part = panels.text(number);
    if (part.empty()) continue;
    // Tests the text so far, not the position, so a skipped first panel leaves no leading
    // separator.
    if (!text.empty()) text += separator;
    text += part;
  }
  return text;
}

}  // namespace

std::string readerDescription(const StatusPanels& panels) {
  const std::string separator = "，";
  const std::string stock = joined(panels, {kNamePanel, kPeriodPanel, kSignalPanel}, separator);
  const std::string bar =
      joined(panels, {kDatePanel, kOpenPanel, kHighPanel, kLowPanel, kClosePanel, kVolumePanel},
             separator);
  // With one part empty the sum is just the other, without a stray full stop.
  if (stock.empty() || bar.empty()) return stock + bar;
  return stock + "。" + bar;
}

}  // namespace analysis
