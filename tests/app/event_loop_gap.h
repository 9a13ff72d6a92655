#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace app::testing {

// Watches the event loop of the calling thread: a timer that should fire every few
// milliseconds, and the longest time between two of its firings. A handler that blocks the
// loop (a synchronous read, a sleep, a long computation) shows up as a long gap.
class EventLoopGapMonitor {
 public:
  explicit EventLoopGapMonitor(int intervalMs = 5) {
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(intervalMs);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
  }

  void start() {
    m_longestMs = 0;
    m_ticks = 0;
    m_clock.start();
    m_timer.start();
  }

  // Ends the watch, counting the time since the last firing as a gap too.
  void stop() {
    tick();
    m_timer.stop();
  }

  qint64 longestGapMs() const { return m_longestMs; }
  long ticks() const { return m_ticks; }

 private:
  void tick() {
    if (!m_clock.isValid()) return;
    const qint64 gap = m_clock.restart();
    if (gap > m_longestMs) m_longestMs = gap;
    ++m_ticks;
  }

  QTimer m_timer;
  QElapsedTimer m_clock;
  qint64 m_longestMs = 0;
  long m_ticks = 0;
};

// The longest the window may leave its event loop unserved. The sanitizer build runs the same
// code several times slower and checks memory and undefined behaviour, not speed: there the
// bound only catches a loop that is really blocked (a synchronous wait, a sleep), while the
// Release build's run of the same tests holds the window to 250 ms.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr qint64 kLongestAllowedGapMs = 1000;
#else
inline constexpr qint64 kLongestAllowedGapMs = 250;
#endif

}  // namespace app::testing
