// The child process of the save fault tests (tests/app/save_fault_test.cpp). It saves set.ini
// and dm.txt with the program's own code, where the test process itself cannot:
//
//   save_fault_child disk-full <set.ini|dm.txt> <dir> <full|inodes|room:BYTES|none> <tmpfs|rlimit>
//     Mounts a small tmpfs over <dir> in a mount namespace of its own (so it needs to start
//     single-threaded), puts the old version of the file there, fills the filesystem, then
//     runs "行情目录" or "更新代码" in a real main window. With rlimit, or when no tmpfs can be
//     had, the file size limit (RLIMIT_FSIZE) stands in for the full disk: no byte may be
//     written (room: that many). Prints, one per line:
//       method tmpfs | method RLIMIT_FSIZE <why no tmpfs>
//       message <a text the window showed, line ends as \n>
//       entry <a name in <dir>>
//       bytes <the file afterwards, hex>
//
//   save_fault_child update-kill <dir>
//     Like save-loop, but each forked process starts a real main window on <dir>, prints
//     "ready <pid>", runs "更新代码" against a server in the same process that sends the new
//     code table in small pieces (printing "request <microseconds since ready>" when the
//     request comes, "sent <microseconds>" when the whole body has been handed to the socket
//     and "finished <microseconds>" when the command has ended), then waits to be killed.
//
//   save_fault_child instance <dir> <0|1> [naive]
//     One program instance: a main window on <dir> with a server of its own that serves
//     instance's code table. Prints "ready", then for each line of standard input runs
//     "行情目录" (answering instanceQuoteDir) and "更新代码" at once, and prints
//     "done <start> <end> <start> <end>": the monotonic clock in microseconds around the
//     set.ini save and around the download. With naive, writes both files in place instead
//     (truncate, then write): the control that shows two writers at once can leave a mix.
//
//   save_fault_child save-loop <set.ini|dm.txt|naive-dm.txt> <dir>
//     For each line read from standard input, forks a process that saves the new and the old
//     version over each other until it is killed; after its first two saves it prints
//     "ready <pid> <microseconds of the second save>". When that process has ended, prints
//     "ended <signal number, or -exit status>". Ends at the end of the input. Forking from
//     this single-threaded process spares each killed one the start of a Qt program.
//     naive-dm.txt writes in place (truncate, then write): the control that shows a kill can
//     leave a mix.

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <string>

#include "app/code_download.h"
#include "app/dialogs.h"
#include "app/frm_main.h"
#include "app/program.h"
#include "app/scripted_http_server.h"
#include "app/settings.h"
#include "save_faults/save_fault_versions.h"

namespace {

using save_faults::kNewQuoteDir;
using save_faults::kOldQuoteDir;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "save_fault_child: %s\n", what.c_str());
  std::exit(2);
}

std::string errnoText(const char* call) { return std::string(call) + ": " + std::strerror(errno); }

bool writeWhole(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok;
}

// Mounts a tmpfs with `options` over `dir`, in a new mount namespace (as root), or in a new
// user and mount namespace (as anyone, where the kernel allows it). Empty when mounted, else
// why not; `how` tells which namespace it took.
std::string mountTmpfs(const std::string& dir, const std::string& options, const char*& how) {
  std::string why;
  const auto mountThere = [&]() {
    // Private first: a shared / would carry the mount back to the test's namespace.
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      why += errnoText("mount(/, MS_PRIVATE)") + "; ";
      return false;
    }
    if (::mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
      why += errnoText("mount(tmpfs)") + "; ";
      return false;
    }
    return true;
  };
  if (::geteuid() == 0) {
    if (::unshare(CLONE_NEWNS) == 0) {
      how = "a new mount namespace";
      if (mountThere()) return {};
    } else {
      why += errnoText("unshare(CLONE_NEWNS)") + "; ";
    }
  }
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
    why += errnoText("unshare(CLONE_NEWUSER|CLONE_NEWNS)");
    return why;
  }
  // The same ids inside, so files keep their owner; the namespace gives the capabilities.
  const std::string uidMap = std::to_string(uid) + ' ' + std::to_string(uid) + " 1";
  const std::string gidMap = std::to_string(gid) + ' ' + std::to_string(gid) + " 1";
  if (!writeWhole("/proc/self/setgroups", "deny") || !writeWhole("/proc/self/uid_map", uidMap) ||
      !writeWhole("/proc/self/gid_map", gidMap)) {
    why += errnoText("writing the id maps");
    return why;
  }
  how = "a new user and mount namespace";
  if (mountThere()) return {};
  return why;
}

