// set.ini ("行情目录") and dm.txt ("更新代码") saved on a full disk and killed while saving.
// Both run in the child process tests/save_faults/save_fault_child.cpp: a full disk needs a
// mount namespace of its own, which only a single-threaded process can enter, and a kill needs
// a process to kill.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "save_faults/save_fault_versions.h"
#include "scripted_dialogs.h"
#include "support/temp_dir.h"

extern char** environ;

namespace app::testing {
namespace {

using save_faults::kNewQuoteDir;
using save_faults::kOldQuoteDir;

const char* const kChild = QUORVEL_SAVE_FAULT_CHILD;

QByteArray readBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// What the child saw after "行情目录" or "更新代码" on its full disk.
struct DiskFullRun {
  QString method;  // "tmpfs in ..." or "RLIMIT_FSIZE (no tmpfs: why)"
  QStringList messages;
  QStringList entries;
  QByteArray bytes;  // the file afterwards
};

DiskFullRun runDiskFull(const QString& file, const QString& dir, const QString& fill,
                        const QString& method) {
  QProcess child;
  child.start(QString::fromLocal8Bit(kChild), {"disk-full", file, dir, fill, method});
  EXPECT_TRUE(child.waitForFinished(60000)) << "the child ends";
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
  DiskFullRun run;
  for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
    const qsizetype space = line.indexOf(' ');
    const QByteArray key = line.left(space);
    const QString value = QString::fromUtf8(line.mid(space + 1));
    if (key == "method") run.method = value;
    if (key == "message") run.messages << QString(value).replace(QStringLiteral("\\n"), "\n");
    if (key == "entry") run.entries << value;
    if (key == "bytes") run.bytes = QByteArray::fromHex(line.mid(space + 1));
  }
  return run;
}

TEST(SaveFaultTest, AFullDiskKeepsTheOldFileAndTellsWhy) {
  const QString noSpace = QString::fromLocal8Bit(std::strerror(ENOSPC));
  const QString tooLarge = QString::fromLocal8Bit(std::strerror(EFBIG));
  struct Case {
    const char* file;
    const char* fill;  // full: no byte free; inodes: no file can be made; room:N: N bytes free
    bool saved;
  };
  const Case cases[] = {
      {"set.ini", "none", true},       {"set.ini", "full", false}, {"set.ini", "inodes", false},
      {"dm.txt", "none", true},        {"dm.txt", "full", false},  {"dm.txt", "inodes", false},
      {"dm.txt", "room:16384", false},  // the first writes go through, then the disk is full
  };
  // The tmpfs where one can be had, and the file size limit always, so that both are run.
  for (const QString method : {"tmpfs", "rlimit"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.file) + ", " + c.fill + ", " + method.toStdString());
      const testing_support::TempDir temp;
      const QString dir = QString::fromStdString(temp.path("program"));
      ASSERT_TRUE(QDir().mkdir(dir));
      const bool setIni = QLatin1String(c.file) == QLatin1String("set.ini");
      const QString target = dir + '/' + c.file;

      const DiskFullRun run = runDiskFull(c.file, dir, c.fill, method);

      if (c.fill == std::string("full") && c.file == std::string("set.ini"))
        std::cout << "[ method   ] " << method.toStdString() << ": " << run.method.toStdString()
                  << '\n';
      const bool tmpfs = run.method.startsWith("tmpfs");
      const QString reason = tmpfs ? noSpace : tooLarge;
      const QString newDir = QString::fromStdString(kNewQuoteDir);
      QString message;
      if (setIni) {
        message = c.saved ? QStringLiteral("您的行情目录已设为:") + newDir
                          : QStringLiteral(
                                "您的行情目录已设为:%1\n但设置无法保存到 %2（%3），"
                                "下次启动仍使用原来的目录。")
                                .arg(newDir, target, reason);
      } else {
        message = c.saved ? QStringLiteral("股票代码更新完成!")
                          : QStringLiteral("股票代码更新失败：无法写入 %1：%2").arg(target, reason);
      }
      EXPECT_EQ(run.messages, QStringList{message});
      const QByteArray before =
          setIni ? save_faults::setIniBytes(kOldQuoteDir) : save_faults::oldCodeTable();
      const QByteArray after =
          setIni ? save_faults::setIniBytes(kNewQuoteDir) : save_faults::newCodeTable();
      EXPECT_TRUE(run.bytes == (c.saved ? after : before))
          << "the file is " << (run.bytes == before ? "the old one" : "neither old nor new");
      for (const QString& entry : run.entries)
        EXPECT_TRUE(entry == c.file || entry.startsWith("fill-"))
            << "left behind: " << entry.toStdString();
      EXPECT_TRUE(run.entries.contains(c.file));
    }
  }
}

