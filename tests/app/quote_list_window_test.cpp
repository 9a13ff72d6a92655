#include <dirent.h>

#include <QDir>
#include <QListWidget>
#include <QTest>
#include <algorithm>
#include <map>
#include <set>

#include "app/quote_list_fill.h"
#include "app/quote_list_pane.h"
#include "chart_keys.h"
#include "event_loop_gap.h"
#include "quotes/quote_file.h"
#include "quotes/quote_list.h"
#include "window_fixture.h"

namespace app::testing {
namespace {

// Names enough for the list to take several slices on any machine.
constexpr int kSeveralSlicesOfNames = 20000;

// A record item of dm.txt named `name`.
QByteArray record(const char* name) {
  return QByteArray(name) + "\tx\tfmv\trr\teps\tnav\tpe\tind\treg\trp\tld";
}

// The quote directory is a folder of its own (set.ini points there), so that only the files a
// test writes are listed: the program directory also holds dm.txt.
class QuoteListWindowTest : public WindowTest {
 protected:
  void SetUp() override {
    // Row 0 is never found by the name lookups.
    writeFile("dm.txt", "1," + record("零行股票") + "\r\n600000," + record("浦发银行") + "\r\n1," +
                            record("平安银行") + "\r\n");
    useQuoteDir("quotes");
    writeQuote("999999.txt", quoteBars(200, 10));
  }

  // Creates programDir/`folder` and makes it the quote directory in set.ini.
  void useQuoteDir(const QString& folder) {
    ASSERT_TRUE(QDir(programDir.path()).mkpath(folder));
    quoteDir = programDir.filePath(folder) + "/";
    writeFile("set.ini", quoteDir.toUtf8() + "\r\n");
  }

  void writeQuote(const QString& name, const QByteArray& bytes) {
    writeFile(quoteDir + name, bytes);
  }

  QListWidget* list() const { return window->findChild<QListWidget*>("LST_GZ"); }
  QuoteListFill* fill() const { return window->findChild<QuoteListFill*>(); }

  QStringList rows() const {
    QStringList texts;
    for (int i = 0; i < list()->count(); ++i) texts << list()->item(i)->text();
    return texts;
  }

  // Opens the list and waits for its filling to end.
  void openList() {
    trigger("munIndex");
    ASSERT_FALSE(list()->isHidden());
    QTRY_VERIFY_WITH_TIMEOUT(!fill()->isRunning(), 20000);
  }

  // The running number of each *.txt name of the quote directory, in the order the file system
  // returns them (every match counts, listed or not).
  std::map<std::string, int> numbersByName() const {
    std::map<std::string, int> numbers;
    DIR* dir = ::opendir(quoteDir.toStdString().c_str());
    if (dir == nullptr) return numbers;
    int k = 0;
    while (const dirent* entry = ::readdir(dir))
      if (quotes::isQuoteFileName(entry->d_name) && entry->d_type == DT_REG)
        numbers[entry->d_name] = ++k;
    ::closedir(dir);
    return numbers;
  }

  // A real click on the row whose text starts with `text`.
  void clickRow(const QString& text) {
    const QList<QListWidgetItem*> found = list()->findItems(text, Qt::MatchStartsWith);
    ASSERT_EQ(found.size(), 1) << text.toStdString();
    const QRect place = list()->visualItemRect(found.front());
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, Qt::NoModifier, place.center());
  }

  std::vector<long long> serials() const {
    return {window->panel(0)->drawSerial(), window->panel(1)->drawSerial(),
            window->panel(2)->drawSerial()};
  }

  void showWindow() {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }

