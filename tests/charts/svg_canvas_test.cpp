/*
 * Draws shapes on an SvgCanvas that writes its markup into a string, then reads that string back
 * with a small regex parser and compares the attributes with pixel positions worked out by hand.
 * The line, box and text cases go through drawOnPixels, where a user unit is a pixel, so their
 * numbers can be followed without a mapping. The chart cases check how a window size is divided
 * into panels, and compare the price panel's texts in the finished document with those its
 * renderer records on a canvas of the same extent.
 */
#include "charts/svg_canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "charts/chart_svg.h"
#include "charts/price_panel.h"
#include "charts/recording_canvas.h"
#include "render_test_support.h"

namespace charts {
namespace {

// One element of the canvas's output: its tag, attributes and text.
struct Element {
  std::string tag;
  std::map<std::string, std::string> attributes;
  // Kept as it stands in the markup: escapes are not decoded, here or in the attribute values.
  std::string text;

  // Throws when the attribute is absent or does not begin with a number, so a missing attribute
  // ends the test instead of comparing as zero.
  double number(const std::string& name) const { return std::stod(attributes.at(name)); }
};

// Finds the elements without child elements, in document order. The start tag of a group or of the
// document itself is followed by other markup and does not match, so the search goes on inside it
// and still reaches the shapes there.
std::vector<Element> elementsOf(const std::string& svg) {
  // Text may not contain '<' and must run up to an end tag of the same name. A label written
  // without escaping its '<' would therefore be missing from the result.
  static const std::regex element(R"re(<(\w+)((?:\s+[\w:-]+="[^"]*")*)\s*(?:/>|>([^<]*)</\1>))re");
  // The pattern itself contains a closing parenthesis followed by a quote, which would end a raw
  // string that had no delimiter of its own.
  static const std::regex attribute(R"re(([\w:-]+)="([^"]*)")re");
  std::vector<Element> elements;
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), element);
       it != std::sregex_iterator(); ++it) {
    // Group 3 takes no part in a match that ends in "/>", and then converts to an empty string.
    Element parsed{(*it)[1], {}, (*it)[3]};
    // The inner iterator points into this string, so it needs a name and must outlive the loop.
    const std::string attributes = (*it)[2];
    for (auto a = std::sregex_iterator(attributes.begin(), attributes.end(), attribute);
         a != std::sregex_iterator(); ++a)
      parsed.attributes[(*a)[1]] = (*a)[2];
    elements.push_back(parsed);
  }
  return elements;
}

constexpr Rgb kWhite{255, 255, 255};
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A 100 x 50 pixel panel at the picture's top-left corner whose user system is its pixels.
std::vector<Element> drawOnPixels(const std::function<void(Canvas&)>& draw) {
  std::string out;
  const SvgTextStyle style = defaultSvgTextStyle(15);
  // The extent equals the size in pixels and setCoordinates is not called, which leaves the scale
  // at 1 with y growing downward.
  SvgCanvas canvas(out, {0, 0, 100, 50}, 100, 50, style);
  draw(canvas);
  // The canvas is still alive here: its output can be read after each drawing call, without a
  // closing step.
  return elementsOf(out);
}

struct LineCase {
  const char* what;
  Point from, to;
  int width;
  LineStyle style;
  // Expected x1 y1 x2 y2, or nothing drawn.
  std::vector<double> expected;
  // Null means that the attribute must be absent, not that its value is ignored.
  const char* dashOffset = nullptr;
};

