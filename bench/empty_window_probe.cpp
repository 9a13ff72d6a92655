// The floor of the main window's start and memory: an empty Qt Widgets window opened maximised,
// with a menu bar, a status bar and a drawn area that show Chinese and Latin text in the faces
// the program uses, the same font substitutions and the same Qt translation. Once its area has
// been painted at the maximised size (or after the main window's bounded wait for it), it writes
// "first_chart_ns <CLOCK_MONOTONIC>" on standard output and quits, as bench/startup_probe does.
#include <time.h>

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QLibraryInfo>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QTranslator>
#include <cstdio>

namespace {

// As FrmMain waits for the window manager's maximised size.
constexpr int kFirstStateWaitMs = 400;
constexpr int kMaximisedFrameTolerance = 64;

long long monotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

void reportAndQuit() {
  static bool reported = false;
  if (reported) return;
  reported = true;
  QTimer::singleShot(0, [] {
    std::printf("first_chart_ns %lld\n", monotonicNs());
    std::fflush(stdout);
    QCoreApplication::quit();
  });
}

class Area : public QWidget {
 public:
  explicit Area(QMainWindow& window) : m_window(window) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    painter.setPen(Qt::white);
    painter.drawText(QPointF(20, 40), QStringLiteral("999999 上证指数 日线 趋势买强 BUY 3414.52"));
    QFont kai(QStringLiteral("楷体"));
    kai.setPointSize(12);
    painter.setFont(kai);
    painter.drawText(QPointF(20, 80), QStringLiteral("基本信息 股票代码 流通市值"));
    if (isMaximisedSize() || m_waited) reportAndQuit();
  }

 public:
  bool m_waited = false;

 private:
  bool isMaximisedSize() const {
    const QScreen* screen = m_window.screen();
    if (!screen) return true;
    const QSize outer = m_window.frameGeometry().size();
    const QSize target = screen->availableGeometry().size();
    return qAbs(outer.width() - target.width()) <= kMaximisedFrameTolerance &&
           qAbs(outer.height() - target.height()) <= kMaximisedFrameTolerance;
  }
  QMainWindow& m_window;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QTranslator qtTranslator;
  if (qtTranslator.load(QStringLiteral("qtbase_zh_CN"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QApplication::installTranslator(&qtTranslator);
  QFont::insertSubstitution(QStringLiteral("宋体"), QStringLiteral("WenQuanYi Zen Hei"));
  QFont::insertSubstitution(QStringLiteral("楷体"), QStringLiteral("AR PL UKai CN"));

  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Quorvel"));
  for (const char* item : {"股票行情", "图形KN", "刷新", "系统设置", "800*600", "←左移", "右移→"})
    window.menuBar()->addAction(QString::fromUtf8(item));
  auto* area = new Area(window);
  window.setCentralWidget(area);
  auto* status = new QLabel(QStringLiteral("上证指数  KN=144  开盘: 3414.52  收盘: 3473.07"));
  QFont statusFont = status->font();
  statusFont.setFamilies({QStringLiteral("WenQuanYi Zen Hei"), statusFont.family()});
  status->setFont(statusFont);
  window.statusBar()->addWidget(status, 1);
  window.resize(947, 747);  // the main window's design size at 96 DPI
  window.showMaximized();
  QTimer::singleShot(kFirstStateWaitMs, area, [area] {
    area->m_waited = true;
    area->update();
  });
  return QApplication::exec();
}
