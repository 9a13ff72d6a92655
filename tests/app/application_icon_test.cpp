/*
 * Checks the application icon by sampling pixels: one test renders every listed size through
 * QIcon, the other reads the 256-pixel resource directly and probes fixed points of the drawing.
 * Colours are matched by range, so slightly blended pixels still count.
 */
#include "app/application_icon.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

namespace app::testing {
namespace {

bool isRed(QRgb c) { return qRed(c) > 200 && qGreen(c) < 110 && qBlue(c) < 110; }
bool isGreen(QRgb c) { return qGreen(c) > 150 && qRed(c) < 110 && qBlue(c) < 140; }
bool isYellow(QRgb c) { return qRed(c) > 200 && qGreen(c) > 170 && qBlue(c) < 90; }
// Opacity is required here because a fully transparent pixel has zero in all channels and would
// otherwise pass as dark.
bool isDark(QRgb c) { return qAlpha(c) == 255 && qRed(c) < 70 && qGreen(c) < 70 && qBlue(c) < 90; }

TEST(ApplicationIconTest, EverySizeIsCompiledInAndDrawnToItsFullSquare) {
  const QIcon icon = applicationIcon();
  ASSERT_FALSE(icon.isNull());
  for (const int size : applicationIconSizes()) {
    SCOPED_TRACE(size);
    const QImage image =
        icon.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32);
    // QIcon may return a smaller pixmap than requested, and the pixel reads below assume the full
    // square.
    ASSERT_EQ(image.size(), QSize(size, size));
    // Rounded tile: transparent corners, an opaque dark face, the drawing inside it.
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(image.pixel(size - 1, size - 1)), 0);
    EXPECT_TRUE(isDark(image.pixel(size / 2, size / 8)))
        << std::hex << image.pixel(size / 2, size / 8);
    bool red = false, green = false, yellow = false;
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        const QRgb c = image.pixel(x, y);
        red = red || isRed(c);
        green = green || isGreen(c);
        yellow = yellow || isYellow(c);
      }
    }
    EXPECT_TRUE(red && green && yellow) << red << green << yellow;
  }
}

TEST(ApplicationIconTest, TheCandlesStandWhereTheDrawingPutsThem) {
  // 256 px, 4 px per unit of the 64-unit drawing.
  const QImage image =
      QImage(QStringLiteral(":/icons/quorvel-256.png")).convertToFormat(QImage::Format_ARGB32);
  // A resource that fails to load gives a null image of size 0 x 0, so this stops before any pixel
  // is read.
  ASSERT_EQ(image.size(), QSize(256, 256));
  // Unit (16, 41) of the drawing is pixel (64, 164).
  EXPECT_TRUE(isRed(image.pixel(16 * 4, 41 * 4))) << "rising candle";
  EXPECT_TRUE(isGreen(image.pixel(32 * 4, 45 * 4))) << "falling candle";
  EXPECT_TRUE(isRed(image.pixel(48 * 4, 32 * 4))) << "rising candle";
  EXPECT_TRUE(isDark(image.pixel(24 * 4, 20 * 4))) << "background between the candles";
  EXPECT_TRUE(isYellow(image.pixel(8 * 4 + 2, 50 * 4 - 1))) << "start of the trend curve";
}

}  // namespace
}  // namespace app::testing