// The window's raster lights the pixels whose centres lie in a stroke (ties to the right and
// below): a one-pixel line at x = 10 is pixel column 10, its stroke centred at 10.5.
TEST(SvgCanvas, LinesLieOnThePixelsTheWindowLightsAndAreCutToThePanel) {
  // With ties going right and below, a stroke of width w at x lights the centres above x - w/2 up
  // to and including x + w/2. Width 2 at 10 gives 9.5 and 10.5, centred at 10; width 3 gives 9.5
  // to 11.5, centred at 10.5. At x = 100 width 1 lights only column 100, outside the panel, while
  // width 2 also lights column 99 and is drawn. The slanting line rises by a quarter, so it enters
  // at y = 37.5 and leaves at x = 50.
  const std::vector<LineCase> cases{
      {"width 1 on a pixel boundary", {10, 5}, {10, 20}, 1, LineStyle::Solid, {10.5, 5, 10.5, 20}},
      {"width 2 straddles the boundary", {10, 5}, {10, 20}, 2, LineStyle::Solid, {10, 5, 10, 20}},
      {"width 3", {10, 5}, {10, 20}, 3, LineStyle::Solid, {10.5, 5, 10.5, 20}},
      {"width 0 draws one pixel", {10, 5}, {10, 20}, 0, LineStyle::Solid, {10.5, 5, 10.5, 20}},
      {"fractional place and ends",
       {20.3, 7.6},
       {30.7, 7.6},
       1,
       LineStyle::Solid,
       {20, 7.5, 31, 7.5}},
      {"a tie goes to the pixel below", {20, 8.5}, {30, 8.5}, 2, LineStyle::Solid, {20, 9, 30, 9}},
      {"direction is kept", {10, 20}, {10, 5}, 1, LineStyle::Solid, {10.5, 20, 10.5, 5}},
      {"cut to the panel", {40, -1e9}, {40, 1e9}, 1, LineStyle::Solid, {40.5, 0, 40.5, 50}},
      {"wholly below", {0, 60}, {100, 60}, 1, LineStyle::Solid, {}},
      {"wholly right of it", {100, 0}, {100, 50}, 1, LineStyle::Solid, {}},
      {"a width-2 stroke reaching into the panel",
       {100, 0},
       {100, 50},
       2,
       LineStyle::Solid,
       {100, 0, 100, 50}},
      {"no length", {10, 10}, {10, 10}, 1, LineStyle::Solid, {}},
      {"slanting ends stay exact",
       {10.25, 10.25},
       {20.75, 30.5},
       2,
       LineStyle::Solid,
       {10.25, 10.25, 20.75, 30.5}},
      {"slanting, cut at both edges", {-50, 25}, {150, 75}, 1, LineStyle::Solid, {0, 37.5, 50, 50}},
      {"not finite", {kNaN, 1}, {2, 3}, 1, LineStyle::Solid, {}},
      {"dotted", {0, 10}, {50, 10}, 1, LineStyle::Dotted, {0, 10.5, 50, 10.5}},
      {"dotted, its start cut: the dots keep their places",
       {-10, 10},
       {50, 10},
       2,
       LineStyle::Dotted,
       {0, 10, 50, 10},
       "4"},
  };
  for (const LineCase& c : cases) {
    // The cases share their assertions, so a failure needs the case's name to be traced.
    SCOPED_TRACE(c.what);
    const auto elements = drawOnPixels([&](Canvas& canvas) {
      canvas.line(c.from, c.to, {128, 42, 42}, c.width, c.style);
    });
    if (c.expected.empty()) {
      EXPECT_TRUE(elements.empty());
      continue;
    }
    ASSERT_EQ(elements.size(), 1u);
    const Element& line = elements[0];
    EXPECT_EQ(line.tag, "line");
    EXPECT_DOUBLE_EQ(line.number("x1"), c.expected[0]);
    EXPECT_DOUBLE_EQ(line.number("y1"), c.expected[1]);
    EXPECT_DOUBLE_EQ(line.number("x2"), c.expected[2]);
    EXPECT_DOUBLE_EQ(line.number("y2"), c.expected[3]);
    EXPECT_EQ(line.attributes.at("stroke"), "#802a2a");
    // A width of 0 must come out as a stroke of 1, since SVG paints nothing for a stroke of zero
    // width.
    const int width = std::max(c.width, 1);
    EXPECT_EQ(line.number("stroke-width"), width);
    // A dot is one width long and its gap two, a period of three widths. At width 2 the period is
    // 6, so cutting 10 pixels off the start leaves an offset of 10 - 6 = 4.
    if (c.style == LineStyle::Dotted) {
      EXPECT_EQ(line.attributes.at("stroke-dasharray"),
                std::to_string(width) + " " + std::to_string(2 * width));
    } else {
      EXPECT_EQ(line.attributes.count("stroke-dasharray"), 0u);
    }
    if (c.dashOffset) {
      EXPECT_EQ(line.attributes.at("stroke-dashoffset"), c.dashOffset);
    } else {
      EXPECT_EQ(line.attributes.count("stroke-dashoffset"), 0u);
    }
  }
}

