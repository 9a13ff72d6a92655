/*
 * Checks the market scan, which reads the quote files of a directory and lists their verdicts in a
 * table that can be sorted and filtered. The fixture writes the code table and the directory
 * setting; a test adds quote files, starts the main window and chooses the scan command. Workers
 * do the reading, so the event loop must turn until the scan ends. Rows are then compared with
 * what a freshly loaded main window shows for the same file, or with the exported CSV. Later tests
 * cancel a scan, close its owner and change files under an open table.
 */
#include "app/market_scan_window.h"

#include <sys/stat.h>

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/market_scan_model.h"
#include "support/quote_text.h"
#include "tools/export_command.h"
#include "tools/sample_data.h"
#include "window_fixture.h"

namespace app::testing {
namespace {

using testing_support::QuoteBar;

// The part of a dm.txt row after the code and its comma. Tests depend on the name and the pinyin,
// which the filter line searches; the other nine fields are fillers.
QByteArray record(const char* name, const char* pinyin) {
  return QByteArray(name) + "\t" + pinyin + "\tfmv\trr\teps\tnav\tpe\tind\treg\trp\tld";
}

// Daily bars whose closes swing, so that the verdicts differ with `phase`.
QByteArray swingingBars(int count, double phase) {
  // A sine of period 2π · 9, about 57 bars, moves the close between 15 and 25. The phase decides
  // where in the swing the last bar falls: files of equal length but different phase end rising,
  // falling or turning, which gives the varied verdicts the tests need.
  const auto barAt = [phase](std::size_t i) {
    const double close = 20 + 5 * std::sin(double(i) / 9.0 + phase);
    return QuoteBar{testing_support::dateText(testing_support::kFirstDailyBar, long(i)),
                    testing_support::fixedText(close - 0.2, 2),
                    testing_support::fixedText(close + 0.5, 2),
                    testing_support::fixedText(close - 0.5, 2),
                    testing_support::fixedText(close, 2),
                    std::to_string(5000 + 7 * i)};
  };
  return QByteArray::fromStdString(testing_support::quoteHeader() +
                                   testing_support::quoteLines(std::size_t(count), barAt));
}

// Five-minute bars, closes rising.
QByteArray fiveMinuteBars(int count) {
  // Starts at 09:00 and runs on without a trading break: bar 299 is 1495 minutes later, at 09:55
  // the next day. Unlike the swinging bars, these lines have no header before them.
  const auto first = std::chrono::sys_days{testing_support::kFirstDailyBar} + std::chrono::hours{9};
  const auto barAt = [first](std::size_t i) {
    const double close = 8 + 0.01 * double(i);
    return QuoteBar{testing_support::minuteText(first, long(5 * i)),
                    testing_support::numberText(close),
                    testing_support::numberText(close + 0.02),
                    testing_support::numberText(close - 0.02),
                    testing_support::numberText(close),
                    std::to_string(300 + i)};
  };
  return QByteArray::fromStdString(testing_support::quoteLines(std::size_t(count), barAt));
}

// SetUp() leaves the window unstarted, so that a test can first fill the quote directory.
// 999999.txt is there from the beginning, which is why row counts for that directory are one above
// the listed files a test writes.
class MarketScanWindowTest : public WindowTest {
 protected:
  void SetUp() override {
    // Code 1 stands for 000001 and is given twice. The filter test finds 000001 under 银行, so the
    // stock takes its name from the later row, not from row 0, and a change to these rows changes
    // what the filters find.
    writeFile("dm.txt", "1," + record("零行股票", "LHGP") + "\r\n600000," +
                            record("浦发银行", "PFYH") + "\r\n1," + record("平安银行", "PAYH") +
                            "\r\n600036," + record("招商银行", "ZSYH") + "\r\n600519," +
                            record("贵州茅台", "GZMT") + "\r\n");
    ASSERT_TRUE(QDir(programDir.path()).mkpath("quotes"));
    quoteDir = programDir.filePath("quotes") + "/";
    writeFile("set.ini", quoteDir.toUtf8() + "\r\n");
    writeQuote("999999.txt", quoteBars(300, 3000));
  }

  void writeQuote(const QString& name, const QByteArray& bytes) {
    writeFile(quoteDir + name, bytes);
  }

