// The current file's display name (status panel 1, the "800*600" captions) and its stock code
// ("基本信息", "能量K线") are named when CurrentFile changes and when the code table is read again.
#include <QFile>
#include <QListWidget>
#include <QTest>
#include <optional>

#include "app/quote_list_fill.h"
#include "app/quote_list_pane.h"
#include "scripted_http_server.h"
#include "window_fixture.h"

namespace app::testing {
namespace {

// One dm.txt record: code, comma, eleven tab-separated fields.
QByteArray recordLine(const char* code, const QString& name) {
  return QString::fromLatin1(code).toUtf8() + ',' + name.toUtf8() +
         "\t-\t12.5\t3.1\t0.45\t5.20\t18.3\t银行\t上海\t2019-12-31\t1999-11-10\r\n";
}

// A first row that lookups skip, then the stocks.
QByteArray tableOf(const QByteArray& records) {
  return recordLine("000000", QStringLiteral("表头")) + records;
}

class CurrentFileNamesTest : public WindowTest {
 protected:
  void SetUp() override {
    writeFile("999999.txt", quoteBars(300));
    writeFile("600000.txt", quoteBars(200, 50));
    writeFile("600036.txt", quoteBars(200, 60));
    writeFile("dm.txt", tableOf(recordLine("600000", QStringLiteral("浦发银行"))));
    startWindow();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    dialogs.asked.clear();
  }

  QListWidget* list() const { return window->findChild<QListWidget*>(QStringLiteral("LST_GZ")); }

  void openList() {
    trigger("munIndex");
    ASSERT_FALSE(list()->isHidden());
    QTRY_VERIFY_WITH_TIMEOUT(!window->findChild<QuoteListFill*>()->isRunning(), 20000);
  }

  // A click on the open list's row of `file`.
  void clickRowOf(const std::string& file) {
    QListWidget* list = this->list();
    std::optional<int> number;
    for (const auto& [k, name] : feature<QuoteListPane>().fileNames())
      if (name == file) number = k;
    ASSERT_TRUE(number) << file;
    const QList<QListWidgetItem*> rows =
        list->findItems(QStringLiteral("%1 ").arg(*number), Qt::MatchStartsWith);
    ASSERT_EQ(rows.size(), 1) << file;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->visualItemRect(rows.front()).center());
    ASSERT_TRUE(list->isHidden()) << "the click loaded " << file;
  }

  // Opens the quote file list and clicks the row of `file`.
  void choose(const std::string& file) {
    openList();
    clickRowOf(file);
  }

  // "更新代码" answered Yes, the server giving `table`.
  void updateCodes(const QByteArray& table) {
    ScriptedHttpServer server;
    ASSERT_TRUE(server.isListening());
    server.route("/dm.txt", ScriptedResponse::complete(200, "OK", table));
    program.serverBaseUrl = server.baseUrl();
    dialogs.yesNoAnswers = {true};
    trigger("munDm");
    ASSERT_EQ(dialogs.messages(), QStringList{"股票代码更新完成!"});
    dialogs.asked.clear();
  }

  // What "基本信息" says, empty when it shows the card for `obvCode`.
  QString cardRefusal() {
    dialogs.asked.clear();
    program.obvCode.clear();
    trigger("munXx");
    const QStringList told = dialogs.messages();
    dialogs.asked.clear();
    return told.join('|');
  }
};

TEST_F(CurrentFileNamesTest, TheNamesFollowTheCodeTableThatUpdateCodesReadsAgain) {
  choose("600000.txt");
  EXPECT_EQ(window->statusPanel(1), "600000 浦发银行");
  EXPECT_EQ(cardRefusal(), "");
  EXPECT_EQ(program.obvCode, "600000");

  // The new table drops 600000 and adds 600036: the shown file loses its name and code at once,
  // before any load.
  updateCodes(tableOf(recordLine("600036", QStringLiteral("招商银行"))));
  trigger("munKN2");
  EXPECT_EQ(window->statusPanel(1), "600000.txt");
  EXPECT_EQ(cardRefusal(), "请选择股票查询基本资料!");
  trigger("munObv");
  EXPECT_EQ(dialogs.messages(), QStringList{"请选择股票查询能量K线!"});
  EXPECT_EQ(program.obvCode, "");

  choose("600036.txt");
  EXPECT_EQ(window->statusPanel(1), "600036 招商银行");
  EXPECT_EQ(cardRefusal(), "");
  EXPECT_EQ(program.obvCode, "600036");

  // A table that gives the stock another name renames it for the next caption.
  updateCodes(tableOf(recordLine("600036", QStringLiteral("招行新名"))));
  trigger("munM0");
  EXPECT_EQ(window->statusPanel(1), "600036 招行新名");
}

TEST_F(CurrentFileNamesTest, AChosenFileThatCannotBeLoadedIsNamedAsChosen) {
  // The list's click sets CurrentFile before the load: a file gone meanwhile is named in the
  // next caption over the bars still shown, and the card asks for its code.
  ASSERT_EQ(window->statusPanel(1), "999999 上证指数");
  EXPECT_EQ(cardRefusal(), "请选择股票查询基本资料!");
  openList();
  ASSERT_TRUE(QFile::remove(programDir.filePath(QStringLiteral("600000.txt"))));
  clickRowOf("600000.txt");
  ASSERT_EQ(dialogs.messages(),
            QStringList{QString::fromStdString(dirPath() + "600000.txt 文件不存在!")});
  EXPECT_EQ(window->session().series().rows(), 300u) << "the bars of 999999.txt stay";
  EXPECT_EQ(window->statusPanel(1), "999999 上证指数") << "nothing was built yet";
  trigger("munKN3");
  EXPECT_EQ(window->statusPanel(1), "600000 浦发银行");
  EXPECT_EQ(cardRefusal(), "");
  EXPECT_EQ(program.obvCode, "600000");
}

}  // namespace
}  // namespace app::testing
