// "周期" and F8: the chart built from the file's bars in a longer period, as after a load.
#include <QActionGroup>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <chrono>
#include <string>
#include <vector>

#include "analysis/period_bars.h"
#include "chart_keys.h"
#include "window_fixture.h"

namespace app::testing {
namespace {

using analysis::BuiltPeriod;

// Five-minute bars on the A-share sessions, 48 a day (09:35 ... 11:30, 13:05 ... 15:00) on
// `days` consecutive days from 2024-01-02; closes swing so that the longer bars differ.
QByteArray fiveMinuteFile(int days) {
  std::string text = testing_support::quoteHeader();
  const auto firstDay = std::chrono::sys_days{std::chrono::year{2024} / 1 / 2};
  int bar = 0;
  for (int day = 0; day < days; ++day) {
    for (int slot = 0; slot < 48; ++slot, ++bar) {
      // The lunch break splits the 48 slots: slot 0 is 575 minutes, 09:35, slot 23 is 690, 11:30,
      // slot 24 jumps to 785, 13:05, and slot 47 ends at 900, 15:00.
      const int minute = slot < 24 ? 9 * 60 + 35 + 5 * slot : 13 * 60 + 5 + 5 * (slot - 24);
      // A slow rise with a sawtooth on it: bar 6 closes at 10.36 and bar 7 falls back to 10.07, so
      // the highest close of a longer bar need not be its last.
      const double close = 10 + 0.01 * bar + (bar % 7) * 0.05;
      text +=
          testing_support::quoteLine(
              {testing_support::minuteText(firstDay + std::chrono::days{day}, minute),
               testing_support::numberText(close - 0.02), testing_support::numberText(close + 0.04),
               testing_support::numberText(close - 0.04), testing_support::numberText(close),
               std::to_string(100 + bar)}) +
          "\r\n";
    }
  }
  return QByteArray::fromStdString(text);
}

// `count` bars a week apart from 2019-01-04 (a Friday): a file that is already weekly.
QByteArray weeklyFile(int count) {
  const auto barAt = [](std::size_t i) {
    const double close = 20 + double(i % 11);
    return testing_support::QuoteBar{
        testing_support::dateText(std::chrono::year{2019} / 1 / 4, long(7 * i)),
        testing_support::numberText(close - 0.5),
        testing_support::numberText(close + 1),
        testing_support::numberText(close - 1),
        testing_support::numberText(close),
        "1000"};
  };
  return QByteArray::fromStdString(testing_support::quoteHeader() +
                                   testing_support::quoteLines(std::size_t(count), barAt));
}

// Sets up daily, five-minute and weekly quote files and holds the two checks the tests share.
// expectShowing demands built bars with a freshly reset view, expectOwnBars the bars as they are
// in the file; both look at the session and at the labels, since either could be left behind by a
// switch.
class PeriodMenuTest : public WindowTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QDir(programDir.path()).mkpath("quotes"));
    quoteDir = programDir.filePath("quotes") + "/";
    writeFile("set.ini", quoteDir.toUtf8() + "\r\n");
    writeFile(quoteDir + "999999.txt", quoteBars(1200));      // daily, 2019-01-01 on
    writeFile(quoteDir + "600000.txt", quoteBars(1300, 50));  // daily
    writeFile(quoteDir + "600036.txt", fiveMinuteFile(25));   // five-minute
    writeFile(quoteDir + "600900.txt", weeklyFile(200));      // weekly
  }

  // Item 0 stands for the file's own bars; items 1 to 5 follow the order of
  // analysis::builtPeriods(), which the refusal test relies on. The temporary byte array lives
  // until the call returns, so passing its constData() is valid here.
  QAction* item(int n) const {
    return action(QStringLiteral("munZq%1").arg(n).toLatin1().constData());
  }
  QLabel* namePanel() const { return window->findChild<QLabel*>("SBR_01_1"); }
  const session::ChartSession& chart() const { return window->session(); }

  std::vector<int> enabledItems() const {
    std::vector<int> items;
    for (int n = 0; n < 6; ++n)
      if (item(n)->isEnabled()) items.push_back(n);
    return items;
  }
  int checkedItem() const {
    for (int n = 0; n < 6; ++n)
      if (item(n)->isChecked()) return n;
    return -1;
  }

  // F8 is a shortcut, and Qt hands shortcuts to the active window, so this wait must come before
  // any key is typed.
  void showWindow() {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QCoreApplication::processEvents();
  }

  // The shown bars are `period`'s, built from the file's bars, with the view as after a load.
  void expectShowing(BuiltPeriod period) const {
    SCOPED_TRACE(std::string(analysis::periodName(period)));
    // Built again here from the file's series, so bars left from an earlier file or choice would
    // not match.
    const quotes::PriceSeries built = analysis::buildPeriodBars(chart().fileSeries(), period);
    ASSERT_EQ(chart().shownPeriod(), period);
    EXPECT_EQ(chart().series(), built);
    EXPECT_EQ(chart().view().kn, 144);
    EXPECT_EQ(chart().view().viewShift, 0);
    const analysis::WindowTable& table = chart().view().windowTable;
    // 144 bars and one more row make 145, and row 144 is the last. The assertion also guards the
    // reads of that row below.
    ASSERT_EQ(table.rows(), 145u);
    EXPECT_EQ(table(quotes::kClose, 144), built(quotes::kClose, built.rows() - 1));
    EXPECT_EQ(table(quotes::kDate, 144), built(quotes::kDate, built.rows() - 1));
    EXPECT_EQ(window->statusPanel(10).toStdString(), analysis::periodName(period));
    EXPECT_EQ(window->statusPanel(2), "KN=144");
    const std::string summary = analysis::builtBarsSummary(
        period, analysis::recognisedPeriodOfSeries(chart().fileSeries()).value_or(""),
        chart().fileSeries().rows(), built.rows());
    EXPECT_TRUE(namePanel()->toolTip().endsWith("\n" + QString::fromStdString(summary)))
        << namePanel()->toolTip().toStdString();
  }

  // The file's own bars are shown, with the loader's summary alone as the tooltip.
  void expectOwnBars(const char* periodName) const {
    EXPECT_FALSE(chart().shownPeriod().has_value());
    // Compares addresses: with no built period the session must hand out the file's series itself.
    // The label alone could not tell, since a weekly file reads 周线 just as built weeks do.
    EXPECT_EQ(&chart().series(), &chart().fileSeries());
    EXPECT_EQ(chart().view().windowTable(quotes::kClose, 144),
              chart().fileSeries()(quotes::kClose, chart().fileSeries().rows() - 1));
    EXPECT_EQ(window->statusPanel(10), periodName);
    EXPECT_FALSE(namePanel()->toolTip().contains("生成")) << namePanel()->toolTip().toStdString();
    // 原始 is the checked item even while a remembered choice does not apply to the open file.
    EXPECT_EQ(checkedItem(), 0);
  }

  QString quoteDir;
};

