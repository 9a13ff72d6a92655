// The chart as a screen reader finds it: the accessibility tree read through the interfaces Qt
// gives the widgets, as the accessibility bus hands them on.
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <functional>

#include "chart_keys.h"
#include "window_fixture.h"

namespace app::testing {
namespace {

class ChartAccessibilityTest : public WindowTest {
 protected:
  void SetUp() override {
    writeFile("999999.txt", quoteBars(300, 10));
    startWindow();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QCoreApplication::processEvents();
  }

  static QAccessibleInterface* accessible(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
  }
  static QString description(QObject* object) {
    return accessible(object)->text(QAccessible::Description);
  }

  // Every interface of the tree under `root`, depth first, as a reader walks it.
  static void walk(QAccessibleInterface* root,
                   const std::function<void(QAccessibleInterface*)>& visit, int depth = 0) {
    ASSERT_LT(depth, 40) << "the tree loops";
    visit(root);
    for (int i = 0; i < root->childCount(); ++i) {
      QAccessibleInterface* child = root->child(i);
      ASSERT_NE(child, nullptr);
      EXPECT_EQ(root->indexOfChild(child), i);
      walk(child, visit, depth + 1);
    }
  }
};

TEST_F(ChartAccessibilityTest, ThePanelsAreNamedChartsWithTheirValueLabelsAndNoLines) {
  const QStringList names = {"价格", "离散", "成交量"};
  for (int n = 0; n < 3; ++n) {
    SCOPED_TRACE(n);
    QAccessibleInterface* chart = accessible(panel(n));
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->role(), QAccessible::Chart);
    EXPECT_EQ(chart->text(QAccessible::Name), names[n]);
    // Its one child is its value label, named after it.
    ASSERT_EQ(chart->childCount(), 1);
    QAccessibleInterface* label = chart->child(0);
    EXPECT_EQ(label->object()->objectName(), QStringLiteral("TXT_KX%1").arg(n));
    EXPECT_EQ(label->text(QAccessible::Name), names[n] + "读数");
    EXPECT_EQ(label->role(), QAccessible::EditableText);
    EXPECT_TRUE(label->state().readOnly);
  }

  // The whole tree from the window: the three charts in order, no crosshair line, nothing
  // unnamed among the chart's objects.
  QStringList charts;
  walk(accessible(window.get()), [&](QAccessibleInterface* node) {
    const QString objectName = node->object() ? node->object()->objectName() : QString();
    EXPECT_FALSE(objectName.startsWith("LIN_")) << objectName.toStdString();
    if (node->role() == QAccessible::Chart) charts << node->text(QAccessible::Name);
    if (objectName.startsWith("PIC_KXT") || objectName.startsWith("TXT_KX")) {
      EXPECT_FALSE(node->text(QAccessible::Name).isEmpty()) << objectName.toStdString();
    }
  });
  EXPECT_EQ(charts, names);
}

TEST_F(ChartAccessibilityTest, TheDescriptionTellsTheStockPeriodVerdictAndTheBarAfterEachKey) {
  // Bar i of the file: close 10 + i, open 0.5 below, high and low 1 above and below, volume
  // 1000 + i, one day apart from 2019-01-01; the newest is bar 299.
  const QString verdict = window->statusPanel(9);
  ASSERT_FALSE(verdict.isEmpty());
  const QString stock = "999999 上证指数，日线，" + verdict + "。";
  for (int n = 0; n < 3; ++n)
    EXPECT_EQ(description(panel(n)),
              stock + "2019-10-27，开盘: 308.5，最高: 310，最低: 308，收盘: 309，成交量: 1299")
        << n;

  // The chart that has the keys is the one a reader is on; ← walks to the bar before, and the
  // description follows.
  QWidget* focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr);
  QAccessibleInterface* focused = accessible(focus);
  EXPECT_EQ(focused->role(), QAccessible::Chart);
  EXPECT_TRUE(focused->state().focused);
  typeKey(Qt::Key_Left);
  typeKey(Qt::Key_Left);
  ASSERT_EQ(window->session().view().signalRow, 143);
  EXPECT_EQ(description(focus), "999999 上证指数，日线，" + window->statusPanel(9) +
                                    "。2019-10-26，开盘: 307.5，最高: 309，最低: 307，收盘: "
                                    "308，成交量: 1298");
  for (int n = 0; n < 3; ++n) EXPECT_EQ(description(panel(n)), description(focus)) << n;
}

}  // namespace
}  // namespace app::testing
