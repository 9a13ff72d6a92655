/*
 * These tests draw on an in-memory image through QtCanvas and then read the pixels back, so they
 * check what lands on the image and not which painter calls were made. The usual path is imageOf,
 * then drawn, which sets the panel system, clears and runs the test's lambda, then a scan by
 * rowsOf, columnsOf or inkedRows. The scans count device pixels, while the coordinates handed to
 * the canvas are in user units. Expected positions follow from the panel scale of 10 units a pixel
 * across and 12.4 down, multiplied by the device pixel ratio.
 */
#include "app/qt_canvas.h"

#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <limits>
#include <vector>

namespace app {
namespace {

constexpr charts::Rgb kBackground{40, 40, 40};
constexpr charts::Rgb kRed{255, 0, 0};
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A 200 x 100 logical-pixel image at 96 DPI with the given device pixel ratio.
QImage imageOf(double ratio = 1, double dpi = 96) {
  // The pixel buffer grows with the ratio, so the logical size stays 200 x 100: a ratio of 2
  // allocates 400 x 200 device pixels.
  QImage image(static_cast<int>(200 * ratio), static_cast<int>(100 * ratio), QImage::Format_RGB32);
  image.setDevicePixelRatio(ratio);
  // QImage stores its resolution as whole dots per metre, so 96 DPI becomes 96 / 0.0254 = 3779.5,
  // rounded to 3780. Text sizes given in points depend on this value.
  const int dotsPerMeter = static_cast<int>(std::lround(dpi / 0.0254));
  image.setDotsPerMeterX(dotsPerMeter);
  image.setDotsPerMeterY(dotsPerMeter);
  // White differs from kBackground, so a clear that missed some pixels would show up.
  image.fill(Qt::white);
  return image;
}

// The panel system used below: x = -800 at the left edge, 1200 at the right (10 units a pixel);
// y = 1000 at the top, -240 at the bottom (12.4 units a pixel, upward). y = 504 is pixel row 40.
void setPanelSystem(charts::Canvas& canvas) { canvas.setCoordinates(-800, 1000, 1200, -240); }

// Draws on a fresh image cleared to the background, in the panel system.
template <class Drawing>
QImage drawn(Drawing drawing, double ratio = 1, double dpi = 96) {
  QImage image = imageOf(ratio, dpi);
  {
    // The inner block destroys the canvas before the image is returned, so nothing is still
    // painting on the image when it is read. The 2000 x 1240 extent equals the spans of the panel
    // system that replaces it on the next line.
    QtCanvas canvas(image, 2000, 1240);
    setPanelSystem(canvas);
    canvas.clear(kBackground);
    drawing(canvas);
  }
  return image;
}

// The match is exact, so an antialiased or blended pixel counts as neither the drawing colour nor
// the background. x and y are device pixels.
bool is(const QImage& image, int x, int y, charts::Rgb colour) {
  return image.pixel(x, y) == qRgb(colour.red, colour.green, colour.blue);
}

// Scans one column from top to bottom, so the result is ascending and its front and back are the
// outermost matching rows.
std::vector<int> rowsOf(const QImage& image, int x, charts::Rgb colour) {
  std::vector<int> rows;
  for (int y = 0; y < image.height(); ++y)
    if (is(image, x, y, colour)) rows.push_back(y);
  return rows;
}

std::vector<int> columnsOf(const QImage& image, int y, charts::Rgb colour) {
  std::vector<int> columns;
  for (int x = 0; x < image.width(); ++x)
    if (is(image, x, y, colour)) columns.push_back(x);
  return columns;
}

// Rows holding any pixel that differs from the background.
std::vector<int> inkedRows(const QImage& image) {
  std::vector<int> rows;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (!is(image, x, y, kBackground)) {
        rows.push_back(y);
        // One differing pixel is enough; stopping here keeps a row from being listed twice.
        break;
      }
  return rows;
}

TEST(QtCanvas, ClearFillsTheWholeImage) {
  // Ratio 2 checks that clearing reaches all 400 x 200 device pixels, not just a 200 x 100 corner.
  for (const double ratio : {1.0, 2.0}) {
    SCOPED_TRACE(ratio);
    const QImage image = drawn([](charts::Canvas&) {}, ratio);
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        ASSERT_TRUE(is(image, x, y, kBackground)) << x << "," << y;
  }
}

TEST(QtCanvas, KeepsTheExtentAndMapsTheUserSystemOntoTheLogicalSize) {
  // With ratio 2 the buffer is 400 x 200, yet toImage must answer in logical pixels, hence the
  // (200, 100) corner below.
  QImage image = imageOf(2);
  QtCanvas canvas(image, 14005, 6723);
  EXPECT_EQ(canvas.extentWidth(), 14005);
  EXPECT_EQ(canvas.extentHeight(), 6723);
  // Before any system is set: the extent from the top-left corner, y downward.
  EXPECT_EQ(canvas.toImage({14005, 6723}), QPointF(200, 100));
  EXPECT_EQ(canvas.toImage({7002.5, 0}), QPointF(100, 0));
  setPanelSystem(canvas);
  EXPECT_EQ(canvas.toImage({-800, 1000}), QPointF(0, 0));
  EXPECT_EQ(canvas.toImage({1200, -240}), QPointF(200, 100));
  // (0 + 800) / 10 = 80 and (1000 - 504) / 12.4 = 40.
  EXPECT_EQ(canvas.toImage({0, 504}), QPointF(80, 40));
  EXPECT_EQ(canvas.toImage({0, 0}).y(), 1000 / 12.4);
  const charts::UserMapping mapping = canvas.mapping();
  EXPECT_EQ(mapping.left, -800);
  EXPECT_EQ(mapping.top, 1000);
  EXPECT_EQ(mapping.right, 1200);
  EXPECT_EQ(mapping.bottom, -240);
}

TEST(QtCanvas, SolidLinesLandOnTheirPixels) {
  const QImage image = drawn([](charts::Canvas& canvas) {
    canvas.line({-800, 504}, {1200, 504}, kRed, 1, charts::LineStyle::Solid);
    canvas.line({200, -240}, {200, 1000}, kRed, 1, charts::LineStyle::Solid);
  });
  // Column 50 and row 70 each cross just one of the two lines, so a single hit proves that line is
  // one pixel thick. x = 200 maps to (200 + 800) / 10 = column 100.
  EXPECT_EQ(rowsOf(image, 50, kRed), std::vector<int>{40});
  EXPECT_EQ(columnsOf(image, 70, kRed), std::vector<int>{100});
  EXPECT_EQ(columnsOf(image, 40, kRed).size(), 200u);  // the whole row
  EXPECT_EQ(rowsOf(image, 100, kRed).size(), 100u);    // the whole column
}

TEST(QtCanvas, WidthIsInPixelsWhateverTheScale) {
  const QImage image = drawn([](charts::Canvas& canvas) {
    canvas.line({-800, 504}, {1200, 504}, kRed, 2, charts::LineStyle::Solid);
  });
  const std::vector<int> rows = rowsOf(image, 50, kRed);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1], rows[0] + 1);
  // A two-pixel line cannot be centred on one pixel row, so the extra row may fall on either side
  // of row 40.
  EXPECT_TRUE(rows[0] == 39 || rows[0] == 40) << rows[0];
  EXPECT_EQ(columnsOf(image, rows[0], kRed).size(), 200u);
}

