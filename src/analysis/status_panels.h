#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <utility>

namespace analysis {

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
