#include "server/obv_chart_svg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "server/server_files.h"

namespace server {
namespace {

TEST(ObvChartValues, EmptyAndNonFiniteCellsCountAsZero) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(pageValue(std::nullopt), 0.0);
  EXPECT_EQ(pageValue(std::nan("")), 0.0);
  EXPECT_EQ(pageValue(inf), 0.0);
  EXPECT_EQ(pageValue(-inf), 0.0);
  EXPECT_EQ(pageValue(-2.5), -2.5);
  EXPECT_EQ(pageDate(std::nullopt), "");
  EXPECT_EQ(pageDate(inf), "");
}

// The number of subpaths ("M") of the path whose attributes begin with `attribute`.
int subpathsOf(const std::string& svg, const std::string& attribute) {
  const std::size_t at = svg.find(attribute);
  if (at == std::string::npos) return 0;
  const std::size_t start = svg.rfind("<path d=\"", at);
  if (start == std::string::npos) return 0;
  int count = 0;
  for (std::size_t i = start; i < at; ++i) count += svg[i] == 'M';
  return count;
}

TEST(ObvChartSvg, RisingAndFallingCandlesInTheirOwnColours) {
  // Four bars closing at 10, 12, 10, 12, each opened half a point below its close; then bars 1
  // and 3 are opened at 13, above their closes.
  quotes::PriceSeries series = quotes::parseQuoteText(testing::quoteText(
      4, [](int i) { return i % 2 == 0 ? 10.0 : 12.0; }, [](int) { return 100; }));
  series(quotes::kOpen, 1) = 13.0;
  series(quotes::kOpen, 3) = 13.0;
  const std::string svg = obvChartSvg(series, 0, 4, {0, 100, 200, 300});
  EXPECT_EQ(subpathsOf(svg, "fill=\"none\" stroke=\"rgb(255,0,0)\""), 2) << svg;
  EXPECT_EQ(subpathsOf(svg, "fill=\"none\" stroke=\"rgb(0,255,0)\""), 2) << svg;
  EXPECT_EQ(subpathsOf(svg, "fill=\"rgb(255,0,0)\""), 2) << svg;
  EXPECT_EQ(subpathsOf(svg, "fill=\"rgb(0,255,0)\""), 2) << svg;
  EXPECT_EQ(svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 1000.0 640.0\"", 0),
            0u);
  EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
}

}  // namespace
}  // namespace server