TEST(QtCanvas, DottedLineHasGaps) {
  const QImage image = drawn([](charts::Canvas& canvas) {
    canvas.line({-800, 504}, {1200, 504}, kRed, 1, charts::LineStyle::Dotted);
  });
  const std::vector<int> dots = columnsOf(image, 40, kRed);
  EXPECT_GT(dots.size(), 40u);
  EXPECT_LT(dots.size(), 120u);
  // A step of 4 allows at most three background pixels between neighbouring dots.
  for (std::size_t i = 1; i < dots.size(); ++i) EXPECT_LE(dots[i] - dots[i - 1], 4) << dots[i];
  // Nothing off the line's row.
  EXPECT_TRUE(rowsOf(image, dots.front(), kRed) == std::vector<int>{40});
  int longestRun = 1;
  int run = 1;
  for (std::size_t i = 1; i < dots.size(); ++i) {
    // A neighbouring column extends the run and a gap restarts it at 1. Dots may be at most two
    // pixels long, which separates dotted from dashed or solid.
    run = dots[i] == dots[i - 1] + 1 ? run + 1 : 1;
    longestRun = std::max(longestRun, run);
  }
  EXPECT_LE(longestRun, 2);
}

TEST(QtCanvas, BoxIsFilledBetweenItsCorners) {
  // x 0..400 is pixels 80..120; y 0..504 is rows 40..80.6.
  const QImage image = drawn([](charts::Canvas& canvas) { canvas.box({0, 0}, {400, 504}, kRed); });
  for (int y = 40; y <= 80; ++y)
    for (int x = 80; x <= 120; ++x) ASSERT_TRUE(is(image, x, y, kRed)) << x << "," << y;
  const std::vector<int> rows = rowsOf(image, 100, kRed);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.front(), 40);
  // The bottom edge falls at 1000 / 12.4 = 80.6, so the far edges get a little slack while the top
  // and left edges must be exact.
  EXPECT_LE(rows.back(), 82);
  const std::vector<int> columns = columnsOf(image, 60, kRed);
  ASSERT_FALSE(columns.empty());
  EXPECT_EQ(columns.front(), 80);
  EXPECT_LE(columns.back(), 121);
  EXPECT_TRUE(is(image, 79, 60, kBackground));
  EXPECT_TRUE(is(image, 100, 39, kBackground));
}

