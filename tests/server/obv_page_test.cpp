#include "server/obv_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/text_decoding.h"
#include "server/server_files.h"

namespace server {
namespace {

// closes and volumes run in step, one entry per bar, and obv holds the expected running total at
// each bar. name becomes part of the test name, so it must be unique and hold only letters, digits
// or underscores.
struct ObvCase {
  const char* name;
  std::vector<double> closes;
  std::vector<double> volumes;
  std::vector<double> obv;
};

class ObvComputation : public ::testing::TestWithParam<ObvCase> {};

TEST_P(ObvComputation, FollowsTheCloses) {
  EXPECT_EQ(computeObv(GetParam().closes, GetParam().volumes), GetParam().obv);
}

INSTANTIATE_TEST_SUITE_P(
    Series, ObvComputation,
    ::testing::Values(ObvCase{"Empty", {}, {}, {}},
                      // The first bar has no previous close: its volume never counts.
                      ObvCase{"OneBar", {10}, {500}, {0}},
                      ObvCase{"UpDownFlat",
                              {10, 11, 11, 10.5, 12, 12},
                              {100, 200, 300, 400, 500, 600},
                              {0, 200, 200, -200, 300, 300}},
                      // Compared with the previous close only, not with the first or the highest.
                      ObvCase{
                          "FallThenSmallerRise", {20, 10, 11, 12}, {1, 5, 7, 9}, {0, -5, 2, 11}},
                      ObvCase{"AllFlat", {5, 5, 5}, {10, 20, 30}, {0, 0, 0}},
                      ObvCase{"ZeroVolume", {1, 2, 1}, {0, 0, 0}, {0, 0, 0}}),
    [](const ::testing::TestParamInfo<ObvCase>& testCase) { return testCase.param.name; });

quotes::PriceSeries seriesOf(const std::string& text) { return quotes::parseQuoteText(text); }

TEST(ObvPage, ChartsTheOnBalanceVolumeOfTheShownBarsFromZero) {
  // 261 bars: the first ten rise with a huge volume and lie outside the shown 250 (bars 11 to
  // 260). The close alternates 21 (odd bars, volume 100) and 20 (even bars, volume 40), so the
  // OBV of the shown bars runs 0, -40, +60, +20, +120, ..., peaks at 124 * 60 = 7440 on bar 259
  // and ends at 7400 on bar 260.
  const std::string text = testing::quoteText(
      261, [](int i) { return i < 10 ? 1.0 + i : (i % 2 == 0 ? 20.0 : 21.0); },
      [](int i) { return i < 10 ? 1e9 : (i % 2 == 0 ? 40.0 : 100.0); });
  const std::string page = renderObvPage("600000", "", seriesOf(text));
  // The angle brackets pin the whole label, so 17440 would not match.
  EXPECT_NE(page.find(">7440<"), std::string::npos) << "highest OBV label";
  EXPECT_NE(page.find(">-40<"), std::string::npos) << "lowest OBV label";
  EXPECT_NE(page.find(">0<"), std::string::npos) << "zero line label";
  EXPECT_NE(page.find("OBV 7400<"), std::string::npos) << "newest OBV in the caption";
  // Counted from the very first bar, the total would reach 9 * 1e9 + 40 = 9000000040 at i = 10,
  // and those digits contain 900000.
  EXPECT_EQ(page.find("900000"), std::string::npos) << "bars before the view counted";
  EXPECT_NE(page.find("<polyline"), std::string::npos);
}

TEST(ObvPage, PolylineHasOnePointPerShownBar) {
  // 250 and 251 lie on either side of the view's limit. A single bar has no distance between
  // points, where dividing zero by bars - 1 would give nan.
  for (const int bars : {1, 3, 250, 251}) {
    const std::string page =
        renderObvPage("600000", "",
                      seriesOf(testing::quoteText(
                          bars, [](int i) { return 10.0 + i % 3; }, [](int) { return 100; })));
    const std::size_t start = page.find("points=\"");
    // This has to stop the test: with npos the offsets below would wrap around and cut out
    // unrelated text.
    ASSERT_NE(start, std::string::npos) << bars;
    const std::size_t end = page.find('"', start + 8);
    const std::string points = page.substr(start + 8, end - start - 8);
    const auto pairs = static_cast<int>(std::count(points.begin(), points.end(), ','));
    EXPECT_EQ(pairs, std::min(bars, 250)) << bars;
    EXPECT_EQ(points.find("nan"), std::string::npos);
  }
}

TEST(ObvPage, PriceLabelsSpanTheShownBars) {
  // Closes 10 ... 12 (highs to 13, lows to 9) in the shown bars; a spike of 500 before them.
  const std::string text = testing::quoteText(
      300, [](int i) { return i < 50 ? 500.0 : 10.0 + (i % 3); }, [](int) { return 100; });
  const std::string page = renderObvPage("600000", "", seriesOf(text));
  // The spike covers i = 0 to 49 and the view starts at 300 - 250 = 50, so a view one bar too long
  // would show it.
  EXPECT_EQ(page.find(">500."), std::string::npos);
  // The top label is the highest high plus the margin: 13 + 4% of the 9 ... 13 range.
  EXPECT_NE(page.find(">13.16<"), std::string::npos);
  // The same margin below the lowest low: 4% of 4 is 0.16, and 9 - 0.16 = 8.84.
  EXPECT_NE(page.find(">8.84<"), std::string::npos);
}

// Equal closes leave the OBV at 0 throughout, so its highest and lowest values coincide, and
// scaling by their difference would divide by zero. The searches cover the whole page, so no word
// on it may contain nan or inf.
TEST(ObvPage, FlatSeriesStillHasARange) {
  const std::string page =
      renderObvPage("600000", "",
                    seriesOf(testing::quoteText(
                        5, [](int) { return 10.0; }, [](int) { return 100; })));
  EXPECT_EQ(page.find("nan"), std::string::npos);
  EXPECT_EQ(page.find("inf"), std::string::npos);
  EXPECT_NE(page.find("<svg"), std::string::npos);
}

TEST(ObvPage, IsACompleteUtf8Document) {
  const std::string page =
      renderObvPage("600000", "示例股份",
                    seriesOf(testing::quoteText(
                        20, [](int i) { return 10.0 + i; }, [](int) { return 100; })));
  EXPECT_TRUE(base::isValidUtf8(page));
  EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
  EXPECT_NE(page.find("<title>600000 能量K线</title>"), std::string::npos);
  EXPECT_NE(page.find("<h1>600000 示例股份 能量K线</h1>"), std::string::npos);
  EXPECT_NE(page.find("</svg>"), std::string::npos);
  EXPECT_NE(page.find("</html>"), std::string::npos);
}

TEST(ErrorPage, TitleHeadingAndEscapedDetail) {
  const std::string page = renderErrorPage(404, "未找到", "<x>");
  EXPECT_NE(page.find("<title>404 未找到</title>"), std::string::npos);
  EXPECT_NE(page.find("<h1>404 未找到</h1>"), std::string::npos);
  EXPECT_NE(page.find("&lt;x&gt;"), std::string::npos);
  // Rules out a second, unescaped copy of the detail elsewhere on the page.
  EXPECT_EQ(page.find("<x>"), std::string::npos);
}

}  // namespace
}  // namespace server
