/*
 * Answers questions about the drawing tools from one fixed table, and makes and finds drawing ids.
 * Lookups by tool go through namesOf, while the lookup by word scans the table itself and may find
 * nothing.
 */
#include "charts/drawing.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>

namespace charts {

namespace {

struct ToolNames {
  DrawingTool tool;
  std::string_view name;
  std::string_view word;
  std::size_t anchors;
};

// Every DrawingTool value needs a row, since namesOf dereferences what it finds. The row order is
// the order drawingTools returns, and changing a word makes records stored with the old one
// unknown.
constexpr std::array<ToolNames, 5> kTools{{
    {DrawingTool::TrendLine, "趋势线", "trend", 2},
    {DrawingTool::Ray, "射线", "ray", 2},
    {DrawingTool::HorizontalLine, "水平线", "horizontal", 1},
    {DrawingTool::Channel, "平行通道", "channel", 3},
    {DrawingTool::Note, "文字", "note", 1},
}};

const ToolNames& namesOf(DrawingTool tool) {
  return *std::find_if(kTools.begin(), kTools.end(),
                       [tool](const ToolNames& names) { return names.tool == tool; });
}

}  // namespace

const std::vector<DrawingTool>& drawingTools() {
  static const std::vector<DrawingTool> tools = [] {
    std::vector<DrawingTool> all;
    all.reserve(kTools.size());
    for (const ToolNames& names : kTools) all.push_back(names.tool);
    return all;
  }();
  return tools;
}

std::string_view drawingToolName(DrawingTool tool) { return namesOf(tool).name; }

std::string_view drawingToolWord(DrawingTool tool) { return namesOf(tool).word; }

std::optional<DrawingTool> drawingToolOfWord(std::string_view word) {
  for (const ToolNames& names : kTools)
    if (names.word == word) return names.tool;
  return std::nullopt;
}

std::size_t anchorCount(DrawingTool tool) { return namesOf(tool).anchors; }

std::string newDrawingId() {
  // Seeded once, on the first call; later calls draw the next number from the same engine.
  static std::mt19937_64 engine = [] {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device()};
    return std::mt19937_64(seed);
  }();
  const std::uint64_t value = engine();
  static constexpr std::string_view kDigits = "0123456789abcdef";
  std::string id(16, '0');
  // Highest digit first: i = 0 takes the top four bits and i = 15 the lowest, so 0x2f ends in "2f"
  // after fourteen zeros.
  for (std::size_t i = 0; i < id.size(); ++i) id[i] = kDigits[(value >> (4 * (15 - i))) & 0xF];
  return id;
}

const Drawing* findDrawing(const Drawings& drawings, std::string_view id) {
  // The result points into the list, so it holds until the list is changed.
  const auto found = std::find_if(drawings.begin(), drawings.end(),
                                  [id](const Drawing& drawing) { return drawing.id == id; });
  return found == drawings.end() ? nullptr : &*found;
}

}  // namespace charts