void writeFileOrFail(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() ||
      !file.flush())
    fail("cannot write " + path.toStdString());
}

// Fills the filesystem of `dir` with files named fill-*: their bytes, or for `inodes` their
// number, until it refuses more. `room` bytes are given back afterwards.
void fillFilesystem(const QString& dir, bool inodes, qint64 room) {
  if (inodes) {
    for (int i = 0;; ++i) {
      const QByteArray path = QDir(dir).filePath(QStringLiteral("fill-%1").arg(i)).toLocal8Bit();
      const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd < 0) {
        if (errno != ENOSPC) fail(errnoText("creating fill files"));
        return;
      }
      ::close(fd);
    }
  }
  const QByteArray path = QDir(dir).filePath(QStringLiteral("fill-space")).toLocal8Bit();
  const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) fail(errnoText("creating the fill file"));
  static const char block[4096] = {};
  off_t size = 0;
  for (;;) {
    const ssize_t written = ::write(fd, block, sizeof block);
    if (written <= 0) {
      if (written < 0 && errno != ENOSPC) fail(errnoText("filling"));
      break;
    }
    size += written;
  }
  if (room > 0 && ::ftruncate(fd, size > room ? size - room : 0) != 0) fail(errnoText("ftruncate"));
  ::close(fd);
}

// Answers the window's boxes: Yes to questions, the one prepared text to input boxes; prints
// every message.
class PrintingDialogs : public app::Dialogs {
 public:
  QString textAnswer;

  void showMessage(QWidget*, const QString& text) override {
    if (!m_printing) return;
    QString line = text;
    line.replace(QLatin1Char('\n'), QStringLiteral("\\n"))
        .replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    std::printf("message %s\n", line.toUtf8().constData());
  }
  bool askYesNo(QWidget*, const QString&) override { return true; }
  QString askText(QWidget*, const QString&, const QString&, const QString&) override {
    return textAnswer;
  }
  QString askSaveFileName(QWidget*, const QString&, const QString&, const QString&) override {
    return {};
  }
  QString askOpenFileName(QWidget*, const QString&, const QString&, const QString&) override {
    return {};
  }
  void startPrinting() { m_printing = true; }

 private:
  bool m_printing = false;
};

int diskFull(int argc, char** argv, const std::string& file, const QString& dir,
             const std::string& fill, const std::string& method) {
  const bool setIni = file == "set.ini";
  if (!setIni && file != "dm.txt") fail("unknown file " + file);
  const bool inodes = fill == "inodes";
  const bool none = fill == "none";
  const qint64 room = fill.rfind("room:", 0) == 0 ? std::stoll(fill.substr(5)) : 0;

  // Before anything can start a thread: a namespace is only had single-threaded.
  const char* how = "";
  const std::string why =
      method != "tmpfs"
          ? "rlimit asked for"
          : mountTmpfs(dir.toStdString(),
                       inodes ? "size=1m,nr_inodes=16,mode=0700" : "size=1m,mode=0700", how);
  const bool tmpfs = why.empty();
  if (tmpfs) {
    std::printf("method tmpfs in %s\n", how);
  } else {
    std::printf("method RLIMIT_FSIZE (no tmpfs: %s)\n", why.c_str());
  }

  const QString target = QDir(dir).filePath(QString::fromLatin1(file.c_str()));
  writeFileOrFail(target,
                  setIni ? save_faults::setIniBytes(kOldQuoteDir) : save_faults::oldCodeTable());
  if (tmpfs && !none) fillFilesystem(dir, inodes, room);

  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  app::testing::ScriptedHttpServer server;
  server.route("/dm.txt",
               app::testing::ScriptedResponse::complete(200, "OK", save_faults::newCodeTable()));
  PrintingDialogs dialogs;
  dialogs.textAnswer = QString::fromStdString(kNewQuoteDir);
  app::Program program;
  program.folders = app::ProgramFolders::beside(dir);
  program.executablePath = QDir(dir).filePath(QStringLiteral("quorvel"));
  program.serverBaseUrl = server.baseUrl();
  app::FrmMain window(program, dialogs);
  window.load();
  dialogs.startPrinting();  // not the start's message about the missing quote file

  rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  if (!tmpfs && !none) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old;
    limit.rlim_cur = static_cast<rlim_t>(room);
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  QAction* command =
      window.findChild<QAction*>(setIni ? QStringLiteral("munHq") : QStringLiteral("munDm"));
  if (!command) fail("no menu command");
  command->trigger();
  ::setrlimit(RLIMIT_FSIZE, &old);

  const QStringList entries =
      QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QString& entry : entries) std::printf("entry %s\n", entry.toUtf8().constData());
  QFile result(target);
  if (!result.open(QIODevice::ReadOnly)) fail("cannot read " + target.toStdString());
  std::printf("bytes %s\n", result.readAll().toHex().constData());
  return 0;
}