  QString quoteDir;
};

TEST_F(QuoteListWindowTest, NumbersEveryTxtFileAndListsTenCharacterNamesWithTheirNames) {
  writeQuote("600000.txt", quoteBars(200, 50));
  writeQuote("SH600000.txt", quoteBars(200, 60));
  writeQuote("000001.txt", quoteBars(200, 70));
  writeQuote("123456.txt", quoteBars(200, 80));
  writeQuote("README.md", "not a quote file");
  ASSERT_TRUE(QDir(quoteDir).mkdir("300000.txt"));
  startWindow();
  openList();

  const std::map<std::string, int> number = numbersByName();
  ASSERT_EQ(number.size(), 5u);
  // The rows in the directory's order, each with its running number among all *.txt files.
  std::vector<std::pair<int, QString>> expected{
      {number.at("600000.txt"), "600000 浦发银行"},
      {number.at("000001.txt"), "000001 平安银行"},
      {number.at("123456.txt"), "123456.txt"},        // a code without a table row
      {number.at("999999.txt"), "999999 上证指数"}};  // an index without a table row
  std::sort(expected.begin(), expected.end());
  QStringList expectedRows;
  for (const auto& [k, name] : expected) expectedRows << QString::number(k) + " " + name;
  EXPECT_EQ(rows(), expectedRows);
  EXPECT_EQ(feature<QuoteListPane>().fileNames(),
            (std::map<int, std::string>{{number.at("600000.txt"), "600000.txt"},
                                        {number.at("000001.txt"), "000001.txt"},
                                        {number.at("123456.txt"), "123456.txt"},
                                        {number.at("999999.txt"), "999999.txt"}}));
}

TEST_F(QuoteListWindowTest, AClickLoadsTheRowsFileDrawsPriceVolumeDispersionAndHidesTheList) {
  writeQuote("600000.txt", quoteBars(300, 50));
  writeQuote("SH600000.txt", quoteBars(300, 60));
  writeQuote("000001.txt", quoteBars(250, 70));
  startWindow();
  showWindow();
  trigger("munKN4");  // KN=610: the load returns to 144
  openList();
  const int k = numbersByName().at("000001.txt");

  clickRow(QString::number(k) + " 000001");
  const session::ChartSession& state = window->session();
  EXPECT_EQ(state.currentFile(), "000001.txt");
  ASSERT_EQ(state.series().rows(), 250u);
  EXPECT_EQ(state.series()(quotes::kClose, 249), 70.0 + 249);
  EXPECT_EQ(state.view().kn, 144);
  const std::vector<long long> s = serials();
  EXPECT_LT(s[0], s[2]);
  EXPECT_LT(s[2], s[1]);
  EXPECT_TRUE(list()->isHidden());
  EXPECT_TRUE(dialogs.asked.empty());
}

TEST_F(QuoteListWindowTest, ARowWithoutAStoredNameReloadsTheCurrentFile) {
  startWindow();
  showWindow();
  openList();
  writeQuote("999999.txt", quoteBars(180, 90));  // changed on disk since the start
  list()->addItem("99 600000 浦发银行");         // no name is stored under 99
  const long long before = window->panel(0)->drawSerial();

  clickRow("99 ");
  const session::ChartSession& state = window->session();
  EXPECT_EQ(state.currentFile(), "999999.txt");
  ASSERT_EQ(state.series().rows(), 180u) << "the current file is loaded again";
  EXPECT_EQ(state.series()(quotes::kClose, 179), 90.0 + 179);
  const std::vector<long long> s = serials();
  EXPECT_GT(s[0], before);
  EXPECT_LT(s[0], s[2]);
  EXPECT_LT(s[2], s[1]);
  EXPECT_TRUE(list()->isHidden());
}

TEST_F(QuoteListWindowTest, ASecondChoiceHidesTheListWithoutFillingItAgain) {
  writeQuote("600000.txt", quoteBars(200, 50));
  startWindow();
  openList();
  const QStringList first = rows();
  ASSERT_EQ(first.size(), 2);

  writeQuote("000001.txt", quoteBars(200, 70));
  useQuoteDir("other");  // set.ini is read again even when the list only closes
  trigger("munIndex");
  EXPECT_TRUE(list()->isHidden());
  EXPECT_FALSE(fill()->isRunning());
  QTest::qWait(20);
  EXPECT_EQ(rows(), first);
  EXPECT_EQ(window->session().quoteDir(), quoteDir.toStdString());

  // The next opening lists what the (new) directory holds now.
  writeQuote("000001.txt", quoteBars(200, 70));
  openList();
  EXPECT_EQ(rows(), QStringList({"1 000001 平安银行"}));
  EXPECT_EQ(feature<QuoteListPane>().fileNames(), (std::map<int, std::string>{{1, "000001.txt"}}));
}

TEST_F(QuoteListWindowTest, EventsRunBetweenTheNamesOfALargeDirectory) {
  for (int i = 0; i < 300; ++i) writeQuote(QStringLiteral("6%1.txt").arg(i, 5, 10, QChar('0')), "");
  startWindow();
  showWindow();

  // Posted before the filling starts: it runs while names are still coming.
  int rowsWhenRun = -1;
  bool runningWhenRun = false;
  QMetaObject::invokeMethod(
      window.get(),
      [&] {
        rowsWhenRun = list()->count();
        runningWhenRun = fill()->isRunning();
      },
      Qt::QueuedConnection);
  trigger("munIndex");
  EXPECT_LT(list()->count(), 301) << "the handler returns before the directory is listed";
  QTRY_VERIFY_WITH_TIMEOUT(!fill()->isRunning(), 20000);
  EXPECT_EQ(list()->count(), 301);
  EXPECT_TRUE(runningWhenRun);
  EXPECT_LT(rowsWhenRun, 301);
}

TEST_F(QuoteListWindowTest, ClosingDuringTheFillingEndsItAndANewFillingHasOnlyItsOwnRows) {
  // Enough names for several slices on any machine.
  constexpr int kFiles = kSeveralSlicesOfNames;
  for (int i = 0; i < kFiles; ++i)
    writeQuote(QStringLiteral("6%1.txt").arg(i, 5, 10, QChar('0')), "");
  startWindow();
  showWindow();

  trigger("munIndex");
  // One pass of the event loop at a time, so that the filling is caught in its middle.
  for (int turn = 0; turn < 1000 && list()->count() < 10; ++turn) QCoreApplication::processEvents();
  ASSERT_GE(list()->count(), 10);
  ASSERT_TRUE(fill()->isRunning()) << "the filling should still be running";
  trigger("munIndex");
  EXPECT_TRUE(list()->isHidden());
  EXPECT_FALSE(fill()->isRunning());
  const int stoppedAt = list()->count();
  QTest::qWait(50);
  EXPECT_EQ(list()->count(), stoppedAt) << "a closed list gets no further rows";

  // Another directory, with other names, for the next opening.
  useQuoteDir("second");
  for (int i = 0; i < kFiles; ++i)
    writeQuote(QStringLiteral("7%1.txt").arg(i, 5, 10, QChar('0')), "");
  trigger("munIndex");
  ASSERT_FALSE(list()->isHidden());
  QTRY_VERIFY_WITH_TIMEOUT(!fill()->isRunning(), 30000);

  ASSERT_EQ(list()->count(), kFiles);
  std::set<int> numbers;
  for (const QString& row : rows()) {
    const QStringList parts = row.split(' ');
    ASSERT_EQ(parts.size(), 2) << row.toStdString();
    EXPECT_TRUE(parts[1].startsWith('7') && parts[1].endsWith(".txt")) << row.toStdString();
    numbers.insert(parts[0].toInt());
  }
  EXPECT_EQ(numbers.size(), std::size_t{kFiles});
  EXPECT_EQ(*numbers.begin(), 1);
  EXPECT_EQ(*numbers.rbegin(), kFiles);
  EXPECT_EQ(feature<QuoteListPane>().fileNames().size(), std::size_t{kFiles});
}

TEST_F(QuoteListWindowTest, AWholeMarketIsListedInEnumerationOrderWhileEventsKeepRunning) {
  // A directory of the whole market's size, its dm.txt naming every stock.
  constexpr int kStocks = 5300;
  QByteArray codes = "1," + record("零行股票") + "\r\n";
  for (int i = 0; i < kStocks; ++i) {
    const QByteArray code = QByteArray::number(600000 + i);
    codes += code + "," + record(("股票" + code).constData()) + "\r\n";
    writeQuote(QString::fromLatin1(code + ".txt"), "");
  }
  writeFile("dm.txt", codes);
  writeQuote("SH600000.txt", "");  // counted, not listed
  startWindow();
  showWindow();

  EventLoopGapMonitor gaps;
  gaps.start();
  openList();
  gaps.stop();
  // A slice and one pass of events take well under 16 ms (bench/quote_list_qt_bench measures
  // it); a test sharing the machine with others holds the window to the general bound.
  EXPECT_LE(gaps.longestGapMs(), kLongestAllowedGapMs);

  const std::map<std::string, int> numbers = numbersByName();
  ASSERT_EQ(numbers.size(), std::size_t{kStocks + 2});
  const QStringList shown = rows();
  ASSERT_EQ(shown.size(), kStocks + 1);
  int previous = 0;
  for (const QString& row : shown) {
    const QStringList parts = row.split(' ');
    ASSERT_EQ(parts.size(), 3) << row.toStdString();
    const std::string name = parts[1].toStdString() + ".txt";
    ASSERT_TRUE(numbers.count(name)) << row.toStdString();
    EXPECT_EQ(parts[0].toInt(), numbers.at(name)) << row.toStdString();
    EXPECT_GT(parts[0].toInt(), previous) << "rows keep the enumeration order";
    previous = parts[0].toInt();
    EXPECT_EQ(parts[2], parts[1] == "999999" ? "上证指数" : "股票" + parts[1]);
    EXPECT_EQ(feature<QuoteListPane>().fileNames().at(parts[0].toInt()), name);
  }
}

TEST_F(QuoteListWindowTest, AClickDuringTheFillingOpensTheFileOfItsRow) {
  for (int i = 0; i < kSeveralSlicesOfNames; ++i)
    writeQuote(QStringLiteral("6%1.txt").arg(i, 5, 10, QChar('0')), "");
  startWindow();
  showWindow();

  trigger("munIndex");
  // The first slice lists some names, then events run before the next one.
  for (int turn = 0; turn < 1000 && list()->count() < 2; ++turn) QCoreApplication::processEvents();
  ASSERT_GE(list()->count(), 2);
  ASSERT_TRUE(fill()->isRunning()) << "the filling should still be running";
  const QString second = list()->item(1)->text();
  const int number = second.section(' ', 0, 0).toInt();
  const std::string name = feature<QuoteListPane>().fileNames().at(number);
  writeQuote(QString::fromStdString(name), quoteBars(200, 30));
  const std::vector<long long> before = serials();

  clickRow(second);
  EXPECT_EQ(window->session().currentFile(), name);
  EXPECT_EQ(window->statusPanel(1), second.section(' ', 1));
  EXPECT_TRUE(list()->isHidden());
  EXPECT_FALSE(fill()->isRunning()) << "the click ends the filling";
  EXPECT_NE(serials(), before);
}

TEST_F(QuoteListWindowTest, AnEmptyOrMissingQuoteDirectoryGivesAnEmptyList) {
  startWindow();
  openList();
  ASSERT_EQ(list()->count(), 1);
  trigger("munIndex");  // close
  writeFile("set.ini", (programDir.filePath("missing") + "/\r\n").toUtf8());
  openList();
  EXPECT_EQ(list()->count(), 0);
  EXPECT_TRUE(feature<QuoteListPane>().fileNames().empty());
  EXPECT_TRUE(dialogs.asked.empty());
}

TEST_F(QuoteListWindowTest, AClickOpensTheFileOfTheRowsOwnNumberNotOfItsText) {
  writeQuote("600000.txt", quoteBars(220, 50));
  writeQuote("000001.txt", quoteBars(250, 70));
  startWindow();
  showWindow();
  openList();
  const std::map<std::string, int> numbers = numbersByName();
  const int k = numbers.at("000001.txt");
  QListWidgetItem* row = list()->findItems(QString::number(k) + " ", Qt::MatchStartsWith).front();
  EXPECT_EQ(QuoteListFill::rowNumberOf(*row), k);

  // The row's text says another row's number: the click still opens the file behind this row,
  // as the number is kept beside the text and never read out of it.
  row->setText(QString::number(numbers.at("600000.txt")) + " 000001 平安银行");
  QTest::mouseClick(list()->viewport(), Qt::LeftButton, Qt::NoModifier,
                    list()->visualItemRect(row).center());
  EXPECT_EQ(window->session().currentFile(), "000001.txt");
  EXPECT_EQ(window->session().series().rows(), 250u);
}

// The rows a new filling would give now: every ten-character name with its running number
// among all *.txt names, in the directory's order, shown as `shownAs` names it.
QStringList freshRows(const std::map<std::string, int>& numbers,
                      const std::map<std::string, QString>& shownAs) {
  std::vector<std::pair<int, QString>> rows;
  for (const auto& [name, k] : numbers)
    if (name.size() == 10) rows.emplace_back(k, QString::number(k) + " " + shownAs.at(name));
  std::sort(rows.begin(), rows.end());
  QStringList texts;
  for (const auto& row : rows) texts << row.second;
  return texts;
}

TEST_F(QuoteListWindowTest, TheShownListFollowsFilesAddedAndRemovedInPlace) {
  writeQuote("600000.txt", quoteBars(200, 50));
  writeQuote("SH600000.txt", quoteBars(200, 60));
  writeQuote("000001.txt", quoteBars(250, 70));
  writeQuote("123456.txt", quoteBars(200, 80));
  startWindow();
  showWindow();
  openList();
  // A keyboard user reaches the list with Tab.
  for (int tabs = 0; tabs < 8 && QApplication::focusWidget() != list(); ++tabs)
    typeKey(Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), list());
  std::map<std::string, QString> shownAs{
      {"999999.txt", "999999 上证指数"}, {"600000.txt", "600000 浦发银行"},
      {"000001.txt", "000001 平安银行"}, {"123456.txt", "123456.txt"},
      {"300001.txt", "300001.txt"},      {"600010.txt", "600010.txt"}};
  ASSERT_EQ(rows(), freshRows(numbersByName(), shownAs));
  // The user walks the list with the keys onto 000001's row.
  const QString chosen = QStringLiteral(" 000001 平安银行");
  for (int step = 0; step < list()->count() &&
                     !(list()->currentItem() && list()->currentItem()->text().endsWith(chosen));
       ++step)
    typeKey(Qt::Key_Down);
  ASSERT_TRUE(list()->currentItem()->text().endsWith(chosen));
  QListWidgetItem* const chosenRow = list()->currentItem();
  QListWidgetItem* const keptRow = list()->findItems(" 600000 ", Qt::MatchContains).front();