TEST(QtCanvas, ZeroHeightBoxShowsOneRow) {
  const QImage image = drawn([](charts::Canvas& canvas) {
    canvas.box({0, 504}, {400, 504}, kRed);
  });
  // Both corners map to the same row, so a plain fill would have no area; the box must still show
  // as one pixel row. The second image checks the same for zero width, at column 100.
  EXPECT_EQ(rowsOf(image, 100, kRed), std::vector<int>{40});
  EXPECT_GE(columnsOf(image, 40, kRed).size(), 40u);

  const QImage thin = drawn([](charts::Canvas& canvas) { canvas.box({200, 0}, {200, 504}, kRed); });
  EXPECT_EQ(columnsOf(thin, 60, kRed), std::vector<int>{100});
}

TEST(QtCanvas, CornersInAnyOrderGiveTheSameBox) {
  // The last pair is a body of negative width: it extends to the left of its first corner.
  const charts::Point a{-150, 33.3}, b{477.7, 612};
  // These corners map to fractional pixels, for example x = 477.7 to 127.77, so rounding that
  // depended on corner order would change the image.
  const QImage expected = drawn([&](charts::Canvas& canvas) { canvas.box(a, b, kRed); });
  const std::vector<std::pair<charts::Point, charts::Point>> orders = {
      {b, a}, {{a.x, b.y}, {b.x, a.y}}, {{b.x, a.y}, {a.x, b.y}}};
  for (const auto& corners : orders) {
    const QImage image =
        drawn([&](charts::Canvas& canvas) { canvas.box(corners.first, corners.second, kRed); });
    EXPECT_TRUE(image == expected);
  }
}

TEST(QtCanvas, TextHangsBelowAndRightOfItsTopLeft) {
  const charts::Rgb white{255, 255, 255};
  const QImage image = drawn([&](charts::Canvas& canvas) {
    canvas.text({0, 504}, "8888", 10, false, white);  // top-left at pixel (80, 40)
  });
  const std::vector<int> rows = inkedRows(image);
  ASSERT_FALSE(rows.empty());
  EXPECT_GE(rows.front(), 40);
  EXPECT_LE(rows.back(), 40 + 20);  // 10 points at 96 DPI: a line about 16 pixels high
  bool inkNearCorner = false;
  for (int y = 40; y < 60; ++y)
    for (int x = 0; x < image.width(); ++x) {
      if (is(image, x, y, kBackground)) continue;
      // One pixel of slack on the left leaves room for glyph edges that spill over the origin at
      // column 80.
      EXPECT_GE(x, 79);
      EXPECT_LT(x, 80 + 60);
      // At least one pixel must reach the full text colour; blended edge pixels alone don't count.
      if (is(image, x, y, white)) inkNearCorner = true;
    }
  EXPECT_TRUE(inkNearCorner);
}

TEST(QtCanvas, PointsConvertWithTheImageDpi) {
  const auto textHeight = [](double dpi, bool bold) {
    const QImage image = drawn(
        [&](charts::Canvas& canvas) {
          canvas.text({-700, 900}, "8888", 10, bold, {255, 255, 255});
        },
        1, dpi);
    const std::vector<int> rows = inkedRows(image);
    // Returns 0 when nothing was drawn. The ASSERT_GT on at96 then stops the test before that
    // height is used as a divisor.
    return rows.empty() ? 0 : rows.back() - rows.front() + 1;
  };
  const int at96 = textHeight(96, false);
  const int at192 = textHeight(192, false);
  ASSERT_GT(at96, 5);
  // The image keeps its 200 x 100 pixels and only the DPI doubles, so the glyphs should be about
  // twice as tall. The tolerance absorbs rounding to whole rows.
  EXPECT_NEAR(static_cast<double>(at192) / at96, 2.0, 0.3);

  const auto inkOf = [](bool bold) {
    const QImage image = drawn([&](charts::Canvas& canvas) {
      canvas.text({-700, 900}, "8888", 10, bold, {255, 255, 255});
    });
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) ink += is(image, x, y, kBackground) ? 0 : 1;
    return ink;
  };
  // Both texts have the same size and place, so the heavier strokes of bold must touch more
  // pixels.
  EXPECT_GT(inkOf(true), inkOf(false));
}

