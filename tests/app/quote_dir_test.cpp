/*
 * Checks the quote directory as the window uses it: how set.ini becomes a directory at start, how
 * the answer to munHq is checked, completed and saved, and what happens when saving fails. Most
 * tests prepare set.ini, call startWindow(), script one answer, trigger munHq and then compare the
 * messages, the file and the session's directory. Failure is forced once by a file size limit and
 * once by a directory standing in the file's place. The last test is separate and reads the
 * server's base URL.
 */
#include <sys/resource.h>

#include <csignal>

#include "app/settings.h"
#include "window_fixture.h"

namespace app::testing {
namespace {

const QString kPrompt = QStringLiteral("请输入您系统中股票指数的文件(*.txt)目录地址!\n");

class QuoteDirTest : public WindowTest {};

TEST_F(QuoteDirTest, TpathReadsSetIniOrFallsBackToTheProgramDirectory) {
  struct Case {
    const char* name;
    const char* setIni;  // nullptr: no set.ini
    std::string expected;
  };
  const std::string programPath = programDir.path().toStdString() + "/";
  // Only the first line counts, and nothing is trimmed from it or added to it but the line end. An
  // empty first line falls back to the program directory even when a path follows on the second.
  const Case cases[] = {
      {"no set.ini", nullptr, programPath},
      {"empty set.ini", "", programPath},
      {"first line exactly, CR LF dropped", "/data/hq/\r\n/other/\r\n", "/data/hq/"},
      {"a line without the separator stays as written", " /data/hq", " /data/hq"},
      {"blank first line", "\r\n/data/hq/\r\n", programPath},
      {"GB18030 path decoded", "/data/\xD0\xD0\xC7\xE9/\r\n", "/data/行情/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(programDir.filePath("set.ini"));
    if (c.setIni) writeFile("set.ini", c.setIni);
    startWindow();
    EXPECT_EQ(window->session().quoteDir(), c.expected);
  }
}

TEST_F(QuoteDirTest, AnswersAreCheckedCompletedAndSaved) {
  struct Case {
    const char* name;
    QString answer;
    QString message;        // the one message expected, empty for none
    const char* savedLine;  // set.ini afterwards, nullptr: none written
  };
  // The length is counted in characters: "/行情" has three and is refused, although its seven UTF-8
  // bytes would pass a byte count. "/hq/d/" with six is accepted as it is, and "/data/hq" gets its
  // final slash.
  const Case cases[] = {
      {"cancel", "", "", nullptr},
      {"three characters refused", "/hq", "请输入正确的股票指数的文件目录所在地址!", nullptr},
      {"four characters refused", "/hq/", "请输入正确的股票指数的文件目录所在地址!", nullptr},
      {"six characters accepted unchanged", "/hq/d/", "您的行情目录已设为:/hq/d/", "/hq/d/\r\n"},
      {"separator appended", "/data/hq", "您的行情目录已设为:/data/hq/", "/data/hq/\r\n"},
      {"Chinese characters count as characters", "/行情", "请输入正确的股票指数的文件目录所在地址!",
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one program folder, so a file saved by an earlier case would spoil the
    // "<missing>" check of a later one.
    QFile::remove(programDir.filePath("set.ini"));
    dialogs.asked.clear();
    startWindow();
    dialogs.asked.clear();  // the start's message about the missing 999999.txt
    // Kept to show that a cancelled or refused answer leaves the session's directory alone.
    const std::string before = window->session().quoteDir();
    dialogs.textAnswers = {c.answer};

    trigger("munHq");

    ASSERT_GE(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].kind, "input");
    EXPECT_EQ(dialogs.asked[0].title, "行情目录设置");
    EXPECT_EQ(dialogs.asked[0].text, kPrompt);
    EXPECT_EQ(dialogs.asked[0].preset, QString::fromStdString(dirPath()));
    const QStringList expectedMessages =
        c.message.isEmpty() ? QStringList() : QStringList({c.message});
    EXPECT_EQ(dialogs.messages(), expectedMessages);
    if (c.savedLine) {
      EXPECT_EQ(readText("set.ini"), c.savedLine);
      // The session's directory has no line end, so one is added to compare it with the saved
      // line.
      EXPECT_EQ(window->session().quoteDir() + "\r\n", c.savedLine);
    } else {
      EXPECT_EQ(readText("set.ini"), "<missing>");
      EXPECT_EQ(window->session().quoteDir(), before);
    }
  }
}

TEST_F(QuoteDirTest, PresetIsTheSavedDirectory) {
  writeFile("set.ini", "/old/hq/\r\n");
  startWindow();
  dialogs.asked.clear();
  // The empty answer cancels, as only the preset matters here.
  dialogs.textAnswers = {""};
  trigger("munHq");
  EXPECT_EQ(dialogs.asked.at(0).preset, "/old/hq/");
}

// Writes fail beyond `bytes` for this process while it lives (works for root too).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &m_old);
    // By default SIGXFSZ kills the process. With the signal ignored, the write fails with an error
    // instead, so this must come before the limit is lowered.
    m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = m_old;
    // Only the soft limit is lowered; the hard one stays, so the destructor may raise the soft
    // limit again without privileges.
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  // Restores the limit before the signal handler, so the low limit is not in force with the old
  // handler.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &m_old);
    std::signal(SIGXFSZ, m_oldHandler);
  }