struct BoxCase {
  const char* what;
  Point corner, opposite;
  std::vector<double> expected;  // x y width height, or nothing drawn
};

// A box covers what it and a one-pixel outline of it would: one more pixel right and below.
TEST(SvgCanvas, BoxesCoverTheirOutlinesPixelsAndAreCutToThePanel) {
  // Corners are rounded first and both end pixels count: 10.3 to 15.8 becomes columns 10 to 16, a
  // width of 7, and 20.6 to 23.8 becomes rows 21 to 24, a height of 4. Cutting comes after that,
  // so a box from y = 45 keeps rows 45 to 49.
  const std::vector<BoxCase> cases{
      {"whole pixels", {10, 20}, {15, 23}, {10, 20, 6, 4}},
      {"corners in any order", {15, 23}, {10, 20}, {10, 20, 6, 4}},
      {"zero height is one pixel high", {10, 20}, {15, 20}, {10, 20, 6, 1}},
      {"fractional corners", {10.3, 20.6}, {15.8, 23.8}, {10, 21, 7, 4}},
      {"cut to the panel", {-1e12, 45}, {1e12, 1e12}, {0, 45, 100, 5}},
      {"wholly outside", {10, 60}, {20, 70}, {}},
      {"not finite", {10, kNaN}, {20, 30}, {}},
  };
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(c.what);
    const auto elements = drawOnPixels([&](Canvas& canvas) {
      canvas.box(c.corner, c.opposite, {0, 255, 0});
    });
    if (c.expected.empty()) {
      EXPECT_TRUE(elements.empty());
      continue;
    }
    ASSERT_EQ(elements.size(), 1u);
    EXPECT_EQ(elements[0].tag, "rect");
    EXPECT_EQ(elements[0].number("x"), c.expected[0]);
    EXPECT_EQ(elements[0].number("y"), c.expected[1]);
    EXPECT_EQ(elements[0].number("width"), c.expected[2]);
    EXPECT_EQ(elements[0].number("height"), c.expected[3]);
    EXPECT_EQ(elements[0].attributes.at("fill"), "#00ff00");
  }
}

TEST(SvgCanvas, TextsHangFromTheirTopLeftCornerInWholePixelSizesAndAreEscaped) {
  // Eight texts go in and three come out. A text 13 pixels high hung at y = -20 ends near -7,
  // above the panel, while one hung at -10 ends near 3 and is kept whole.
  const auto elements = drawOnPixels([](Canvas& canvas) {
    canvas.text({5, 10}, " 12.3", 10, false, {176, 176, 176});
    canvas.text({5, 30}, "A&B <日线>\x01\"", 9, true, kWhite);
    canvas.text({5, 60}, "below the panel", 10, false, kWhite);
    canvas.text({100, 10}, "right of it", 10, false, kWhite);
    canvas.text({5, -20}, "above it", 10, false, kWhite);
    canvas.text({5, -10}, "reaching into it", 10, false, kWhite);
    canvas.text({5, 10}, "no size", 0, false, kWhite);
    canvas.text({kNaN, 10}, "nowhere", 10, false, kWhite);
  });
  ASSERT_EQ(elements.size(), 3u);
  // 10 points at 15 twips per pixel are 13.33 pixels, taken as 13.
  const double ascent = 1901.0 / 2048;
  EXPECT_EQ(elements[0].tag, "text");
  EXPECT_EQ(elements[0].text, " 12.3");
  EXPECT_EQ(elements[0].number("x"), 5);
  // SVG places a text by its baseline, so the ascent is added to the top edge: 10 + 13 * 0.928 is
  // about 22.07.
  EXPECT_DOUBLE_EQ(elements[0].number("y"), 10 + 13 * ascent);
  EXPECT_EQ(elements[0].number("font-size"), 13);
  EXPECT_EQ(elements[0].attributes.at("fill"), "#b0b0b0");
  EXPECT_EQ(elements[0].attributes.count("font-weight"), 0u);

  // The control character is gone altogether, because XML 1.0 has no way to write it, not even as
  // an escape.
  EXPECT_EQ(elements[1].text, "A&amp;B &lt;日线&gt;&quot;");
  // 9 points are 180 twips, exactly 12 pixels at 15 twips each.
  EXPECT_EQ(elements[1].number("font-size"), 12);
  EXPECT_EQ(elements[1].attributes.at("font-weight"), "bold");
  EXPECT_EQ(elements[2].text, "reaching into it");
}

