// A random user: thousands of seeded events on the main window (menu commands, mouse moves and
// clicks over the panels and elsewhere, keys, resizes down to nothing and back, the quote list
// and the information card), with checks after every event. Every question is answered No and
// every input or file box is cancelled, so nothing is deleted, saved or downloaded, and the
// energy K-line command is only given where it answers with a message: no web view is created.
//
// A failure names the seed and the last events. QUORVEL_RANDOM_USER_SEED and
// QUORVEL_RANDOM_USER_EVENTS choose another seed and length for a longer run, e.g.
//   QUORVEL_RANDOM_USER_SEED=77 QUORVEL_RANDOM_USER_EVENTS=50000 app_tests
//   --gtest_filter='RandomUser*'
#include <QApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMutex>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/navigation.h"
#include "app/info_card_pane.h"
#include "app/quote_list_fill.h"
#include "app/quote_list_pane.h"
#include "event_loop_gap.h"
#include "info/frm_obv.h"
#include "info/info_card.h"
#include "quotes/code_table.h"
#include "window_fixture.h"

namespace app::testing {
namespace {

// The seeds CI runs; each is a test of its own.
constexpr std::uint32_t kCiSeeds[] = {20261222u, 4099u, 102u};
constexpr int kDefaultEvents = 2000;
constexpr std::size_t kEventsShownOnFailure = 20;

std::vector<std::uint32_t> seedsToRun() {
  bool ok = false;
  const qulonglong chosen = qEnvironmentVariable("QUORVEL_RANDOM_USER_SEED").toULongLong(&ok);
  if (ok) return {static_cast<std::uint32_t>(chosen)};
  return {std::begin(kCiSeeds), std::end(kCiSeeds)};
}

int eventsToRun() {
  bool ok = false;
  const int chosen = qEnvironmentVariableIntValue("QUORVEL_RANDOM_USER_EVENTS", &ok);
  return ok && chosen > 0 ? chosen : kDefaultEvents;
}

// Collects every Qt warning, critical and fatal message while it lives, except the offscreen
// platform plugin's notes that it has no window system to pass a request on to ("This plugin
// does not support propagateSizeHints()", "... raise()", "... grabbing the keyboard"): the
// platform window's defaults write them when a window's size limits change or a popup opens.
class QtMessageCollector {
 public:
  QtMessageCollector() {
    s_active = this;
    m_previous = qInstallMessageHandler(&QtMessageCollector::handle);
  }
  ~QtMessageCollector() {
    qInstallMessageHandler(m_previous);
    s_active = nullptr;
  }
  QtMessageCollector(const QtMessageCollector&) = delete;
  QtMessageCollector& operator=(const QtMessageCollector&) = delete;

  std::vector<std::string> take() {
    QMutexLocker lock(&m_mutex);
    return std::exchange(m_messages, {});
  }

 private:
  static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    QtMessageCollector* self = s_active;
    if (self == nullptr) return;
    const bool platformNote = text.startsWith(QLatin1String("This plugin does not support "));
    if ((type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg) && !platformNote) {
      const char* kind = type == QtWarningMsg    ? "warning"
                         : type == QtCriticalMsg ? "critical"
                                                 : "fatal";
      QMutexLocker lock(&self->m_mutex);
      self->m_messages.push_back(std::string(kind) + " [" +
                                 (context.category ? context.category : "") + "] " +
                                 text.toStdString());
    }
    if (self->m_previous && !platformNote) self->m_previous(type, context, text);
  }

