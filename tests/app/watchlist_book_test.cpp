/*
 * Runs WatchlistBook against a real folder in a temporary directory and checks both what the book
 * holds and the bytes it leaves on disk. A book gets the folder's path and a callback that
 * collects its messages; it is opened first, then edited, and the list files are read back
 * straight after. Further books on the same folder play a later start or a second window and
 * report into the same message list. The later tests put broken files, a plain file or a read-only
 * folder in the book's way.
 */
#include "app/watchlist_book.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "scripted_dialogs.h"

namespace app::testing {
namespace {

using Codes = std::vector<std::string>;

class WatchlistBookTest : public ::testing::Test {
 protected:
  QTemporaryDir settings;
  // Gathers the messages of all books made in one test, so a count covers them together unless the
  // test clears it.
  QStringList told;

  // Only the path: the folder is not made here, which lets a test check that the book makes
  // nothing before the first code.
  QString folder() const { return settings.filePath(QStringLiteral("watchlists")); }
  QString listPath(const QString& name) const {
    return folder() + QLatin1Char('/') + name + ".txt";
  }
  WatchlistBook book() {
    return WatchlistBook(folder(), [this](const QString& message) { told << message; });
  }

  // The lists as the next start finds them.
  WatchlistBook reopened() {
    WatchlistBook lists = book();
    lists.open();
    return lists;
  }

