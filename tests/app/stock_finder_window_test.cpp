#include <QApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <vector>

#include "app/stock_finder_popup.h"
#include "info/info_card.h"
#include "quotes/quote_file.h"
#include "window_fixture.h"

namespace app::testing {
namespace {

// A record item of dm.txt named `name` with the pinyin initials `pinyin`.
QByteArray stock(const char* code, const char* name, const char* pinyin) {
  // The words after the pinyin only fill the remaining columns. Codes are given without leading
  // zeros: "1" belongs to 000001.txt.
  return QByteArray(code) + "," + name + "\t" + pinyin +
         "\tfmv\trr\teps\tnav\tpe\tind\treg\trp\tld\r\n";
}

// The quote directory is a folder of its own (set.ini points there), so that only the files a
// test writes are quote files.
class StockFinderWindowTest : public WindowTest {
 protected:
  void SetUp() override {
    // Row 0 is never found by the name lookups.
    writeFile("dm.txt", stock("1", "零行股票", "LHGP") + stock("600000", "示例银行", "SLYH") +
                            stock("600036", "招商银行", "ZSYH") +
                            stock("601398", "工商银行", "GSYH") + stock("1", "平安银行", "PAYH"));
    // The folder must exist before the first writeQuote, since opening a QFile for writing creates
    // no directories.
    ASSERT_TRUE(QDir(programDir.path()).mkpath("quotes"));
    // The trailing slash lets writeQuote append a bare file name; the result is absolute, so
    // writeFile takes it as it is.
    quoteDir = programDir.filePath("quotes") + "/";
    writeFile("set.ini", quoteDir.toUtf8() + "\r\n");
    // Each file has its own bar count and first close, so the row count alone tells which one is
    // loaded: 300 is 600000.txt, 250 is 600036.txt.
    writeQuote("999999.txt", quoteBars(200, 10));
    writeQuote("600000.txt", quoteBars(300, 50));
    writeQuote("600036.txt", quoteBars(250, 60));
    writeQuote("601398.txt", quoteBars(220, 70));
    writeQuote("000001.txt", quoteBars(210, 80));
    startWindow();
    window->show();
    // Without an active window there may be no focus widget either, and keyTarget would return
    // null.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QCoreApplication::processEvents();
    ASSERT_TRUE(dialogs.asked.empty());
  }

  void writeQuote(const QString& name, const QByteArray& bytes) {
    writeFile(quoteDir + name, bytes);
  }

  StockFinderPopup* finder() const { return window->findChild<StockFinderPopup*>("stockFinder"); }
  // The lookup gives null while no finder exists, which counts as not shown.
  bool finderShown() const { return finder() != nullptr && finder()->isVisible(); }
  QLineEdit* input() const { return finder()->input(); }
  // A hidden list reads as no matches, whatever items it still holds.
  QStringList matches() const {
    QStringList texts;
    const QListWidget* list = finder()->matches();
    if (list->isHidden()) return texts;
    for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
    return texts;
  }
  int chosenRow() const { return finder()->matches()->currentRow(); }

  // Keys go where a user's keys go: to the focus widget, else to the active window.
  static QWidget* keyTarget() {
    if (QWidget* focus = QApplication::focusWidget()) return focus;
    return QApplication::activeWindow();
  }
  static void press(char key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(keyTarget(), key, modifiers);
  }
  static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(keyTarget(), key, modifiers);
  }
  // Each key to the focus widget of its moment, as the first may open the finder.
  static void type(const QString& text) {
    for (const QChar c : text) QTest::keyClicks(keyTarget(), c);
  }

  // Serials are comparable between panels as well as over time: the higher one was drawn later.
  std::vector<long long> serials() const {
    return {panel(0)->drawSerial(), panel(1)->drawSerial(), panel(2)->drawSerial()};
  }