  static inline QtMessageCollector* s_active = nullptr;
  QtMessageHandler m_previous = nullptr;
  QMutex m_mutex;
  std::vector<std::string> m_messages;
};

// A dm.txt record: code, then the eleven fields after it.
QByteArray stockRecord(const char* code, const char* name) {
  return QByteArray(code) + "," + name +
         "\tx\t1200亿\t1.5\t0.32\t4.1\t9.8\t银行\t上海\t2024-06-30\t1999-11-10\r\n";
}

// Quote lines: `count` bars `minutes` apart from 2015-01-05 09:30 on, a wave around `base`.
QByteArray waveBars(int count, int minutes, double base, bool flat = false) {
  namespace chrono = std::chrono;
  const chrono::sys_time<chrono::minutes> first =
      chrono::sys_days{chrono::year{2015} / 1 / 5} + chrono::hours{9} + chrono::minutes{30};
  const auto barAt = [&](std::size_t row) {
    const int i = static_cast<int>(row);
    const double close =
        flat ? base : base + 0.3 * base * std::sin(i / 17.0) + 0.1 * base * std::sin(i / 3.0);
    const double open = flat ? base : close - 0.02 * base * std::cos(i / 2.0);
    const std::string at = testing_support::minuteText(first, long{i} * minutes);
    return testing_support::QuoteBar{
        minutes < 1440 ? at : at.substr(0, 10),  // the day alone for daily and longer bars
        testing_support::fixedText(open, 2),
        testing_support::fixedText(std::max(open, close) + (flat ? 0 : 0.01 * base), 2),
        testing_support::fixedText(std::min(open, close) - (flat ? 0 : 0.01 * base), 2),
        testing_support::fixedText(close, 2),
        std::to_string(flat ? 500 : 1000 + (i * 7919) % 5000)};
  };
  return QByteArray::fromStdString(testing_support::quoteHeader() +
                                   testing_support::quoteLines(count, barAt));
}

struct Event {
  std::string name;
  std::function<void()> run;
};

// One kind of event: how often it comes, and what it does (returning its description).
struct EventKind {
  int weight;
  std::string label;
  std::function<std::string()> run;
};

class RandomUserTest : public WindowTest, public ::testing::WithParamInterface<std::uint32_t> {
 protected:
  void SetUp() override {
    writeFile("dm.txt", stockRecord("1", "零行股票") + stockRecord("600000", "浦发银行") +
                            stockRecord("000001", "平安银行") + stockRecord("600036", "招商银行") +
                            stockRecord("000006", "深振业Ａ") + "garbage line without commas\r\n");
    ASSERT_TRUE(QDir(programDir.path()).mkpath("quotes/300000.txt"));  // a directory named *.txt
    quoteDir = programDir.filePath("quotes") + "/";
    writeFile("set.ini", quoteDir.toUtf8() + "\r\n");

    writeQuote("999999.txt", waveBars(400, 1440, 3000));     // the file shown at the start
    writeQuote("600000.txt", waveBars(1300, 1440, 10));      // longer than the longest window
    writeQuote("000001.txt", waveBars(60, 10080, 12));       // weekly, shorter than any window
    writeQuote("600036.txt", waveBars(150, 43200, 30));      // monthly
    writeQuote("300001.txt", waveBars(700, 5, 20));          // 5-minute bars, no code table row
    writeQuote("000006.txt", waveBars(200, 1440, 8, true));  // every price equal
    writeQuote("000002.txt", waveBars(1, 1440, 5));          // one bar
    writeQuote("000003.txt", waveBars(0, 1440, 5));          // the header only
    writeQuote("000004.txt", "");
    static const char withNul[] =
        " 2019-01-02 1e309 -0 -5 nan 12\r 2019-01-03 \0\xff\xfe 3 2 1 0\n";
    writeQuote("000005.txt",
               QByteArray(withNul, sizeof withNul - 1) +
                   "\xef\xbb\xbf 2019-01-04 4 5 3 4 100\r\n 2019-01-05 -1 -1 -1 -1 -1\r\n" +
                   QByteArray(300, 'x') + "\n\xc3\x28 2019-01-06 1 2 3 4 5");
    writeQuote("SH600000.txt", waveBars(90, 1440, 9));  // not a ten-character name
    writeQuote("notes.md", "not a quote file");

    for (const QString& name : QDir(quoteDir).entryList(QDir::Files))
      fileHashes[name] = hashOf(name);
    for (const char* name : {"dm.txt", "set.ini"}) programFiles[name] = readText(name);
  }