  // The sample of a quote directory: stocks with different verdicts and periods, a short file,
  // and files that give no bars.
  void writeSampleFiles() {
    // With 999999.txt these make 8 listed files: the seven regular ones here and the index. The
    // FIFO must stay out of the list, because opening one for reading waits for a writer.
    writeQuote("600000.txt", swingingBars(400, 0.0));
    writeQuote("000001.txt", swingingBars(400, 2.0));
    writeQuote("600036.txt", fiveMinuteBars(300));
    writeQuote("600519.txt", swingingBars(100, 4.0));  // fewer bars than the window
    writeQuote("600100.txt", "");                      // empty
    writeQuote("600200.txt", "short\r\nno_separator_in_this_line\r\n");  // every line skipped
    // The size is taken from the array because a C string would end at the first zero byte; the -1
    // drops the closing zero the literal adds.
    static constexpr char kBinary[] = "\x00\x01\x02\xff\xfe binary \x00\x00";
    writeQuote("600300.txt", QByteArray(kBinary, sizeof kBinary - 1));
    ASSERT_EQ(::mkfifo((quoteDir + "600400.txt").toLocal8Bit().constData(), 0600), 0);
  }

  MarketScanWindow* scanWindow() const { return window->findChild<MarketScanWindow*>("FrmScan"); }
  template <typename T>
  T* control(const char* name) const {
    return scanWindow() ? scanWindow()->findChild<T*>(QString::fromLatin1(name)) : nullptr;
  }
  QTableView* table() const { return control<QTableView>("scanTable"); }

