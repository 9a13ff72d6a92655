/*
 * Drives the finder directly, without the main window: a key event is built by hand and given to
 * the finder together with a flag, a directory and a point. The popup is then looked up among the
 * chart area's children, so the tests see only what the finder put there. One test covers which
 * keys open it, the other follows typed keys through to the signal that names the file.
 */
#include "app/stock_finder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include "app/stock_finder_popup.h"
#include "support/qt_wait.h"

namespace app::testing {
namespace {

// The finder on a plain window over a quote directory of one file.
class StockFinderTest : public ::testing::Test {
 protected:
  QTemporaryDir quoteDir;
  // Left empty, so files are found without any entry here. Declared before the window, it is
  // destroyed after it.
  quotes::CodeTable table;
  QWidget window;
  QWidget* area = nullptr;
  StockFinder* finder = nullptr;

  void SetUp() override {
    QFile file(quoteDir.filePath("600000.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    area = new QWidget(&window);
    window.resize(500, 500);
    area->resize(500, 500);
    finder = new StockFinder(window, *area, table);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }

  // QTemporaryDir gives its path without a trailing slash, so one is added.
  std::string dir() const { return quoteDir.path().toStdString() + "/"; }
  StockFinderPopup* popup() const { return area->findChild<StockFinderPopup*>(); }

  // Calls the finder itself rather than sending the event, so the key's path through the widgets
  // plays no part.
  bool type(Qt::Key key, const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
            bool chartHasKeys = true) {
    const QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
    return finder->open(event, chartHasKeys, dir(), QPoint(10, 20));
  }
};

TEST_F(StockFinderTest, OpensOnlyForALetterOrDigitTypedOverTheChart) {
  const struct {
    const char* what;
    Qt::Key key;
    QString text;
    Qt::KeyboardModifiers modifiers;
    bool chartHasKeys;
  } refused[] = {
      {"Ctrl", Qt::Key_A, "a", Qt::ControlModifier, true},
      {"Alt", Qt::Key_6, "6", Qt::AltModifier, true},
      {"Meta", Qt::Key_B, "b", Qt::MetaModifier, true},
      {"punctuation", Qt::Key_Period, ".", Qt::NoModifier, true},
      {"a non-Latin letter", Qt::Key_unknown, "浦", Qt::NoModifier, true},
      {"no text", Qt::Key_F2, "", Qt::NoModifier, true},
      {"two characters", Qt::Key_A, "ab", Qt::NoModifier, true},
      {"the chart without the keys", Qt::Key_6, "6", Qt::NoModifier, false},
  };
  // Must run before the accepted keys: a dismissed popup stays a child of the area, and the null
  // check would then fail.
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(type(c.key, c.text, c.modifiers, c.chartHasKeys));
    EXPECT_EQ(popup(), nullptr);
  }

  for (const auto& [key, text] :
       {std::pair{Qt::Key_6, QStringLiteral("6")}, std::pair{Qt::Key_P, QStringLiteral("P")}}) {
    SCOPED_TRACE(text.toStdString());
    ASSERT_TRUE(type(key, text, Qt::ShiftModifier));
    ASSERT_NE(popup(), nullptr);
    EXPECT_TRUE(popup()->isVisible());
    EXPECT_EQ(popup()->input()->text(), text);
    popup()->dismiss();
  }
  EXPECT_EQ(area->findChildren<StockFinderPopup*>().size(), 1) << "one finder, opened again";
}

TEST_F(StockFinderTest, TheFileChosenIsReported) {
  QSignalSpy chosen(finder, &StockFinder::fileChosen);
  ASSERT_TRUE(type(Qt::Key_6, "6"));
  // The next keys go to whichever widget has the focus; sent earlier, they could miss the input
  // line. The first "6" and these five zeros make "600000".
  QTRY_VERIFY(popup()->input()->hasFocus());
  QTest::keyClicks(QApplication::focusWidget(), "00000");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  ASSERT_EQ(chosen.count(), 1);
  EXPECT_EQ(chosen.at(0).at(0).toString(), "600000.txt");
}

}  // namespace
}  // namespace app::testing