  void writeQuote(const QString& name, const QByteArray& bytes) {
    writeFile(quoteDir + name, bytes);
    if (name.endsWith(QLatin1String(".txt"))) quoteTexts.emplace_back(name, bytes);
  }

  QByteArray hashOf(const QString& name) const {
    QFile file(quoteDir + name);
    if (!file.open(QIODevice::ReadOnly)) return "<unreadable>";
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
  }

  QWindow* handle() const { return window->windowHandle(); }
  QListWidget* list() const { return window->findChild<QListWidget*>("LST_GZ"); }
  info::InfoCard* card() const { return window->findChild<info::InfoCard*>(); }
  static QMenu* imageMenu() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }

  // A point of `widget` in the window's coordinates.
  QPoint inWindow(const QWidget* widget, QPoint at) const {
    return widget->mapTo(window.get(), at);
  }
  int below(int bound) {
    return bound <= 0 ? 0 : static_cast<int>(rng() % static_cast<unsigned>(bound));
  }
  bool chance(int percent) { return below(100) < percent; }

  static std::string at(QPoint point) {
    return "(" + std::to_string(point.x()) + "," + std::to_string(point.y()) + ")";
  }

  // Mouse events go through the window system, so the widget under the point receives them, the
  // pressed one keeps them, and an open popup menu takes them first. Points past the right or
  // bottom edge are left out (the test library warns about them); left of or above the window
  // is allowed.
  QPoint clampToWindow(QPoint point) const {
    const QSize size = handle()->geometry().size();
    return {std::min(point.x(), std::max(0, size.width() - 1)),
            std::min(point.y(), std::max(0, size.height() - 1))};
  }
  void moveTo(QPoint point) { QTest::mouseMove(handle(), point); }
  void click(QPoint point, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseClick(handle(), button, {}, point);
  }
  // A point of the part of `widget` inside the window (a panel may reach below a small window).
  QPoint randomPointOf(const QWidget* widget) {
    return clampToWindow(inWindow(
        widget, QPoint(below(std::max(1, widget->width())), below(std::max(1, widget->height())))));
  }

  // "保存图片…" (the file box cancelled), "复制图片" or Escape in the open image menu.
  std::string chooseInImageMenu() {
    QMenu* menu = imageMenu();
    const int choice = below(3);
    if (choice == 2) {
      QTest::keyClick(menu, Qt::Key_Escape);
      return "image menu Escape";
    }
    QAction* item = menu->findChild<QAction*>(choice == 0 ? "munSaveImage" : "munCopyImage");
    if (choice == 0) dialogs.saveFileAnswers.emplace_back();
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    return std::string("image menu ") + (choice == 0 ? "save (cancelled)" : "copy");
  }

  std::vector<Event> menuCommands() {
    std::vector<Event> commands;
    const auto command = [&](const char* name, const std::function<void()>& before = {}) {
      commands.push_back({std::string("menu ") + name, [this, name, before] {
                            if (before) before();
                            trigger(name);
                          }});
    };
    for (const char* name : {"munIndex", "munKN0", "munKN1", "munKN2", "munKN3", "munKN4", "munKN5",
                             "munF5", "munTx", "munM0", "munM1", "munXx"})
      command(name);
    command("munHq", [this] {
      dialogs.textAnswers.push_back(chance(50) ? QString() : QStringLiteral("abc"));
    });
    command("munDel", [this] { dialogs.yesNoAnswers.push_back(false); });
    command("munCrl", [this] { dialogs.yesNoAnswers.push_back(false); });
    command("munDm", [this] { dialogs.yesNoAnswers.push_back(false); });
    command("munGu", [this] {
      const QString answers[] = {QString(), QStringLiteral("abc"), QStringLiteral("60000"),
                                 QStringLiteral("6000000"), QStringLiteral("60 000")};
      const QString answer = answers[below(5)];
      ASSERT_FALSE(info::isStockCodeAnswer(answer)) << answer.toStdString();
      dialogs.textAnswers.push_back(answer);
    });
    // "能量K线" opens the web view for a stock: given only where it answers with a message.
    commands.push_back({"menu munObv", [this] {
                          const std::string& file = window->session().currentFile();
                          if (quotes::FINDCODE(program.codeTable, file) == file)
                            trigger("munObv");
                          else
                            m_leftOut = " (left out: a stock)";
                        }});
    return commands;
  }

