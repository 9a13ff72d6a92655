// A whole market's quote directory (5300 stocks and the index) followed by a 1920 x 1080 main
// window on 600000.txt, with the quote list shown and the market scan open, while the quotation
// software rewrites the files:
// - the close-of-day export, every file replaced by a rename on another thread as fast as the
//   disk takes it: the longest time the event loop went unserved, and the time until the chart
//   and every scan row show the new files (from the first write and after the last);
// - one write of the shown file: from the writer's close to the new picture (the settle of
//   CurrentFileFollow::kSettleMs included);
// - rest: timer events and processor time over a second with nothing changing.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "app/event_loop_gap.h"
#include "app/frm_main.h"
#include "app/market_scan_model.h"
#include "app/market_scan_window.h"
#include "app/program.h"
#include "app/quote_list_fill.h"
#include "bench_window.h"
#include "qt_bench_main.h"
#include "support/quote_text.h"

namespace {

constexpr int kStocks = 5300;
constexpr int kFiles = kStocks + 1;  // and the index 999999
constexpr int kBars = 250;           // a year of daily bars in each file at the start

QByteArray barsText(int count) {
  return QByteArray::fromStdString(testing_support::risingDailyBars(std::size_t(count)));
}

// Replaces `path` with `bytes` as exporting programs do: a file beside it, renamed over it.
bool replaceFile(const std::string& path, const QByteArray& bytes) {
  const std::string part = path + ".part";
  const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool written = ::write(fd, bytes.constData(), std::size_t(bytes.size())) == bytes.size();
  return ::close(fd) == 0 && written && ::rename(part.c_str(), path.c_str()) == 0;
}

struct FollowedMarket {
  QTemporaryDir dir;
  bench::SilentDialogs dialogs;
  app::Program program;
  std::unique_ptr<app::FrmMain> window;
  std::string quoteDir;
  std::vector<std::string> names;
  int bars = kBars;  // in every file now
  bool ready = false;

