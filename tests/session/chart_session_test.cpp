/*
 * Drives a ChartSession through the operations a window would ask of it and checks both the Change
 * each step returns and the state the session keeps. The fixture writes quote files into a
 * temporary directory. Its helpers pass a Change through drawAndSettle, which paints the requested
 * panels on recording canvases and then places a crosshair that was left waiting. Painting matters
 * even where no picture is checked, because hover zones come from the last draw and the pointer
 * tests take their x from them. Window rows count from the oldest bar at 0 to the newest at the
 * window length, so length 144 gives 145 rows.
 */
#include "session/chart_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analysis/caption.h"
#include "analysis/navigation.h"
#include "analysis/period_bars.h"
#include "charts/crosshair.h"
#include "charts/crosshair_keys.h"
#include "charts/panel_design_sizes.h"
#include "charts/recording_canvas.h"
#include "quotes/code_table.h"
#include "support/quote_text.h"
#include "support/temp_dir.h"

namespace session {
namespace {

using testing_support::risingDailyBars;

// Draws what a change asks on recording canvases of the panels' design sizes, as a window
// would, then puts the crosshair onto the row the change leaves for after the draws.
Change drawAndSettle(ChartSession& chart, Change change) {
  // The panel number doubles as the index into the design sizes. The change is a parameter because
  // two are drawn in turn: the caller's and the one that placing the crosshair returns.
  const auto draw = [&chart](const Change& drawing) {
    for (const int panel : drawing.draws) {
      const charts::PanelSize& size = charts::kDesignPanelSizes.at(static_cast<std::size_t>(panel));
      charts::RecordingCanvas canvas(size.width, size.height);
      chart.paint(panel, canvas);
    }
  };
  draw(change);
  // A row is left here when the crosshair cannot be placed until the panels are painted: its x is
  // the middle of a hover zone, and the zones of a moved view exist only after the draw above.
  if (change.crosshairRow) {
    Change placed = chart.placeCrosshair(*change.crosshairRow);
    draw(placed);
    // Folds the placed crosshair into the first change, so a test finds the draws, the crosshair
    // and its bar in one returned Change.
    change.then(std::move(placed));
  }
  return change;
}

// The date cell of window row `row` of the session's view.
base::Cell dateOfRow(const ChartSession& chart, int row) {
  return chart.view().windowTable(quotes::kDate, static_cast<std::size_t>(row));
}

// A quote directory of two daily files: 999999.txt with 400 bars, 600000.txt with 300.
class ChartSessionTest : public ::testing::Test {
 protected:
  // Members are built in the order they are declared, so codes exists before chart receives it and
  // is destroyed after it. Closes rise by 1 a bar: 400 bars end at 409, and 300 bars from 50 end
  // at 349.
  ChartSessionTest() : chart(codes) {
    dir.file("999999.txt", risingDailyBars(400));
    dir.file("600000.txt", risingDailyBars(300, 50.0));
    // The trailing slash is needed: the failure texts expected below are the directory and the
    // file name joined with nothing between them.
    chart.setQuoteDir(dir.path().string() + "/");
  }

  // Opens `file` and draws it.
  Change open(const std::string& file) { return drawAndSettle(chart, chart.open(file)); }
  // The argument is evaluated first, so the session has already changed state when its panels are
  // painted; afterwards xOfRow gives the zones of the new view.
  Change run(Change change) { return drawAndSettle(chart, std::move(change)); }
  // The x at the middle of window row `row`'s hover zone, from the last draw.
  double xOfRow(int row) const { return charts::zoneMiddle(chart.candleGeometry(), row).value(); }