  // Event kinds with their weights.
  std::vector<EventKind> eventKinds() {
    std::vector<EventKind> kinds;
    m_commands = menuCommands();

    // Over one of the three panels.
    kinds.push_back({30, "over panels", [this] {
                       const int n = below(3);
                       const QPoint point = randomPointOf(window->panel(n));
                       moveTo(point);
                       return "move over PIC_KXT" + std::to_string(n) + " " + at(point);
                     }});
    // Outside the panels: the menu bar, the status bar, beyond the panels' right edge, off the
    // window.
    kinds.push_back({6, "outside panels", [this] {
                       QPoint point;
                       switch (below(4)) {
                         case 0:
                           point = randomPointOf(window->menuBar());
                           break;
                         case 1:
                           point = randomPointOf(window->statusBar());
                           break;
                         case 2:
                           point = QPoint(window->panel(0)->width() + below(40),
                                          below(window->height()));
                           break;
                         default:
                           point = QPoint(-1 - below(300), below(window->height()) - 100);
                           break;
                       }
                       point = clampToWindow(point);
                       moveTo(point);
                       return "move outside " + at(point);
                     }});
    // A left click, a double click, or a press and release apart (a drag), anywhere below the menu
    // bar (its commands come as menu commands: a click on its overflow button would wait in a
    // menu).
    kinds.push_back({5, "left click or drag", [this] {
                       const int top = window->menuBar()->geometry().bottom() + 1;
                       const QPoint point = clampToWindow(QPoint(
                           below(window->width() + 1), top + below(window->height() - top + 1)));
                       if (chance(60)) {
                         click(point);
                         return "click " + at(point);
                       }
                       if (chance(25)) {
                         QTest::mouseDClick(handle(), Qt::LeftButton, {}, point);
                         return "double click " + at(point);
                       }
                       QTest::mousePress(handle(), Qt::LeftButton, {}, point);
                       QPoint to =
                           clampToWindow(point + QPoint(below(400) - 200, below(400) - 200));
                       to.setY(std::max(to.y(), top));
                       moveTo(to);
                       QTest::mouseRelease(handle(), Qt::LeftButton, {}, to);
                       return "drag " + at(point) + " to " + at(to);
                     }});
    // The right button on a panel opens its image menu.
    kinds.push_back({3, "right click", [this] {
                       const int n = below(3);
                       const QPoint point = randomPointOf(window->panel(n));
                       click(point, Qt::RightButton);
                       std::string clicked =
                           "right click PIC_KXT" + std::to_string(n) + " " + at(point);
                       if (imageMenu() == nullptr || chance(25)) return clicked;
                       return clicked + ", then " + chooseInImageMenu();
                     }});
    // Keys the window handles, and some it does not.
    kinds.push_back(
        {22, "key", [this] {
           static const std::pair<Qt::Key, const char*> keys[] = {{Qt::Key_Left, "Left"},
                                                                  {Qt::Key_Right, "Right"},
                                                                  {Qt::Key_Home, "Home"},
                                                                  {Qt::Key_End, "End"},
                                                                  {Qt::Key_PageUp, "PageUp"},
                                                                  {Qt::Key_PageDown, "PageDown"},
                                                                  {Qt::Key_Up, "Up"},
                                                                  {Qt::Key_Down, "Down"},
                                                                  {Qt::Key_Escape, "Escape"},
                                                                  {Qt::Key_F5, "F5"},
                                                                  {Qt::Key_F1, "F1"},
                                                                  {Qt::Key_Tab, "Tab"},
                                                                  {Qt::Key_Return, "Return"},
                                                                  {Qt::Key_Space, "Space"},
                                                                  {Qt::Key_A, "A"}};
           static const std::size_t weights[] = {6, 6, 2, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1};
           std::size_t total = 0;
           for (std::size_t w : weights) total += w;
           std::size_t pick = static_cast<std::size_t>(below(static_cast<int>(total)));
           std::size_t i = 0;
           while (pick >= weights[i]) pick -= weights[i++];
           const bool shifted = chance(5);
           QTest::keyClick(handle(), keys[i].first, shifted ? Qt::ShiftModifier : Qt::NoModifier);
           return std::string("key ") + (shifted ? "Shift+" : "") + keys[i].second;
         }});
    // Every menu command, equally often.
    kinds.push_back(
        {18, "menu command", [this] {
           const Event& command =
               m_commands[static_cast<std::size_t>(below(static_cast<int>(m_commands.size())))];
           m_leftOut.clear();
           command.run();
           return command.name + m_leftOut;
         }});
    // Resizes, to nothing and back.
    kinds.push_back({6, "resize", [this] {
                       static const QSize sizes[] = {{1, 1},     {0, 0},     {400, 0},    {0, 300},
                                                     {2, 3},     {40, 30},   {120, 500},  {640, 80},
                                                     {860, 660}, {947, 747}, {1400, 1000}};
                       if (chance(8)) {
                         window->showMaximized();
                         return std::string("maximise");
                       }
                       if (chance(4)) {
                         window->showMinimized();
                         return std::string("minimise");
                       }
                       if (window->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized)) {
                         window->showNormal();
                         return std::string("restore");
                       }
                       QSize size = sizes[below(static_cast<int>(std::size(sizes)))];
                       if (chance(25)) size = QSize(below(1500), below(1100));
                       window->resize(size);
                       return "resize " + std::to_string(size.width()) + "x" +
                              std::to_string(size.height());
                     }});
    // A click on a row of the open list (or opening it).
    kinds.push_back({6, "list row", [this] {
                       if (list()->isHidden() || list()->count() == 0) {
                         trigger("munIndex");
                         return std::string("menu munIndex (for a row)");
                       }
                       const int row = below(list()->count());
                       QListWidgetItem* item = list()->item(row);
                       const QRect place = list()->visualItemRect(item);
                       const std::string text = item->text().toStdString();
                       if (!list()->viewport()->rect().contains(place.center()))
                         return "row hidden " + text;
                       const QPoint point =
                           clampToWindow(inWindow(list()->viewport(), place.center()));
                       click(point);
                       return "click row '" + text + "' " + at(point);
                     }});
    // The information card: shown by "基本信息" for a stock, hidden by a click on it.
    kinds.push_back({3, "card", [this] {
                       if (card()->isHidden()) {
                         trigger("munXx");
                         return std::string("menu munXx (for the card)");
                       }
                       const QPoint point = randomPointOf(card());
                       click(point);
                       return "click card " + at(point);
                     }});
    // An item of an open image menu, or Escape.
    kinds.push_back({1, "image menu", [this] {
                       if (imageMenu() == nullptr) return std::string("no image menu");
                       return chooseInImageMenu();
                     }});
    // The exporting program writes a quote file anew, with other bars, or removes it.
    kinds.push_back(
        {1, "file changed on disk", [this] {
           const QString name =
               quoteTexts[static_cast<std::size_t>(below(static_cast<int>(quoteTexts.size())))]
                   .first;
           if (chance(20)) {
             QFile::remove(quoteDir + name);
             fileHashes.erase(name);
             return "removed " + name.toStdString();
           }
           const auto& [from, bytes] =
               quoteTexts[static_cast<std::size_t>(below(static_cast<int>(quoteTexts.size())))];
           writeFile(quoteDir + name, bytes);
           fileHashes[name] = hashOf(name);
           return "wrote " + name.toStdString() + " with the bars of " + from.toStdString();
         }});
    // Idle turns of the event loop: the list goes on filling.
    kinds.push_back({3, "idle", [this] {
                       const int turns = 1 + below(20);
                       for (int i = 0; i < turns; ++i) QCoreApplication::processEvents();
                       return "idle " + std::to_string(turns) + " turns";
                     }});
    return kinds;
  }

  // Checks that hold after every event; empty when all hold.
  std::vector<std::string> inconsistencies() {
    std::vector<std::string> found;
    const auto fail = [&](const std::string& what) { found.push_back(what); };
    const session::ChartSession& state = window->session();

    for (QWidget* top : QApplication::topLevelWidgets())
      if (qobject_cast<info::FrmObv*>(top)) fail("an energy K-line window was opened");
    if (!dialogs.yesNoAnswers.empty() || !dialogs.textAnswers.empty() ||
        !dialogs.saveFileAnswers.empty())
      fail("a scripted answer was not asked for");

    const int width0 = window->panel(0)->width();
    for (int n = 0; n < 3; ++n) {
      const ChartPanel& panel = *window->panel(n);
      const std::string name = "PIC_KXT" + std::to_string(n);
      if (panel.width() != width0) fail(name + " is not as wide as PIC_KXT0");
      if (panel.drawCount() == 0) fail(name + " was never drawn");
      const QSize expected(std::max(1, panel.width()), std::max(1, panel.height()));
      if (panel.image().deviceIndependentSize().toSize() != expected)
        fail(name + " image " + std::to_string(panel.image().width()) + "x" +
             std::to_string(panel.image().height()) + " for a panel of " +
             std::to_string(panel.width()) + "x" + std::to_string(panel.height()));
      if (panel.extent() ? !(panel.extent()->width() > 0 && panel.extent()->height() > 0)
                         : panel.width() > 0 && panel.height() > 0)
        fail(name + " has no drawing extent with an area");
      for (const char* line : {"LIN_KXX", "LIN_KXY", "TXT_KX"}) {
        const QWidget* child =
            window->findChild<QWidget*>(QString::fromLatin1(line) + QString::number(n));
        const QRect g = child->geometry();
        if (std::abs(g.x()) > 100000 || std::abs(g.y()) > 100000 || g.width() > 100000 ||
            g.height() > 100000)
          fail(std::string(line) + std::to_string(n) + " placed at " + std::to_string(g.x()) + "," +
               std::to_string(g.y()) + " size " + std::to_string(g.width()) + "x" +
               std::to_string(g.height()));
      }
      const QString label =
          window->findChild<QLineEdit*>(QStringLiteral("TXT_KX%1").arg(n))->text();
      if (label.contains(QLatin1String("nan"), Qt::CaseInsensitive) ||
          label.contains(QLatin1String("inf"), Qt::CaseInsensitive))
        fail("TXT_KX" + std::to_string(n) + " reads " + label.toStdString());
    }

    for (int panel = 1; panel <= FrmMain::kStatusPanels; ++panel) {
      const QString text = window->statusPanel(panel);
      if (text.contains(QLatin1String("nan"), Qt::CaseInsensitive) ||
          text.contains(QLatin1String("inf"), Qt::CaseInsensitive))
        fail("status panel " + std::to_string(panel) + " reads " + text.toStdString());
    }
    if (window->statusPanel(1).isEmpty()) fail("status panel 1 is empty");
    if (!window->statusPanel(2).startsWith(QLatin1String("KN=")))
      fail("status panel 2 reads " + window->statusPanel(2).toStdString());

    const analysis::ChartView& view = state.view();
    if (!view.kn || std::find(analysis::kWindowLengths.begin(), analysis::kWindowLengths.end(),
                              *view.kn) == analysis::kWindowLengths.end())
      fail("KN is not a menu length");
    if (view.viewShift > 0 || view.viewShift % analysis::kViewStep != 0)
      fail("ViewShift " + std::to_string(view.viewShift));
    const auto finite = [](const std::optional<double>& value) {
      return !value || std::isfinite(*value);
    };
    for (const charts::PanelScaleRow& scale : state.panelScale())
      if (!finite(scale.topValue) || !finite(scale.bottomValue) || !finite(scale.plotHeight))
        fail("a panel scale is not finite");
    for (const charts::CandleZone& zone : state.candleGeometry())
      if (!finite(zone.zoneLeft) || !finite(zone.zoneRight)) fail("a candle place is not finite");

    if (!list()->isHidden() &&
        static_cast<std::size_t>(list()->count()) != feature<QuoteListPane>().fileNames().size())
      fail("the list shows " + std::to_string(list()->count()) + " rows for " +
           std::to_string(feature<QuoteListPane>().fileNames().size()) + " names");
    if (!card()->isHidden() && feature<InfoCardPane>().stockInfo().empty())
      fail("the card is shown without a stock");
    return found;
  }

  QString quoteDir;
  std::map<QString, QByteArray> fileHashes;
  std::map<std::string, std::string> programFiles;         // dm.txt and set.ini as written
  std::vector<std::pair<QString, QByteArray>> quoteTexts;  // the quote files as first written
  std::mt19937 rng;
  std::vector<Event> m_commands;
  std::string m_leftOut;  // why the last menu command was not given
};

