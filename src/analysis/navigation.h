#pragma once

#include <array>

namespace analysis {

// The window lengths offered by the "图形KN" menu, in menu order.
constexpr std::array<int, 6> kWindowLengths{89, 144, 233, 377, 610, 987};

// The window length after every load and refresh.
constexpr int kDefaultWindowLength = 144;

// Bars the view moves back or forward per "←左移" / "右移→".
constexpr int kViewStep = 30;

}  // namespace analysis
