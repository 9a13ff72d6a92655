#include <fcntl.h>
#include <unistd.h>

#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QSignalSpy>
#include <cstdio>
#include <functional>

#include "app/current_file_follow.h"
#include "app/market_scan_window.h"
#include "app/quote_list_fill.h"
#include "chart_keys.h"
#include "window_fixture.h"

namespace app::testing {
namespace {

constexpr int kBars = 400;  // bar i: 2019-01-01 + i days, close 10 + i
// Longer than the settle and a slow machine's event delivery: a reload that was to come has
// come by then.
constexpr int kQuietMs = 3 * CurrentFileFollow::kSettleMs + 200;

// Writes `bytes` through a descriptor opened with `flags`, all of it.
void writeThrough(const std::string& path, int flags, const QByteArray& bytes) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(::write(fd, bytes.constData(), static_cast<std::size_t>(bytes.size())), bytes.size());
  ::close(fd);
}

// Where a writer writes: the quote directory inside the program directory.
struct QuoteFiles {
  QString programDir;
  QString dir() const { return programDir + "/quotes"; }
  std::string path(const char* name = "600000.txt") const {
    return (dir() + "/" + name).toStdString();
  }
  static QByteArray bars(int count) {
    return QByteArray::fromStdString(testing_support::risingDailyBars(count));
  }
};

class ChartFollowTest : public WindowTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QDir(programDir.path()).mkpath("quotes"));
    writeFile("set.ini", quoteDir().toUtf8() + "\r\n");
    writeFile(quoteDir() + "999999.txt", quoteBars(200));
    writeFile(quoteDir() + "600000.txt", quoteBars(kBars));
    writeFile(quoteDir() + "000001.txt", quoteBars(300, 5));
  }

  QString quoteDir() const { return programDir.filePath("quotes") + "/"; }
  QuoteFiles files() const { return {programDir.path()}; }
  std::string quotePath(const char* name = "600000.txt") const { return files().path(name); }

  CurrentFileFollow* follow() const { return window->findChild<CurrentFileFollow*>(); }

  // The window on 600000.txt at KN = 233, moved back 30 bars, the crosshair on the bar two
  // before the view's newest, as a user leaves it.
  void openMovedView() {
    startWindow();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTRY_VERIFY(window->hasFirstDraw());
    window->openQuoteFile("600000.txt");
    trigger("munKN2");
    trigger("munM0");
    QTest::mouseClick(panel(0), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    typeKey(Qt::Key_End);
    typeKey(Qt::Key_Left);
    typeKey(Qt::Key_Left);
    ASSERT_EQ(window->session().view().kn, 233);
    ASSERT_EQ(window->session().view().viewShift, -30);
    ASSERT_EQ(window->session().view().signalRow, 231);
  }

  // The series' newest bar as a number of bars since the first.
  int newestBar() const { return static_cast<int>(window->session().series().rows()) - 1; }
  static QString dateOfBar(int bar) {
    return QDate(2019, 1, 1).addDays(bar).toString(QStringLiteral("yyyy-MM-dd"));
  }
  // The bar of window row `row` in the view as it stands.
  int barOfRow(int row) const {
    const analysis::ChartView& view = window->session().view();
    return newestBar() + view.viewShift - *view.kn + row;
  }
  double zoneMiddle(int row) const {
    const charts::CandleZone& zone =
        window->session().candleGeometry().at(static_cast<std::size_t>(row));
    return (*zone.zoneLeft + *zone.zoneRight) / 2;
  }
  QWidget* barLine() const { return window->findChild<QWidget*>(QStringLiteral("LIN_KXX0")); }
  QString firstPanelTip() const {
    return window->findChild<QLabel*>(QStringLiteral("SBR_01_1"))->toolTip();
  }

  // What the window shows of the chart: the status panels, the view and the crosshair.
  QStringList shown() const {
    QStringList texts;
    for (int n = 1; n <= FrmMain::kStatusPanels; ++n) texts << window->statusPanel(n);
    const analysis::ChartView& view = window->session().view();
    texts << QString::number(*view.kn) << QString::number(view.viewShift)
          << QString::number(view.signalRow) << QString::number(barLine()->x())
          << QString::number(newestBar());
    return texts;
  }

  // What the window shows after a reload of `bars` bars: the view kept, the caption of its
  // newest bar as a refresh writes it, the crosshair on the bar it stood on (bar 367).
  void expectFollowed(int bars) {
    const analysis::ChartView& view = window->session().view();
    EXPECT_EQ(newestBar(), bars - 1);
    EXPECT_EQ(view.kn, 233);
    EXPECT_EQ(view.viewShift, -30);
    EXPECT_EQ(window->statusPanel(2), QStringLiteral("KN=233"));
    EXPECT_EQ(window->statusPanel(3), dateOfBar(barOfRow(233)));
    EXPECT_EQ(window->statusPanel(7), QStringLiteral("收盘: %1").arg(10 + barOfRow(233)));
    EXPECT_EQ(view.signalRow, 233);
    const int crosshairRow = 367 - barOfRow(0);
    EXPECT_TRUE(barLine()->isVisible());
    EXPECT_NEAR(barLine()->x(), panel(0)->toPixels({zoneMiddle(crosshairRow), 0}).x(), 1.0);
    // The keys go on from that bar.
    typeKey(Qt::Key_Left);
    EXPECT_EQ(view.signalRow, crosshairRow - 1);
    EXPECT_EQ(window->statusPanel(3), dateOfBar(366));
  }
};