TEST(SvgCanvas, MapsTheUserSystemOverItsPlaceInThePicture) {
  std::string out;
  const SvgTextStyle style = defaultSvgTextStyle(15);
  // 400 x 200 user units lie on 100 x 50 pixels, four units to a pixel. The point (200, 100) is
  // thus 50 right and 25 below the corner (20, 30).
  SvgCanvas canvas(out, {20, 30, 100, 50}, 400, 200, style);
  EXPECT_EQ(canvas.extentWidth(), 400);
  EXPECT_EQ(canvas.extentHeight(), 200);
  // Before setCoordinates: the extent, y downward from the top-left corner.
  EXPECT_EQ(canvas.toPixels({200, 100}), (Point{70, 55}));
  // The arguments are left, top, right and bottom; a top greater than the bottom turns y upward.
  canvas.setCoordinates(-10, 10, 90, 0);
  EXPECT_EQ(canvas.toPixels({-10, 10}), (Point{20, 30}));
  EXPECT_EQ(canvas.toPixels({90, 0}), (Point{120, 80}));
  EXPECT_EQ(canvas.toPixels({40, 5}), (Point{70, 55}));

  // Clearing fills the panel's place in picture pixels, whatever user system is set at the time.
  canvas.clear({40, 40, 40});
  const auto elements = elementsOf(out);
  ASSERT_EQ(elements.size(), 1u);
  EXPECT_EQ(elements[0].tag, "rect");
  EXPECT_EQ(elements[0].number("x"), 20);
  EXPECT_EQ(elements[0].number("y"), 30);
  EXPECT_EQ(elements[0].number("width"), 100);
  EXPECT_EQ(elements[0].number("height"), 50);
  EXPECT_EQ(elements[0].attributes.at("fill"), "#282828");
}

TEST(SvgCanvas, APanelWithoutAreaDrawsNothing) {
  // The extents stay above zero although one side of the place is zero. Strokes and boxes are
  // otherwise at least one pixel thick, so a panel without area has to be ruled out separately.
  for (const PixelRect& place : {PixelRect{0, 0, 0, 289}, PixelRect{0, 10, 100, 0}}) {
    std::string out;
    const SvgTextStyle style = defaultSvgTextStyle(15);
    SvgCanvas canvas(out, place, 15, 4335, style);
    canvas.clear({40, 40, 40});
    canvas.line({0, 0}, {0, 4335}, {255, 0, 0}, 2, LineStyle::Solid);
    canvas.line({0, 100}, {15, 100}, {255, 0, 0}, 3, LineStyle::Solid);
    canvas.box({0, 0}, {15, 4335}, {255, 0, 0});
    canvas.text({0, 0}, " 0", 10, false, kWhite);
    // Compares the raw output, so that markup the parser would skip counts as well.
    EXPECT_EQ(out, "");
  }
}

TEST(SvgCanvas, ColoursAreExact) {
  EXPECT_EQ(svgColour({0, 0, 0}), "#000000");
  EXPECT_EQ(svgColour({128, 42, 42}), "#802a2a");
  // 15 must keep its leading zero, as 0f.
  EXPECT_EQ(svgColour({255, 15, 176}), "#ff0fb0");
}