TEST(QtCanvas, HighDpiImageKeepsLinesSharp) {
  const QImage image = drawn(
      [](charts::Canvas& canvas) {
        canvas.line({-800, 504}, {1200, 504}, kRed, 1, charts::LineStyle::Solid);
        canvas.line({-800, 256}, {1200, 256}, kRed, 2, charts::LineStyle::Solid);  // row 60
        canvas.box({0, 876}, {400, 876}, kRed);                                    // row 10
      },
      2);
  ASSERT_EQ(image.size(), QSize(400, 200));
  // Only full red or background: no antialiased edge pixels.
  for (int y = 0; y < image.height(); ++y)
    ASSERT_TRUE(is(image, 100, y, kRed) || is(image, 100, y, kBackground)) << y;
  const std::vector<int> rows = rowsOf(image, 20, kRed);
  // Device column 20 is left of the box, which starts at device column 160, so it crosses just the
  // two lines. Widths of 1 and 2 logical pixels become 2 and 4 device rows at ratio 2.
  ASSERT_EQ(rows.size(), 2u + 4u);
  EXPECT_EQ(rows[1], rows[0] + 1);
  // Logical row 40 is device row 80, and the tolerance admits a start at 79 or 80. The wider line,
  // around device row 120, may start anywhere from 118 to 121.
  EXPECT_NEAR(rows[0], 79.5, 1);
  for (int i = 3; i < 6; ++i) EXPECT_EQ(rows[static_cast<std::size_t>(i)], rows[2] + i - 2);
  EXPECT_NEAR(rows[2], 119.5, 2);
  const std::vector<int> boxRows = rowsOf(image, 200, kRed);
  // Column 200 also crosses the flat box, whose single logical row is two device rows, listed
  // first because it lies highest.
  ASSERT_EQ(boxRows.size(), 2u + 2u + 4u);
  EXPECT_EQ(boxRows[1], boxRows[0] + 1);
  EXPECT_NEAR(boxRows[0], 19.5, 1);
}

TEST(QtCanvas, NonFiniteCoordinatesDrawNothing) {
  // The reference is a cleared image with no drawing, so one stray pixel from any call below fails
  // the comparison.
  const QImage expected = drawn([](charts::Canvas&) {});
  const QImage image = drawn([](charts::Canvas& canvas) {
    canvas.line({kNan, 504}, {1200, 504}, kRed, 1, charts::LineStyle::Solid);
    canvas.line({0, 504}, {1200, kInf}, kRed, 2, charts::LineStyle::Dotted);
    canvas.box({0, kNan}, {400, 504}, kRed);
    canvas.box({-kInf, 0}, {400, 504}, kRed);
    canvas.text({kNan, 0}, "8888", 10, false, kRed);
    canvas.text({0, 0}, "8888", kNan, false, kRed);
  });
  EXPECT_TRUE(image == expected);

  // A degenerate system maps nothing to a finite pixel.
  const QImage degenerate = drawn([](charts::Canvas& canvas) {
    // The image was already cleared in the panel system, so the background stays comparable after
    // the switch to a system with zero spans.
    canvas.setCoordinates(0, 0, 0, 0);
    canvas.line({0, 0}, {1, 1}, kRed, 1, charts::LineStyle::Solid);
    canvas.box({0, 0}, {1, 1}, kRed);
  });
  EXPECT_TRUE(degenerate == expected);
}

TEST(QtCanvas, FarAwayGeometryIsCutToTheImage) {
  const QImage image = drawn([](charts::Canvas& canvas) {
    // These coordinates are finite, so they are not covered by the non-finite case, but they map
    // far beyond the range of an int pixel position. The visible part must still be drawn in full.
    canvas.line({200, -1e12}, {200, 1e12}, kRed, 1, charts::LineStyle::Solid);
    canvas.line({-1e300, 504}, {1e300, 504}, kRed, 2, charts::LineStyle::Solid);
    canvas.box({-5e9, 876}, {5e9, -5e13}, kRed);  // from row 10 to far below the image
    canvas.text({-1e15, 504}, "8888", 10, false, kRed);
  });
  // Rows 0 to 9 of this column can only come from the vertical line, since the box starts at row
  // 10.
  EXPECT_EQ(rowsOf(image, 100, kRed).size(), 100u);
  EXPECT_EQ(columnsOf(image, 40, kRed).size(), 200u);
  for (int y = 10; y < 100; ++y) ASSERT_EQ(columnsOf(image, y, kRed).size(), 200u) << y;
  // Row 9 lies just above the box and column 50 is away from the vertical line, so cutting the box
  // to the image must not move its top edge.
  EXPECT_TRUE(is(image, 50, 9, kBackground));
}

TEST(QtCanvas, NullImageIsIgnored) {
  // A default-constructed QImage has no buffer to paint on. Construction and each drawing call
  // must return without crashing and leave the image null.
  QImage image;
  QtCanvas canvas(image, 100, 100);
  canvas.clear(kBackground);
  canvas.line({0, 0}, {10, 10}, kRed, 1, charts::LineStyle::Solid);
  canvas.box({0, 0}, {10, 10}, kRed);
  canvas.text({0, 0}, "x", 10, false, kRed);
  EXPECT_TRUE(image.isNull());
}

}  // namespace
}  // namespace app
