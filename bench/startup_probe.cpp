// The program as `quorvel` runs it (app::runApplication, same arguments), watched from inside
// for bench/startup_memory_runner: once all three chart panels have been painted with a chart,
// it writes "first_chart_ns <CLOCK_MONOTONIC>" on standard output and quits.
#include <time.h>

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <cstdio>

#include "app/application.h"
#include "app/chart_panel.h"

namespace {

long long monotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

class FirstChartWatch : public QObject {
 public:
  using QObject::QObject;

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint || m_reported) return false;
    const auto* panel = qobject_cast<const app::ChartPanel*>(watched);
    if (!panel || panel->drawCount() == 0) return false;
    m_painted |= 1 << panel->index();
    if (m_painted == 0b111) {
      m_reported = true;
      // After this paint and the flush that follows it.
      QTimer::singleShot(0, [] {
        std::printf("first_chart_ns %lld\n", monotonicNs());
        std::fflush(stdout);
        QCoreApplication::quit();
      });
    }
    return false;
  }

 private:
  int m_painted = 0;
  bool m_reported = false;
};

void watchFirstChart() {
  QCoreApplication* application = QCoreApplication::instance();
  application->installEventFilter(new FirstChartWatch(application));
}
Q_COREAPP_STARTUP_FUNCTION(watchFirstChart)

}  // namespace

int main(int argc, char** argv) { return app::runApplication(argc, argv); }