TEST_F(PeriodMenuTest, ComesRightAfterTheLengthMenuWithItsItemsAndF8) {
  startWindow();
  QStringList top;
  for (QAction* entry : window->menuBar()->actions()) top << entry->text();
  const qsizetype length = top.indexOf(QStringLiteral("图形KN"));
  ASSERT_GE(length, 0);
  EXPECT_EQ(top.mid(length, 3), QStringList({"图形KN", "周期", "刷新"}));
  QStringList items;
  for (QAction* entry : window->findChild<QMenu*>("munZq")->actions()) items << entry->text();
  EXPECT_EQ(items, QStringList({"原始", "周线", "月线", "15分钟", "30分钟", "60分钟"}));
  EXPECT_EQ(action("munZqNext")->shortcut(), QKeySequence(Qt::Key_F8));
}

TEST_F(PeriodMenuTest, ItemsThatDoNotApplyToTheFileAreDisabledAndSayWhy) {
  struct Case {
    const char* file;
    std::vector<int> enabled;
  };
  const std::vector<Case> cases = {
      {"999999.txt", {0, 1, 2}},
      {"600036.txt", {0, 3, 4, 5}},
      {"600900.txt", {0}},  // already weekly: no 周线, no 月线
  };
  startWindow();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    window->openQuoteFile(c.file);
    EXPECT_EQ(enabledItems(), c.enabled);
    EXPECT_EQ(checkedItem(), 0);
    const std::string own = analysis::recognisedPeriodOfSeries(chart().fileSeries()).value_or("");
    for (int n = 1; n < 6; ++n) {
      if (item(n)->isEnabled()) continue;
      // Item 0 has no entry in builtPeriods(), hence n - 1: item 1, 周线, takes entry 0.
      EXPECT_EQ(item(n)->toolTip().toStdString(),
                analysis::periodRefusal(analysis::builtPeriods()[std::size_t(n - 1)], own));
    }
  }
  // A disabled item's click (its action triggered in spite of it) changes nothing.
  item(1)->activate(QAction::Trigger);
  // The last case left the weekly file open, so 周线 here is the file's own period; item 0 must
  // still be the checked one.
  expectOwnBars("周线");
}