// One way a program rewrites the shown file, with what the window then shows.
struct Writer {
  const char* name;
  std::function<void(const QuoteFiles&)> write;
  int barsAfter;    // the series' bars once followed; kBars when the chart keeps its bars
  int fewestLoads;  // reads of the file the writes cause
  int mostLoads;
  bool failureShown = false;  // the first status panel's tooltip tells of a failed read
};

void PrintTo(const Writer& writer, std::ostream* out) { *out << writer.name; }

class ChartFollowWriters : public ChartFollowTest, public ::testing::WithParamInterface<Writer> {};

QByteArray oneBarLine(int bar) {
  const double close = 10 + bar;
  return QByteArray::fromStdString(testing_support::quoteLines({testing_support::QuoteBar{
      testing_support::dateText(testing_support::kFirstDailyBar, bar),
      testing_support::numberText(close - 0.5), testing_support::numberText(close + 1),
      testing_support::numberText(close - 1), testing_support::numberText(close),
      std::to_string(1000 + bar)}}));
}

TEST_P(ChartFollowWriters, TheChartFollowsTheWriter) {
  openMovedView();
  QSignalSpy loads(follow(), &CurrentFileFollow::reloadDue);
  const QStringList before = shown();
  GetParam().write(files());
  QTRY_VERIFY(loads.count() >= std::max(1, GetParam().fewestLoads) || GetParam().mostLoads == 0);
  if (GetParam().barsAfter != kBars) QTRY_COMPARE(newestBar(), GetParam().barsAfter - 1);
  QTest::qWait(kQuietMs);
  EXPECT_GE(loads.count(), GetParam().fewestLoads);
  EXPECT_LE(loads.count(), GetParam().mostLoads);
  EXPECT_TRUE(dialogs.asked.empty());
  EXPECT_EQ(firstPanelTip().startsWith(QStringLiteral("自动刷新失败")), GetParam().failureShown)
      << firstPanelTip().toStdString();
  if (GetParam().barsAfter == kBars)
    EXPECT_EQ(shown(), before);  // the chart as it was
  else
    expectFollowed(GetParam().barsAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Writers, ChartFollowWriters,
    ::testing::Values(
        Writer{"InPlace",
               [](const QuoteFiles& files) {
                 writeThrough(files.path(), O_WRONLY, files.bars(kBars + 1));
               },
               kBars + 1, 1, 1},
        // Truncated, then written in two halves with a pause longer than the settle: the
        // half file is never read.
        Writer{"TruncatedThenTwoHalves",
               [](const QuoteFiles& files) {
                 const QByteArray bytes = files.bars(kBars + 1);
                 const int fd = ::open(files.path().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
                 ASSERT_GE(fd, 0);
                 const auto half = static_cast<std::size_t>(bytes.size() / 2);
                 ASSERT_EQ(::write(fd, bytes.constData(), half), static_cast<ssize_t>(half));
                 QTest::qWait(300);
                 const std::size_t rest = static_cast<std::size_t>(bytes.size()) - half;
                 ASSERT_EQ(::write(fd, bytes.constData() + half, rest), static_cast<ssize_t>(rest));
                 ::close(fd);
               },
               kBars + 1, 1, 1},
        Writer{"RenamedOver",
               [](const QuoteFiles& files) {
                 const std::string part = files.path("600000.txt.part");
                 writeThrough(part, O_WRONLY | O_CREAT | O_TRUNC, files.bars(kBars + 1));
                 ASSERT_EQ(std::rename(part.c_str(), files.path().c_str()), 0);
               },
               kBars + 1, 1, 1},
        Writer{"DeletedThenCreated",
               [](const QuoteFiles& files) {
                 ASSERT_EQ(::unlink(files.path().c_str()), 0);
                 writeThrough(files.path(), O_WRONLY | O_CREAT | O_EXCL, files.bars(kBars + 1));
               },
               kBars + 1, 1, 1},
        Writer{"OneBarAppended",
               [](const QuoteFiles& files) {
                 writeThrough(files.path(), O_WRONLY | O_APPEND, oneBarLine(kBars));
               },
               kBars + 1, 1, 1},
        // Twenty rewrites within a second: at most two reads, the last of the final content.
        Writer{"BurstOfTwenty",
               [](const QuoteFiles& files) {
                 for (int i = 1; i <= 20; ++i) {
                   writeThrough(files.path(), O_WRONLY | O_TRUNC, files.bars(kBars + i));
                   QTest::qWait(40);
                 }
               },
               kBars + 20, 1, 2},
        Writer{"AnotherFileChanged",
               [](const QuoteFiles& files) {
                 writeThrough(files.path("000001.txt"), O_WRONLY | O_TRUNC, files.bars(kBars + 1));
                 const std::string part = files.path("399001.txt.part");
                 writeThrough(part, O_WRONLY | O_CREAT, files.bars(10));
                 ASSERT_EQ(std::rename(part.c_str(), files.path("399001.txt").c_str()), 0);
               },
               kBars, 0, 0},
        // The chart stays as it was and says why; no message box.
        Writer{"CurrentFileDeleted",
               [](const QuoteFiles& files) { ASSERT_EQ(::unlink(files.path().c_str()), 0); }, kBars,
               1, 1, true},
        Writer{"CurrentFileEmptied",
               [](const QuoteFiles& files) {
                 writeThrough(files.path(), O_WRONLY | O_TRUNC, QByteArray());
               },
               kBars, 1, 1, true},
        // The whole directory replaced by another one of the same name.
        Writer{"DirectoryReplaced",
               [](const QuoteFiles& files) {
                 const QString dir = files.dir();
                 ASSERT_TRUE(QDir(files.programDir).mkpath("quotes.new"));
                 writeThrough((dir + ".new/600000.txt").toStdString(), O_WRONLY | O_CREAT,
                              files.bars(kBars + 1));
                 ASSERT_EQ(std::rename(dir.toUtf8().constData(), (dir + ".old").toUtf8()), 0);
                 ASSERT_EQ(std::rename((dir + ".new").toUtf8().constData(), dir.toUtf8()), 0);
               },
               kBars + 1, 1, 2}),
    [](const ::testing::TestParamInfo<Writer>& testCase) {
      return std::string(testCase.param.name);
    });

TEST_F(ChartFollowTest, TheNextGoodWriteShowsAgainAfterAFailure) {
  openMovedView();
  QSignalSpy loads(follow(), &CurrentFileFollow::reloadDue);
  ASSERT_EQ(::unlink(quotePath().c_str()), 0);
  QTRY_COMPARE(loads.count(), 1);
  EXPECT_TRUE(firstPanelTip().contains(QStringLiteral("文件不存在")))
      << firstPanelTip().toStdString();
  EXPECT_EQ(newestBar(), kBars - 1);
  writeThrough(quotePath(), O_WRONLY | O_CREAT, quoteBars(kBars + 1));
  QTRY_COMPARE(newestBar(), kBars);
  EXPECT_FALSE(firstPanelTip().startsWith(QStringLiteral("自动刷新失败")));
  EXPECT_TRUE(dialogs.asked.empty());
}

TEST_F(ChartFollowTest, TheSwitchIsOnByDefaultAndOffGivesNoReload) {
  openMovedView();
  QAction* automatic = action("munAuto");
  ASSERT_NE(automatic, nullptr);
  EXPECT_TRUE(automatic->isCheckable());
  EXPECT_TRUE(automatic->isChecked());
  EXPECT_EQ(automatic->text(), QStringLiteral("自动刷新"));
  EXPECT_EQ(qobject_cast<QMenu*>(automatic->parent()), window->findChild<QMenu*>("munSet"));

  trigger("munAuto");
  EXPECT_FALSE(automatic->isChecked());
  const QSettings saved(programDir.filePath("quorvel.ini"), QSettings::IniFormat);
  EXPECT_EQ(saved.value("AutoRefresh").toString(), QStringLiteral("false"));

  QSignalSpy loads(follow(), &CurrentFileFollow::reloadDue);
  writeThrough(quotePath(), O_WRONLY | O_TRUNC, quoteBars(kBars + 1));
  QTest::qWait(kQuietMs);
  EXPECT_EQ(loads.count(), 0);
  EXPECT_EQ(newestBar(), kBars - 1);
  // F5 still reads it, as it always has.
  trigger("munF5");
  EXPECT_EQ(newestBar(), kBars);
  EXPECT_EQ(window->session().view().kn, 144);

  // The next start keeps it off; turned on again, it follows.
  window.reset();
  openMovedView();
  EXPECT_FALSE(action("munAuto")->isChecked());
  trigger("munAuto");
  QSignalSpy again(follow(), &CurrentFileFollow::reloadDue);
  writeThrough(quotePath(), O_WRONLY | O_TRUNC, quoteBars(kBars + 2));
  QTRY_COMPARE(newestBar(), kBars + 1);
  EXPECT_EQ(again.count(), 1);
  EXPECT_EQ(window->session().view().kn, 233);
}

// Counts the timer events the whole program gets.
class TimerEventCount : public QObject {
 public:
  int count = 0;
  QStringList receivers;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Timer) {
      ++count;
      receivers << QString::fromLatin1(watched->metaObject()->className());
    }
    return false;
  }
};