TEST_P(RandomUserTest, SurvivesThousandsOfRandomEvents) {
  const std::uint32_t seed = GetParam();
  const int events = eventsToRun();
  const bool trace =
      qEnvironmentVariableIsSet("QUORVEL_RANDOM_USER_TRACE");  // every event to stderr
  rng.seed(seed);
  std::deque<std::string> recent;
  const auto replay = [&](int step) {
    std::ostringstream text;
    text << "seed " << seed << ", event " << step << " of " << events
         << " (replay: QUORVEL_RANDOM_USER_SEED=" << seed
         << " QUORVEL_RANDOM_USER_EVENTS=" << events << "); the last events:\n";
    for (const std::string& event : recent) text << "  " << event << "\n";
    return text.str();
  };

  QtMessageCollector messages;
  startWindow();
  // The window is first shown at a size of the seed's choice, a tiny one among them.
  const QSize firstSizes[] = {{947, 747}, {1200, 900}, {1, 1}, {300, 200}};
  const QSize firstSize = firstSizes[below(4)];
  window->resize(firstSize);
  recent.push_back("0: first shown at " + std::to_string(firstSize.width()) + "x" +
                   std::to_string(firstSize.height()));
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  QCoreApplication::processEvents();
  ASSERT_EQ(window->session().currentFile(), "999999.txt");

  const auto kinds = eventKinds();
  int totalWeight = 0;
  for (const auto& kind : kinds) totalWeight += kind.weight;

  // Menus of Qt's own (the list's scroll bar has one) run a loop of their own until chosen from:
  // they are closed from that loop, as a user would press Escape.
  QTimer popupCloser;
  popupCloser.setInterval(20);
  int closedPopups = 0;
  QObject::connect(&popupCloser, &QTimer::timeout, [&] {
    QWidget* popup = QApplication::activePopupWidget();
    if (popup == nullptr || popup->objectName() == QLatin1String("chartImageMenu")) return;
    popup->close();
    ++closedPopups;
    recent.push_back(
        "   (a menu of " +
        std::string(popup->parent() ? popup->parent()->metaObject()->className() : "?") +
        " closed)");
  });
  popupCloser.start();

  EventLoopGapMonitor gaps;
  gaps.start();
  QElapsedTimer clock;
  clock.start();
  qint64 slowestStepMs = 0;
  std::string slowestStep;
  std::map<std::string, int> counts;
  for (int step = 1; step <= events; ++step) {
    int pick = below(totalWeight);
    std::size_t kind = 0;
    while (pick >= kinds[kind].weight) pick -= kinds[kind++].weight;
    QElapsedTimer stepClock;
    stepClock.start();
    // With the image menu open, any click, Return or hover may choose "保存图片…": its file box
    // is cancelled whenever it comes.
    const bool menuWasOpen = imageMenu() != nullptr;
    if (menuWasOpen) dialogs.saveFileAnswers.emplace_back();
    if (trace) std::fprintf(stderr, "%d: %s ...\n", step, kinds[kind].label.c_str());
    const std::string name = std::to_string(step) + ": " + kinds[kind].run();
    if (trace) std::fprintf(stderr, "%s\n", name.c_str());
    QCoreApplication::processEvents();
    if (menuWasOpen && !dialogs.saveFileAnswers.empty()) dialogs.saveFileAnswers.pop_back();
    if (stepClock.elapsed() > slowestStepMs) {
      slowestStepMs = stepClock.elapsed();
      slowestStep = name;
    }
    ++counts[kinds[kind].label];
    recent.push_back(name);
    if (recent.size() > kEventsShownOnFailure) recent.pop_front();

    std::vector<std::string> problems = messages.take();
    for (std::string& problem : inconsistencies()) problems.push_back(std::move(problem));
    if (gaps.longestGapMs() > kLongestAllowedGapMs)
      problems.push_back("the event loop stood still for " + std::to_string(gaps.longestGapMs()) +
                         " ms");
    if (HasFailure()) problems.emplace_back("a check of the dialogs failed");
    if (!problems.empty()) {
      std::string text;
      for (const std::string& problem : problems) text += "  " + problem + "\n";
      FAIL() << text << replay(step);
    }
  }
  gaps.stop();
  const qint64 elapsedMs = clock.elapsed();
  EXPECT_LE(gaps.longestGapMs(), kLongestAllowedGapMs) << replay(events);

  // Nothing was deleted, written or downloaded (but what the test itself changed).
  std::map<QString, QByteArray> after;
  for (const QString& name : QDir(quoteDir).entryList(QDir::Files)) after[name] = hashOf(name);
  EXPECT_EQ(after, fileHashes) << "the quote directory changed";
  EXPECT_TRUE(QDir(quoteDir).exists("300000.txt"));
  EXPECT_EQ(readText("dm.txt"), programFiles.at("dm.txt"));
  EXPECT_EQ(readText("set.ini"), programFiles.at("set.ini"));

  std::ostringstream figures;
  for (const auto& [event, count] : counts) figures << " " << event << "=" << count;
  std::printf(
      "[ seed %u ] first shown at %dx%d; %d events in %lld ms, longest event-loop gap %lld ms, "
      "slowest event %lld ms (%s)\n"
      "[ seed %u ] events:%s; Qt's own menus closed: %d\n",
      seed, firstSize.width(), firstSize.height(), events, static_cast<long long>(elapsedMs),
      static_cast<long long>(gaps.longestGapMs()), static_cast<long long>(slowestStepMs),
      slowestStep.c_str(), seed, figures.str().c_str(), closedPopups);
  window.reset();
  const std::vector<std::string> late = messages.take();
  EXPECT_TRUE(late.empty()) << (late.empty() ? std::string() : late.front());
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomUserTest, ::testing::ValuesIn(seedsToRun()),
                         [](const ::testing::TestParamInfo<std::uint32_t>& param) {
                           return "Seed" + std::to_string(param.param);
                         });

}  // namespace
}  // namespace app::testing