  static void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
  }
  static QByteArray read(const QString& path) {
    QFile file(path);
    // A marker instead of empty bytes, so that an absent file cannot pass for an empty one.
    if (!file.open(QIODevice::ReadOnly)) return "<missing>";
    return file.readAll();
  }
  QStringList folderEntries() const {
    // Hidden entries count too, so a leftover temporary file with a leading dot would show up.
    return QDir(folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                                    QDir::Name);
  }
};

TEST_F(WatchlistBookTest, TheFirstStartMakesTheDefaultListAndEditsAreWrittenAtOnce) {
  WatchlistBook lists = book();
  lists.open();
  EXPECT_EQ(lists.names(), QStringList{QStringLiteral("自选股")});
  EXPECT_EQ(lists.currentName(), QStringLiteral("自选股"));
  EXPECT_FALSE(QFile::exists(folder())) << "nothing written before the first code";

  EXPECT_TRUE(lists.add("600000"));
  EXPECT_EQ(read(listPath(QStringLiteral("自选股"))), "600000\n");
  EXPECT_TRUE(lists.add("000001"));
  EXPECT_FALSE(lists.add("600000"));
  EXPECT_TRUE(lists.add("300750"));
  // 600000 000001 300750 becomes 300750 600000 000001; removing 000001 then leaves the two codes
  // read back below.
  EXPECT_TRUE(lists.move(2, 0));
  EXPECT_TRUE(lists.remove("000001"));
  EXPECT_EQ(read(listPath(QStringLiteral("自选股"))), "300750\n600000\n");
  EXPECT_TRUE(told.isEmpty()) << told.join('\n').toStdString();

  // A later start finds the list as it was left.
  WatchlistBook again = book();
  again.open();
  EXPECT_EQ(again.current().codes(), (Codes{"300750", "600000"}));
}

TEST_F(WatchlistBookTest, ListsAreMadeRenamedAndDeletedWithTheirFiles) {
  WatchlistBook lists = book();
  lists.open();
  ASSERT_TRUE(lists.create(QStringLiteral("银行")));
  EXPECT_EQ(lists.currentName(), QStringLiteral("银行"));
  lists.add("600036");
  ASSERT_TRUE(lists.create(QStringLiteral("A股")));
  // The default list stands first, and A股 comes before 银行 although it was made later, so this is
  // not the order of making.
  EXPECT_EQ(lists.names(), (QStringList{"自选股", "A股", "银行"}));

  // A name a list has, or one that makes no file name, is refused with a message.
  for (const QString& bad : {QStringLiteral("银行"), QStringLiteral("a/b"), QStringLiteral(".x")}) {
    told.clear();
    EXPECT_FALSE(lists.create(bad)) << bad.toStdString();
    EXPECT_EQ(told.size(), 1) << bad.toStdString();
  }

  // Renaming and removing act on the current list, which is still A股 from its creation.
  ASSERT_TRUE(lists.choose(QStringLiteral("银行")));
  ASSERT_TRUE(lists.renameCurrent(QStringLiteral("银行股")));
  EXPECT_FALSE(QFile::exists(listPath(QStringLiteral("银行"))));
  EXPECT_EQ(read(listPath(QStringLiteral("银行股"))), "600036\n");
  EXPECT_EQ(lists.names(), (QStringList{"自选股", "A股", "银行股"}));

  ASSERT_TRUE(lists.removeCurrent());
  EXPECT_FALSE(QFile::exists(listPath(QStringLiteral("银行股"))));
  EXPECT_EQ(lists.currentName(), QStringLiteral("自选股"));
  ASSERT_TRUE(lists.removeCurrent());
  ASSERT_TRUE(lists.removeCurrent());  // A股, the last one: the default list comes back empty
  EXPECT_EQ(lists.names(), QStringList{QStringLiteral("自选股")});
  EXPECT_TRUE(lists.current().empty());
  EXPECT_TRUE(folderEntries().isEmpty());
}

enum class BadListFile { NotText, OverOneMegabyte, Folder };

// Empty for Folder, and also when the test data cannot be opened; the test asserts against the
// latter before it writes.
QByteArray bytesOf(BadListFile kind) {
  QByteArray bytes;
  switch (kind) {
    case BadListFile::NotText: {
      QFile file(QStringLiteral(QUORVEL_TEST_DATA "/watchlist_not_text_png.txt"));
      if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
      break;
    }
    // Well-formed codes, so that the size alone is wrong: 149797 lines of 7 bytes make 1048579,
    // the first length above 1048576.
    case BadListFile::OverOneMegabyte:
      while (bytes.size() <= 1024 * 1024) bytes += "600000\n";
      break;
    case BadListFile::Folder:
      break;
  }
  return bytes;
}

class WatchlistBookBadFile : public WatchlistBookTest,
                             public ::testing::WithParamInterface<BadListFile> {};

TEST_P(WatchlistBookBadFile, IsSetAsideWithAMessageAndAnEmptyListTakesItsPlace) {
  const QString path = listPath(QStringLiteral("自选股"));
  const QByteArray bytes = bytesOf(GetParam());
  if (GetParam() == BadListFile::Folder) {
    ASSERT_TRUE(QDir().mkpath(path));
  } else {
    ASSERT_FALSE(bytes.isEmpty());
    write(path, bytes);
  }

  WatchlistBook lists = book();
  lists.open();
  EXPECT_TRUE(lists.current().empty());
  ASSERT_EQ(told.size(), 1);
  EXPECT_TRUE(told[0].contains(path + ".bad")) << told[0].toStdString();
  if (!bytes.isEmpty()) {
    EXPECT_EQ(read(path + ".bad"), bytes);
  }
  // A folder is set aside whole as well; it has no bytes to compare, so its kind is checked
  // instead.
  EXPECT_EQ(QFileInfo(path + ".bad").isDir(), GetParam() == BadListFile::Folder);

  // The next change writes a fresh file; the one set aside stays as it was.
  ASSERT_TRUE(lists.add("600000"));
  EXPECT_EQ(read(path), "600000\n");
  EXPECT_EQ(told.size(), 1);
  if (!bytes.isEmpty()) {
    EXPECT_EQ(read(path + ".bad"), bytes);
  }
  EXPECT_EQ(reopened().current().codes(), Codes{"600000"});
}

INSTANTIATE_TEST_SUITE_P(Cases, WatchlistBookBadFile,
                         ::testing::Values(BadListFile::NotText, BadListFile::OverOneMegabyte,
                                           BadListFile::Folder));

TEST_F(WatchlistBookTest, AFolderThatCannotBeWrittenIsToldOnceAndTheListKeptForTheRun) {
  // A file where the lists' folder would be: nothing can be written there.
  write(folder(), "not a folder");
  WatchlistBook lists = book();
  lists.open();
  // Opening alone says nothing; the message comes with the first change that cannot be saved.
  EXPECT_TRUE(told.isEmpty());
  EXPECT_TRUE(lists.add("600000"));
  ASSERT_EQ(told.size(), 1);
  EXPECT_TRUE(told[0].contains(QStringLiteral("无法保存"))) << told[0].toStdString();
  EXPECT_TRUE(lists.add("000001"));
  EXPECT_TRUE(lists.remove("600000"));
  EXPECT_EQ(told.size(), 1) << "told once";
  EXPECT_EQ(lists.current().codes(), Codes{"000001"});
  EXPECT_EQ(read(folder()), "not a folder");
}

TEST_F(WatchlistBookTest, AReadOnlyFolderIsToldOnceAndTheListKeptForTheRun) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into a read-only folder";
  WatchlistBook first = book();
  first.open();
  first.add("600000");
  // The folder can still be read, so the next book loads 600000, but no entry can be made or
  // replaced in it.
  ASSERT_TRUE(QFile::setPermissions(folder(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
  WatchlistBook lists = book();
  lists.open();
  EXPECT_TRUE(lists.add("000001"));
  EXPECT_TRUE(lists.add("300750"));
  EXPECT_EQ(told.size(), 1);
  EXPECT_EQ(lists.current().codes(), (Codes{"600000", "000001", "300750"}));
  // Write permission comes back so that the temporary directory can be removed.
  QFile::setPermissions(folder(),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  EXPECT_EQ(read(listPath(QStringLiteral("自选股"))), "600000\n");
}

TEST_F(WatchlistBookTest, TwoWindowsEditingOneListLeaveTheLastCompleteWrite) {
  WatchlistBook one = book();
  WatchlistBook two = book();
  one.open();
  two.open();
  const QString path = listPath(QStringLiteral("自选股"));
  for (int i = 0; i < 200; ++i) {
    const std::string code = std::to_string(600000 + i);
    // Both books were opened before any code was written and do not take up each other's codes:
    // one gathers the even ones, two the odd ones.
    WatchlistBook& writer = i % 2 ? two : one;
    writer.add(code);
    // Whole: exactly what the last writer holds, nothing of the other's in between.
    ASSERT_EQ(read(path).toStdString(), quotes::watchlistText(writer.current())) << i;
  }
  EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("自选股.txt")}) << "no temporary file left";
  // The last round, i = 199, is written by two, so its 100 codes are what a new start finds.
  EXPECT_EQ(reopened().current(), two.current());
}

}  // namespace
}  // namespace app::testing