// Reads the child's output line by line, waiting at most `timeout` for each.
class LineReader {
 public:
  explicit LineReader(int fd) : m_fd(fd) {}

  bool next(std::string& line, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    for (;;) {
      const std::size_t end = m_pending.find('\n');
      if (end != std::string::npos) {
        line = m_pending.substr(0, end);
        m_pending.erase(0, end + 1);
        return true;
      }
      pollfd wait{m_fd, POLLIN, 0};
      if (::poll(&wait, 1, static_cast<int>(timeout.count())) <= 0) return false;
      char buffer[256];
      const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
      if (got <= 0) return false;
      m_pending.append(buffer, static_cast<std::size_t>(got));
    }
  }

 private:
  int m_fd;
  std::string m_pending;
};

// The child in its save-loop mode: each round forks a saver that the test kills.
class SaverRounds {
 public:
  SaverRounds(const char* file, const std::string& dir)
      : SaverRounds(std::vector<std::string>{"save-loop", file, dir}) {}

  // The child with these arguments (its mode first).
  explicit SaverRounds(std::vector<std::string> arguments) {
    int toChild[2];
    int fromChild[2];
    if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    arguments.insert(arguments.begin(), kChild);
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    if (posix_spawn(&m_pid, kChild, &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    m_input = toChild[1];
    m_output = fromChild[0];
    m_lines = std::make_unique<LineReader>(m_output);
  }
  ~SaverRounds() {
    // Halfway through a round (a failed check): the child, and with it its saver, is killed.
    if (m_pid > 0 && m_inRound) ::kill(m_pid, SIGKILL);
    if (m_input >= 0) ::close(m_input);  // the end of the input ends the child
    if (m_pid > 0) ::waitpid(m_pid, nullptr, 0);
    if (m_output >= 0) ::close(m_output);
  }

  bool started() const { return m_pid > 0; }

  // Asks for the next round; false when the child is gone.
  bool go() {
    // A child that died must fail the test, not end it with SIGPIPE.
    void (*const handler)(int) = std::signal(SIGPIPE, SIG_IGN);
    const bool asked = ::write(m_input, "go\n", 3) == 3;
    std::signal(SIGPIPE, handler);
    m_inRound = asked;
    return asked;
  }

  // The next line the child prints.
  bool nextLine(std::string& line) { return m_lines->next(line); }

  // Starts a saver; false unless it says it is saving.
  bool startSaver(pid_t& saver, long& microsecondsPerSave) {
    if (!go()) return false;
    std::string line;
    long long pid = 0;
    long long perSave = 0;
    if (!m_lines->next(line) || std::sscanf(line.c_str(), "ready %lld %lld", &pid, &perSave) != 2)
      return false;
    saver = static_cast<pid_t>(pid);
    microsecondsPerSave = static_cast<long>(perSave);
    return true;
  }

  // How the saver ended: its signal, or minus its exit status.
  int ended() {
    std::string line;
    int how = 0;
    if (!m_lines->next(line) || std::sscanf(line.c_str(), "ended %d", &how) != 1) return 0;
    m_inRound = false;
    return how;
  }

 private:
  pid_t m_pid = -1;
  bool m_inRound = false;  // a saver was asked for and has not been reported ended
  int m_input = -1;
  int m_output = -1;
  std::unique_ptr<LineReader> m_lines;
};

std::uint64_t killSeed() {
  if (const char* seed = std::getenv("QUORVEL_KILL_SEED")) return std::strtoull(seed, nullptr, 10);
  return std::random_device{}();
}

struct KillFigures {
  int oldBytes = 0;  // kills after which the file held the old version
  int newBytes = 0;
  int mixed = 0;                 // neither
  int leftovers = 0;             // temporary files in the directory at the end
  long microsecondsPerSave = 0;  // the mean of the savers' second saves
  double millisecondsPerKill = 0;
};

// Kills a saver of `file` at a random moment `kills` times (fewer when `untilMixed` and a mix
// turned up), checking the file and the directory after each kill.
void killWhileSaving(const char* file, int kills, std::uint64_t seed, bool untilMixed,
                     KillFigures& figures) {
  const testing_support::TempDir dir;
  const bool setIni = std::string(file) == "set.ini";
  const std::string name = setIni ? "set.ini" : "dm.txt";
  const QString target = QString::fromStdString(dir.path(name));
  // The saver saves the new version first, then the old one, in turn.
  const QByteArray versions[2] = {
      setIni ? save_faults::setIniBytes(kNewQuoteDir) : save_faults::newCodeTable(),
      setIni ? save_faults::setIniBytes(kOldQuoteDir) : save_faults::oldCodeTable()};
  dir.file(name, versions[1].toStdString());

  SaverRounds rounds(file, dir.path().string());
  ASSERT_TRUE(rounds.started());
  std::mt19937_64 random(seed);
  const auto start = std::chrono::steady_clock::now();
  int done = 0;
  long savesTime = 0;
  for (; done < kills && !(untilMixed && figures.mixed > 0); ++done) {
    SCOPED_TRACE("kill " + std::to_string(done));
    pid_t saver = 0;
    long perSave = 0;
    ASSERT_TRUE(rounds.startSaver(saver, perSave)) << "the saver is saving";
    savesTime += perSave;
    // Anywhere within the next two saves: the file holds the old version now, the new one
    // after the next save, the old one again after the one after.
    std::uniform_int_distribution<long> delay(0, 2 * std::max(perSave, 1L));
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    ASSERT_EQ(::kill(saver, SIGKILL), 0);
    ASSERT_EQ(rounds.ended(), SIGKILL) << "killed, not ended on its own";

    const QByteArray bytes = readBytes(target);
    if (bytes == versions[0]) {
      ++figures.newBytes;
    } else if (bytes == versions[1]) {
      ++figures.oldBytes;
    } else {
      ++figures.mixed;
    }
    // What a killed QSaveFile may leave: its temporary file, "<name>.XXXXXX", at most one a
    // kill, holding a beginning of one version.
    const QStringList entries =
        QDir(QString::fromStdString(dir.path().string()))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    int leftovers = 0;
    for (const QString& entry : entries) {
      if (entry == QString::fromStdString(name)) continue;
      ++leftovers;
      EXPECT_TRUE(entry.startsWith(QString::fromStdString(name) + '.') &&
                  entry.size() == static_cast<qsizetype>(name.size()) + 7)
          << "a stranger left behind: " << entry.toStdString();
      const QByteArray left = readBytes(QString::fromStdString(dir.path(entry.toStdString())));
      EXPECT_TRUE(versions[0].startsWith(left) || versions[1].startsWith(left))
          << entry.toStdString() << " holds neither version";
    }
    EXPECT_LE(leftovers, figures.leftovers + 1) << "at most one more a kill";
    figures.leftovers = leftovers;
  }
  figures.microsecondsPerSave = savesTime / std::max(done, 1);
  figures.millisecondsPerKill =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
      std::max(done, 1);
}

void printFigures(const char* what, std::uint64_t seed, const KillFigures& f) {
  std::cout << "[ figures  ] " << what << ", seed " << seed << ": old " << f.oldBytes << ", new "
            << f.newBytes << ", mixed " << f.mixed << ", temporary files left " << f.leftovers
            << ", " << f.microsecondsPerSave << " us a save, " << f.millisecondsPerKill
            << " ms a kill\n";
}

TEST(SaveFaultTest, AKilledSaveLeavesTheOldOrTheNewFileNeverAMix) {
  const std::uint64_t seed = killSeed();
  SCOPED_TRACE("QUORVEL_KILL_SEED=" + std::to_string(seed));
  for (const char* file : {"set.ini", "dm.txt"}) {
    SCOPED_TRACE(file);
    KillFigures figures;
    killWhileSaving(file, 200, seed, false, figures);
    printFigures(file, seed, figures);
    EXPECT_EQ(figures.mixed, 0);
    EXPECT_EQ(figures.oldBytes + figures.newBytes, 200);
    // Killed at every stage of the turn: both versions were seen.
    EXPECT_GT(figures.oldBytes, 0);
    EXPECT_GT(figures.newBytes, 0);
  }
}

// The control: a writer that truncates and writes in place is caught by the same kills.
TEST(SaveFaultTest, AKilledInPlaceWriterLeavesAMix) {
  const std::uint64_t seed = killSeed();
  SCOPED_TRACE("QUORVEL_KILL_SEED=" + std::to_string(seed));
  KillFigures figures;
  killWhileSaving("naive-dm.txt", 200, seed, true, figures);
  printFigures("in-place dm.txt writer", seed, figures);
  EXPECT_GT(figures.mixed, 0) << "the kills reach the middle of a save";
}

// --- A program killed during "更新代码" ----------------------------------------------------

// Entries of `dir` other than `keep`.
QStringList otherEntries(const testing_support::TempDir& dir, const QString& keep) {
  QStringList entries =
      QDir(QString::fromStdString(dir.path().string()))
          .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  entries.removeAll(keep);
  return entries;
}

// What one killed update saw: the moments (microseconds after its window was ready) the child
// told before it died, and the kill's own.
struct UpdateRound {
  long long request = -1;   // the server had the request
  long long sent = -1;      // the server had handed over the whole body
  long long finished = -1;  // the command had ended
  long long kill = -1;
};

// One update in a fresh window on `dir`, killed `delay` after its window was ready, or, with
// no delay, once the command has ended.
UpdateRound killedUpdate(SaverRounds& rounds, std::optional<std::chrono::microseconds> delay) {
  UpdateRound round;
  std::string line;
  if (!rounds.go() || !rounds.nextLine(line) || line.rfind("ready ", 0) != 0) {
    ADD_FAILURE() << "the window did not start: " << line;
    return round;
  }
  const pid_t window = static_cast<pid_t>(std::atoi(line.c_str() + 6));
  const auto ready = std::chrono::steady_clock::now();
  const auto record = [&round](const std::string& told) {
    long long at = 0;
    if (std::sscanf(told.c_str(), "request %lld", &at) == 1) round.request = at;
    if (std::sscanf(told.c_str(), "sent %lld", &at) == 1) round.sent = at;
    if (std::sscanf(told.c_str(), "finished %lld", &at) == 1) round.finished = at;
  };
  if (delay) {
    std::this_thread::sleep_until(ready + *delay);
  } else {
    while (round.finished < 0 && rounds.nextLine(line)) record(line);
  }
  round.kill = std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::steady_clock::now() - ready)
                   .count();
  EXPECT_EQ(::kill(window, SIGKILL), 0);
  while (rounds.nextLine(line) && line.rfind("ended ", 0) != 0) record(line);
  EXPECT_EQ(line, "ended " + std::to_string(SIGKILL)) << "killed, not ended on its own";
  return round;
}

// The program killed during "更新代码" at seeded random moments, from before its request to
// after the command: dm.txt is the old or the new table, byte for byte; the old one as long as
// the body was not complete, the new one once the command had ended. What a kill may leave
// besides is the temporary file of the save, holding a beginning of the new table.
TEST(SaveFaultTest, AProgramKilledDuringUpdateCodesLeavesTheOldOrTheNewTable) {
  const std::uint64_t seed = killSeed();
  SCOPED_TRACE("QUORVEL_KILL_SEED=" + std::to_string(seed));
  const testing_support::TempDir dir;
  const QString target = QString::fromStdString(dir.path("dm.txt"));
  const QByteArray oldTable = save_faults::oldCodeTable();
  const QByteArray newTable = save_faults::newCodeTable();
  SaverRounds rounds(std::vector<std::string>{"update-kill", dir.path().string()});
  ASSERT_TRUE(rounds.started());
  const auto freshDirectory = [&] {
    for (const QString& entry : otherEntries(dir, {}))
      QFile::remove(QDir(QString::fromStdString(dir.path().string())).filePath(entry));
    dir.file("dm.txt", oldTable.toStdString());
  };

  // A whole update first: how long the command takes.
  freshDirectory();
  const UpdateRound whole = killedUpdate(rounds, std::nullopt);
  ASSERT_GT(whole.finished, 0);
  ASSERT_GT(whole.sent, whole.request);
  ASSERT_EQ(readBytes(target), newTable) << "the update itself works";

  struct {
    int beforeRequest = 0, duringBody = 0, afterBody = 0, afterCommand = 0;
    int oldBytes = 0, newBytes = 0, mixed = 0, leftovers = 0;
  } figures;
  constexpr int kKills = 200;
  std::mt19937_64 random(seed);
  std::uniform_int_distribution<long long> moment(0, whole.finished * 13 / 10);
  const auto start = std::chrono::steady_clock::now();
  for (int kill = 0; kill < kKills; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    freshDirectory();
    const UpdateRound round = killedUpdate(rounds, std::chrono::microseconds(moment(random)));
    const QByteArray bytes = readBytes(target);
    const bool wasOld = bytes == oldTable;
    const bool wasNew = bytes == newTable;
    figures.oldBytes += wasOld;
    figures.newBytes += wasNew;
    figures.mixed += !wasOld && !wasNew;
    if (round.request < 0) {
      ++figures.beforeRequest;
    } else if (round.sent < 0) {
      ++figures.duringBody;
    } else if (round.finished < 0) {
      ++figures.afterBody;
    } else {
      ++figures.afterCommand;
    }
    if (round.sent < 0) {
      EXPECT_TRUE(wasOld) << "replaced before the body was complete";
    }
    if (round.finished >= 0) {
      EXPECT_TRUE(wasNew) << "the ended command's table is lost";
    }
    for (const QString& entry : otherEntries(dir, QStringLiteral("dm.txt"))) {
      ++figures.leftovers;
      EXPECT_TRUE(entry.startsWith("dm.txt.") && entry.size() == 13)
          << "a stranger left behind: " << entry.toStdString();
      const QByteArray left = readBytes(QString::fromStdString(dir.path(entry.toStdString())));
      EXPECT_TRUE(newTable.startsWith(left)) << entry.toStdString() << " holds no beginning";
    }
  }
  const double perKill =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
      kKills;
  std::cout << "[ figures  ] 更新代码 killed, seed " << seed << ": before the request "
            << figures.beforeRequest << ", during the body " << figures.duringBody
            << ", after the body " << figures.afterBody << ", after the command "
            << figures.afterCommand << "; old " << figures.oldBytes << ", new " << figures.newBytes
            << ", mixed " << figures.mixed << "; temporary files left " << figures.leftovers
            << "; the command took " << static_cast<double>(whole.finished) / 1000 << " ms (body "
            << static_cast<double>(whole.sent - whole.request) / 1000 << " ms), " << perKill
            << " ms a kill\n";
  EXPECT_EQ(figures.mixed, 0);
  EXPECT_EQ(figures.oldBytes + figures.newBytes, kKills);
  // Killed at every stage.
  EXPECT_GT(figures.beforeRequest, 0);
  EXPECT_GT(figures.duringBody, 0);
  EXPECT_GT(figures.afterBody + figures.afterCommand, 0);
}

// --- Two instances on one program directory ------------------------------------------------

// A program instance of the child: a window of its own on the shared directory.
class InstanceChild {
 public:
  InstanceChild(const std::string& dir, int which, bool naive)
      : m_rounds([&] {
          std::vector<std::string> arguments{"instance", dir, std::to_string(which)};
          if (naive) arguments.emplace_back("naive");
          return arguments;
        }()) {}