// Saves `versions` over each other in turn with `save` until killed.
template <typename Save>
[[noreturn]] void saveForever(const QByteArray (&versions)[2], Save save) {
  QElapsedTimer clock;
  for (long saves = 0;; ++saves) {
    if (saves == 1) clock.start();  // the first save warms up: not counted
    if (saves == 2) {
      std::printf("ready %d %lld\n", static_cast<int>(::getpid()),
                  static_cast<long long>(clock.nsecsElapsed() / 1000));
      std::fflush(stdout);
    }
    if (!save(versions[saves % 2])) fail("a save failed");
  }
}

[[noreturn]] void saveLoop(int argc, char** argv, const std::string& file, const QString& dir) {
  if (file == "set.ini") {
    const QByteArray versions[2] = {save_faults::setIniBytes(kNewQuoteDir),
                                    save_faults::setIniBytes(kOldQuoteDir)};
    saveForever(versions, [&](const QByteArray& bytes) {
      // The line without its CR LF, as "行情目录" passes it.
      return app::writeSetIni(app::ProgramFolders::beside(dir), bytes.chopped(2).toStdString())
          .ok();
    });
  }
  const QByteArray versions[2] = {save_faults::newCodeTable(), save_faults::oldCodeTable()};
  const QString target = QDir(dir).filePath(QStringLiteral("dm.txt"));
  if (file == "naive-dm.txt") {
    saveForever(versions, [&](const QByteArray& bytes) {
      QFile out(target);
      if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return false;
      for (qsizetype at = 0; at < bytes.size(); at += 4096)
        if (out.write(bytes.mid(at, 4096)) < 0) return false;
      return true;
    });
  }
  if (file != "dm.txt") fail("unknown file " + file);
  QCoreApplication application(argc, argv);
  app::testing::ScriptedHttpServer server;
  server.route("/0", app::testing::ScriptedResponse::complete(200, "OK", versions[0]));
  server.route("/1", app::testing::ScriptedResponse::complete(200, "OK", versions[1]));
  app::CodeDownload download;
  saveForever(versions, [&](const QByteArray& bytes) {
    const QString path = bytes == versions[0] ? QStringLiteral("0") : QStringLiteral("1");
    QEventLoop loop;
    QObject::connect(&download, &app::CodeDownload::finished, &loop, &QEventLoop::quit);
    download.start(QUrl(server.baseUrl() + path), target);
    if (download.isRunning()) loop.exec();
    return download.result().ok() && download.commit().ok();
  });
}

// The monotonic clock in microseconds, the same in every process.
long long monotonicMicroseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

[[noreturn]] void updateUntilKilled(int argc, char** argv, const QString& dir) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  app::testing::ScriptedHttpServer server;
  app::testing::ScriptedResponse table =
      app::testing::ScriptedResponse::complete(200, "OK", save_faults::newCodeTable());
  table.dripMilliseconds = 2;
  table.dripBytes = 2048;
  server.route("/dm.txt", table);
  QElapsedTimer clock;
  server.onRequest = [&clock](const QByteArray&) {
    std::printf("request %lld\n", static_cast<long long>(clock.nsecsElapsed() / 1000));
    std::fflush(stdout);
  };
  server.onAnswered = [&clock](const QByteArray&) {
    std::printf("sent %lld\n", static_cast<long long>(clock.nsecsElapsed() / 1000));
    std::fflush(stdout);
  };
  PrintingDialogs dialogs;
  app::Program program;
  program.folders = app::ProgramFolders::beside(dir);
  program.executablePath = QDir(dir).filePath(QStringLiteral("quorvel"));
  program.serverBaseUrl = server.baseUrl();
  app::FrmMain window(program, dialogs);
  window.load();
  QAction* command = window.findChild<QAction*>(QStringLiteral("munDm"));
  if (!command) fail("no menu command");
  std::printf("ready %d\n", static_cast<int>(::getpid()));
  std::fflush(stdout);
  clock.start();
  command->trigger();
  std::printf("finished %lld\n", static_cast<long long>(clock.nsecsElapsed() / 1000));
  std::fflush(stdout);
  for (;;) ::pause();
}