// With the chart, the quote list and the market scan all following the directory, and each
// having followed a change, nothing runs while the directory rests.
TEST_F(ChartFollowTest, NothingWakesAtRest) {
  openMovedView();
  trigger("munIndex");
  auto* fill = window->findChild<QuoteListFill*>();
  QTRY_VERIFY(!fill->isRunning());
  trigger("munScan");
  auto* scan = window->findChild<MarketScanWindow*>();
  QTRY_VERIFY(scan->completeAt());
  const QDateTime scanned = *scan->completeAt();
  QSignalSpy relisted(fill, &QuoteListFill::relisted);
  writeThrough(quotePath(), O_WRONLY | O_TRUNC, quoteBars(kBars + 1));
  writeThrough(quotePath("300001.txt"), O_WRONLY | O_CREAT, quoteBars(50));
  QTRY_COMPARE(newestBar(), kBars);
  QTRY_COMPARE(relisted.count(), 1);
  QTRY_VERIFY(scan->completeAt() > scanned);
  QTest::qWait(kQuietMs);  // every timer that followed the change has fired and stopped
  // The scan window's filter line has the focus: its text cursor's blinking is the toolkit's.
  const int flashTime = QApplication::cursorFlashTime();
  QApplication::setCursorFlashTime(0);
  TimerEventCount timers;
  qApp->installEventFilter(&timers);
  QTest::qWait(3000);
  qApp->removeEventFilter(&timers);
  QApplication::setCursorFlashTime(flashTime);
  EXPECT_EQ(timers.count, 0) << timers.receivers.join(' ').toStdString();
  EXPECT_EQ(follow()->watchStatus(), QuoteDirWatch::Status::Watching);
}

}  // namespace
}  // namespace app::testing
