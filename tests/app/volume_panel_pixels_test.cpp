// The volume panel drawn into pixels at its design size: the left-hand labels stand whole inside
// the panel, leading blank included, like the same labels at the plot's right border; and the
// widest labels of every form fit between the plot and the panel's edges at device pixel ratios
// 1 and 1.5.

#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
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

// Forwards only the texts, to a system widened by kMargin units on every side: the panel lies
// in the middle of a larger image, and ink outside the panel stays visible.
class TextsAroundThePanel : public charts::Canvas {
 public:
  static constexpr double kMargin = 600;  // 40 pixels

  explicit TextsAroundThePanel(charts::Canvas& canvas) : m_canvas(canvas) {}
  double extentWidth() const override { return kExtentWidth; }
  double extentHeight() const override { return kExtentHeight; }
  void setCoordinates(double left, double top, double right, double bottom) override {
    m_canvas.setCoordinates(left - kMargin, top + kMargin, right + kMargin, bottom - kMargin);
  }
  void clear(charts::Rgb background) override { m_canvas.clear(background); }
  void line(charts::Point, charts::Point, charts::Rgb, int, charts::LineStyle) override {}
  void box(charts::Point, charts::Point, charts::Rgb) override {}
  void text(charts::Point topLeft, std::string_view text, double points, bool bold,
            charts::Rgb colour) override {
    m_canvas.text(topLeft, text, points, bold, colour);
  }

 private:
  charts::Canvas& m_canvas;
};

// The labels of a panel whose largest volume is `largest`, alone on an image that reaches 40
// logical pixels beyond the panel on every side, at the device pixel ratio `ratio`.
QImage drawnLabels(double largest, double ratio) {
  analysis::WindowTable table(analysis::kWindowColumns, 145);
  for (std::size_t row = 0; row < table.rows(); ++row) {
    table(quotes::kOpen, row) = 10.0;
    table(quotes::kClose, row) = 11.0;
    table(analysis::kWindowVolume, row) = row == 100 ? largest : largest / 2;
  }
  const double margin = TextsAroundThePanel::kMargin / kTwipsPerPixel;
  QImage image(static_cast<int>(std::lround((kExtentWidth / kTwipsPerPixel + 2 * margin) * ratio)),
               static_cast<int>(std::lround((kExtentHeight / kTwipsPerPixel + 2 * margin) * ratio)),
               QImage::Format_RGB32);
  image.setDevicePixelRatio(ratio);
  const int dotsPerMeter = static_cast<int>(std::lround(96 / 0.0254));
  image.setDotsPerMeterX(dotsPerMeter);
  image.setDotsPerMeterY(dotsPerMeter);
  {
    QtCanvas canvas(image, kExtentWidth + 2 * TextsAroundThePanel::kMargin,
                    kExtentHeight + 2 * TextsAroundThePanel::kMargin);
    TextsAroundThePanel texts(canvas);
    charts::drawVolumePanel(texts, table, 144);
  }
  return image;
}

// The logical x range [left, right) of the ink in rows [top, bottom) and columns [from, to).
struct InkSpan {
  double left = 0, right = 0;
};
std::optional<InkSpan> inkSpan(const QImage& image, double ratio, double top, double bottom,
                               double from, double to) {
  const QRgb background = qRgb(charts::kPanelBackground.red, charts::kPanelBackground.green,
                               charts::kPanelBackground.blue);
  std::optional<InkSpan> span;
  for (int y = std::max(0, static_cast<int>(top * ratio));
       y < std::min(image.height(), static_cast<int>(bottom * ratio)); ++y)
    for (int x = static_cast<int>(from * ratio); x < static_cast<int>(to * ratio); ++x) {
      if (image.pixel(x, y) == background) continue;
      const InkSpan pixel{x / ratio, (x + 1) / ratio};
      if (!span) span = pixel;
      span->left = std::min(span->left, pixel.left);
      span->right = std::max(span->right, pixel.right);
    }
  return span;
}

// Every label's ink lies inside the panel: the left-hand ones between the panel's left edge and
// the plot's left border, the right-hand ones between the plot's right border and the panel's
// right edge. The largest volumes give the widest text of each form: six whole digits, four
// digits and 万 or 亿, three digits with a point, a carried 10.0亿, and nine digits, which whole
// would be cut.
TEST(VolumePanelPixels, EveryLabelsInkLiesBesideThePlotInsideThePanel) {
  const double margin = TextsAroundThePanel::kMargin / kTwipsPerPixel;
  // Logical pixels of the widened image: the panel from `margin` on, x = -800 at its left edge,
  // y = 4285 at its top.
  const auto column = [&](double x) { return margin + (x + charts::kSideMargin) / kTwipsPerPixel; };
  const auto row = [&](double y) { return margin + (kExtentHeight - 50 - y) / kTwipsPerPixel; };
  const double plotWidth = kExtentWidth - 2 * charts::kSideMargin;
  const double plotHeight = kExtentHeight - 100;
  const double panelLeft = column(-charts::kSideMargin);
  const double panelRight = column(kExtentWidth - charts::kSideMargin);
  const double plotLeft = column(0);
  const double plotRight = column(plotWidth);
  // Antialiasing may tint the pixel a border runs through.
  constexpr double kTolerance = 0.5;

  for (const double ratio : {1.0, 1.5}) {
    for (const double largest : {999999.0, 9995000.0, 25757220.0, 99994999.0, 99999999.0,
                                 772584589.0, 999500000.0, 123456789012.0}) {
      SCOPED_TRACE(testing::Message() << "ratio " << ratio << ", largest volume " << largest);
      const QImage image = drawnLabels(largest, ratio);
      for (int k = 0; k <= 3; ++k) {
        SCOPED_TRACE(k);
        // A label's band: from a little above its top edge to below its descent; the levels lie
        // 94 pixels apart.
        const double top = row(k * plotHeight / 3 + charts::kLabelRise);
        const std::optional<InkSpan> left =
            inkSpan(image, ratio, top - 10, top + 30, 0, (plotLeft + plotRight) / 2);
        const std::optional<InkSpan> right = inkSpan(
            image, ratio, top - 10, top + 30, (plotLeft + plotRight) / 2, image.width() / ratio);
        ASSERT_TRUE(left.has_value());
        ASSERT_TRUE(right.has_value());
        EXPECT_GE(left->left, panelLeft - kTolerance);
        EXPECT_LE(left->right, plotLeft + kTolerance) << "runs into the bars";
        EXPECT_GE(right->left, plotRight - kTolerance) << "runs into the bars";
        EXPECT_LE(right->right, panelRight + kTolerance) << "cut by the panel's edge";
        // The same text on both sides.
        EXPECT_NEAR(right->right - right->left, left->right - left->left, 1.0);
      }
    }
  }
}

}  // namespace
}  // namespace app