  // "市场扫描" chosen and its scan waited for.
  void scanToTheEnd() {
    // The rows arrive through the event loop, which the QTRY macro keeps running. A failed
    // assertion here leaves just this helper, not the calling test.
    trigger("munScan");
    ASSERT_NE(scanWindow(), nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(!scanWindow()->isScanning(), 30000);
  }

  // The texts of the shown rows in column `column`, top to bottom.
  QStringList column(int column) const {
    // Reads the view's model, so the texts come filtered and sorted; rowOf() searches the scan's
    // own model, which holds the rows whatever the filters hide.
    QStringList texts;
    for (int r = 0; r < table()->model()->rowCount(); ++r)
      texts << table()->model()->index(r, column).data().toString();
    return texts;
  }

  // The pointer leads into the model, so a row to be compared after another scan is copied first.
  // Null means that the file has no row.
  const session::ScanRow* rowOf(const std::string& fileName) const {
    const MarketScanModel& model = scanWindow()->model();
    for (int r = 0; r < model.rowCount(); ++r)
      if (model.row(r).fileName == fileName) return &model.row(r);
    return nullptr;
  }

  QString quoteDir;
};

TEST_F(MarketScanWindowTest, TheCommandComesAfterTheEnergyView) {
  startWindow();
  const QList<QAction*> items = window->menuBar()->actions();
  const auto energy = std::find_if(items.begin(), items.end(), [](const QAction* item) {
    return item->objectName() == QStringLiteral("munObv");
  });
  ASSERT_NE(energy, items.end());
  ASSERT_NE(energy + 1, items.end());
  EXPECT_EQ(energy[1]->objectName(), "munScan");
  EXPECT_EQ(energy[1]->text(), "市场扫描");
}

// Each scanned row says what a freshly started window shows for its file in the directory
// `folder` (with "/"): the verdicts of all rows.
std::set<std::string> expectRowsAgreeWithFreshWindows(const MarketScanModel& model,
                                                      Program& program, const QString& folder) {
  // A row without a verdict puts the empty string into the set, so it counts as one of the values.
  // Callers check the size, because agreement on a single verdict would prove little.
  std::set<std::string> verdicts;
  for (int r = 0; r < model.rowCount(); ++r) {
    const session::ScanRow& row = model.row(r);
    SCOPED_TRACE(row.fileName);
    // Each file gets its own window and dialogs, so neither a message nor a view carries over from
    // the row before. A file that cannot be read would raise a message, so this check suits
    // directories of readable files.
    ScriptedDialogs freshDialogs;
    FrmMain fresh(program, freshDialogs);
    fresh.setStartFile((folder + QString::fromStdString(row.fileName)).toStdString());
    fresh.load();
    EXPECT_TRUE(freshDialogs.asked.empty()) << "every listed file here loads";
    EXPECT_EQ(fresh.statusPanel(1).toStdString(), row.name);
    EXPECT_EQ(fresh.statusPanel(3).toStdString(), row.date);
    EXPECT_EQ(fresh.statusPanel(7).toStdString(), "收盘: " + row.close);
    EXPECT_EQ(fresh.statusPanel(8).toStdString(), "成交量: " + row.volume);
    EXPECT_EQ(fresh.statusPanel(9).toStdString(), row.signal);
    EXPECT_EQ(fresh.statusPanel(10).toStdString(), row.period);
    EXPECT_EQ(fresh.session().series().rows(), row.barsRead);
    verdicts.insert(row.signal);
  }
  return verdicts;
}

TEST_F(MarketScanWindowTest, EveryRowAgreesWithTheWindowForTheSampleData) {
  // The sample program directory the run command uses, as its own quote directory.
  ASSERT_FALSE(tools::writeSampleData(programDir.path(), true).written.isEmpty());
  // Written after the sample, so the setting that counts names the program directory itself;
  // dm.txt and set.ini lie there too and must get no row.
  writeFile("set.ini", programDir.path().toUtf8() + "/\r\n");
  startWindow();
  scanToTheEnd();
  const int files = int(tools::sampleQuoteFiles().size());
  ASSERT_EQ(scanWindow()->model().rowCount(), files) << "one row per quote file of the sample";

  const std::set<std::string> verdicts =
      expectRowsAgreeWithFreshWindows(scanWindow()->model(), program, programDir.path() + "/");
  EXPECT_GE(verdicts.size(), 2u);
  std::set<std::string> periods;
  for (int r = 0; r < scanWindow()->model().rowCount(); ++r)
    periods.insert(scanWindow()->model().row(r).period);
  EXPECT_GE(periods.size(), 3u) << "the sample has daily, weekly and intraday files";
}

TEST_F(MarketScanWindowTest, EveryRowAgreesWithTheWindowForShortEmptyAndSkippedFiles) {
  writeSampleFiles();
  startWindow();
  scanToTheEnd();
  EXPECT_TRUE(control<QLabel>("scanStatus")->text().startsWith("扫描完成：8 个文件"))
      << control<QLabel>("scanStatus")->text().toStdString();
  ASSERT_EQ(scanWindow()->model().rowCount(), 8) << "the FIFO is not listed, as in the list";
  EXPECT_EQ(rowOf("600400.txt"), nullptr);

  const std::set<std::string> verdicts =
      expectRowsAgreeWithFreshWindows(scanWindow()->model(), program, quoteDir);
  EXPECT_GE(verdicts.size(), 3u) << "the sample gives several verdicts";
  EXPECT_EQ(rowOf("600036.txt")->period, "5分钟");
  EXPECT_EQ(rowOf("999999.txt")->period, "日线");
  EXPECT_EQ(rowOf("999999.txt")->name, "999999 上证指数");
  // A file without bars still has its row: the empty one counts no bars, and the other counts both
  // its lines as skipped.
  EXPECT_EQ(rowOf("600100.txt")->barsRead, 0u);
  EXPECT_EQ(rowOf("600200.txt")->linesSkipped, 2u);
}

TEST_F(MarketScanWindowTest, AFileThatCannotBeReadGetsItsReasonAndTheScanGoesOn) {
  writeSampleFiles();
  // A listed name whose reading fails even for root: a link to a process's memory, whose first
  // page is never mapped (read gives EIO).
  ASSERT_EQ(::symlink("/proc/self/mem", (quoteDir + "600600.txt").toLocal8Bit().constData()), 0);
  startWindow();
  scanToTheEnd();
  ASSERT_NE(rowOf("600600.txt"), nullptr);
  const session::ScanRow unreadable = *rowOf("600600.txt");
  EXPECT_FALSE(unreadable.failure.empty());
  EXPECT_TRUE(unreadable.signal.empty());
  EXPECT_EQ(unreadable.name, "600600.txt");
  EXPECT_EQ(scanWindow()->model().rowCount(), 9) << "the other files have their rows";
  EXPECT_EQ(rowOf("600000.txt")->barsRead, 400u);

  ScriptedDialogs freshDialogs;
  FrmMain fresh(program, freshDialogs);
  fresh.setStartFile((quoteDir + "600600.txt").toStdString());
  fresh.load();
  // The main window tells the same reason in its single message, so both ways of reading must word
  // a failure alike.
  ASSERT_EQ(freshDialogs.asked.size(), 1u);
  EXPECT_EQ(freshDialogs.asked.front().text.toStdString(), unreadable.failure);
}

TEST_F(MarketScanWindowTest, FilterLineAndVerdictFilterKeepTheMatchingRows) {
  writeSampleFiles();
  startWindow();
  scanToTheEnd();
  auto* query = control<QLineEdit>("scanQuery");
  ASSERT_NE(query, nullptr);
  // Lower-case pf matches the pinyin PFYH. The same line also searches codes and names: 6005
  // leaves 600519, and 银行 leaves the three banks in code order.
  QTest::keyClicks(query, "pf");
  EXPECT_EQ(column(MarketScanModel::kCodeColumn), QStringList({"600000"}));
  EXPECT_EQ(control<QLabel>("scanShown")->text(), "显示 1 / 8 行");
  query->clear();
  QTest::keyClicks(query, "6005");
  EXPECT_EQ(column(MarketScanModel::kCodeColumn), QStringList({"600519"}));
  query->setText("银行");
  EXPECT_EQ(column(MarketScanModel::kCodeColumn), QStringList({"000001", "600000", "600036"}));
  query->setText("上证");
  EXPECT_EQ(column(MarketScanModel::kCodeColumn), QStringList({"999999"}));
  query->clear();
  EXPECT_EQ(table()->model()->rowCount(), 8);
  EXPECT_EQ(control<QLabel>("scanShown")->text(), "显示 8 / 8 行");

  auto* verdict = control<QComboBox>("scanVerdict");
  ASSERT_NE(verdict, nullptr);
  const std::string wanted = rowOf("600000.txt")->signal;
  ASSERT_FALSE(wanted.empty());
  const int item = verdict->findText(QString::fromStdString(wanted));
  // Entry 0 keeps every verdict, so a find at 0 or -1 would test no filter.
  ASSERT_GE(item, 1);
  verdict->setCurrentIndex(item);
  const QStringList shown = column(MarketScanModel::kSignalColumn);
  EXPECT_FALSE(shown.isEmpty());
  for (const QString& text : shown) EXPECT_EQ(text.toStdString(), wanted);
  // Counted in the unfiltered model, so rows the filter wrongly hides are noticed as well as rows
  // it wrongly shows.
  int expected = 0;
  for (int r = 0; r < scanWindow()->model().rowCount(); ++r)
    expected += scanWindow()->model().row(r).signal == wanted;
  EXPECT_EQ(shown.size(), expected);
}

TEST_F(MarketScanWindowTest, NumberColumnsSortAsNumbers) {
  writeQuote("600000.txt", quoteBars(200, 9));     // close 208
  writeQuote("000001.txt", quoteBars(200, 1000));  // close 1199
  writeQuote("600036.txt", quoteBars(200, 95));    // close 294
  startWindow();
  scanToTheEnd();
  table()->horizontalHeader()->setSortIndicator(MarketScanModel::kCloseColumn, Qt::AscendingOrder);
  // As texts, 1199 would come before 208. The 3299 is the index: its 300 closes begin at 3000.
  EXPECT_EQ(column(MarketScanModel::kCloseColumn), QStringList({"208", "294", "1199", "3299"}));
  table()->horizontalHeader()->setSortIndicator(MarketScanModel::kCodeColumn, Qt::AscendingOrder);
  EXPECT_EQ(column(MarketScanModel::kCodeColumn),
            QStringList({"000001", "600000", "600036", "999999"}));
}

// An empty cell — a file without bars, one that cannot be read, a stock the table does not
// name — sorts after every value of its column, ascending and descending, in every column.
TEST_F(MarketScanWindowTest, EmptyCellsSortAfterEveryValueInEveryColumnBothWays) {
  writeSampleFiles();
  ASSERT_EQ(::symlink("/proc/self/mem", (quoteDir + "600600.txt").toLocal8Bit().constData()), 0);
  writeQuote("880001.txt", quoteBars(300, 5));   // a code the table does not name
  writeQuote("600700.txt", quoteBars(1400, 5));  // enough weeks for a weekly verdict
  startWindow();
  scanToTheEnd();
  ASSERT_EQ(table()->model()->rowCount(), 11);
  QHeaderView* header = table()->horizontalHeader();
  for (int c = 0; c < MarketScanModel::kColumns; ++c) {
    for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
      SCOPED_TRACE(header->model()->headerData(c, Qt::Horizontal).toString().toStdString() +
                   (order == Qt::AscendingOrder ? " ascending" : " descending"));
      header->setSortIndicator(c, order);
      const QStringList texts = column(c);
      // An empty text ends the valued part; from there down, each row must be empty too. -1 means
      // that the column has no empty cell.
      const qsizetype firstEmpty = texts.indexOf(QString());
      if (firstEmpty < 0) continue;  // the code column
      for (qsizetype r = firstEmpty; r < texts.size(); ++r)
        EXPECT_EQ(texts[r], QString()) << "row " << r << " of " << texts.join('|').toStdString();
      EXPECT_GT(firstEmpty, 0) << "some rows have a value";
      // The values before are in order; equal ones by code.
      for (qsizetype r = 1; r < firstEmpty; ++r) {
        const QModelIndex a = table()->model()->index(int(r - 1), c);
        const QModelIndex b = table()->model()->index(int(r), c);
        // Compares the values of the sort role, not the texts. Equal neighbours are allowed, so
        // the test excludes just the wrong direction: Greater when ascending, Less when
        // descending.
        const QPartialOrdering compared = QVariant::compare(a.data(MarketScanModel::kSortRole),
                                                            b.data(MarketScanModel::kSortRole));
        EXPECT_NE(compared,
                  order == Qt::AscendingOrder ? QPartialOrdering::Greater : QPartialOrdering::Less)
            << "rows " << r - 1 << " and " << r;
        if (compared == QPartialOrdering::Equivalent) {
          // Ties keep ascending codes in both directions; sorting descending must not turn them
          // round.
          EXPECT_LT(table()->model()->index(int(r - 1), 0).data().toString(),
                    table()->model()->index(int(r), 0).data().toString());
        }
      }
    }
  }
  // The files without bars are last by close, by verdict and by pattern.
  for (const int c : {MarketScanModel::kCloseColumn, MarketScanModel::kSignalColumn,
                      MarketScanModel::kPatternColumn}) {
    header->setSortIndicator(c, Qt::AscendingOrder);
    const QStringList codes = column(MarketScanModel::kCodeColumn);
    // 600519 has closes but too few bars for a verdict or pattern, so those two columns have one
    // more empty row, and its code may stand among the last. The lowest place allowed is therefore
    // 5 there and 6 for the close.
    for (const QString last : {"600100", "600200", "600300", "600600"})
      EXPECT_GE(codes.indexOf(last), c == MarketScanModel::kCloseColumn ? 6 : 5) << c;
  }
}

TEST_F(MarketScanWindowTest, TheVerdictFilterKeepsTheRowsWithoutAVerdictUnderNoSignal) {
  writeSampleFiles();
  startWindow();
  scanToTheEnd();
  auto* verdict = control<QComboBox>("scanVerdict");
  ASSERT_NE(verdict, nullptr);
  EXPECT_EQ(verdict->itemText(0), "全部信号");
  EXPECT_EQ(verdict->itemText(verdict->count() - 1), "无信号");
  EXPECT_EQ(verdict->count(), 8) << "all, the six verdicts, none";
  verdict->setCurrentIndex(verdict->count() - 1);
  // The empty file, the one whose lines are all skipped, the binary one, and the one of fewer
  // bars than a verdict needs.
  EXPECT_EQ(column(MarketScanModel::kCodeColumn),
            QStringList({"600100", "600200", "600300", "600519"}));
  for (const QString& text : column(MarketScanModel::kSignalColumn)) EXPECT_EQ(text, "");
  for (const QString& text : column(MarketScanModel::kPatternColumn)) EXPECT_EQ(text, "");
  EXPECT_EQ(control<QLabel>("scanShown")->text(), "显示 4 / 8 行");
  verdict->setCurrentIndex(0);
  EXPECT_EQ(table()->model()->rowCount(), 8);
}

// The lines of a CSV whose fields may be quoted (RFC 4180), each line ended by CR LF.
std::vector<std::vector<std::string>> csvLines(const std::string& text) {
  // Starts with one open line, to which fields are added as their comma or line feed comes. A line
  // x,"1,2" gives the fields x and 1,2, because a comma inside quotes is text.
  std::vector<std::vector<std::string>> lines(1);
  std::string field;
  bool quoted = false;
  for (std::size_t k = 0; k < text.size(); ++k) {
    const char c = text[k];
    if (quoted) {
      if (c != '"') {
        field += c;
      } else if (k + 1 < text.size() && text[k + 1] == '"') {
        // A doubled quote stands for one, so "a""b" reads a"b; the extra step skips the second of
        // the pair, which would otherwise end the quoted part.
        field += '"';
        ++k;
      } else {
        quoted = false;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      lines.back().push_back(std::exchange(field, {}));
    } else if (c == '\n') {
      lines.back().push_back(std::exchange(field, {}));
      lines.emplace_back();
    } else if (c != '\r') {
      // A carriage return outside quotes is dropped, so CR LF and LF end a line alike.
      field += c;
    }
  }
  // The last line feed opened a line that nothing follows. The text must therefore end with a line
  // feed, or its final line would be dropped here; an empty text gives no lines.
  lines.pop_back();  // after the last line end
  return lines;
}

// 周线信号 shows what quorvel-export --scan writes for the directory, and the check box keeps the
// daily files whose weekly verdict is their daily one.
TEST_F(MarketScanWindowTest, TheWeeklyColumnAndTheAgreementFilterFollowTheCsv) {
  writeQuote("600000.txt", quoteBars(1400));  // rising: buying in days and in weeks
  writeQuote("000001.txt", swingingBars(1400, 0.0));
  writeQuote("600519.txt", swingingBars(1400, 2.0));
  writeQuote("601318.txt", swingingBars(1400, 4.0));
  writeQuote("600036.txt", fiveMinuteBars(3000));  // not daily: no weekly verdict
  startWindow();
  scanToTheEnd();
  EXPECT_EQ(scanWindow()->model().headerData(MarketScanModel::kWeeklySignalColumn, Qt::Horizontal),
            "周线信号");

  std::ostringstream out;
  std::ostringstream err;
  ASSERT_EQ(tools::runExport({"--scan", quoteDir.toStdString()}, out, err), 0) << err.str();
  const std::vector<std::vector<std::string>> csv = csvLines(out.str());
  ASSERT_EQ(csv.size(), 7u);
  // The column places used below are pinned by their headings first.
  ASSERT_EQ(csv[0].at(7), "信号");
  ASSERT_EQ(csv[0].at(8), "周线信号");
  QStringList agreeing;
  std::set<std::string> weekly;
  for (std::size_t k = 1; k < csv.size(); ++k) {
    const std::vector<std::string>& fields = csv[k];
    SCOPED_TRACE(fields.at(0));
    const session::ScanRow* row = rowOf(fields.at(0) + ".txt");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->signal, fields.at(7));
    EXPECT_EQ(row->weeklySignal, fields.at(8));
    // 600036 is intraday, and the 300 days of 999999 make about 43 weeks, against 200 for the
    // files of 1400 bars.
    EXPECT_EQ(row->weeklySignal.empty(), fields.at(0) == "600036" || fields.at(0) == "999999")
        << "a daily file of enough weeks has a weekly verdict";
    weekly.insert(row->weeklySignal);
    // Two empty verdicts are equal but do not agree, so an empty daily one is left out.
    if (!fields[7].empty() && fields[7] == fields[8])
      agreeing << QString::fromStdString(fields.at(0));
  }
  EXPECT_GE(weekly.size(), 3u);
  // The filter has to keep something and to hide something, or the check below would pass without
  // it.
  ASSERT_TRUE(agreeing.contains("600000"));
  ASSERT_LT(agreeing.size(), 4) << "some daily and weekly verdicts differ";
  agreeing.sort();

  auto* agree = control<QCheckBox>("scanAgree");
  ASSERT_NE(agree, nullptr);
  QTest::mouseClick(agree, Qt::LeftButton, Qt::NoModifier, agree->rect().center());
  ASSERT_TRUE(agree->isChecked());
  EXPECT_EQ(column(MarketScanModel::kCodeColumn), agreeing);
  EXPECT_EQ(column(MarketScanModel::kSignalColumn), column(MarketScanModel::kWeeklySignalColumn));
  EXPECT_EQ(control<QLabel>("scanShown")->text(),
            QStringLiteral("显示 %1 / 6 行").arg(agreeing.size()));
  QTest::mouseClick(agree, Qt::LeftButton, Qt::NoModifier, agree->rect().center());
  EXPECT_EQ(table()->model()->rowCount(), 6);
}

// Every column but the reason is wide enough for its texts, and a row's tooltip gives the reason
// in full, also on a screen too narrow for the reason column (this one is 800 pixels wide; the
// window-manager test checks that the column shows on a wide one).
TEST_F(MarketScanWindowTest, ColumnsFitTheirTextsAndTheRowsTooltipGivesTheReason) {
  writeSampleFiles();
  ASSERT_EQ(::symlink("/proc/self/mem", (quoteDir + "600600.txt").toLocal8Bit().constData()), 0);
  startWindow();
  scanToTheEnd();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(scanWindow()));
  const QHeaderView* header = table()->horizontalHeader();
  EXPECT_LE(scanWindow()->width(), scanWindow()->screen()->availableGeometry().width());
  // Every other column shows its texts in full.
  for (int c = 0; c < MarketScanModel::kFailureColumn; ++c)
    for (int r = 0; r < table()->model()->rowCount(); ++r) {
      const QString text = table()->model()->index(r, c).data().toString();
      EXPECT_LE(table()->fontMetrics().horizontalAdvance(text), header->sectionSize(c) - 6)
          << c << " " << text.toStdString();
    }

