/*
 * Fixes the text form in which the recording canvas stores drawing commands, and the rounding of
 * grid labels. The panel tests parse or compare these lines, so a change of format here breaks
 * them as well.
 */
#include "charts/recording_canvas.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "charts/panel_frame.h"

namespace charts {
namespace {

// Coordinates are recorded as passed in, not converted by setCoordinates. Numbers take their
// shortest form, so 3015 has no decimals, and text stands in quotes with its leading blank and its
// non-ASCII characters unchanged.
TEST(RecordingCanvas, WritesOneLinePerCommandInItsTextForm) {
  RecordingCanvas canvas(13455, 3255);
  EXPECT_EQ(canvas.extentWidth(), 13455);
  EXPECT_EQ(canvas.extentHeight(), 3255);

  canvas.setCoordinates(-800, 3015, 12655, -240);
  canvas.clear({40, 40, 40});
  canvas.line({0, 3015}, {11855, 3015}, {128, 42, 42}, 1, LineStyle::Solid);
  canvas.line({0, 0.1}, {-50, -2.5}, {176, 176, 176}, 2, LineStyle::Dotted);
  canvas.box({40.6, 100}, {91.8, 200}, {255, 0, 0});
  canvas.text({-800, 80}, " 12.3", 10, false, {176, 176, 176});
  canvas.text({0, 0}, "平安银行 日线", 12, true, {0, 0, 255});

  const std::vector<std::string> expected{
      "coordinates -800 3015 12655 -240",
      "clear 40,40,40",
      "line 0 3015 11855 3015 128,42,42 1 solid",
      "line 0 0.1 -50 -2.5 176,176,176 2 dotted",
      "box 40.6 100 91.8 200 255,0,0",
      "text -800 80 \" 12.3\" 10 normal 176,176,176",
      "text 0 0 \"平安银行 日线\" 12 bold 0,0,255",
  };
  EXPECT_EQ(canvas.commands(), expected);
}

struct LabelCase {
  double value;
  int decimals;
  const char* text;
};

class GridLabel : public ::testing::TestWithParam<LabelCase> {};

// A minus takes the place of the leading blank. The sign is judged after rounding, so -0.001 shows
// as a blank and 0.
TEST_P(GridLabel, ShowsTheRoundedValueInShortestFormWithABlankUnlessNegative) {
  EXPECT_EQ(formatGridLabel(GetParam().value, GetParam().decimals), GetParam().text);
}

// 4.5 and 1.5 are ties and go to the even neighbours 4 and 2. The last two cases are the end
// values of a scale drawn without a table, which must show as 9999999 and 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, GridLabel,
    ::testing::Values(LabelCase{12.2999, 2, " 12.3"},  // trailing zero dropped
                      LabelCase{99.9999, 2, " 100"},   // 100.00: point dropped too
                      LabelCase{100, 0, " 100"},       // whole numbers keep their zeros
                      LabelCase{4.5, 0, " 4"},         // ties to even
                      LabelCase{1.5, 0, " 2"},         //
                      LabelCase{2.345, 2, " 2.34"},    //
                      LabelCase{-1.5, 2, "-1.5"},      // no blank before a minus
                      LabelCase{-0.001, 2, " 0"},      // never "-0"
                      LabelCase{9999998.9999, 0, " 9999999"}, LabelCase{0.0001, 0, " 0"}));

}  // namespace
}  // namespace charts
