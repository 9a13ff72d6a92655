// What a screen reader hears while the keyboard walks the chart: with Qt's AT-SPI bridge active
// on an accessibility bus (tests/wm/with_accessibility_bus.sh), the events the window sends are
// taken by an update handler in place of the bridge.
#include <QAccessible>
#include <QLabel>
#include <QTest>
#include <vector>

#include "app/chart_keys.h"
#include "app/window_fixture.h"
#include "x_window.h"

namespace app::testing {
namespace {

struct Heard {
  QAccessible::Event type;
  QObject* object;
  QString name, description;  // of the object when the event came
};
std::vector<Heard> g_heard;

void hear(QAccessibleEvent* event) {
  QAccessibleInterface* from = event->accessibleInterface();
  g_heard.push_back({event->type(), event->object(),
                     from ? from->text(QAccessible::Name) : QString(),
                     from ? from->text(QAccessible::Description) : QString()});
}

class ChartAccessibilityBusTest : public WindowTest {
 protected:
  void SetUp() override {
    writeFile("999999.txt", quoteBars(300));
    startWindow();
    window->showMaximized();
    QTRY_VERIFY_WITH_TIMEOUT(window->hasFirstDraw(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(window->isActiveWindow(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 5000);
    m_previous = QAccessible::installUpdateHandler(hear);
    g_heard.clear();
  }
  void TearDown() override { QAccessible::installUpdateHandler(m_previous); }

  // The events of `type` heard for `object`.
  static std::vector<Heard> heard(QAccessible::Event type, const QObject* object) {
    std::vector<Heard> found;
    for (const Heard& event : g_heard)
      if (event.type == type && event.object == object) found.push_back(event);
    return found;
  }

 private:
  QAccessible::UpdateHandler m_previous = nullptr;
};

TEST_F(ChartAccessibilityBusTest, TheKeyboardWalkAnnouncesTheBar) {
  QWidget* chart = QApplication::focusWidget();
  ASSERT_EQ(chart, panel(0));
  const auto* date = window->findChild<QLabel*>(QStringLiteral("SBR_01_3"));
  ASSERT_NE(date, nullptr);

  // Bar i of the file: close 10 + i, one day apart from 2019-01-01, the newest bar 299 the
  // caption's. Each walking key announces the bar it stands on; the date's status text says a
  // new date of its own.
  struct Step {
    Qt::Key key;
    const char* date;
    bool newDate;
  };
  const std::vector<Step> steps = {
      {Qt::Key_Left, "2019-10-27", false},   // the first ← stands on the newest bar
      {Qt::Key_Left, "2019-10-26", true},    // the bar before
      {Qt::Key_Home, "2019-06-05", true},    // the oldest bar of the view, 155
      {Qt::Key_End, "2019-10-27", true},     // the newest again
      {Qt::Key_Right, "2019-10-27", false},  // → at the newest bar of the series stays there
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.date);
    g_heard.clear();
    typeKey(step.key);
    ASSERT_EQ(date->text(), step.date);
    // The chart the reader is on tells the bar in its description ...
    const std::vector<Heard> described = heard(QAccessible::DescriptionChanged, chart);
    ASSERT_EQ(described.size(), 1u);
    EXPECT_EQ(described.front().name, "价格");
    EXPECT_TRUE(described.front().description.contains(QStringLiteral("。%1，").arg(step.date)))
        << described.front().description.toStdString();
    // ... and the date's status text its new date.
    const std::vector<Heard> named = heard(QAccessible::NameChanged, date);
    ASSERT_EQ(named.size(), step.newDate ? 1u : 0u);
    if (step.newDate) {
      EXPECT_EQ(named.front().name, step.date);
    }
  }
}

}  // namespace
}  // namespace app::testing