  testing_support::TempDir dir;
  quotes::CodeTable codes;
  ChartSession chart;
};

// The newest bar is the last row of the window, row 144, so the price panel's draw leaves 145
// zones, one more than the window length.
TEST_F(ChartSessionTest, OpenShowsTheNewestViewOfTheFile) {
  const Change change = open("999999.txt");
  EXPECT_FALSE(change.failed());
  EXPECT_EQ(chart.currentFile(), "999999.txt");
  EXPECT_EQ(chart.currentNames().names.displayText, "999999 上证指数");
  EXPECT_EQ(chart.fileSeries().rows(), 400u);
  EXPECT_EQ(chart.view().kn, analysis::kDefaultWindowLength);
  EXPECT_EQ(chart.view().viewShift, 0);
  ASSERT_TRUE(change.caption.has_value());
  EXPECT_FALSE(change.verdictOnly);
  EXPECT_EQ(change.caption->name, "999999 上证指数");
  EXPECT_EQ(change.caption->kn, 144);
  EXPECT_EQ(change.caption->period, "日线");
  ASSERT_TRUE(change.caption->bar.has_value());
  EXPECT_EQ(change.caption->bar->close, 409.0);  // the newest bar's close
  EXPECT_TRUE(change.loaded);
  EXPECT_EQ(chart.loadReport().accepted, 400u);
  EXPECT_EQ(chart.candleGeometry().size(), 145u) << "the price panel's draw gave its zones";
}

// Each case starts from a view that differs from the opening one, length 233 and shift -30, so a
// failure that reset the view or dropped its table would show.
TEST_F(ChartSessionTest, AFailureKeepsTheChartShownBefore) {
  struct Case {
    const char* name;
    std::function<Change(ChartSession&)> fail;
    std::string failure;
    int kn;  // "刷新" returns to the opening length even when its load fails
  };
  const std::string missing = chart.quoteDir() + "123456.txt";
  const std::vector<Case> cases = {
      {"a file that is not there", [](ChartSession& c) { return c.open("123456.txt"); },
       missing + " 文件不存在!", 233},
      {"a refresh after the file went",
       [this](ChartSession& c) {
         // Removes the file only after the session has loaded it, so the refresh fails while a
         // chart is on show.
         std::filesystem::remove(dir.path("999999.txt"));
         return c.refresh();
       },
       chart.quoteDir() + "999999.txt 文件不存在!", 144},
      {"a period that does not apply to the file",
       [](ChartSession& c) {
         // Choosing a period does not fail by itself; the refusal arrives with the refresh that
         // tries to build 15-minute bars from daily ones.
         c.setPeriod(analysis::BuiltPeriod::Minutes15);
         return c.refresh();
       },
       chart.quoteDir() + "999999.txt " +
           analysis::periodRefusal(analysis::BuiltPeriod::Minutes15, "日线"),
       144},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written again for every case, because the refresh case deletes it and the case after that
    // has to open it.
    dir.file("999999.txt", risingDailyBars(400));
    ChartSession fresh(codes);
    fresh.setQuoteDir(chart.quoteDir());
    drawAndSettle(fresh, fresh.open("999999.txt"));
    // The length must be set before the shift, since setting a length returns the view to the
    // newest bar and would undo a shift of -30.
    drawAndSettle(fresh, fresh.setLength(233));
    drawAndSettle(fresh, fresh.shift(-1));
    const analysis::Caption before = fresh.view().caption;

    const Change change = drawAndSettle(fresh, c.fail(fresh));
    EXPECT_EQ(change.failure, c.failure);
    EXPECT_FALSE(change.caption.has_value());
    EXPECT_FALSE(change.loaded);
    // A failed load still asks for all the panels, in the load order, although it brings no
    // caption and does not count as loaded.
    EXPECT_EQ(std::vector<int>(kLoadDrawOrder.begin(), kLoadDrawOrder.end()), change.draws)
        << "the chart before is drawn again";
    EXPECT_EQ(fresh.fileSeries().rows(), 400u);
    // The length may already be back at 144 while the table below still has the 234 rows built for
    // length 233: the failed refresh resets the number but does not rebuild the window.
    EXPECT_EQ(fresh.view().kn, c.kn);
    EXPECT_EQ(fresh.view().viewShift, -30);
    EXPECT_EQ(fresh.view().caption.bar, before.bar);
    EXPECT_EQ(fresh.view().windowTable.rows(), 234u);
    EXPECT_TRUE(fresh.builtFrom().empty());
  }
}

// A good load, a failed one and another good one in the same session. The last must show only its
// own file: 300 rows with the newest close at 50 + 299 = 349, nothing left of the 400 bars before.
TEST_F(ChartSessionTest, TheNextLoadAfterAFailureReusesTheStorage) {
  open("999999.txt");
  open("123456.txt");
  const Change change = open("600000.txt");
  EXPECT_FALSE(change.failed());
  EXPECT_EQ(chart.fileSeries().rows(), 300u);
  EXPECT_EQ(change.caption->bar->close, 349.0);
}

TEST_F(ChartSessionTest, AWindowLengthStartsAtTheNewestBar) {
  open("999999.txt");
  // Moves the view 60 bars back first; without this the shift of 0 expected below would hold even
  // if setting the length left the shift alone.
  run(chart.shift(-2));
  const Change change = run(chart.setLength(233));
  EXPECT_EQ(chart.view().kn, 233);
  EXPECT_EQ(chart.view().viewShift, 0);
  EXPECT_EQ(chart.view().windowTable.rows(), 234u);
  ASSERT_TRUE(change.caption.has_value());
  EXPECT_EQ(change.caption->kn, 233);
  EXPECT_EQ(change.caption->bar->close, 409.0);
  EXPECT_EQ(chart.candleGeometry().size(), 234u);
}

TEST_F(ChartSessionTest, TheShiftStopsAtTheNewestBar) {
  struct Case {
    std::vector<int> steps;
    int shift;
  };
  // One step is 30 bars and the shift never rises above 0: -1 then 5 would reach -30 + 150 = 120
  // and stops at 0. With closes rising by 1 a bar, a shift of -60 puts 409 - 60 = 349 in the
  // caption.
  const std::vector<Case> cases = {
      {{-1}, -30}, {{-1, -1}, -60}, {{-2, 1}, -30}, {{1}, 0}, {{-1, 5}, 0}, {{-3, 1, 1, 1}, 0},
  };
  for (const Case& c : cases) {
    // Opening again returns the shift to 0, which the second case relies on: starting from the -30
    // of the first, its two steps back would end at -90.
    open("999999.txt");
    Change last;
    for (const int steps : c.steps) last = run(chart.shift(steps));
    EXPECT_EQ(chart.view().viewShift, c.shift) << testing::PrintToString(c.steps);
    ASSERT_TRUE(last.caption.has_value());
    // The caption's bar is the newest of the view: the file's last bar less the shift.
    EXPECT_EQ(last.caption->bar->close, 409.0 + c.shift);
  }
}

TEST_F(ChartSessionTest, ThePointerOverEachPanelShowsTheBarUnderIt) {
  open("999999.txt");
  const base::Cell date = dateOfRow(chart, 100);
  for (const int panel : {kPricePanel, kDispersionPanel, kVolumePanel}) {
    SCOPED_TRACE(panel);
    // The same x serves all three panels, because the rows of each are found from the candle
    // zones. The y is handed back unchanged, whatever the panel's height.
    const Change change = run(chart.pointer(panel, xOfRow(100), 1234.5));
    EXPECT_TRUE(change.draws.empty());
    EXPECT_EQ(change.crosshair, (Crosshair{panel, xOfRow(100), 1234.5}));
    ASSERT_TRUE(change.bar.has_value());
    EXPECT_EQ(change.bar->date, date);
    EXPECT_EQ(chart.view().signalRow, 100);
    ASSERT_TRUE(change.caption.has_value());
    EXPECT_TRUE(change.verdictOnly) << "the rest of the caption stays";
    EXPECT_EQ(change.caption->verdict, chart.view().signalText);
    EXPECT_EQ(chart.crosshairRow(), 100);
  }
  // Over a gap: the crosshair follows, the bar and the judged row stay.
  const Change gap = run(chart.pointer(kVolumePanel, -1e9, 7));
  EXPECT_EQ(gap.crosshair, (Crosshair{kVolumePanel, -1e9, 7}));
  EXPECT_FALSE(gap.bar.has_value());
  EXPECT_EQ(chart.view().signalRow, 100);
  // crosshairRow() still names the last bar that was hit, although the crosshair itself now stands
  // at an x that belongs to no row.
  EXPECT_EQ(chart.crosshairRow(), 100);
}

TEST_F(ChartSessionTest, KeysWalkTheCrosshairAndTheView) {
  struct Case {
    const char* name;
    std::vector<Key> keys;
    std::optional<int> row;  // the crosshair's row after them
    int kn;
    int shift;
    std::vector<int> lastDraws;  // the draws of the last key
  };
  const std::vector<int> none;
  const std::vector<int> view(kViewDrawOrder.begin(), kViewDrawOrder.end());
  // Rows of a moved view are renumbered. Going back 30 bars turns old row 0 into row 30, so the
  // bar before it is row 29. Going forward from shift -30 turns old row 144 into row 114, so the
  // bar after it is row 115. In the last case row 0 was chosen at length 144; after the change to
  // 233 it is dropped, and the left key starts at the newest bar, row 233.
  const std::vector<Case> cases = {
      {"← starts at the newest bar", {Key::PreviousBar}, 144, 144, 0, none},
      {"← ←", {Key::PreviousBar, Key::PreviousBar}, 143, 144, 0, none},
      {"→ at the newest bar stays", {Key::NewestBar, Key::NextBar}, 144, 144, 0, none},
      {"Home", {Key::OldestBar}, 0, 144, 0, none},
      {"← past the oldest bar moves the view",
       {Key::OldestBar, Key::PreviousBar},
       29,
       144,
       -30,
       view},
      {"→ past the newest bar of a moved view",
       {Key::ViewBack, Key::NewestBar, Key::NextBar},
       115,
       144,
       0,
       view},
      {"Page Up keeps the row", {Key::OldestBar, Key::ViewBack}, 0, 144, -30, view},
      {"Page Down at the newest bar draws nothing", {Key::ViewForward}, std::nullopt, 144, 0, none},
      {"↑ a shorter window", {Key::ShorterWindow}, std::nullopt, 89, 0, view},
      {"↓ a longer window", {Key::LongerWindow}, std::nullopt, 233, 0, view},
      {"↑ at the shortest", {Key::ShorterWindow, Key::ShorterWindow}, std::nullopt, 89, 0, none},
      {"a row of another length does not count",
       {Key::OldestBar, Key::LongerWindow, Key::PreviousBar},
       233,
       233,
       0,
       none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChartSession fresh(codes);
    fresh.setQuoteDir(chart.quoteDir());
    drawAndSettle(fresh, fresh.open("999999.txt"));
    Change last;
    // Only the last key's change is kept, so the draws compared below leave out those of the keys
    // before it.
    for (const Key key : c.keys) last = drawAndSettle(fresh, fresh.key(key));
    EXPECT_EQ(fresh.crosshairRow(), c.row);
    EXPECT_EQ(fresh.view().kn, c.kn);
    EXPECT_EQ(fresh.view().viewShift, c.shift);
    EXPECT_EQ(last.draws, c.lastDraws);
    if (c.row) {
      EXPECT_TRUE(last.keyWalk);
      ASSERT_TRUE(last.crosshair.has_value());
      // zoneMiddle gives an optional, and an empty one equals no number, so this also fails when
      // the row has no zone.
      EXPECT_EQ(last.crosshair->x, charts::zoneMiddle(fresh.candleGeometry(), *c.row));
      ASSERT_TRUE(last.bar.has_value());
      EXPECT_EQ(last.bar->date, dateOfRow(fresh, *c.row));
      EXPECT_EQ(fresh.view().signalRow, *c.row);
    }
  }
}

TEST_F(ChartSessionTest, KeysKeepThePanelAndHeightOfThePointer) {
  open("999999.txt");
  // Before any pointer: on the price panel at the bar's close.
  const Change first = run(chart.key(Key::NewestBar));
  ASSERT_TRUE(first.crosshair.has_value());
  EXPECT_EQ(first.crosshair->panel, kPricePanel);
  // No pointer has given a height yet, so the key takes it from the newest close, 409, on the
  // first panel's scale.
  EXPECT_EQ(first.crosshair->y, charts::heightOfValue(chart.panelScale()[0], 409.0));

  run(chart.pointer(kVolumePanel, xOfRow(50), 321));
  // From row 50 the key goes to row 51: only the x changes, while the volume panel and the height
  // 321 stay as the pointer left them.
  const Change next = run(chart.key(Key::NextBar));
  EXPECT_EQ(next.crosshair, (Crosshair{kVolumePanel, xOfRow(51), 321}));

  const Change escape = run(chart.key(Key::HideCrosshair));
  EXPECT_TRUE(escape.hideCrosshair);
  EXPECT_FALSE(escape.crosshair.has_value());
}

// No file is opened here, so the session has neither rows nor zones; the keys must return an empty
// change instead of reaching for a bar.
TEST_F(ChartSessionTest, NothingLoadedGivesTheKeysNothingToWalk) {
  for (const Key key : {Key::PreviousBar, Key::OldestBar, Key::ViewBack, Key::ShorterWindow}) {
    const Change change = run(chart.key(key));
    EXPECT_TRUE(change.draws.empty());
    EXPECT_FALSE(change.crosshairRow.has_value());
    EXPECT_FALSE(change.caption.has_value());
  }
}

TEST_F(ChartSessionTest, WheelNotchesChooseTheLengthAndMoveTheView) {
  struct Turn {
    int deltaX, deltaY;
    bool shift;
  };
  struct Case {
    const char* name;
    std::vector<Turn> turns;
    int kn, shift;
    std::vector<int> draws;  // of all the turns, one after another
  };
  const std::vector<int> view(kViewDrawOrder.begin(), kViewDrawOrder.end());
  std::vector<int> twice = view;
  twice.insert(twice.end(), view.begin(), view.end());
  // A notch is 120 units, and the session carries parts of one over between calls: two turns of
  // -60 make one step to the longer window. A turn of 240 with Shift makes two steps of 30 bars,
  // each with its own draws, hence the list given twice. A step that changes nothing, such as
  // going shorter than 89, adds no draws.
  const std::vector<Case> cases = {
      {"a notch away: shorter", {{0, 120, false}}, 89, 0, view},
      {"a notch towards: longer", {{0, -120, false}}, 233, 0, view},
      {"half notches add up", {{0, -60, false}, {0, -60, false}}, 233, 0, view},
      {"Shift: back", {{0, 120, true}}, 144, -30, view},
      {"Shift, two notches: back twice, each drawn", {{0, 240, true}}, 144, -60, twice},
      {"the horizontal wheel to the left: back", {{120, 0, false}}, 144, -30, view},
      {"forward at the newest bar: nothing", {{0, -120, true}}, 144, 0, {}},
      {"back, then forward", {{0, 120, true}, {0, -120, true}}, 144, 0, twice},
      {"past the shortest: nothing", {{0, 120, false}, {0, 120, false}}, 89, 0, view},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChartSession fresh(codes);
    fresh.setQuoteDir(chart.quoteDir());
    drawAndSettle(fresh, fresh.open("999999.txt"));
    // Collected over all the turns, so a turn that should draw nothing cannot hide behind one that
    // draws.
    std::vector<int> draws;
    for (const Turn& turn : c.turns) {
      const Change change = drawAndSettle(fresh, fresh.wheel(turn.deltaX, turn.deltaY, turn.shift));
      draws.insert(draws.end(), change.draws.begin(), change.draws.end());
    }
    EXPECT_EQ(fresh.view().kn, c.kn);
    EXPECT_EQ(fresh.view().viewShift, c.shift);
    EXPECT_EQ(draws, c.draws);
  }
}

TEST_F(ChartSessionTest, EachOperationDrawsInItsOrder) {
  const std::vector<int> load(kLoadDrawOrder.begin(), kLoadDrawOrder.end());
  const std::vector<int> view(kViewDrawOrder.begin(), kViewDrawOrder.end());
  // The two orders differ in their last two panels, so the checks below can tell a load from a
  // change of view.
  EXPECT_EQ(load, (std::vector<int>{kPricePanel, kVolumePanel, kDispersionPanel}));
  EXPECT_EQ(view, (std::vector<int>{kPricePanel, kDispersionPanel, kVolumePanel}));
  EXPECT_EQ(open("999999.txt").draws, load);
  EXPECT_EQ(run(chart.refresh()).draws, load);
  EXPECT_EQ(run(chart.refresh(Refresh::KeepView)).draws, load);
  EXPECT_EQ(run(chart.setLength(377)).draws, view);
  EXPECT_EQ(run(chart.shift(-1)).draws, view);
  EXPECT_TRUE(run(chart.pointer(kPricePanel, xOfRow(3), 5)).draws.empty());
  EXPECT_TRUE(run(chart.key(Key::HideCrosshair)).draws.empty());
  // Called without run(): the change is only inspected and nothing is painted for it.
  EXPECT_TRUE(chart.load().draws.empty()) << "the first load draws when the window is shown";
}

TEST_F(ChartSessionTest, ARefreshKeepsTheViewAndFindsTheCrosshairsBarByItsDate) {
  open("999999.txt");
  run(chart.setLength(233));
  run(chart.shift(-1));
  run(chart.pointer(kPricePanel, xOfRow(100), 50));
  // Taken before the file is replaced, as the check needs the date that row 100 had in the old
  // window.
  const base::Cell date = dateOfRow(chart, 100);

  // Two more bars on disk: the view keeps its shift from the newest bar, so the bar moves.
  dir.file("999999.txt", risingDailyBars(402));
  const Change kept = run(chart.refresh(Refresh::KeepView));
  EXPECT_FALSE(kept.failed());
  EXPECT_EQ(chart.fileSeries().rows(), 402u);
  EXPECT_EQ(chart.view().kn, 233);
  EXPECT_EQ(chart.view().viewShift, -30);
  // Two new bars at the end push the window two bars on, so the bar that was row 100 is now row
  // 100 - 2 = 98. The crosshair follows the bar to its new x and keeps its height of 50.
  EXPECT_EQ(kept.crosshairRow, 98);
  EXPECT_EQ(chart.crosshairRow(), 98);
  ASSERT_TRUE(kept.bar.has_value());
  EXPECT_EQ(kept.bar->date, date);
  EXPECT_EQ(kept.crosshair, (Crosshair{kPricePanel, xOfRow(98), 50}));

  // The bar left the view: the crosshair goes.
  run(chart.key(Key::OldestBar));
  // The new file starts at 2020-03-01, so the date under the crosshair is no longer in the window;
  // the refresh then hides the crosshair and does not move it to another bar.
  dir.file("999999.txt",
           risingDailyBars(400, 10.0,
                           {std::chrono::year{2020}, std::chrono::March, std::chrono::day{1}}));
  const Change gone = run(chart.refresh(Refresh::KeepView));
  EXPECT_FALSE(gone.crosshairRow.has_value());
  EXPECT_TRUE(gone.hideCrosshair);
  EXPECT_FALSE(chart.crosshairRow().has_value());

  // Without keeping: the opening view.
  run(chart.refresh());
  EXPECT_EQ(chart.view().kn, 144);
  EXPECT_EQ(chart.view().viewShift, 0);
}

TEST_F(ChartSessionTest, AChosenPeriodBuildsItsBarsOnOpenAndRefresh) {
  // A chosen period takes effect at the next open or refresh, so it is set before the file is
  // opened.
  chart.setPeriod(analysis::BuiltPeriod::Week);
  const Change change = open("999999.txt");
  ASSERT_FALSE(change.failed()) << change.failure;
  EXPECT_EQ(chart.fileSeries().rows(), 400u) << "the file's own bars stay beside the built ones";
  EXPECT_EQ(chart.series().rows(),
            analysis::buildPeriodBars(chart.fileSeries(), analysis::BuiltPeriod::Week).rows());
  // Far fewer rows than the file's 400 show that series() holds the built weeks while fileSeries()
  // keeps the daily bars.
  EXPECT_LT(chart.series().rows(), 100u);
  EXPECT_EQ(change.caption->period, "周线");
  EXPECT_EQ(chart.builtFrom(), analysis::builtBarsSummary(analysis::BuiltPeriod::Week, "日线", 400,
                                                          chart.series().rows()));

  dir.file("999999.txt", risingDailyBars(800));
  run(chart.refresh());
  EXPECT_EQ(chart.fileSeries().rows(), 800u);
  EXPECT_EQ(chart.builtFrom(), analysis::builtBarsSummary(analysis::BuiltPeriod::Week, "日线", 800,
                                                          chart.series().rows()));

  // Clearing the period also waits for the refresh, after which series() holds the file's own 800
  // bars again and the summary of built bars is empty.
  chart.setPeriod(std::nullopt);
  const Change own = run(chart.refresh());
  EXPECT_EQ(chart.series().rows(), 800u);
  EXPECT_TRUE(chart.builtFrom().empty());
  EXPECT_EQ(own.caption->period, "日线");
}

TEST_F(ChartSessionTest, AFreshViewForgetsThePeriodOfTheFileBefore) {
  // Two bars two days apart match no period rule: the caption keeps the one it had.
  dir.file("000001.txt",
           testing_support::quoteHeader() +
               testing_support::quoteLines({{"2019-06-01", "1", "2", "1", "2", "5"},
                                            {"2019-06-03", "1", "2", "1", "2", "5"}}));
  // Loads a file with a recognised period first, so that there is one to carry over into the next
  // caption.
  open("999999.txt");
  EXPECT_EQ(run(chart.open("000001.txt")).caption->period, "日线");

  ChartSession fresh(codes, SessionOptions{.bands = false, .freshView = true});
  fresh.setQuoteDir(chart.quoteDir());
  // No drawing is needed here: the caption comes with the change that open returns. Both files go
  // through the same session, so an empty period shows that freshView dropped the first one's.
  fresh.open("999999.txt");
  EXPECT_EQ(fresh.open("000001.txt").caption->period, "");
  EXPECT_EQ(fresh.view().dispersionTable.rows(), 0u) << "no bands asked for";
  EXPECT_GT(chart.view().dispersionTable.rows(), 0u);
}

TEST(NameFile, NamesTheFileAndItsCodeFromTheTable) {
  const quotes::CodeTable none;
  const NamedFile index = nameFile(none, "999999.txt");
  EXPECT_EQ(index.names, quotes::namesOfFile(none, "999999.txt"));
  EXPECT_EQ(index.stockCode, std::nullopt) << "a code the table does not hold";

  ChartSession chart(none);
  // The record is taken as given, without a look into the table: the table is empty, yet the name
  // and the code are kept until nameCurrentFile looks the file up again and replaces them.
  chart.setCurrentFile(NamedFile{"600000.txt", {"600000", "示例", "600000 示例"}, "600000"});
  EXPECT_EQ(chart.currentNames().names.displayText, "600000 示例");
  EXPECT_EQ(chart.currentNames().stockCode, "600000");
  chart.nameCurrentFile();  // from the table again: it knows no such code
  EXPECT_EQ(chart.currentNames(), nameFile(none, "600000.txt"));
}

}  // namespace
}  // namespace session