  // The place in the sorted view, looked up by code: the scan's own row numbers need not match it.
  const int row = int(column(MarketScanModel::kCodeColumn).indexOf("600600"));
  ASSERT_GE(row, 0);
  const session::ScanRow& unreadable = *rowOf("600600.txt");
  ASSERT_FALSE(unreadable.failure.empty());
  for (const int c : {0, int(MarketScanModel::kSignalColumn)})
    EXPECT_EQ(table()->model()->index(row, c).data(Qt::ToolTipRole).toString().toStdString(),
              "600600.txt\n" + unreadable.failure);
  const int good = int(column(MarketScanModel::kCodeColumn).indexOf("600000"));
  // Without a failure the tooltip is just the file name, with no line break after it.
  EXPECT_EQ(table()->model()->index(good, 0).data(Qt::ToolTipRole).toString(), "600000.txt");
}

TEST_F(MarketScanWindowTest, ADoubleClickOpensTheStockInTheMainWindow) {
  writeSampleFiles();
  startWindow();
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  scanToTheEnd();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(scanWindow()));
  // With one row left, view row 0 is 600036, while its row in the scan's model need not be 0; the
  // double click must be translated back through the filter and the sorting.
  control<QLineEdit>("scanQuery")->setText("zsyh");
  ASSERT_EQ(table()->model()->rowCount(), 1);
  const long long before = window->panel(0)->drawSerial();
  const QRect cell = table()->visualRect(table()->model()->index(0, 0));
  // A user's double click: a click, then the press that makes it double.
  QTest::mouseClick(table()->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
  QTest::mouseDClick(table()->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
  EXPECT_EQ(window->session().currentFile(), "600036.txt");
  EXPECT_EQ(window->statusPanel(1), "600036 招商银行");
  EXPECT_EQ(window->statusPanel(2), "KN=144");
  EXPECT_EQ(window->statusPanel(10), "5分钟");
  EXPECT_GT(window->panel(0)->drawSerial(), before);
  EXPECT_TRUE(dialogs.asked.empty());
  // The scan stepped aside for the chart; "市场扫描" brings it back.
  EXPECT_TRUE(scanWindow()->isMinimized());
  EXPECT_FALSE(window->isMinimized());
  scanToTheEnd();
  EXPECT_FALSE(scanWindow()->isMinimized());
  EXPECT_TRUE(scanWindow()->isVisible());
}

TEST_F(MarketScanWindowTest, CancelStopsTheScanMidway) {
  // The names run from 600000 to 619999, with i padded to five digits. So many files keep the scan
  // busy long enough for the click to land before its end.
  constexpr int kFiles = 20000;
  for (int i = 0; i < kFiles; ++i)
    writeQuote(QStringLiteral("6%1.txt").arg(i, 5, 10, QChar('0')), "");
  startWindow();
  trigger("munScan");
  auto* cancel = control<QPushButton>("scanCancel");
  ASSERT_NE(cancel, nullptr);
  ASSERT_TRUE(cancel->isEnabled());
  QSignalSpy ended(scanWindow(), &MarketScanWindow::scanFinished);
  QTest::mouseClick(cancel, Qt::LeftButton);
  QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 30000);
  const int rows = scanWindow()->model().rowCount();
  // Fewer rows than the 20000 files and the index; a scan that had run through would give 20001.
  EXPECT_LT(rows, kFiles + 1);
  EXPECT_TRUE(control<QLabel>("scanStatus")->text().startsWith("已取消"))
      << control<QLabel>("scanStatus")->text().toStdString();
  EXPECT_EQ(control<QProgressBar>("scanProgress")->value(), rows);
  EXPECT_FALSE(cancel->isEnabled());
  QTest::qWait(100);
  EXPECT_EQ(scanWindow()->model().rowCount(), rows) << "no rows after the end";

  // A new opening scans everything again.
  scanToTheEnd();
  EXPECT_EQ(scanWindow()->model().rowCount(), kFiles + 1);
}

TEST_F(MarketScanWindowTest, ClosingTheMainWindowDuringAScanEndsItsWorkers) {
  // Unlike the empty files of the cancel test, these have 30 bars each, so the workers have
  // contents to read and to judge when the window goes.
  for (int i = 0; i < 20000; ++i)
    writeQuote(QStringLiteral("6%1.txt").arg(i, 5, 10, QChar('0')), quoteBars(30));
  startWindow();
  trigger("munScan");
  // A QPointer turns null when its object is destroyed, so the test can ask after the window
  // without touching freed memory.
  QPointer<MarketScanWindow> scan = scanWindow();
  ASSERT_TRUE(scan && scan->isScanning());
  window.reset();  // the scan window goes with its owner; its workers are joined first
  EXPECT_TRUE(scan.isNull());
  QTest::qWait(50);  // nothing the workers posted arrives at a window that has gone
}

// The status line's time of the last complete table, "HH:mm:ss".
QString completeTime(const QString& status) {
  // The marker is six characters with its space and the time is eight, so a text ending in 表格完整于
  // 14:05:09 gives 14:05:09. No marker gives an empty string.
  const qsizetype at = status.indexOf(QStringLiteral("表格完整于 "));
  return at < 0 ? QString() : status.mid(at + 6, 8);
}

TEST_F(MarketScanWindowTest, ChangedFilesAreScannedAgainOnTheirOwn) {
  writeQuote("600000.txt", swingingBars(400, 0.0));
  writeQuote("000001.txt", swingingBars(400, 2.0));
  writeQuote("600519.txt", swingingBars(100, 4.0));
  startWindow();
  scanToTheEnd();
  auto* status = control<QLabel>("scanStatus");
  ASSERT_TRUE(status->text().startsWith("扫描完成：4 个文件")) << status->text().toStdString();
  // Optional, as no table may be complete yet; an empty value compares less than a time, which
  // lets the wait below use a plain >.
  const std::optional<QDateTime> firstComplete = scanWindow()->completeAt();
  ASSERT_TRUE(firstComplete);
  EXPECT_EQ(completeTime(status->text()), firstComplete->toString("HH:mm:ss"));
  const session::ScanRow unchanged = *rowOf("000001.txt");

  // A writer rewrites one file in place, puts a new one in by a rename, removes a third and
  // writes a file the list does not show.
  writeQuote("600000.txt", swingingBars(420, 3.0));
  // The .part name is not a listed one, so the file is not scanned while it is being written; the
  // rename puts it in place in one step.
  writeQuote("600036.txt.part", fiveMinuteBars(300));
  ASSERT_TRUE(QFile::rename(quoteDir + "600036.txt.part", quoteDir + "600036.txt"));
  ASSERT_TRUE(QFile::remove(quoteDir + "600519.txt"));
  writeQuote("notes.txt", "not listed");
  QTRY_VERIFY_WITH_TIMEOUT(scanWindow()->completeAt() > firstComplete, 10000);
  EXPECT_FALSE(scanWindow()->isScanning());

  // Only the two files written were read again; every row says what a fresh window says.
  EXPECT_TRUE(status->text().startsWith(QStringLiteral("已重新扫描 2 个改动的文件；表格完整于 ")))
      << status->text().toStdString();
  EXPECT_EQ(completeTime(status->text()), scanWindow()->completeAt()->toString("HH:mm:ss"));
  // Still 4: 600519 leaves and 600036 comes. The status line counts 2 files, since the removal
  // needs no reading and notes.txt is not listed.
  ASSERT_EQ(scanWindow()->model().rowCount(), 4);
  EXPECT_EQ(rowOf("600519.txt"), nullptr);
  ASSERT_NE(rowOf("600036.txt"), nullptr);
  EXPECT_EQ(rowOf("600036.txt")->period, "5分钟");
  EXPECT_EQ(rowOf("600000.txt")->barsRead, 420u);
  // Compares the complete row, so a refresh may not disturb a file nobody wrote.
  EXPECT_EQ(*rowOf("000001.txt"), unchanged);
  expectRowsAgreeWithFreshWindows(scanWindow()->model(), program, quoteDir);
  // The new row takes its place in the sorted table.
  EXPECT_EQ(column(MarketScanModel::kCodeColumn),
            QStringList({"000001", "600000", "600036", "999999"}));
  EXPECT_EQ(control<QLabel>("scanShown")->text(), QStringLiteral("显示 4 / 4 行"));
}

TEST_F(MarketScanWindowTest, WithoutAutoRefreshOrOnceClosedTheTableStaysAsScanned) {
  writeQuote("600000.txt", swingingBars(400, 0.0));
  startWindow();
  trigger("munAuto");
  scanToTheEnd();
  const QString scanned = control<QLabel>("scanStatus")->text();
  const session::ScanRow before = *rowOf("600000.txt");
  writeQuote("600000.txt", swingingBars(420, 3.0));
  writeQuote("000001.txt", swingingBars(400, 2.0));
  // An absence cannot be waited for, so the test lets three quiet periods and a margin pass,
  // during which a refresh would have begun.
  QTest::qWait(3 * MarketScanWindow::kQuietMs + 300);
  EXPECT_EQ(*rowOf("600000.txt"), before);
  EXPECT_EQ(rowOf("000001.txt"), nullptr);
  EXPECT_EQ(control<QLabel>("scanStatus")->text(), scanned);

  // On again, it scans what changed meanwhile (every file: what changed is not known).
  trigger("munAuto");
  // The order of the conditions matters: while a scan runs a row may be absent, so the row of
  // 600000 is dereferenced after isScanning() has turned false. 420 bars prove that the rewritten
  // file was read, not just the new one.
  QTRY_VERIFY_WITH_TIMEOUT(rowOf("000001.txt") != nullptr && !scanWindow()->isScanning() &&
                               rowOf("600000.txt")->barsRead == 420u,
                           10000);
  // Closed, the window follows nothing.
  scanWindow()->close();
  writeQuote("600036.txt", swingingBars(400, 1.0));
  QTest::qWait(3 * MarketScanWindow::kQuietMs + 300);
  EXPECT_EQ(rowOf("600036.txt"), nullptr);
}

}  // namespace
}  // namespace app::testing