// The design window, 14205 x 11205 twips (947 x 747 pixels at 15 twips per pixel): panels
// 14005 twips wide, 4482, 4482 and 1066 high at tops 0, 4482 and 8964, rounded to pixels.
TEST(ChartSvg, TheWindowPictureHasThePanelsOfTheWindowLayoutInWholePixels) {
  // The price and dispersion panels each take two fifths of the window height: 11205 * 2 / 5 =
  // 4482 twips, or 298.8 pixels.
  const ChartPicture design = windowChartPicture(947, 747, 15, defaultSvgTextStyle(15));
  const std::vector<std::vector<double>> places{
      {0, 0, 934, 299}, {0, 299, 934, 299}, {0, 598, 934, 71}};
  for (std::size_t n = 0; n < 3; ++n) {
    SCOPED_TRACE(n);
    const PicturePanel& panel = design.panels[n];
    EXPECT_EQ(panel.place.left, places[n][0]);
    EXPECT_EQ(panel.place.top, places[n][1]);
    EXPECT_EQ(panel.place.width, places[n][2]);
    EXPECT_EQ(panel.place.height, places[n][3]);
    // Drawn for the first time at that size: the extent is the size in twips.
    EXPECT_EQ(panel.extentWidth, places[n][2] * 15);
    EXPECT_EQ(panel.extentHeight, places[n][3] * 15);
  }

  // Edges are rounded: at 1001 pixels the dispersion panel runs from 400.4 to 800.8 pixels.
  const ChartPicture rounded = windowChartPicture(1000, 1001, 15, defaultSvgTextStyle(15));
  EXPECT_EQ(rounded.panels[0].place.height, 400);
  EXPECT_EQ(rounded.panels[1].place.top, 400);
  // The height is the difference of the rounded edges, 801 - 400. Rounding 400.4 by itself would
  // give 400 and leave a gap above the volume panel.
  EXPECT_EQ(rounded.panels[1].place.height, 401);
  EXPECT_EQ(rounded.panels[2].place.top, 801);
  EXPECT_EQ(rounded.panels[1].extentHeight, 401 * 15);

  // Too low for the volume panel (FH / 5 < 800 + 375): it keeps its design height.
  const ChartPicture low = windowChartPicture(947, 300, 15, defaultSvgTextStyle(15));
  // 300 pixels are 4500 twips, and two fifths of that are 1800, or 120 pixels. The volume panel
  // then starts at 240 and runs on past the window's lower edge.
  EXPECT_EQ(low.panels[0].place.height, 120);
  EXPECT_EQ(low.panels[2].place.top, 240);
  EXPECT_EQ(low.panels[2].place.height, 289);  // 4335 twips
}

TEST(ChartSvg, TheDocumentHoldsThePanelsAsClippedGroupsDrawnByTheRenderers) {
  analysis::WindowTable table = testing::windowTableOf(
      {{10, 12, 9.5, 11, 10.5, 10.6, 100}, {11, 14, 10.5, 13, 10.8, 10.9, 300}});
  analysis::ChartView view;
  // One less than the number of bars in the table.
  view.kn = 1;
  view.windowTable = table;
  view.dispersionTable = analysis::DispersionTable(analysis::kDispersionColumns, 2);
  const ChartPicture picture = windowChartPicture(947, 747, 15, defaultSvgTextStyle(15));
  const std::string svg = chartSvg(picture, view);

  EXPECT_EQ(svg.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg ", 0), 0u);
  EXPECT_NE(svg.find("<g id=\"PIC_KXT0\" clip-path=\"url(#PIC_KXT0-clip)\">"), std::string::npos);
  EXPECT_NE(svg.find("<g id=\"PIC_KXT1\" clip-path=\"url(#PIC_KXT1-clip)\">"), std::string::npos);
  EXPECT_NE(svg.find("<g id=\"PIC_KXT2\" clip-path=\"url(#PIC_KXT2-clip)\">"), std::string::npos);
  // The picture ends where the panels do: 598 + 71 = 669 high and 934 wide, without the rest of
  // the window.
  EXPECT_NE(svg.find("width=\"934\" height=\"669\" viewBox=\"0 0 934 669\""), std::string::npos);

  // The price panel's texts are those its renderer writes, in order: every label lies inside.
  RecordingCanvas recording(picture.panels[0].extentWidth, picture.panels[0].extentHeight);
  drawPricePanel(recording, view.windowTable, view.kn);
  const std::vector<std::string> recorded =
      testing::textsOf(testing::parseCommands(recording.commands()));
  // The first closing group tag ends the price panel, which is written first; later panels have
  // texts of their own that must not be counted.
  const std::size_t priceEnd = svg.find("</g>");
  std::vector<std::string> written;
  for (const Element& element : elementsOf(svg.substr(0, priceEnd)))
    if (element.tag == "text") written.push_back(element.text);
  EXPECT_EQ(written, recorded);
  // Two empty lists would also compare equal, so the number of labels is pinned too.
  ASSERT_EQ(recorded.size(), 22u);
}

}  // namespace
}  // namespace charts