  bool ready() {
    std::string line;
    return m_rounds.started() && m_rounds.nextLine(line) && line == "ready";
  }
  bool go() { return m_rounds.go(); }
  // The monotonic moments around its two saves of the round.
  bool done(std::array<long long, 4>& moments) {
    std::string line;
    return m_rounds.nextLine(line) &&
           std::sscanf(line.c_str(), "done %lld %lld %lld %lld", moments.data(), &moments[1],
                       &moments[2], &moments[3]) == 4;
  }

 private:
  SaverRounds m_rounds;
};

struct SharedFigures {
  int rounds = 0;
  int mixed = 0;            // rounds after which a file was neither instance's version
  int strangers = 0;        // entries other than set.ini and dm.txt after a round
  int firstWon = 0;         // rounds whose dm.txt was instance 0's
  int savesOverlapped = 0;  // rounds whose two set.ini saves overlapped in time
  int downloadsOverlapped = 0;
};

// Two instances saving set.ini ("行情目录") and dm.txt ("更新代码") into one directory at the same
// moments, `rounds` times (fewer when `untilMixed` and a mix turned up).
void saveTogether(bool naive, int rounds, bool untilMixed, SharedFigures& figures) {
  const testing_support::TempDir dir;
  const QString setIni = QString::fromStdString(dir.path("set.ini"));
  const QString dmTxt = QString::fromStdString(dir.path("dm.txt"));
  const QByteArray setIniVersions[2] = {save_faults::setIniBytes(save_faults::instanceQuoteDir(0)),
                                        save_faults::setIniBytes(save_faults::instanceQuoteDir(1))};
  const QByteArray tableVersions[2] = {save_faults::instanceCodeTable(0),
                                       save_faults::instanceCodeTable(1)};
  InstanceChild first(dir.path().string(), 0, naive);
  InstanceChild second(dir.path().string(), 1, naive);
  ASSERT_TRUE(first.ready());
  ASSERT_TRUE(second.ready());
  const auto overlap = [](long long a0, long long a1, long long b0, long long b1) {
    return a0 < b1 && b0 < a1;
  };
  for (; figures.rounds < rounds && !(untilMixed && figures.mixed > 0); ++figures.rounds) {
    SCOPED_TRACE("round " + std::to_string(figures.rounds));
    ASSERT_TRUE(first.go());
    ASSERT_TRUE(second.go());
    std::array<long long, 4> a{}, b{};
    ASSERT_TRUE(first.done(a));
    ASSERT_TRUE(second.done(b));
    figures.savesOverlapped += overlap(a[0], a[1], b[0], b[1]);
    figures.downloadsOverlapped += overlap(a[2], a[3], b[2], b[3]);
    const QByteArray quoteDir = readBytes(setIni);
    const QByteArray table = readBytes(dmTxt);
    const bool whole = (quoteDir == setIniVersions[0] || quoteDir == setIniVersions[1]) &&
                       (table == tableVersions[0] || table == tableVersions[1]);
    figures.mixed += !whole;
    figures.firstWon += table == tableVersions[0];
    QStringList entries = otherEntries(dir, QStringLiteral("set.ini"));
    entries.removeAll(QStringLiteral("dm.txt"));
    figures.strangers += static_cast<int>(entries.size());
    if (!naive) {
      EXPECT_TRUE(whole) << "set.ini or dm.txt is a mix";
      EXPECT_TRUE(entries.isEmpty()) << "left behind: " << entries.join(' ').toStdString();
    }
  }
}

void printFigures(const char* what, const SharedFigures& f) {
  std::cout << "[ figures  ] " << what << ": " << f.rounds << " rounds, mixed " << f.mixed
            << ", files left behind " << f.strangers << ", dm.txt of the first instance "
            << f.firstWon << " times; set.ini saves overlapping " << f.savesOverlapped
            << " times, downloads " << f.downloadsOverlapped << " times\n";
}

// Both instances' saves go through a temporary file renamed over the old one: whichever
// rename comes last leaves its whole version, and a finished save leaves nothing else.
TEST(SaveFaultTest, TwoInstancesSavingAtOnceLeaveOneWholeVersionOfEachFile) {
  SharedFigures figures;
  saveTogether(false, 200, false, figures);
  printFigures("two instances on one program directory", figures);
  EXPECT_EQ(figures.rounds, 200);
  EXPECT_EQ(figures.mixed, 0);
  EXPECT_EQ(figures.strangers, 0);
  EXPECT_GT(figures.downloadsOverlapped, 0) << "the saves came at the same moments";
}

// The control: two writers in place, at the same moments, are caught mixing the files.
TEST(SaveFaultTest, TwoInPlaceWritersAtOnceLeaveAMix) {
  SharedFigures figures;
  saveTogether(true, 200, true, figures);
  printFigures("two in-place writers", figures);
  EXPECT_GT(figures.mixed, 0);
}

}  // namespace
}  // namespace app::testing
