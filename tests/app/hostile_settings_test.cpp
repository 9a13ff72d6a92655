// Hostile set.ini files through TPATH: the quote directory read from the first line (in a
// forked child, under a watchdog, with its peak memory measured), then the window started on
// it, which shows the loader's message or the bars of the directory's 999999.txt.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/dialogs.h"
#include "app/settings.h"
#include "base/text_decoding.h"
#include "support/child_run.h"
#include "window_fixture.h"

namespace app::testing {
namespace {

namespace fs = std::filesystem;

constexpr unsigned kWatchdogSeconds = 60;  // a hang, not a speed limit (see bench/)
constexpr long kMiB = 1024 * 1024;
// readSetIniLine stops at the first line end, or once it holds 1 MiB (read in 64 KiB blocks).
constexpr long kMostBytesRead = kMiB + 64 * 1024;
constexpr long kFixedCostBytes = 2 * kMiB;

class HostileSetIniTest : public WindowTest {
 public:
  // A quote directory beside the program directory, with five bars in its 999999.txt.
  QTemporaryDir quoteDir;
  std::string hq() const { return quoteDir.path().toStdString() + "/"; }

  void SetUp() override {
    // Three bars in the program directory: what TPATH's fallback to it loads.
    writeFile(QStringLiteral("999999.txt"), quoteBars(3));
    writeFile(quoteDir.filePath(QStringLiteral("999999.txt")), quoteBars(5));
  }

  std::string setIniPath() const {
    return programDir.filePath(QStringLiteral("set.ini")).toStdString();
  }