TEST_F(PeriodMenuTest, EachPeriodShowsItsBuiltBarsWithTheViewResetAsOnALoad) {
  struct Case {
    const char* file;
    int item;
    BuiltPeriod period;
    const char* ownPeriod;
  };
  const std::vector<Case> cases = {
      {"999999.txt", 1, BuiltPeriod::Week, "日线"},
      {"999999.txt", 2, BuiltPeriod::Month, "日线"},  // months 31 days apart still read 月线
      {"600036.txt", 3, BuiltPeriod::Minutes15, "5分钟"},
      {"600036.txt", 4, BuiltPeriod::Minutes30, "5分钟"},
      {"600036.txt", 5, BuiltPeriod::Minutes60, "5分钟"},
  };
  startWindow();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + std::string(" ") + analysis::periodName(c.period).data());
    // Each case ends by choosing 原始, so the next file opens with no choice carried over.
    window->openQuoteFile(c.file);
    trigger("munKN3");
    trigger("munM0");
    // Makes sure the view has really left 144, or the reset checked below would prove nothing.
    ASSERT_EQ(chart().view().kn, 377);
    trigger(QStringLiteral("munZq%1").arg(c.item).toLatin1().constData());
    expectShowing(c.period);
    EXPECT_EQ(checkedItem(), c.item);
    // Moves the view once more, so the way back to the file's bars has a reset to show as well.
    trigger("munKN2");
    trigger("munZq0");
    expectOwnBars(c.ownPeriod);
    EXPECT_EQ(chart().view().kn, 144);
  }
}

TEST_F(PeriodMenuTest, F8StepsThroughThePeriodsThatApplyAfterTheUsersClicks) {
  startWindow();
  showWindow();
  // A click on the volume panel, as a user gives the chart the keys.
  QTest::mouseClick(panel(2), Qt::LeftButton, Qt::NoModifier, QPoint(30, 30));
  // Two built periods apply to a daily file, so the cycle has three stops and the fourth press is
  // back at 周线. That leaves the week as the choice for the next part.
  const QStringList daily = {"周线", "月线", "日线", "周线"};
  for (const QString& expected : daily) {
    typeKey(Qt::Key_F8);
    EXPECT_EQ(window->statusPanel(10), expected);
  }
  // A click on a row of the quote list, which then hides: F8 still reaches the window.
  trigger("munIndex");
  auto* list = window->findChild<QListWidget*>("LST_GZ");
  QTRY_COMPARE(list->count(), 4);
  QListWidgetItem* row = nullptr;
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->text().contains("600036")) row = list->item(i);
  ASSERT_NE(row, nullptr);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                    list->visualItemRect(row).center());
  ASSERT_EQ(chart().currentFile(), "600036.txt");
  ASSERT_FALSE(list->isVisible());
  EXPECT_EQ(window->statusPanel(10), "5分钟") << "周线 does not apply to a minute file";
  // The first press starts from the shown 5分钟 and not from the remembered 周线, and the fifth wraps
  // round to 15分钟.
  const QStringList minutes = {"15分钟", "30分钟", "60分钟", "5分钟", "15分钟"};
  for (const QString& expected : minutes) {
    typeKey(Qt::Key_F8);
    EXPECT_EQ(window->statusPanel(10), expected);
  }
  expectShowing(BuiltPeriod::Minutes15);
}

TEST_F(PeriodMenuTest, TheChoiceStaysWhileStocksChangeWhereItApplies) {
  startWindow();
  trigger("munZq1");
  expectShowing(BuiltPeriod::Week);
  window->openQuoteFile("600000.txt");
  expectShowing(BuiltPeriod::Week);
  EXPECT_EQ(checkedItem(), 1);
  // The week is remembered but cannot be built from minute bars, so the file's own are shown until
  // a daily file comes back.
  window->openQuoteFile("600036.txt");
  expectOwnBars("5分钟");
  EXPECT_FALSE(item(1)->isEnabled());
  window->openQuoteFile("600900.txt");
  expectOwnBars("周线");
  window->openQuoteFile("600000.txt");
  expectShowing(BuiltPeriod::Week);
  // 原始 chosen on a file the choice does not apply to ends the choice too.
  window->openQuoteFile("600036.txt");
  // The file's own bars are already on show, so the click changes no bars; it has to clear the
  // remembered week, which the daily file opened next would otherwise bring back.
  trigger("munZq0");
  window->openQuoteFile("999999.txt");
  expectOwnBars("日线");
}

