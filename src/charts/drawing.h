#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "charts/canvas.h"

namespace charts {

// The user's own lines and notes over the price and dispersion panels, kept per stock.
enum class DrawingTool { TrendLine, Ray, HorizontalLine, Channel, Note };

// Every tool, in the order the menu lists them.
const std::vector<DrawingTool>& drawingTools();

// The menu's name of a tool: "趋势线", "射线", "水平线", "平行通道", "文字".
std::string_view drawingToolName(DrawingTool tool);

// The word a drawings file stores for a tool ("trend", "ray", "horizontal", "channel", "note")
// and back.
std::string_view drawingToolWord(DrawingTool tool);
std::optional<DrawingTool> drawingToolOfWord(std::string_view word);

// Points a drawing of the tool is placed by: a trend line and a ray 2 (the ray runs from the
// first through the second to the plot's edge), a horizontal line 1, a channel 3 (a segment and
// its parallel through the third), a note 1.
std::size_t anchorCount(DrawingTool tool);

// A point of a drawing: the date-time of its bar (a serial date, base/date.h) and a price.
struct DrawingAnchor {
  double time = 0;
  double price = 0;
  friend bool operator==(const DrawingAnchor&, const DrawingAnchor&) = default;
};

constexpr Rgb kDefaultDrawingColour{255, 255, 255};
constexpr int kDefaultDrawingWidth = 1;
constexpr double kNotePoints = 10;

struct Drawing {
  std::string id;  // unique within a stock's drawings, kept through every edit
  DrawingTool tool = DrawingTool::TrendLine;
  std::vector<DrawingAnchor> anchors;  // anchorCount(tool) of them once placed
  Rgb colour = kDefaultDrawingColour;
  int width = kDefaultDrawingWidth;  // pixels
  std::string text;                  // the note's text
  // The members of the drawing's record in its file that this program does not know, as a JSON
  // object, written back unchanged; empty for none.
  std::string otherFields;
  friend bool operator==(const Drawing&, const Drawing&) = default;
};

using Drawings = std::vector<Drawing>;

// A new id no drawing of this run or of another has: 16 hex digits from a random source.
std::string newDrawingId();

// The drawing with `id`, or none.
const Drawing* findDrawing(const Drawings& drawings, std::string_view id);

}  // namespace charts