  FollowedMarket() {
    const QString quotes = dir.filePath(QStringLiteral("quotes"));
    quoteDir = quotes.toStdString() + "/";
    bool written = QDir().mkpath(quotes);
    const QByteArray bytes = barsText(kBars);
    for (int i = 0; i < kStocks && written; ++i) {
      const QByteArray code = QByteArray::number(i < 2650 ? 600000 + i : 1 + i);
      names.push_back(code.rightJustified(6, '0').toStdString() + ".txt");
      written = bench::writeWholeFile(quotes + "/" + QString::fromStdString(names.back()), bytes);
    }
    names.emplace_back("999999.txt");
    written = written && bench::writeWholeFile(quotes + "/999999.txt", bytes) &&
              bench::writeWholeFile(dir.filePath(QStringLiteral("set.ini")),
                                    QByteArray::fromStdString(quoteDir) + "\r\n");
    window = bench::showMainWindow(program, dialogs, dir.path());
    bench::settle();
    window->openQuoteFile("600000.txt");
    command("munIndex")->trigger();
    while (list()->isHidden() || window->findChild<app::QuoteListFill*>()->isRunning())
      QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    command("munScan")->trigger();
    while (!scan()->completeAt()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    ready = written && window->hasFirstDraw() && scan()->model().rowCount() == kFiles &&
            list()->count() == kFiles && window->session().series().rows() == kBars;
  }

  QAction* command(const char* name) const {
    return window->findChild<QAction*>(QString::fromLatin1(name));
  }
  QListWidget* list() const { return window->findChild<QListWidget*>(QStringLiteral("LST_GZ")); }
  app::MarketScanWindow* scan() const { return window->findChild<app::MarketScanWindow*>(); }

  bool everyRowHas(int count) const {
    const app::MarketScanModel& model = scan()->model();
    if (model.rowCount() != kFiles) return false;
    for (int row = 0; row < model.rowCount(); ++row)
      if (model.row(row).barsRead != std::size_t(count)) return false;
    return true;
  }
};

std::unique_ptr<FollowedMarket> g_market;

FollowedMarket& followedMarket() {
  if (!g_market) g_market = std::make_unique<FollowedMarket>();
  return *g_market;
}

void BM_CloseOfDayRewrite(benchmark::State& state) {
  FollowedMarket& market = followedMarket();
  if (!market.ready) return state.SkipWithError("the quote directory or window is not ready");
  qint64 longestGap = 0;
  double allCurrentMs = 0;
  double afterLastWriteMs = 0;
  double writerMs = 0;
  for (auto _ : state) {
    const int bars = ++market.bars;
    const QByteArray bytes = barsText(bars);
    std::atomic<bool> writing{true};
    std::atomic<bool> failed{false};
    std::atomic<qint64> lastWriteAt{0};
    QElapsedTimer clock;
    app::testing::EventLoopGapMonitor gaps;
    gaps.start();
    clock.start();
    std::thread writer([&] {
      for (const std::string& name : market.names)
        if (!replaceFile(market.quoteDir + name, bytes)) failed = true;
      lastWriteAt = clock.elapsed();
      writing = false;
    });
    while (writing || market.scan()->isScanning() ||
           market.window->session().series().rows() != std::size_t(bars) ||
           !market.everyRowHas(bars)) {
      QApplication::processEvents(QEventLoop::WaitForMoreEvents);
      if (clock.elapsed() > 120000) break;
    }
    const qint64 done = clock.elapsed();
    gaps.stop();
    writer.join();
    if (failed) return state.SkipWithError("a file could not be written");
    if (!market.everyRowHas(bars)) return state.SkipWithError("rows not current after 2 minutes");
    longestGap = std::max(longestGap, gaps.longestGapMs());
    allCurrentMs = std::max(allCurrentMs, double(done));
    afterLastWriteMs = std::max(afterLastWriteMs, double(done - lastWriteAt));
    writerMs = std::max(writerMs, double(lastWriteAt.load()));
    state.SetIterationTime(double(done) / 1000.0);
  }
  state.counters["longest_gap_ms"] = double(longestGap);
  state.counters["all_current_ms"] = allCurrentMs;
  state.counters["after_last_write_ms"] = afterLastWriteMs;
  state.counters["writer_ms"] = writerMs;
  state.counters["files"] = kFiles;
  if (market.dialogs.shown != 0) state.SkipWithError("the window showed a message box");
}
BENCHMARK(BM_CloseOfDayRewrite)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_WriterCloseToPicture(benchmark::State& state) {
  FollowedMarket& market = followedMarket();
  if (!market.ready) return state.SkipWithError("the quote directory or window is not ready");
  const std::string path = market.quoteDir + "600000.txt";
  double longest = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const QByteArray bytes = barsText(++market.bars);
    const long long drawn = market.window->panel(0)->drawSerial();
    state.ResumeTiming();
    QElapsedTimer clock;
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0 || ::write(fd, bytes.constData(), std::size_t(bytes.size())) != bytes.size())
      return state.SkipWithError("the file could not be written");
    ::close(fd);
    clock.start();
    while (market.window->panel(0)->drawSerial() == drawn && clock.elapsed() < 10000)
      QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const qint64 shown = clock.elapsed();
    if (market.window->session().series().rows() != std::size_t(market.bars))
      return state.SkipWithError("the new bars are not shown");
    longest = std::max(longest, double(shown));
    state.SetIterationTime(double(shown) / 1000.0);
    // The scan has followed too before the next write.
    const app::MarketScanModel& model = market.scan()->model();
    while (market.scan()->isScanning() ||
           model.row(model.rowOfFile("600000.txt")).barsRead != std::size_t(market.bars))
      QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  state.counters["longest_ms"] = longest;
}
BENCHMARK(BM_WriterCloseToPicture)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// Counts every timer event of the program.
class TimerEvents : public QObject {
 public:
  long count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Timer) ++count;
    return false;
  }
};

double processorMs() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto ms = [](const timeval& t) {
    return double(t.tv_sec) * 1000 + double(t.tv_usec) / 1000;
  };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

void BM_Rest(benchmark::State& state) {
  FollowedMarket& market = followedMarket();
  if (!market.ready) return state.SkipWithError("the quote directory or window is not ready");
  // The filter line's text cursor would blink (the toolkit's own timer).
  QApplication::setCursorFlashTime(0);
  bench::settle();
  long timers = 0;
  double processor = 0;
  for (auto _ : state) {
    TimerEvents events;
    qApp->installEventFilter(&events);
    const double before = processorMs();
    QEventLoop rest;
    QTimer::singleShot(1000, &rest, &QEventLoop::quit);
    rest.exec();
    processor += processorMs() - before;
    qApp->removeEventFilter(&events);
    timers += events.count - 1;  // the rest's own end
  }
  state.counters["timer_events_per_s"] = double(timers) / double(state.iterations());
  state.counters["processor_ms_per_s"] = processor / double(state.iterations());
}
BENCHMARK(BM_Rest)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  return bench::runQtBenchmarks(argc, argv, [] { g_market.reset(); });
}
