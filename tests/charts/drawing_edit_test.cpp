/*
 * Checks the editing of drawings: changes with undo and redo, and the moving of whole drawings or
 * single anchors. A change is applied to the list first and then recorded. The history does not
 * touch the list: undo and redo hand back a change, already turned the right way round, which the
 * caller applies. Changes therefore also work on a list that is not the one they were made on.
 */
#include "charts/drawing_edit.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "charts/drawing_test_support.h"

namespace charts {
namespace {

using testing::dateOf;
using testing::drawingOf;
using testing::weekdaySeries;

std::vector<std::string> idsOf(const Drawings& drawings) {
  std::vector<std::string> ids;
  for (const Drawing& drawing : drawings) ids.push_back(drawing.id);
  return ids;
}

TEST(DrawingHistoryTest, UndoAndRedoRunTheChangesBackAndForth) {
  Drawing a = drawingOf(DrawingTool::HorizontalLine, {{1, 10}});
  Drawing b = drawingOf(DrawingTool::HorizontalLine, {{1, 11}});
  // A copy keeps b's id, so this is the same drawing at another price.
  Drawing bMoved = b;
  bMoved.anchors[0].price = 12;
  Drawings drawings;
  DrawingHistory history;
  const auto make = [&](DrawingChange change) {
    // Applied before it is recorded, because record takes the change by move.
    applyChange(drawings, change);
    history.record(std::move(change));
  };
  const auto undo = [&] {
    std::optional<DrawingChange> change = history.undo();
    if (change) applyChange(drawings, *change);
    return change.has_value();
  };
  const auto redo = [&] {
    std::optional<DrawingChange> change = history.redo();
    if (change) applyChange(drawings, *change);
    return change.has_value();
  };
  make(addition(a));
  make(addition(b));
  make(replacement(b, bMoved));
  make(removal(a));
  // a was removed and b replaced in place, so one drawing is left.
  EXPECT_EQ(drawings, (Drawings{bMoved}));
  ASSERT_TRUE(undo());  // a back, at the end
  EXPECT_EQ(drawings, (Drawings{bMoved, a}));
  ASSERT_TRUE(undo());  // b back where it was
  EXPECT_EQ(drawings, (Drawings{b, a}));
  ASSERT_TRUE(redo());
  EXPECT_EQ(drawings, (Drawings{bMoved, a}));
  // These three take back the move of b, the addition of b and the addition of a, which empties
  // both the list and the undo side.
  ASSERT_TRUE(undo());
  ASSERT_TRUE(undo());
  ASSERT_TRUE(undo());
  EXPECT_EQ(drawings, Drawings{});
  EXPECT_FALSE(undo());
  ASSERT_TRUE(redo());
  EXPECT_EQ(drawings, (Drawings{a}));
  // A new change ends the redo.
  const Drawing c = drawingOf(DrawingTool::HorizontalLine, {{1, 13}});
  // At this point b's addition could still be redone; recording c discards it.
  make(addition(c));
  EXPECT_FALSE(history.canRedo());
  EXPECT_FALSE(redo());
  EXPECT_EQ(drawings, (Drawings{a, c}));
}

TEST(DrawingHistoryTest, ChangesApplyToAListAnotherWindowSavedMeanwhile) {
  const Drawing mine = drawingOf(DrawingTool::HorizontalLine, {{1, 10}});
  const Drawing theirs = drawingOf(DrawingTool::HorizontalLine, {{1, 11}});
  Drawings onDisk{theirs};
  applyChange(onDisk, addition(mine));
  EXPECT_EQ(idsOf(onDisk), (std::vector<std::string>{theirs.id, mine.id}));
  applyChange(onDisk, inverseOf(addition(mine)));
  EXPECT_EQ(onDisk, (Drawings{theirs}));
  // Moving a drawing the other window removed brings it back.
  Drawing moved = mine;
  // The list no longer holds the drawing to be replaced, so the moved one is appended at the end.
  moved.anchors[0].price = 15;
  applyChange(onDisk, replacement(mine, moved));
  EXPECT_EQ(onDisk, (Drawings{theirs, moved}));
}

TEST(DrawingMoves, AWholeDrawingMovesByBarsAndPriceWithinTheSeries) {
  const quotes::PriceSeries series = weekdaySeries(20);
  const Drawing line =
      drawingOf(DrawingTool::TrendLine, {{dateOf(series, 3), 12}, {dateOf(series, 6), 14}});
  // The anchors stand on bars 3 and 6 of 0 to 19, and the shift is limited for both together so
  // their distance of 3 bars stays. Asking for -10 gives -3, bars 0 and 3; asking for 100 gives
  // 13, bars 16 and 19.
  struct Case {
    const char* what;
    long bars;
    std::size_t first, second;
  } const cases[] = {
      {"two bars later", 2, 5, 8},
      {"back to the first bar and no further", -10, 0, 3},
      {"up to the last bar and no further", 100, 16, 19},
  };
  for (const Case& c : cases) {
    const std::optional<Drawing> moved = movedDrawing(line, series, std::nullopt, c.bars, 0.5);
    ASSERT_TRUE(moved) << c.what;
    EXPECT_EQ(moved->anchors[0], (DrawingAnchor{dateOf(series, c.first), 12.5})) << c.what;
    EXPECT_EQ(moved->anchors[1], (DrawingAnchor{dateOf(series, c.second), 14.5})) << c.what;
    EXPECT_EQ(moved->id, line.id);
  }
  // No bar has the time 1, so the second anchor cannot be counted in bars and the whole move is
  // refused.
  const Drawing gone = drawingOf(DrawingTool::TrendLine, {{dateOf(series, 3), 12}, {1, 14}});
  EXPECT_FALSE(movedDrawing(gone, series, std::nullopt, 1, 0));
  // Replaces the anchor at index 1 and leaves the other alone; no series is needed.
  EXPECT_EQ(withAnchor(line, 1, {dateOf(series, 9), 9}).anchors,
            (std::vector<DrawingAnchor>{{dateOf(series, 3), 12}, {dateOf(series, 9), 9}}));
}

}  // namespace
}  // namespace charts
