#pragma once

// Keys as a user types them: each to QApplication::focusWidget() of its moment (the active
// window when nothing has the focus), and what the chart does with them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "app/frm_main.h"
#include "app/stock_finder_popup.h"

namespace app::testing {

inline QWidget* keyTarget() {
  if (QWidget* focus = QApplication::focusWidget()) return focus;
  return QApplication::activeWindow();
}

inline void typeKey(Qt::Key key) {
  QWidget* target = keyTarget();
  ASSERT_NE(target, nullptr) << "no window has the keys";
  QTest::keyClick(target, key);
}

inline void typeKey(char key) {
  QWidget* target = keyTarget();
  ASSERT_NE(target, nullptr) << "no window has the keys";
  QTest::keyClick(target, key);
}

inline bool finderShown(const FrmMain& window) {
  const auto* finder = window.findChild<StockFinderPopup*>(QStringLiteral("stockFinder"));
  return finder != nullptr && finder->isVisible();
}

// The chart takes the keys: Home, →, End and ← walk the crosshair, Page Up / Down move the view,
// ↓ / ↑ change the length, and a digit opens the finder, which Esc closes again. The view is at
// KN = 144, unmoved, on a file of more than 175 bars.
inline void expectChartTakesKeys(const FrmMain& window, const char* after) {
  SCOPED_TRACE(after);
  const analysis::ChartView& view = window.session().view();
  ASSERT_EQ(view.kn, 144);
  typeKey(Qt::Key_Home);
  EXPECT_EQ(view.signalRow, 0) << "Home";
  typeKey(Qt::Key_Right);
  EXPECT_EQ(view.signalRow, 1) << "→";
  typeKey(Qt::Key_End);
  typeKey(Qt::Key_Left);
  EXPECT_EQ(view.signalRow, 143) << "End, ←";
  typeKey(Qt::Key_PageUp);
  EXPECT_EQ(view.viewShift, -30) << "Page Up";
  typeKey(Qt::Key_PageDown);
  EXPECT_EQ(view.viewShift, 0) << "Page Down";
  typeKey(Qt::Key_Down);
  EXPECT_EQ(view.kn, 233) << "↓";
  typeKey(Qt::Key_Up);
  EXPECT_EQ(view.kn, 144) << "↑";
  typeKey('6');
  EXPECT_TRUE(finderShown(window)) << "a digit";
  typeKey(Qt::Key_Escape);
  EXPECT_FALSE(finderShown(window)) << "Esc";
  typeKey(Qt::Key_Home);
  EXPECT_EQ(view.signalRow, 0) << "Home after the finder";
}

}  // namespace app::testing