  QString quoteDir;
};

TEST_F(StockFinderWindowTest, ADigitOpensTheFinderOverThePriceChartAndTypingNarrowsTheMatches) {
  press('6');
  ASSERT_TRUE(finderShown());
  EXPECT_FALSE(finder()->isWindow()) << "a child of the main window, not a window of its own";
  EXPECT_EQ(finder()->window(), window.get());
  EXPECT_EQ(QApplication::focusWidget(), input());
  EXPECT_EQ(input()->text(), "6");
  EXPECT_EQ(finder()->mapTo(window.get(), QPoint(0, 0)),
            panel(0)->mapTo(window.get(), QPoint(0, 0)));
  EXPECT_EQ(matches(), QStringList({"600000 示例银行", "600036 招商银行", "601398 工商银行"}));
  EXPECT_EQ(chosenRow(), 0);

  // Drawn over the black price panel: the input line's light background is on the screen.
  const QImage shown = window->grab().toImage();
  const QPoint inInput = input()->mapTo(window.get(), QPoint(input()->width() - 4, 4));
  EXPECT_GT(QColor(shown.pixel(inInput)).lightness(), 200);

  type("00");
  EXPECT_EQ(input()->text(), "600");
  EXPECT_EQ(matches(), QStringList({"600000 示例银行", "600036 招商银行"}));
  type("03");
  EXPECT_EQ(matches(), QStringList({"600036 招商银行"}));
  type("9");
  EXPECT_EQ(matches(), QStringList());
  press(Qt::Key_Backspace);
  press(Qt::Key_Backspace);
  EXPECT_EQ(matches(), QStringList({"600000 示例银行", "600036 招商银行"}));
  EXPECT_EQ(chosenRow(), 0);
  EXPECT_EQ(window->session().currentFile(), "999999.txt");
}

// Typed text that finds nothing shows the line "无匹配" in the finder, not an empty box; Enter
// then opens nothing and the finder waits for other keys.
TEST_F(StockFinderWindowTest, NothingMatchingShowsTheLineNoMatch) {
  const auto noMatchShown = [this] {
    const QLabel* line = finder()->findChild<QLabel*>(QStringLiteral("stockFinderNoMatch"));
    if (line == nullptr || !line->isVisible()) return false;
    EXPECT_EQ(line->text(), "无匹配");
    EXPECT_TRUE(finder()->rect().contains(line->geometry())) << "inside the finder's frame";
    EXPECT_GT(line->height(), line->fontMetrics().height() - 1);
    return true;
  };
  press('6');
  ASSERT_TRUE(finderShown());
  EXPECT_FALSE(noMatchShown());
  type("9");
  EXPECT_EQ(matches(), QStringList());
  EXPECT_TRUE(noMatchShown());
  // The line is drawn: dark text on the finder's light background.
  QLabel* line = finder()->findChild<QLabel*>(QStringLiteral("stockFinderNoMatch"));
  ASSERT_NE(line, nullptr);
  const QImage shown = line->grab().toImage();
  int dark = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) dark += QColor(shown.pixel(x, y)).lightness() < 128;
  EXPECT_GT(dark, 10);

  press(Qt::Key_Return);
  EXPECT_TRUE(finderShown());
  EXPECT_EQ(window->session().currentFile(), "999999.txt");

  press(Qt::Key_Backspace);
  EXPECT_FALSE(noMatchShown());
  EXPECT_EQ(matches().size(), 3);
  // Letters that are no initials, a name that no stock has.
  input()->clear();
  EXPECT_FALSE(noMatchShown()) << "an empty input line only waits";
  type("qq");
  EXPECT_TRUE(noMatchShown());
  input()->setText(QStringLiteral("石油"));
  EXPECT_TRUE(noMatchShown());
  input()->setText(QStringLiteral("银行"));
  EXPECT_FALSE(noMatchShown());
  EXPECT_EQ(matches().size(), 4);
}