 private:
  rlimit m_old{};
  void (*m_oldHandler)(int);
};

TEST_F(QuoteDirTest, AFailedSaveIsReportedKeepsTheOldFileAndUsesTheDirectoryForThisRun) {
  writeFile("set.ini", "/old/hq/\r\n");
  startWindow();
  dialogs.asked.clear();
  dialogs.textAnswers = {"/a/much/longer/quote/directory"};
  {
    // The new line needs 33 bytes with its CR LF, so it cannot fit into 4. The block lifts the
    // limit again before the checks run.
    const FileSizeLimit limit(4);
    trigger("munHq");
  }
  ASSERT_EQ(dialogs.messages().size(), 1);
  const QString message = dialogs.messages()[0];
  EXPECT_TRUE(message.startsWith("您的行情目录已设为:/a/much/longer/quote/directory/"));
  EXPECT_TRUE(message.contains("无法保存")) << message.toStdString();
  EXPECT_EQ(readText("set.ini"), "/old/hq/\r\n");
  EXPECT_EQ(QDir(programDir.path()).entryList(QDir::Files), QStringList({"set.ini"}))
      << "no temporary file left behind";
  EXPECT_EQ(window->session().quoteDir(), "/a/much/longer/quote/directory/");
}

TEST_F(QuoteDirTest, ASetIniThatIsADirectoryCannotBeWrittenAndIsReported) {
  ASSERT_TRUE(QDir(programDir.path()).mkdir("set.ini"));
  startWindow();
  EXPECT_EQ(window->session().quoteDir(), dirPath());
  dialogs.asked.clear();
  dialogs.textAnswers = {"/data/hq/"};
  trigger("munHq");
  ASSERT_EQ(dialogs.messages().size(), 1);
  EXPECT_TRUE(dialogs.messages()[0].contains("无法保存"));
  EXPECT_EQ(window->session().quoteDir(), "/data/hq/");
}

TEST(ServerBaseUrlTest, DefaultsAndGetsItsFinalSlash) {
  QTemporaryDir dir;
  EXPECT_EQ(readServerBaseUrl(ProgramFolders::beside(dir.path())), "http://127.0.0.1:8618/");
  QFile file(dir.filePath("quorvel.ini"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("[General]\nServerBaseUrl=http://quotes.example:8080/base\n");
  // QFile buffers what is written, so the file is closed before the settings are read from it.
  file.close();
  EXPECT_EQ(readServerBaseUrl(ProgramFolders::beside(dir.path())),
            "http://quotes.example:8080/base/");
}

}  // namespace
}  // namespace app::testing
