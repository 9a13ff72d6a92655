#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <utility>

#include "analysis/caption.h"

namespace analysis {

// What each status panel shows, by its number (counted from 1).
constexpr int kNamePanel = 1;    // the stock's code and name
constexpr int kLengthPanel = 2;  // "KN=144"
constexpr int kDatePanel = 3;    // the date of the caption bar ...
constexpr int kOpenPanel = 4;
constexpr int kHighPanel = 5;
constexpr int kLowPanel = 6;
constexpr int kClosePanel = 7;
constexpr int kVolumePanel = 8;  // ... to its volume
constexpr int kSignalPanel = 9;  // the verdict
constexpr int kPeriodPanel = 10;

// The texts of the status bar's ten panels, counted from 1 as the routines address them.
// The window shows them; the export command prints them. The one formatter of a Caption: the
// labels ("开盘: " ...) and the number forms of the panels are made here only.
class StatusPanels {
 public:
  static constexpr int kCount = 10;

  const std::string& text(int panel) const {
    return m_texts.at(static_cast<std::size_t>(panel - 1));
  }
  void set(int panel, std::string text) {
    m_texts.at(static_cast<std::size_t>(panel - 1)) = std::move(text);
  }

  // Panels 1 (the name), 2 ("KN=144", when the caption has a length), 3 ... 8 (showBar, when it
  // has a bar) and 10 (the period); the others keep their texts.
  void showCaption(const Caption& caption);
  // Panels 3 ... 8: the date, "开盘: ", "最高: ", "最低: ", "收盘: " and "成交量: " with their
  // numbers; panel 8 only when the bar has a volume.
  void showBar(const CaptionBar& bar);
  // Panel 9: the verdict.
  void showVerdict(const Caption& caption);

 private:
  std::array<std::string, kCount> m_texts;
};

}  // namespace analysis
