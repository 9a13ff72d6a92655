#include <unistd.h>

#include "window_fixture.h"

namespace app::testing {
namespace {

class DeleteFileTest : public WindowTest {};

TEST_F(DeleteFileTest, YesDeletesTheCurrentFileNoKeepsIt) {
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "Yes" : "No");
    writeFile("999999.txt", quoteBars(150));
    dialogs.asked.clear();
    startWindow();
    dialogs.yesNoAnswers = {yes};

    trigger("munDel");

    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].kind, "question");
    EXPECT_EQ(dialogs.asked[0].text,
              QString::fromStdString("确定要删除以下文件吗？\n\r" + dirPath() + "999999.txt"));
    EXPECT_EQ(QFile::exists(programDir.filePath("999999.txt")), !yes);
    // The chart keeps the bars it loaded.
    EXPECT_EQ(window->state().priceSeries.rows(), 150u);
    EXPECT_EQ(window->state().currentFile, "999999.txt");
  }
}

TEST_F(DeleteFileTest, ThenRefreshReportsTheFileMissing) {
  writeFile("999999.txt", quoteBars(150));
  startWindow();
  dialogs.yesNoAnswers = {true};
  trigger("munDel");
  trigger("munF5");
  EXPECT_EQ(dialogs.messages(),
            QStringList({QString::fromStdString(dirPath() + "999999.txt 文件不存在!")}));
  EXPECT_EQ(window->state().priceSeries.rows(), 150u);
}

TEST_F(DeleteFileTest, ADirectoryNamedLikeTheFileIsNotRemoved) {
  startWindow();
  dialogs.asked.clear();
  ASSERT_TRUE(QDir(programDir.path()).mkdir("999999.txt"));
  dialogs.yesNoAnswers = {true};
  trigger("munDel");
  EXPECT_TRUE(QFileInfo(programDir.filePath("999999.txt")).isDir());
}

class ClearDirectoryTest : public WindowTest {
 protected:
  QTemporaryDir outside;
  QString quoteDir;

  void SetUp() override {
    quoteDir = programDir.filePath("hq");
    ASSERT_TRUE(QDir().mkpath(quoteDir + "/sub"));
    writeFile("hq/999999.txt", quoteBars(150));
    writeFile("hq/notes.doc", "keep?");
    writeFile("hq/noextension", "x");
    writeFile("hq/sub/inner.txt", "inner");
    writeFile(outside.filePath("target.txt"), "target");
    ASSERT_TRUE(QDir(outside.path()).mkdir("targetdir"));
    writeFile(outside.filePath("targetdir/file.txt"), "in target dir");
    ASSERT_TRUE(QFile::link(outside.filePath("target.txt"), quoteDir + "/linked.txt"));
    ASSERT_TRUE(QFile::link(outside.filePath("targetdir"), quoteDir + "/linkeddir"));
    writeFile("set.ini", (quoteDir + "/\r\n").toUtf8());
  }

  QStringList entries() const {
    return QDir(quoteDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System,
                                    QDir::Name);
  }
};

TEST_F(ClearDirectoryTest, NoDeletesNothing) {
  startWindow();
  const QStringList before = entries();
  dialogs.yesNoAnswers = {false};
  trigger("munCrl");
  ASSERT_EQ(dialogs.asked.size(), 1u);
  EXPECT_EQ(dialogs.asked[0].text, "确定清空以下目录文件吗？\n\r" + quoteDir + "/");
  EXPECT_EQ(entries(), before);
}

TEST_F(ClearDirectoryTest, YesDeletesTheFilesAndLinksButNoDirectoryNorWhatLinksPointTo) {
  startWindow();
  dialogs.yesNoAnswers = {true};
  trigger("munCrl");

  EXPECT_EQ(entries(), QStringList({"sub"}));
  EXPECT_EQ(readText(quoteDir + "/sub/inner.txt"), "inner");
  EXPECT_EQ(readText(outside.filePath("target.txt")), "target");
  EXPECT_EQ(readText(outside.filePath("targetdir/file.txt")), "in target dir");
  EXPECT_TRUE(dialogs.messages().isEmpty());
  EXPECT_EQ(window->state().priceSeries.rows(), 150u) << "the chart is left as it was";
}

TEST_F(ClearDirectoryTest, TheRunningExecutableIsNeverDeleted) {
  writeFile("hq/quorvel", "\x7f" "ELF");
  writeFile("set.ini", (quoteDir + "/\r\n").toUtf8());
  createWindow();
  program.executablePath = quoteDir + "/quorvel";
  window->load();
  dialogs.yesNoAnswers = {true};
  trigger("munCrl");
  EXPECT_EQ(entries(), QStringList({"quorvel", "sub"}));
}

}  // namespace
}  // namespace app::testing
