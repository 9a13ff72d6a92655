/*
 * Checks the stock information card on a real, shown widget window, with scripted dialogs in place
 * of message boxes. The fixture writes a small code table file, loads it into the shared program
 * state and builds the pane over it. Each test then calls open with a code or with none, and reads
 * the outcome from the pane's visibility and row, the program's current code and the recorded
 * dialogs.
 */
#include "app/info_card_pane.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include "app/program.h"
#include "info/info_card.h"
#include "quotes/code_table.h"
#include "scripted_dialogs.h"

namespace app::testing {
namespace {

// The card on a plain window, over a code table of two stocks (row 0 is never a stock's).
class InfoCardPaneTest : public ::testing::Test {
 protected:
  QTemporaryDir programDir;
  ScriptedDialogs dialogs;
  Program program;
  // Declared after dialogs and program, so it is destroyed before them, along with its child
  // widgets.
  QWidget window;
  InfoCardPane* pane = nullptr;

  void SetUp() override {
    program.folders = ProgramFolders::beside(programDir.path());
    QFile dm(programDir.filePath("dm.txt"));
    ASSERT_TRUE(dm.open(QIODevice::WriteOnly));
    dm.write(QStringLiteral(
                 "000000,表头\t-\t-\t-\t-\t-\t-\t-\t-\t-\t-\r\n"
                 "600000,浦发银行\tx\t2900亿\t1.25\t0.45\t13.2\t6.8\t银行\t上海\t2023\t1999\r\n"
                 "600036,招商银行\tx\t9000亿\t2.50\t0.90\t26.4\t7.0\t银行\t深圳\t2023\t2002\r\n")
                 .toUtf8());
    // Closing flushes QFile's buffer; the loader reopens the file by name and could otherwise find
    // it empty or cut short.
    dm.close();
    ASSERT_TRUE(quotes::loadCodeTableFile(program.codeTable, dm.fileName().toStdString()));
    auto* area = new QWidget(&window);
    window.resize(600, 600);
    area->resize(600, 600);
    pane = new InfoCardPane(window, *area, 15.0, program, dialogs);
    // A widget counts as visible only while its ancestors are shown, so the visibility checks
    // depend on this.
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
};

TEST_F(InfoCardPaneTest, ShowsTheStocksRowAndHidesOnClose) {
  ASSERT_FALSE(pane->isVisible());
  const struct {
    std::string code;
    const char* name;
  } cases[] = {{"600036", "招商银行"}, {"600000", "浦发银行"}};
  // The later table row comes first, so a pane that kept its previous row would fail the second
  // pass.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    pane->open(c.code);
    EXPECT_TRUE(pane->isVisible());
    ASSERT_GE(pane->stockInfo().size(), 2U);
    EXPECT_EQ(pane->stockInfo()[0], c.code);
    EXPECT_EQ(pane->stockInfo()[1], c.name);
    EXPECT_EQ(program.obvCode, c.code);
    pane->close();
    EXPECT_FALSE(pane->isVisible());
  }
  EXPECT_TRUE(dialogs.asked.empty());
}

TEST_F(InfoCardPaneTest, AFileWithoutAStockIsToldAndACodeTheTableLacksShowsNothing) {
  pane->open(std::nullopt);
  EXPECT_EQ(dialogs.messages(), QStringList{"请选择股票查询基本资料!"});
  EXPECT_FALSE(pane->isVisible());
  EXPECT_EQ(program.obvCode, "");

  // Drops the message from the first open, so the emptiness check below covers only the unlisted
  // code.
  dialogs.asked.clear();
  pane->open("601398");
  EXPECT_TRUE(dialogs.asked.empty());
  EXPECT_FALSE(pane->isVisible());
  EXPECT_TRUE(pane->stockInfo().empty());
}

TEST_F(InfoCardPaneTest, AClickOnTheCardIsReported) {
  pane->open("600000");
  QSignalSpy clicked(pane, &InfoCardPane::clicked);
  QTest::mouseClick(&pane->card(), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(clicked.count(), 1);
}

}  // namespace
}  // namespace app::testing