  // A writer adds files (created, renamed in), removes others (one that used up a number).
  writeQuote("300001.txt", quoteBars(100, 5));
  writeQuote("600010.txt.part", quoteBars(100, 5));
  ASSERT_TRUE(QFile::rename(quoteDir + "600010.txt.part", quoteDir + "600010.txt"));
  ASSERT_TRUE(QFile::remove(quoteDir + "123456.txt"));
  ASSERT_TRUE(QFile::remove(quoteDir + "SH600000.txt"));
  const std::map<std::string, int> numbers = numbersByName();
  QTRY_COMPARE(rows(), freshRows(numbers, shownAs));
  std::map<int, std::string> stored;
  for (const auto& [name, k] : numbers)
    if (name.size() == 10) stored[k] = name;
  EXPECT_EQ(feature<QuoteListPane>().fileNames(), stored);

  // In place: the rows of files still there are the same rows, the choice still on its file.
  EXPECT_EQ(list()->findItems(" 600000 ", Qt::MatchContains).front(), keptRow);
  EXPECT_EQ(list()->currentItem(), chosenRow);
  EXPECT_TRUE(chosenRow->isSelected());
  EXPECT_EQ(chosenRow->text(), QString::number(numbers.at("000001.txt")) + chosen);
  typeKey(Qt::Key_Return);
  EXPECT_EQ(window->session().currentFile(), "000001.txt");
  EXPECT_EQ(window->session().series().rows(), 250u);
  EXPECT_TRUE(list()->isHidden());
}

TEST_F(QuoteListWindowTest, WithoutAutoRefreshTheListKeepsWhatItListed) {
  writeQuote("600000.txt", quoteBars(200, 50));
  startWindow();
  showWindow();
  trigger("munAuto");
  ASSERT_FALSE(action("munAuto")->isChecked());
  openList();
  const QStringList listed = rows();
  ASSERT_EQ(listed.size(), 2);
  writeQuote("000001.txt", quoteBars(250, 70));
  ASSERT_TRUE(QFile::remove(quoteDir + "600000.txt"));
  QTest::qWait(3 * QuoteListFill::kGatherMs + 200);
  EXPECT_EQ(rows(), listed);
  // Turned on again, it follows what came and went meanwhile.
  trigger("munAuto");
  QTRY_VERIFY(rows().filter(" 600000 ").isEmpty());
  EXPECT_EQ(rows().size(), 2);
  EXPECT_EQ(rows().filter(" 000001 平安银行").size(), 1) << rows().join('|').toStdString();
}

}  // namespace
}  // namespace app::testing
