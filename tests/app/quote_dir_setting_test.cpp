/*
 * Checks which quote directory is in force when it can come from set.ini, from a typed answer or
 * from a file opened elsewhere. Each test has its own temporary program folder, in which set.ini
 * is written by hand, while scripted dialogs supply the answers and record what was asked. A
 * directory taken from a file hides set.ini until an answer is saved; from then on current()
 * follows set.ini again, even when the file is edited afterwards.
 */
#include "app/quote_dir_setting.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include "scripted_dialogs.h"

namespace app::testing {
namespace {

class QuoteDirSettingTest : public ::testing::Test {
 protected:
  QTemporaryDir programDir;
  ProgramFolders folders = ProgramFolders::beside(programDir.path());
  ScriptedDialogs dialogs;
  QWidget window;
  // Declared last because it is built from the members above, and members are constructed in the
  // order of their declaration.
  QuoteDirSetting setting{window, folders, dialogs};

  void writeSetIni(const QByteArray& bytes) {
    QFile file(programDir.filePath("set.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
  }

  std::optional<std::string> answer(const QString& text) {
    // Forgets earlier dialogs, so that asked[0] and messages() belong to this question alone.
    dialogs.asked.clear();
    dialogs.textAnswers = {text};
    return setting.ask();
  }
};

TEST_F(QuoteDirSettingTest, AFileFromOutsideGivesItsDirectoryForTheRunAndASavedOneEndsThat) {
  writeSetIni("/old/hq/\r\n");
  EXPECT_EQ(setting.current(), "/old/hq/");

  const QuoteDirSetting::FileInDir taken = setting.useDirectoryOf("/x/y/600000.txt");
  EXPECT_EQ(taken.dir, "/x/y/");
  EXPECT_EQ(taken.fileName, "600000.txt");
  EXPECT_EQ(setting.current(), "/x/y/");
  writeSetIni("/other/hq/\r\n");
  EXPECT_EQ(setting.current(), "/x/y/") << "set.ini is not read again for the run";

  EXPECT_EQ(answer("/new/hq"), "/new/hq/");
  EXPECT_EQ(dialogs.messages(), QStringList{"您的行情目录已设为:/new/hq/"});
  EXPECT_EQ(setting.current(), "/new/hq/");
  writeSetIni("/later/hq/\r\n");
  EXPECT_EQ(setting.current(), "/later/hq/") << "set.ini's again";
}

TEST_F(QuoteDirSettingTest, ARelativeFileIsTakenFromTheWorkingDirectory) {
  const QuoteDirSetting::FileInDir taken = setting.useDirectoryOf("600000.txt");
  EXPECT_EQ(taken.dir, QDir::currentPath().toStdString() + "/");
  EXPECT_EQ(taken.fileName, "600000.txt");
}

TEST_F(QuoteDirSettingTest, ACancelledOrShortAnswerSetsNothing) {
  writeSetIni("/old/hq/\r\n");
  const struct {
    const char* answer;
    // An empty answer cancels without a message, while "/a/b", four characters long, is refused
    // with one.
    QStringList messages;
  } cases[] = {{"", {}}, {"/a/b", {"请输入正确的股票指数的文件目录所在地址!"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    EXPECT_EQ(answer(QString::fromUtf8(c.answer)), std::nullopt);
    ASSERT_FALSE(dialogs.asked.empty());
    EXPECT_EQ(dialogs.asked[0].preset, "/old/hq/");
    EXPECT_EQ(dialogs.messages(), c.messages);
    EXPECT_EQ(setting.current(), "/old/hq/");
  }
}

TEST_F(QuoteDirSettingTest, ADirectoryThatCannotBeSavedIsUsedForTheRun) {
  // A directory named set.ini makes saving fail, yet the answer must still take effect.
  ASSERT_TRUE(QDir(programDir.path()).mkdir("set.ini"));
  EXPECT_EQ(answer("/data/hq/"), "/data/hq/");
  ASSERT_EQ(dialogs.messages().size(), 1);
  EXPECT_TRUE(dialogs.messages()[0].contains("无法保存")) << dialogs.messages()[0].toStdString();
  EXPECT_EQ(setting.current(), "/data/hq/");
}

}  // namespace
}  // namespace app::testing