TEST_F(PeriodMenuTest, TheChoiceIsKeptInQuorvelIniForTheNextStart) {
  writeFile("quorvel.ini", "[General]\nServerBaseUrl=http://192.0.2.8:8618/\n");
  startWindow();
  trigger("munZq2");
  // Written a moment later, once no other choice follows.
  QTRY_VERIFY(readText("quorvel.ini").find("Period=month") != std::string::npos);
  const std::string ini = readText("quorvel.ini");
  EXPECT_NE(ini.find("ServerBaseUrl=http://192.0.2.8:8618/"), std::string::npos) << ini;
  // F8 held down: the choices in a row are written once, the last of them when the window goes.
  trigger("munZq1");
  trigger("munZq0");
  trigger("munZq1");
  // Read at once, before the event loop runs again: the delayed write has not happened, so the
  // month is still there.
  EXPECT_NE(readText("quorvel.ini").find("Period=month"), std::string::npos);

  // Destroying the window must write the pending choice, and it has to go before the next start
  // reads the file.
  window.reset();
  EXPECT_NE(readText("quorvel.ini").find("Period=week"), std::string::npos);
  startWindow();
  expectShowing(BuiltPeriod::Week);
  EXPECT_EQ(checkedItem(), 1);
  trigger("munZq0");
  QTRY_COMPARE(readPeriodChoice(program.folders), std::nullopt);
  // 原始 is stored as no key at all, not as an empty value.
  EXPECT_EQ(readText("quorvel.ini").find("Period"), std::string::npos) << readText("quorvel.ini");

  // A word that names no period gives the file's own bars.
  for (const char* word : {"Period=weekly", "Period=", "Period=90"}) {
    // The word "weekly" begins with the valid word, so matching by prefix would wrongly build
    // weeks.
    SCOPED_TRACE(word);
    writeFile("quorvel.ini", QByteArray("[General]\n") + word + "\n");
    window.reset();
    startWindow();
    expectOwnBars("日线");
  }
}

TEST_F(PeriodMenuTest, F5BuildsTheChosenPeriodFromTheFileAsItIsNow) {
  startWindow();
  trigger("munZq1");
  const std::size_t weeks = chart().series().rows();
  writeFile(quoteDir + "999999.txt", quoteBars(1500, 20));
  trigger("munKN4");
  trigger("munF5");
  ASSERT_EQ(chart().fileSeries().rows(), 1500u);
  expectShowing(BuiltPeriod::Week);
  EXPECT_GT(chart().series().rows(), weeks);
}

TEST_F(PeriodMenuTest, ASwitchDrawsThePanelsAsAStartInThatPeriodDoes) {
  const QSize outer(900, 700);
  startWindow();
  showWithOuterSize(outer);
  QTRY_VERIFY(window->hasFirstDraw());
  QTest::mouseClick(panel(0), Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
  // Takes the pictures by value, so the daily ones are still there to compare after the switch has
  // redrawn the panels.
  const auto images = [this] {
    std::vector<QImage> shown;
    shown.reserve(3);
    for (int n = 0; n < 3; ++n) shown.push_back(panel(n)->image());
    return shown;
  };
  const std::vector<QImage> daily = images();
  const int drawsBefore = panel(0)->drawCount() + panel(1)->drawCount() + panel(2)->drawCount();
  typeKey(Qt::Key_F8);
  ASSERT_EQ(chart().shownPeriod(), BuiltPeriod::Week);
  // One draw a panel: three more in all, so a switch that drew a panel twice would show.
  EXPECT_EQ(panel(0)->drawCount() + panel(1)->drawCount() + panel(2)->drawCount(), drawsBefore + 3);
  const std::vector<QImage> switched = images();
  for (int n = 0; n < 3; ++n) EXPECT_NE(switched[n], daily[n]) << n;

  // Saves the week on the way out, which makes the next window start in it.
  window.reset();
  startWindow();
  showWithOuterSize(outer);
  QTRY_VERIFY(window->hasFirstDraw());
  ASSERT_EQ(chart().shownPeriod(), BuiltPeriod::Week);
  const std::vector<QImage> started = images();
  // Drawn from a switch or from a start, the same bars and view must give the same picture, pixel
  // for pixel.
  for (int n = 0; n < 3; ++n) EXPECT_EQ(switched[n], started[n]) << n;
}

}  // namespace
}  // namespace app::testing
