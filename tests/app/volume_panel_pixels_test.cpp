// The volume panel drawn into pixels at its design size: the left-hand labels stand whole inside
// the panel, leading blank included, like the same labels at the plot's right border.

#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <optional>
#include <vector>

#include "app/qt_canvas.h"
#include "charts/panel_frame.h"
#include "charts/volume_panel.h"
#include "quotes/quote_file.h"

namespace app {
namespace {

// The design size of the volume panel, 13455 x 4335 twips, at 15 twips a pixel.
constexpr double kExtentWidth = 13455;
constexpr double kExtentHeight = 4335;
constexpr double kTwipsPerPixel = 15;
constexpr int kLargestVolume = 772584589;  // nine digits: the widest label

QImage drawnPanel() {
  analysis::WindowTable table(analysis::kWindowColumns, 145);
  for (std::size_t row = 0; row < table.rows(); ++row) {
    table(quotes::kOpen, row) = 10.0;
    table(quotes::kClose, row) = 11.0;
    table(analysis::kWindowVolume, row) =
        row == 100 ? kLargestVolume : 1000000.0 * static_cast<double>(row);
  }
  QImage image(static_cast<int>(kExtentWidth / kTwipsPerPixel),
               static_cast<int>(kExtentHeight / kTwipsPerPixel), QImage::Format_RGB32);
  const int dotsPerMeter = static_cast<int>(std::lround(96 / 0.0254));
  image.setDotsPerMeterX(dotsPerMeter);
  image.setDotsPerMeterY(dotsPerMeter);
  {
    QtCanvas canvas(image, kExtentWidth, kExtentHeight);
    charts::drawVolumePanel(canvas, table, 144);
  }
  return image;
}

// Label ink: grey, lighter than the background (text antialiased over RGB(40,40,40)); the
// frame and grid lines are red and brown.
bool isLabelInk(QRgb pixel) {
  return qRed(pixel) == qGreen(pixel) && qGreen(pixel) == qBlue(pixel) &&
         qRed(pixel) > charts::kPanelBackground.red;
}

// The first column from `from` to `to` (exclusive) that holds label ink in rows top ... top + 19.
std::optional<int> firstInkColumn(const QImage& image, int top, int from, int to) {
  for (int x = from; x < to; ++x)
    for (int y = std::max(0, top); y < std::min(image.height(), top + 20); ++y)
      if (isLabelInk(image.pixel(x, y))) return x;
  return std::nullopt;
}

TEST(VolumePanelPixels, LeftLabelsStartWithTheirBlankAtThePanelsLeftEdge) {
  const QImage image = drawnPanel();
  ASSERT_EQ(image.size(), QSize(897, 289));
  // The coordinate system: x = -800 at the left edge, y = 4285 at the top, one pixel 15 units.
  const auto column = [](double x) { return (x + charts::kSideMargin) / kTwipsPerPixel; };
  const double plotWidth = kExtentWidth - 2 * charts::kSideMargin;
  const double plotHeight = kExtentHeight - 100;
  // Labels of levels 1 and 2 (level 3's hangs over the top edge); left of the ticks (x -50 ... 0)
  // nothing but the labels is drawn.
  const int tickColumn = static_cast<int>(column(-charts::kTickLength));
  for (int k = 1; k <= 2; ++k) {
    SCOPED_TRACE(k);
    const double y = k * plotHeight / 3 + charts::kLabelRise;
    const int top = static_cast<int>(std::floor((kExtentHeight - 50 - y) / kTwipsPerPixel));

    const std::optional<int> right =
        firstInkColumn(image, top, static_cast<int>(std::ceil(column(plotWidth))), image.width());
    const std::optional<int> left = firstInkColumn(image, top, 0, tickColumn);
    ASSERT_TRUE(right.has_value());
    ASSERT_TRUE(left.has_value());
    // The same text starts with the same blank before its first digit on both sides.
    const double rightOffset = *right - column(plotWidth);
    EXPECT_GT(rightOffset, 2.0) << "a leading blank";
    EXPECT_NEAR(*left - column(-charts::kSideMargin), rightOffset, 1.0);
    // The first digit is drawn whole: label-coloured pixels right after the blank.
    int full = 0;
    for (int x = *left; x < *left + 8; ++x)
      for (int yy = top; yy < top + 20; ++yy) full += image.pixel(x, yy) == qRgb(176, 176, 176);
    EXPECT_GT(full, 0);
  }
}

}  // namespace
}  // namespace app
