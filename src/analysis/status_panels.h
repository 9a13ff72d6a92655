#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <utility>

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
// The window shows them; the export command prints them.
class StatusPanels {
 public:
  static constexpr int kCount = 10;

  const std::string& text(int panel) const {
    return m_texts.at(static_cast<std::size_t>(panel - 1));
  }
  void set(int panel, std::string text) {
    m_texts.at(static_cast<std::size_t>(panel - 1)) = std::move(text);
  }

 private:
  std::array<std::string, kCount> m_texts;
};

}  // namespace analysis
