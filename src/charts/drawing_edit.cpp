/*
 * Expresses edits of a drawing list as before and after sides, applies them by id and undoes them
 * by swapping the sides. The history doesn't touch a list: undo and redo hand back a change that
 * the caller must pass to applyChange. The anchor and move functions leave their input alone and
 * return an edited copy, which can serve as the after side of a replacement.
 */
#include "charts/drawing_edit.h"

#include <algorithm>
#include <utility>

#include "charts/drawing_place.h"

namespace charts {

namespace {

// The predicate refers to id without copying it, so id must outlive its use.
auto withId(const std::string& id) {
  return [&id](const Drawing& drawing) { return drawing.id == id; };
}

}  // namespace

DrawingChange addition(const Drawing& drawing) { return {{}, {drawing}}; }

DrawingChange removal(const Drawing& drawing) { return {{drawing}, {}}; }

DrawingChange replacement(const Drawing& before, const Drawing& after) {
  return {{before}, {after}};
}

void applyChange(Drawings& drawings, const DrawingChange& change) {
  for (const Drawing& gone : change.before) {
    // A replaced drawing is left for the second loop, which overwrites it where it stands; erasing
    // it here would send it to the end of the drawing order.
    if (findDrawing(change.after, gone.id)) continue;
    std::erase_if(drawings, withId(gone.id));
  }
  for (const Drawing& made : change.after) {
    const auto found = std::find_if(drawings.begin(), drawings.end(), withId(made.id));
    if (found != drawings.end()) {
      *found = made;
    } else {
      drawings.push_back(made);
    }
  }
}

DrawingChange inverseOf(const DrawingChange& change) { return {change.after, change.before}; }

void DrawingHistory::record(DrawingChange change) {
  m_done.push_back(std::move(change));
  // A new change ends the chance to redo what was undone before it.
  m_undone.clear();
}

std::optional<DrawingChange> DrawingHistory::undo() {
  if (m_done.empty()) return std::nullopt;
  DrawingChange change = std::move(m_done.back());
  m_done.pop_back();
  // Built before the change is moved away. The undone list keeps the forward direction, so redo
  // can return its entry as it is.
  DrawingChange inverse = inverseOf(change);
  m_undone.push_back(std::move(change));
  return inverse;
}

std::optional<DrawingChange> DrawingHistory::redo() {
  if (m_undone.empty()) return std::nullopt;
  DrawingChange change = std::move(m_undone.back());
  m_undone.pop_back();
  m_done.push_back(change);
  return change;
}

void DrawingHistory::clear() {
  m_done.clear();
  m_undone.clear();
}

Drawing withAnchor(const Drawing& drawing, std::size_t index, const DrawingAnchor& anchor) {
  Drawing moved = drawing;
  if (index < moved.anchors.size()) moved.anchors[index] = anchor;
  return moved;
}

std::optional<Drawing> movedDrawing(const Drawing& drawing, const quotes::PriceSeries& series,
                                    std::optional<analysis::BuiltPeriod> builtPeriod, long bars,
                                    double priceDelta) {
  std::vector<long> onBars;
  for (const DrawingAnchor& anchor : drawing.anchors) {
    const std::optional<std::size_t> bar = barOfAnchor(series, anchor.time, builtPeriod);
    if (!bar) return std::nullopt;
    onBars.push_back(static_cast<long>(*bar));
  }
  // Without anchors there is no lowest or highest bar to dereference below.
  if (onBars.empty()) return drawing;
  const long last = static_cast<long>(series.rows()) - 1;
  const auto [lowest, highest] = std::minmax_element(onBars.begin(), onBars.end());
  // One count for all anchors keeps their spacing. With anchors on bars 2 and 7 of 10, the range
  // is -2 to 2, so a request for 5 moves both by 2.
  const long steps = std::clamp(bars, -*lowest, last - *highest);
  Drawing moved = drawing;
  for (std::size_t i = 0; i < onBars.size(); ++i) {
    const base::Cell& date = series(quotes::kDate, static_cast<std::size_t>(onBars[i] + steps));
    // A bar the anchor stays on keeps the anchor's own date (a day within a built week).
    if (steps != 0 && date) moved.anchors[i].time = *date;
    moved.anchors[i].price += priceDelta;
  }
  return moved;
}

}  // namespace charts