// Writes `bytes` over `path` in place, a piece at a time.
bool writeInPlace(const QString& path, const QByteArray& bytes) {
  QFile out(path);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) return false;
  for (qsizetype at = 0; at < bytes.size(); at += 4096)
    if (out.write(bytes.mid(at, 4096)) < 0) return false;
  return true;
}

int instance(int argc, char** argv, const QString& dir, int which, bool naive) {
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail(errnoText("prctl"));
  const std::string quoteDir = save_faults::instanceQuoteDir(which);
  const QByteArray table = save_faults::instanceCodeTable(which);
  const auto rounds = [](const auto& saveSetIni, const auto& download) {
    std::printf("ready\n");
    std::fflush(stdout);
    char line[64];
    while (std::fgets(line, sizeof line, stdin)) {
      const long long saveStart = monotonicMicroseconds();
      saveSetIni();
      const long long saveEnd = monotonicMicroseconds();
      download();
      std::printf("done %lld %lld %lld %lld\n", saveStart, saveEnd, saveEnd,
                  monotonicMicroseconds());
      std::fflush(stdout);
    }
    return 0;
  };
  if (naive) {
    return rounds(
        [&] {
          writeInPlace(QDir(dir).filePath(QStringLiteral("set.ini")),
                       save_faults::setIniBytes(quoteDir));
        },
        [&] { writeInPlace(QDir(dir).filePath(QStringLiteral("dm.txt")), table); });
  }
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  app::testing::ScriptedHttpServer server;
  // A few pieces, so that the two downloads are under way together.
  app::testing::ScriptedResponse answer =
      app::testing::ScriptedResponse::complete(200, "OK", table);
  answer.dripMilliseconds = 1;
  answer.dripBytes = 8192;
  server.route("/dm.txt", answer);
  PrintingDialogs dialogs;
  dialogs.textAnswer = QString::fromStdString(quoteDir);
  app::Program program;
  program.folders = app::ProgramFolders::beside(dir);
  program.executablePath = QDir(dir).filePath(QStringLiteral("quorvel"));
  program.serverBaseUrl = server.baseUrl();
  app::FrmMain window(program, dialogs);
  window.load();
  QAction* setDirectory = window.findChild<QAction*>(QStringLiteral("munHq"));
  QAction* updateCodes = window.findChild<QAction*>(QStringLiteral("munDm"));
  if (!setDirectory || !updateCodes) fail("no menu command");
  return rounds([&] { setDirectory->trigger(); }, [&] { updateCodes->trigger(); });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::strcmp(argv[1], "disk-full") == 0)
    return diskFull(argc, argv, argv[2], QString::fromLocal8Bit(argv[3]), argv[4], argv[5]);
  if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "instance") == 0)
    return instance(argc, argv, QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]),
                    argc == 5 && std::strcmp(argv[4], "naive") == 0);
  const bool updateKill = argc == 3 && std::strcmp(argv[1], "update-kill") == 0;
  if (updateKill || (argc == 4 && std::strcmp(argv[1], "save-loop") == 0)) {
    // Nothing outlives the test: this process ends with it, and each saver with this one.
    const pid_t test = ::getppid();
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != test) fail("no parent");
    const pid_t server = ::getpid();
    char line[64];
    while (std::fgets(line, sizeof line, stdin)) {
      std::fflush(stdout);
      const pid_t saver = ::fork();
      if (saver < 0) fail(errnoText("fork"));
      if (saver == 0) {
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != server) fail("no parent");
        if (updateKill) updateUntilKilled(argc, argv, QString::fromLocal8Bit(argv[2]));
        saveLoop(argc, argv, argv[2], QString::fromLocal8Bit(argv[3]));
      }
      int status = 0;
      if (::waitpid(saver, &status, 0) != saver) fail(errnoText("waitpid"));
      std::printf("ended %d\n", WIFSIGNALED(status) ? WTERMSIG(status) : -WEXITSTATUS(status));
      std::fflush(stdout);
    }
    return 0;
  }
  fail(
      "usage: disk-full <set.ini|dm.txt> <dir> <full|inodes|room:BYTES|none> <tmpfs|rlimit> | "
      "save-loop <set.ini|dm.txt|naive-dm.txt> <dir> | update-kill <dir> | "
      "instance <dir> <0|1> [naive]");
}
