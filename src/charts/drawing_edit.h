#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "analysis/period_bars.h"
#include "charts/drawing.h"
#include "quotes/price_series.h"

namespace charts {

// One edit of a stock's drawings, by id: the drawings as they were (`before`) and as they are
// (`after`). A drawing only in `after` is added, one only in `before` removed, one in both
// replaced. Edits apply to whatever list holds the ids, so an edit made in one window applies to
// the list another window saved meanwhile.
struct DrawingChange {
  Drawings before;
  Drawings after;
};

DrawingChange addition(const Drawing& drawing);
DrawingChange removal(const Drawing& drawing);
DrawingChange replacement(const Drawing& before, const Drawing& after);

// Applies `change`: removes what it removes, replaces in place what it replaces (a drawing no
// longer there is added back), and appends what it adds at the end (drawn last, on top).
void applyChange(Drawings& drawings, const DrawingChange& change);

// The change that undoes `change`.
DrawingChange inverseOf(const DrawingChange& change);

// Undo and redo within a run: each recorded change can be undone, newest first, and an undone
// one redone until a new change is recorded.
class DrawingHistory {
 public:
  void record(DrawingChange change);
  // The change to apply to undo (redo) the newest recorded (undone) change, or none.
  std::optional<DrawingChange> undo();
  std::optional<DrawingChange> redo();
  bool canUndo() const { return !m_done.empty(); }
  bool canRedo() const { return !m_undone.empty(); }
  void clear();

 private:
  std::vector<DrawingChange> m_done;
  std::vector<DrawingChange> m_undone;
};

// The drawing with anchor `index` put at `anchor`.
Drawing withAnchor(const Drawing& drawing, std::size_t index, const DrawingAnchor& anchor);

// The drawing moved by `bars` bars of `series` and by `priceDelta`: every anchor goes to the
// date of the bar `bars` after its own (before, when negative), all by the same count, kept
// within the series' first and last bar. Empty when an anchor stands on no bar.
std::optional<Drawing> movedDrawing(const Drawing& drawing, const quotes::PriceSeries& series,
                                    std::optional<analysis::BuiltPeriod> builtPeriod, long bars,
                                    double priceDelta);

}  // namespace charts
