/*
 * Exercises the list of quote files: showing and hiding it, choosing a row by mouse or keyboard,
 * and closing it early. toggle() starts a filling that may end later, so tests that read rows go
 * through openFilled(), which waits for it. A row is tied to its file by a number: rowChosen
 * carries it, fileNames() maps it to a name, and fileOfRow() turns it into a file.
 */
#include "app/quote_list_pane.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <optional>
#include <set>

#include "app/quote_list_fill.h"
#include "quotes/code_table.h"
#include "support/qt_wait.h"

namespace app::testing {
namespace {

// The pane on a plain window, over a quote directory of two quote files and a file that is none.
class QuoteListPaneTest : public ::testing::Test {
 protected:
  QTemporaryDir quoteDir;
  quotes::CodeTable table;
  QWidget window;
  QuoteListPane* pane = nullptr;

  void SetUp() override {
    for (const char* name : {"600000.txt", "000001.txt", "notes.md"}) {
      QFile file(quoteDir.filePath(QString::fromLatin1(name)));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    auto* area = new QWidget(&window);
    window.resize(400, 400);
    area->resize(400, 400);
    pane = new QuoteListPane(window, *area, table);
    // Gives the list a real size, so that its rows have places the mouse can click.
    pane->list().setGeometry(0, 0, 200, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }

  std::string dir() const { return quoteDir.path().toStdString() + "/"; }
  // The filling is found as a child object of the pane and dereferenced unchecked, so the pane
  // must have one.
  QuoteListFill& fill() const { return *pane->findChild<QuoteListFill*>(); }

  void openFilled() {
    pane->toggle(dir());
    ASSERT_FALSE(pane->list().isHidden());
    QTRY_VERIFY(!fill().isRunning());
  }
};

TEST_F(QuoteListPaneTest, ShowsTheQuoteFilesWithTheirNamesAndHidesAgain) {
  ASSERT_TRUE(pane->list().isHidden());
  openFilled();
  std::set<std::string> names;
  for (const auto& [number, name] : pane->fileNames()) names.insert(name);
  // Compared as a set, so the test does not depend on the order of listing; notes.md must be
  // missing.
  EXPECT_EQ(names, (std::set<std::string>{"600000.txt", "000001.txt"}));
  EXPECT_EQ(pane->list().count(), 2);

  pane->toggle(dir());
  EXPECT_TRUE(pane->list().isHidden());
  // The rows listed stay until the next showing, which lists the directory anew.
  EXPECT_EQ(pane->list().count(), 2);
  QFile::remove(quoteDir.filePath("000001.txt"));
  openFilled();
  EXPECT_EQ(pane->list().count(), 1);
  ASSERT_EQ(pane->fileNames().size(), 1U);
  EXPECT_EQ(pane->fileNames().begin()->second, "600000.txt");
}

TEST_F(QuoteListPaneTest, ARowClickedOrChosenWithEnterIsReportedWithItsNumber) {
  openFilled();
  QSignalSpy chosen(pane, &QuoteListPane::rowChosen);
  QListWidget& list = pane->list();
  for (int row = 0; row < list.count(); ++row) {
    QListWidgetItem* item = list.item(row);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(item).center());
    ASSERT_EQ(chosen.count(), 1) << row;
    // Taking the signal out empties the spy, so each row starts again from a count of 0.
    const auto number = chosen.takeFirst().at(0).value<std::optional<int>>();
    ASSERT_TRUE(number.has_value());
    EXPECT_EQ(pane->fileOfRow(number, "999999.txt"), pane->fileNames().at(*number));
    // The number is the one the row shows.
    EXPECT_TRUE(item->text().startsWith(QString::number(*number) + " ")) << row;
  }
  // The click gave the list the focus.
  ASSERT_EQ(QApplication::focusWidget(), &list);
  // Moving the current row must not report anything: the single signal counted below belongs to
  // the Enter key.
  list.setCurrentRow(1);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(chosen.count(), 1);
}

TEST_F(QuoteListPaneTest, ARowWithoutANameGivesTheCurrentFile) {
  openFilled();
  EXPECT_EQ(pane->fileOfRow(std::nullopt, "999999.txt"), "999999.txt");
  // A number that no row has is treated like no number at all.
  EXPECT_EQ(pane->fileOfRow(99, "999999.txt"), "999999.txt");
}

TEST_F(QuoteListPaneTest, ClosingEndsAFillingAndHidesTheList) {
  pane->toggle(dir());
  // Called without waiting for the filling, unlike in openFilled(), so close() itself has to leave
  // nothing running.
  pane->close();
  EXPECT_TRUE(pane->list().isHidden());
  EXPECT_FALSE(fill().isRunning());
}

}  // namespace
}  // namespace app::testing