TEST_F(StockFinderWindowTest, LettersFindByPinyinInEitherCaseAndAnInputMethodByName) {
  press('z');
  ASSERT_TRUE(finderShown());
  EXPECT_EQ(matches(), QStringList({"600036 招商银行"}));
  press(Qt::Key_Escape);
  ASSERT_FALSE(finderShown());

  press('S', Qt::ShiftModifier);
  ASSERT_TRUE(finderShown());
  EXPECT_EQ(input()->text(), "S");
  // ZSYH and GSYH also contain an S but are not listed: initials are matched from their start.
  EXPECT_EQ(matches(), QStringList({"600000 示例银行"}));
  type("ly");
  EXPECT_EQ(matches(), QStringList({"600000 示例银行"}));

  // Cleared, then a name committed by an input method.
  input()->selectAll();
  press(Qt::Key_Backspace);
  // An empty input offers nothing, rather than every file.
  EXPECT_EQ(matches(), QStringList());
  QInputMethodEvent commit;
  commit.setCommitString(QStringLiteral("银行"));
  QApplication::sendEvent(input(), &commit);
  // A name is matched anywhere in it, here at its end. Row 0 and the last row of the table share
  // code 1, so 000001 appearing as 平安银行 also shows that row 0 was passed over.
  EXPECT_EQ(matches(), QStringList({"000001 平安银行", "600000 示例银行", "600036 招商银行",
                                    "601398 工商银行"}));
}

TEST_F(StockFinderWindowTest, EnterOpensTheChosenFileAsTheQuoteListDoes) {
  trigger("munKN4");  // KN=610: the load returns to 144
  const std::vector<long long> before = serials();
  type("60");
  ASSERT_TRUE(finderShown());
  EXPECT_EQ(input()->text(), "60");
  press(Qt::Key_Return);

  EXPECT_FALSE(finderShown());
  const session::ChartSession& state = window->session();
  EXPECT_EQ(state.currentFile(), "600000.txt");
  EXPECT_EQ(window->statusPanel(1), "600000 示例银行");
  ASSERT_EQ(state.series().rows(), 300u);
  EXPECT_EQ(state.series()(quotes::kClose, 299), 50.0 + 299);
  EXPECT_EQ(state.view().kn, 144);
  const std::vector<long long> after = serials();
  EXPECT_GT(after[0], before[0]);
  EXPECT_LT(after[0], after[2]) << "price, volume, dispersion";
  EXPECT_LT(after[2], after[1]);
  EXPECT_TRUE(dialogs.asked.empty());

  // The keys are the chart's again: ↑ is the shorter window length.
  press(Qt::Key_Up);
  EXPECT_EQ(state.view().kn, 89);
}

