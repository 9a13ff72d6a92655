#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "analysis/caption.h"

namespace session {

// The chart panels by their index: PIC_KXT(0) price, PIC_KXT(1) dispersion, PIC_KXT(2) volume.
constexpr int kPricePanel = 0;
constexpr int kDispersionPanel = 1;
constexpr int kVolumePanel = 2;
constexpr int kPanels = 3;

// An order in which to redraw the three panels. The price panel always comes first: its draw
// gives the candle geometry that the crosshair and the keys read right after.
using DrawOrder = std::array<int, kPanels>;

// A file just loaded (a list click, a dropped file, "刷新"): price, then volume, which shares
// the window table the price panel has just drawn, then the bands, which are built from the
// series apart from the window table.
constexpr DrawOrder kLoadDrawOrder{kPricePanel, kVolumePanel, kDispersionPanel};
// The same file seen otherwise (a window length, a shift, a new layout): top to bottom, as
// the panels stand.
constexpr DrawOrder kViewDrawOrder{kPricePanel, kDispersionPanel, kVolumePanel};

// Where the crosshair is shown: vertical lines at x over every panel, the horizontal line and
// its value label at height y on `panel` (drawing units of the panels' last draw).
struct Crosshair {
  int panel = kPricePanel;
  double x = 0;
  double y = 0;
  friend bool operator==(const Crosshair&, const Crosshair&) = default;
};

// What one operation of the session changed, for the window to show: redraw the panels, the
// status bar's texts (through analysis::StatusPanels), the crosshair, a message.
struct Change {
  // The panels to redraw, one order after another in this sequence (ChartSession::paint draws
  // each); empty when the pictures stay.
  std::vector<int> draws;
  // The caption after the operation when the status bar shows it anew: all of it
  // (StatusPanels::showCaption, then showVerdict), or with verdictOnly its verdict alone
  // (panel 9; the crosshair moved).
  std::optional<analysis::Caption> caption;
  bool verdictOnly = false;
  // Panels 3 to 8 show this bar: the one under the crosshair (StatusPanels::showBar).
  std::optional<analysis::CaptionBar> bar;
  std::optional<Crosshair> crosshair;  // show the crosshair there
  bool hideCrosshair = false;          // hide the crosshair's lines and value labels
  // Once the draws are done, the crosshair goes onto this window row
  // (ChartSession::placeCrosshair): after a key, or a reload that keeps the view.
  std::optional<int> crosshairRow;
  bool keyWalk = false;  // a key walked the crosshair (a reader announces the bar it is on)
  // A file was loaded: what it read is ChartSession::loadReport() (the name panel's tip says
  // it, quotes::loadSummary).
  bool loaded = false;
  // Why the operation failed, as the window's message says it; empty when it did not. A
  // failed load keeps the chart shown before.
  std::string failure;

  bool failed() const { return !failure.empty(); }
  // Appends `later`, which happened after this change: its draws after these, its texts and
  // crosshair over these.
  void then(Change later);
};

// The keys the chart answers.
enum class Key {
  PreviousBar,    // ←
  NextBar,        // →
  OldestBar,      // Home
  NewestBar,      // End
  ViewBack,       // Page Up: as "←左移"
  ViewForward,    // Page Down: as "右移→"
  ShorterWindow,  // ↑: the next shorter window length of the "图形KN" menu
  LongerWindow,   // ↓: the next longer one
  HideCrosshair,  // Esc
};

}  // namespace session