  void writeSetIni(const std::string& bytes) {
    writeFile(QStringLiteral("set.ini"), QByteArray::fromStdString(bytes));
  }
};

struct SetIniCase {
  const char* name;
  std::function<void(HostileSetIniTest&)> make;
  // The quote directory TPATH gives; "{program}" and "{hq}" stand for the two directories.
  std::string quoteDir;
  // The window's message after the start ("" for none), with "{dir}" for the quote directory.
  std::string message;
  std::size_t rows;  // bars loaded at the start
};

std::string substituted(std::string text, const std::string& key, const std::string& value) {
  for (std::size_t at = text.find(key); at != std::string::npos;
       at = text.find(key, at + value.size()))
    text.replace(at, key.size(), value);
  return text;
}

const std::string kMissing = "{dir}999999.txt 文件不存在!";
const std::string kTooLong =
    std::string("{dir}999999.txt 无法读取: ") + std::strerror(ENAMETOOLONG);

std::vector<SetIniCase> setIniCases() {
  auto bytes = [](const std::function<std::string(const HostileSetIniTest&)>& make) {
    return [make](HostileSetIniTest& test) { test.writeSetIni(make(test)); };
  };
  auto fixedLine = [&](const std::string& line) {
    return bytes(
        [line](const HostileSetIniTest& test) { return substituted(line, "{hq}", test.hq()); });
  };
  const std::string oneMiBOfNul(kMiB, '\0');
  return {
      {"Fifo",
       [](HostileSetIniTest& test) { ASSERT_EQ(::mkfifo(test.setIniPath().c_str(), 0644), 0); },
       "{program}", "", 3},
      {"Directory", [](HostileSetIniTest& test) { fs::create_directory(test.setIniPath()); },
       "{program}", "", 3},
      {"SymlinkToDevZero",
       [](HostileSetIniTest& test) { fs::create_symlink("/dev/zero", test.setIniPath()); },
       "{program}", "", 3},
      // NUL bytes without a line end: the first MiB is the line, a path of NULs that names no file.
      {"Sparse1GiB",
       [](HostileSetIniTest& test) {
         const int fd =
             ::open(test.setIniPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
         ASSERT_GE(fd, 0);
         ASSERT_EQ(::ftruncate(fd, off_t{1} << 30), 0);
         ::close(fd);
       },
       oneMiBOfNul, kMissing, 0},
      {"OneMegabyteLine", bytes([](const HostileSetIniTest&) { return std::string(1000000, 'a'); }),
       std::string(1000000, 'a'), kTooLong, 0},
      {"OneMegabyteAfterTheFirstLine", bytes([](const HostileSetIniTest& test) {
         return test.hq() + "\r\n" + std::string(1000000, 'z');
       }),
       "{hq}", "", 5},
      {"MoreThan100001Lines", bytes([](const HostileSetIniTest& test) {
         std::string text = test.hq() + "\r\n";
         for (int i = 0; i < 100050; ++i) text += "/other/\r\n";
         return text;
       }),
       "{hq}", "", 5},
      {"Line64MiBWithoutLineEnd",
       bytes([](const HostileSetIniTest&) { return std::string(64 << 20, 'x'); }),
       std::string(kMiB, 'x'), kTooLong, 0},
      // The system would take the path only up to the NUL: the 999999.txt named before it.
      {"NulBytes", fixedLine(std::string("{hq}999999.txt\0/\r\n", 18)),
       std::string("{hq}999999.txt\0/", 16), kMissing, 0},
      {"InvalidGb18030", fixedLine("{hq}\xD0\xD0\xFF/\r\n"), "{hq}行\xEF\xBF\xBD/", kMissing, 0},
      // Not UTF-8 (a lead byte without its continuation): read as GB18030.
      {"InvalidUtf8", fixedLine("{hq}\xE8\xA1\r\n"), "{hq}" + base::decodeGb18030("\xE8\xA1"),
       kMissing, 0},
      {"ByteOrderMark", fixedLine("\xEF\xBB\xBF{hq}\r\n"), "{hq}", "", 5},
      {"CrAloneEndsNoLine", fixedLine("{hq}\r/other/\r\n"), "{hq}\r/other/", kMissing, 0},
      {"OnlyLineEndCr", fixedLine("{hq}\r"), "{hq}", "", 5},
      {"Empty", fixedLine(""), "{program}", "", 3},
  };
}

TEST_F(HostileSetIniTest, TpathGivesADirectoryAndTheStartShowsItsBarsOrTheLoadersMessage) {
  const std::string programPath = programDir.path().toStdString() + "/";
  for (const SetIniCase& c : setIniCases()) {
    SCOPED_TRACE(c.name);
    std::error_code ignored;
    fs::remove_all(setIniPath(), ignored);
    c.make(*this);
    struct stat info {};
    const long size = ::lstat(setIniPath().c_str(), &info) == 0 && S_ISREG(info.st_mode)
                          ? static_cast<long>(info.st_size)
                          : 0;
    const long bytesRead = std::min(size, kMostBytesRead);

    const QString dir = programDir.path();
    const testing_support::ChildRun run = testing_support::runInChild(
        [&] { return readQuoteDir(ProgramFolders::beside(dir)); }, kWatchdogSeconds);
    ASSERT_TRUE(run.finished) << run.failure;
    const std::string expectedDir =
        substituted(substituted(c.quoteDir, "{program}", programPath), "{hq}", hq());
    EXPECT_EQ(run.output, expectedDir);
    if (testing_support::kPeakMemoryMeaningful) {
      EXPECT_LT(run.peakGrowthKiB * 1024, 3 * bytesRead + kFixedCostBytes)
          << "peak growth " << run.peakGrowthKiB << " KiB for " << bytesRead << " bytes read";
    }
    RecordProperty(std::string(c.name) + "_peak_growth_kib", std::to_string(run.peakGrowthKiB));

    dialogs.asked.clear();
    startWindow();
    EXPECT_EQ(window->session().quoteDir(), expectedDir);
    const QStringList messages = dialogs.messages();
    if (c.message.empty()) {
      EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').left(200).toStdString();
    } else {
      ASSERT_EQ(messages.size(), 1);
      EXPECT_EQ(messages.front(),
                QString::fromStdString(substituted(c.message, "{dir}", expectedDir)));
    }
    EXPECT_EQ(window->session().series().rows(), c.rows);
    window.reset();
  }
}

// The box a long quote directory's message would show: laid out in milliseconds, not seconds.
TEST(MessageForDisplay, KeepsShortTextsAndCutsLongOnesInTheMiddleAtWholeCharacters) {
  const QString missing = QStringLiteral(" 文件不存在!");
  const QString longPath = QString(kMiB, QLatin1Char('a'));
  const QString pairs = QString::fromUtf8("\xF0\xA0\x80\x80").repeated(kMiB / 2);  // U+20000
  struct Case {
    const char* name;
    QString text;
    QString shown;
  };
  const Case cases[] = {
      {"CRs dropped, short text kept", QStringLiteral("/data/hq/999999.txt 文件不存在!\n\r"),
       QStringLiteral("/data/hq/999999.txt 文件不存在!\n")},
      {"at the limit", QString(2 * kShownMessageHalf + 1, QLatin1Char('b')),
       QString(2 * kShownMessageHalf + 1, QLatin1Char('b'))},
      {"a megabyte path", longPath + missing,
       QString(kShownMessageHalf, QLatin1Char('a')) + QStringLiteral("…") +
           QString(kShownMessageHalf - missing.size(), QLatin1Char('a')) + missing},
      // Each U+20000 is two UTF-16 units; after the leading x, both cuts would fall inside one.
      {"surrogate pairs at the cuts", QStringLiteral("x") + pairs + QStringLiteral("y"),
       QStringLiteral("x") + pairs.left(kShownMessageHalf - 2) + QStringLiteral("…") +
           pairs.right(kShownMessageHalf - 2) + QStringLiteral("y")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString shown = messageForDisplay(c.text);
    EXPECT_EQ(shown.size(), c.shown.size());
    EXPECT_TRUE(shown == c.shown);
    EXPECT_EQ(shown.toUtf8().toStdString().find("\xEF\xBF\xBD"), std::string::npos);
  }
}

}  // namespace
}  // namespace app::testing