TEST_F(StockFinderWindowTest, ArrowsChooseAnotherMatchWithinTheList) {
  type("60");
  ASSERT_EQ(matches().size(), 3);
  press(Qt::Key_Down);
  EXPECT_EQ(chosenRow(), 1);
  press(Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_FALSE(finderShown());
  EXPECT_EQ(window->session().currentFile(), "600036.txt");
  EXPECT_EQ(window->statusPanel(1), "600036 招商银行");
  EXPECT_EQ(window->session().series().rows(), 250u);

  type("60");
  for (int i = 0; i < 5; ++i) press(Qt::Key_Down);
  EXPECT_EQ(chosenRow(), 2) << "the last match";
  press(Qt::Key_Up);
  press(Qt::Key_Up);
  press(Qt::Key_Up);
  EXPECT_EQ(chosenRow(), 0) << "the first match";
  press(Qt::Key_Down);
  press(Qt::Key_Down);
  press(Qt::Key_Return);
  EXPECT_EQ(window->session().currentFile(), "601398.txt");
}

TEST_F(StockFinderWindowTest, EscClosesItWithNothingChanged) {
  press(Qt::Key_Left);  // the crosshair on the bar before the newest
  QWidget* barLine = window->findChild<QWidget*>("LIN_KXX0");
  ASSERT_TRUE(barLine->isVisible());
  const QString date = window->statusPanel(3);
  const std::vector<long long> before = serials();

  type("60003");
  ASSERT_TRUE(finderShown());
  EXPECT_EQ(input()->text(), "60003");
  EXPECT_EQ(matches(), QStringList({"600036 招商银行"}));
  press(Qt::Key_Escape);
  EXPECT_FALSE(finderShown());
  EXPECT_EQ(window->session().currentFile(), "999999.txt");
  EXPECT_EQ(window->statusPanel(1), "999999 上证指数");
  EXPECT_EQ(window->statusPanel(3), date);
  EXPECT_EQ(serials(), before) << "nothing drawn";
  EXPECT_TRUE(barLine->isVisible()) << "the Esc was the finder's, not the crosshair's";

  // The chart has the keys again.
  press(Qt::Key_Left);
  EXPECT_NE(window->statusPanel(3), date);
}

TEST_F(StockFinderWindowTest, OpensUnderThePointersPanelOverTheFilesTheDirectoryHoldsNow) {
  writeQuote("600519.txt", quoteBars(150, 90));  // written after the start
  moveMouse(2, {1000, 500});
  press('6');
  ASSERT_TRUE(finderShown());
  EXPECT_EQ(finder()->mapTo(window.get(), QPoint(0, 0)),
            panel(2)->mapTo(window.get(), QPoint(0, 0)));
  type("005");
  EXPECT_EQ(matches(), QStringList({"600519.txt"}));  // not in the code table: its file name
  press(Qt::Key_Return);
  EXPECT_EQ(window->session().currentFile(), "600519.txt");
  EXPECT_EQ(window->session().series().rows(), 150u);
}

TEST_F(StockFinderWindowTest, AClickElsewhereOrTheFocusLeavingClosesIt) {
  press('6');
  ASSERT_TRUE(finderShown());
  QTest::mouseClick(panel(1), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
  EXPECT_FALSE(finderShown());
  EXPECT_EQ(window->session().currentFile(), "999999.txt");

  // The focus going to another control closes it and stays there.
  trigger("munIndex");
  auto* quoteList = window->findChild<QListWidget*>("LST_GZ");
  press('6');
  ASSERT_TRUE(finderShown());
  quoteList->setFocus(Qt::TabFocusReason);
  EXPECT_FALSE(finderShown());
  EXPECT_EQ(QApplication::focusWidget(), quoteList);
  trigger("munIndex");
  window->setFocus();

  // A click on a match opens it.
  type("6000");
  ASSERT_TRUE(finderShown());
  QListWidget* list = finder()->matches();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                    list->visualItemRect(list->item(0)).center());
  EXPECT_FALSE(finderShown());
  EXPECT_EQ(window->session().currentFile(), "600000.txt");
}

TEST_F(StockFinderWindowTest, OpensAboveTheQuoteList) {
  // Opened and closed once first, so that the list is raised between two openings and the second
  // has to come out above it.
  press('6');
  press(Qt::Key_Escape);
  trigger("munIndex");  // the list, raised over the chart's top-left corner
  ASSERT_TRUE(window->findChild<QListWidget*>("LST_GZ")->isVisible());
  press('6');
  ASSERT_TRUE(finderShown());
  QWidget* area = window->centralWidget();
  // childAt returns the innermost widget at the point, which may be the finder's input or list, so
  // a descendant counts as well.
  const QWidget* top = area->childAt(finder()->geometry().center());
  EXPECT_TRUE(top == finder() || finder()->isAncestorOf(top));
}

TEST_F(StockFinderWindowTest, DoesNotOpenForCommandKeysTheQuoteListOrTheCard) {
  press('6', Qt::ControlModifier);
  press('a', Qt::AltModifier);
  EXPECT_FALSE(finderShown());

  trigger("munIndex");
  auto* list = window->findChild<QListWidget*>("LST_GZ");
  ASSERT_TRUE(list->isVisible());
  list->setFocus();
  press('a');
  press('6');
  EXPECT_FALSE(finderShown());
  trigger("munIndex");  // hidden again
  window->setFocus();

  // The card over the chart, without the focus.
  type("600000");
  press(Qt::Key_Return);
  ASSERT_EQ(window->session().currentFile(), "600000.txt");
  trigger("munXx");
  auto* card = window->findChild<info::InfoCard*>("PIC_GP");
  ASSERT_TRUE(card->isVisible());
  press('6');
  EXPECT_FALSE(finderShown());
  card->hide();
  press('6');
  EXPECT_TRUE(finderShown());
}

}  // namespace
}  // namespace app::testing
