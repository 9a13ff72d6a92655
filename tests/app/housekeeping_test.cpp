#include "app/housekeeping.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <thread>
#include <vector>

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
    EXPECT_EQ(window->session().series().rows(), 150u);
    EXPECT_EQ(window->session().currentFile(), "999999.txt");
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
  EXPECT_EQ(window->session().series().rows(), 150u);
}

TEST_F(DeleteFileTest, ADirectoryNamedLikeTheFileIsNotRemoved) {
  startWindow();
  dialogs.asked.clear();
  ASSERT_TRUE(QDir(programDir.path()).mkdir("999999.txt"));
  dialogs.yesNoAnswers = {true};
  trigger("munDel");
  EXPECT_TRUE(QFileInfo(programDir.filePath("999999.txt")).isDir());
}

// The question of "清空目录" for `dir` (as shown, with its final "/"), which holds `count`
// files that go.
QString clearQuestion(const QString& dir, int count) {
  return "确定清空以下目录文件吗？\n\r" + dir + "\n将删除其中 " + QString::number(count) +
         " 个行情文件 (*.txt，dm.txt 除外)，其他文件和子目录保留。";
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
  // 999999.txt and linked.txt.
  EXPECT_EQ(dialogs.asked[0].text, clearQuestion(quoteDir + "/", 2));
  EXPECT_EQ(entries(), before);
}

TEST_F(ClearDirectoryTest, YesDeletesTheQuoteFilesAndLinksButNoOtherEntryNorWhatLinksPointTo) {
  startWindow();
  dialogs.yesNoAnswers = {true};
  trigger("munCrl");

  EXPECT_EQ(entries(), QStringList({"linkeddir", "noextension", "notes.doc", "sub"}));
  EXPECT_EQ(readText(quoteDir + "/sub/inner.txt"), "inner");
  EXPECT_EQ(readText(outside.filePath("target.txt")), "target");
  EXPECT_EQ(readText(outside.filePath("targetdir/file.txt")), "in target dir");
  EXPECT_TRUE(dialogs.messages().isEmpty());
  EXPECT_EQ(window->session().series().rows(), 150u) << "the chart is left as it was";
}

TEST_F(ClearDirectoryTest, TheRunningExecutableIsNeverDeleted) {
  // Even under a quote file's name.
  writeFile("hq/quorvel.txt",
            "\x7f"
            "ELF");
  writeFile("set.ini", (quoteDir + "/\r\n").toUtf8());
  createWindow();
  program.executablePath = quoteDir + "/quorvel.txt";
  // A second name of the executable stays too; a link to it is only a link.
  ASSERT_EQ(::link(QFile::encodeName(quoteDir + "/quorvel.txt").constData(),
                   QFile::encodeName(quoteDir + "/second.txt").constData()),
            0);
  ASSERT_TRUE(QFile::link(quoteDir + "/quorvel.txt", quoteDir + "/link.txt"));
  window->load();
  dialogs.yesNoAnswers = {true};
  trigger("munCrl");
  // 999999.txt, linked.txt and link.txt.
  EXPECT_EQ(dialogs.asked.back().text, clearQuestion(quoteDir + "/", 3));
  EXPECT_EQ(entries(), QStringList({"linkeddir", "noextension", "notes.doc", "quorvel.txt",
                                    "second.txt", "sub"}));
  EXPECT_EQ(readText(quoteDir + "/quorvel.txt"),
            "\x7f"
            "ELF");
}

TEST_F(ClearDirectoryTest, AQuoteDirectoryThatIsALinkIsFollowed) {
  const QString chosen = programDir.filePath("hq-link");
  ASSERT_TRUE(QFile::link(quoteDir, chosen));
  writeFile("set.ini", (chosen + "/\r\n").toUtf8());
  startWindow();
  ASSERT_EQ(window->session().quoteDir(), chosen.toStdString() + "/");

  dialogs.yesNoAnswers = {true};
  trigger("munDel");
  EXPECT_FALSE(QFileInfo::exists(quoteDir + "/999999.txt"));
  EXPECT_TRUE(QFileInfo::exists(quoteDir + "/notes.doc"));

  dialogs.yesNoAnswers = {true};
  trigger("munCrl");
  EXPECT_EQ(entries(), QStringList({"linkeddir", "noextension", "notes.doc", "sub"}));
  EXPECT_TRUE(QFileInfo(chosen).isSymLink()) << "the chosen link itself stays";
  EXPECT_EQ(readText(outside.filePath("target.txt")), "target");

  // Also when the path names the link without a final separator.
  writeFile("hq/999999.txt", "again");
  EXPECT_EQ(countClearableFiles(chosen.toStdString(), {}), 1);
  EXPECT_EQ(clearDirectory(chosen.toStdString(), {}), 1);
  EXPECT_EQ(entries(), QStringList({"linkeddir", "noextension", "notes.doc", "sub"}));
}

// ---- Quote files only ----

// "清空目录" on the folders a quote directory turns out to be: a build's program directory
// (the program, its library, its data and quote files), the bin folder of an installed prefix
// (other programs beside quorvel), the per-user directory of an installed copy, and a home.
// Only regular files and links named "*.txt" (any case) other than dm.txt (any case) go.
class ClearQuoteFilesOnlyTest : public WindowTest {};

TEST_F(ClearQuoteFilesOnlyTest, OnlyQuoteFilesGoFromEveryKindOfFolder) {
  struct Layout {
    const char* name;
    bool programDir;    // the quote directory is the program directory (set.ini names it)
    QStringList files;  // regular files in the quote directory
    QStringList links;  // symbolic links there, to a file outside
    QStringList dirs;   // folders there, each holding a quote file
    QStringList gone;   // what the command takes
  };
  const Layout layouts[] = {
      {"build program directory",
       true,
       {"quorvel", "quorvel-server", "quorvel-export", "libquorvel-obv.so", "dm.txt", "moban.jpg",
        "quorvel.ini", "server.log", "999999.txt", "600000.txt", "399001.TXT"},
       {},
       {},
       {"999999.txt", "600000.txt", "399001.TXT"}},
      {"bin folder of an installed prefix",
       false,
       {"quorvel", "quorvel-server", "quorvel-export", "pip", "python3.11", "cmake", "README.txt",
        "999999.txt"},
       {"python3", "latest.txt"},
       {"__pycache__"},
       {"README.txt", "999999.txt", "latest.txt"}},
      {"per-user directory of an installed copy",
       true,
       {"dm.txt", "moban.jpg", "quorvel.ini", "999999.txt", "dm.txt.bak"},
       {},
       {"sample-quotes"},
       {"999999.txt"}},
      {"home",
       false,
       {"notes.doc", "DM.TXT", "dm.txt.bak", "photo.jpg", ".bashrc", "todo.txt", "report.pdf",
        "Dm.Txt.old", "000001.Txt", "quotes.tar.gz"},
       {"600036.txt", "tool"},
       {"Documents", "hq"},
       {"todo.txt", "000001.Txt", "600036.txt"}},
  };
  QTemporaryDir outside;
  writeFile(outside.filePath("target"), "target");
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString quoteDir = layout.programDir ? root.path() : root.filePath("folder");
    ASSERT_TRUE(QDir().mkpath(quoteDir));
    writeFile(root.filePath("set.ini"), (quoteDir + "/\r\n").toUtf8());
    for (const QString& name : layout.files)
      writeFile(quoteDir + u'/' + name,
                name == "999999.txt" ? quoteBars(150) : ("bytes of " + name).toUtf8());
    for (const QString& name : layout.links)
      ASSERT_TRUE(QFile::link(outside.filePath("target"), quoteDir + u'/' + name));
    for (const QString& name : layout.dirs) {
      ASSERT_TRUE(QDir(quoteDir).mkdir(name));
      writeFile(quoteDir + u'/' + name + "/600000.txt", "inside");
    }
    QStringList expected = layout.files + layout.links + layout.dirs;
    if (layout.programDir) expected << "set.ini";
    for (const QString& name : layout.gone) expected.removeAll(name);
    std::map<QString, std::string> kept;
    for (const QString& name : expected)
      if (QFileInfo(quoteDir + u'/' + name).isFile()) kept[name] = readText(quoteDir + u'/' + name);

    ScriptedDialogs answers;
    Program own;
    own.folders = ProgramFolders::beside(root.path());
    own.executablePath = quoteDir + "/quorvel";
    FrmMain clearing(own, answers);
    clearing.load();
    ASSERT_EQ(clearing.session().quoteDir(), quoteDir.toStdString() + "/");
    answers.asked.clear();
    answers.yesNoAnswers = {true};
    QAction* item = clearing.findChild<QAction*>(QStringLiteral("munCrl"));
    ASSERT_NE(item, nullptr);
    item->trigger();

    ASSERT_EQ(answers.asked.size(), 1u);
    EXPECT_EQ(answers.asked[0].text,
              clearQuestion(quoteDir + "/", static_cast<int>(layout.gone.size())));
    expected.sort();
    EXPECT_EQ(
        QDir(quoteDir).entryList(
            QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden, QDir::Name),
        expected);
    for (const auto& [name, bytes] : kept)
      EXPECT_EQ(readText(quoteDir + u'/' + name), bytes) << name.toStdString();
    for (const QString& name : layout.dirs)
      EXPECT_EQ(readText(quoteDir + u'/' + name + "/600000.txt"), "inside");
    EXPECT_EQ(readText(outside.filePath("target")), "target");
  }
}

// ---- Deletion against a directory of every kind of entry ----

namespace fs = std::filesystem;

// Every entry below `root` by its relative path: the type, a hash of a regular file's bytes, a
// link's target. Links are not followed and FIFOs are not opened.
std::map<std::string, std::string> snapshot(const QString& root) {
  std::map<std::string, std::string> entries;
  const fs::path top = root.toStdString();
  std::error_code error;
  for (fs::recursive_directory_iterator it(top, error), end; !error && it != end;
       it.increment(error)) {
    const fs::path& path = it->path();
    std::string what;
    switch (it->symlink_status().type()) {
      case fs::file_type::regular: {
        QFile file(QString::fromStdString(path.string()));
        what = file.open(QIODevice::ReadOnly)
                   ? "file " + QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                                   .toHex()
                                   .toStdString()
                   : "unreadable file";
        break;
      }
      case fs::file_type::symlink:
        what = "link to " + fs::read_symlink(path).string();
        break;
      case fs::file_type::directory:
        what = "directory";
        break;
      case fs::file_type::fifo:
        what = "fifo";
        break;
      default:
        what = "other";
        break;
    }
    entries[path.lexically_relative(top).string()] = what;
  }
  EXPECT_FALSE(error) << root.toStdString() << ": " << error.message();
  return entries;
}

// Reports any open of the given FIFOs. Both ends of each are held open, so an open by the code
// under test can never block, and the open shows up as an inotify event instead of a hang.
class FifoOpenWatch {
 public:
  explicit FifoOpenWatch(const QStringList& fifos) {
    for (const QString& fifo : fifos) {
      const QByteArray path = QFile::encodeName(fifo);
      m_ends.push_back(::open(path.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
      EXPECT_GE(m_ends.back(), 0) << path.constData();
    }
    m_inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(m_inotify, 0);
    for (const QString& fifo : fifos)
      EXPECT_GE(::inotify_add_watch(m_inotify, QFile::encodeName(fifo).constData(),
                                    IN_OPEN | IN_ACCESS | IN_MODIFY),
                0);
  }
  ~FifoOpenWatch() {
    for (const int end : m_ends) ::close(end);
    ::close(m_inotify);
  }
  FifoOpenWatch(const FifoOpenWatch&) = delete;
  FifoOpenWatch& operator=(const FifoOpenWatch&) = delete;

  // The opens, reads and writes seen since the last call.
  int takeEvents() {
    int count = 0;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t got; (got = ::read(m_inotify, buffer, sizeof buffer)) > 0;)
      for (ssize_t at = 0; at < got;
           at += static_cast<ssize_t>(sizeof(inotify_event) +
                                      reinterpret_cast<const inotify_event*>(buffer + at)->len))
        ++count;
    return count;
  }

 private:
  std::vector<int> m_ends;
  int m_inotify = -1;
};

// The quote directory hq/ holds one entry of each kind; `outside` is another directory tree that
// hq/'s links point into.
class DeletionSafetyTest : public WindowTest {
 protected:
  struct Entry {
    const char* name;
    bool deleted;  // by "删除文件", which deletes a file of any name
    bool cleared;  // by "清空目录", which takes quote files only
  };
  static constexpr Entry kEntries[] = {
      // Regular files, quote files in any case and others.
      {"999999.txt", true, true},
      {"600000.TXT", true, true},
      {"000001.Txt", true, true},
      {"notes.doc", true, false},
      {"noextension", true, false},
      // A second name of a file outside: the name goes, the file stays.
      {"hard.txt", true, true},
      // Symbolic links go themselves, to a file, a directory, a FIFO or nothing.
      {"linked.txt", true, true},
      {"linkeddir", true, false},
      {"pipe.txt", true, true},
      {"dangling.txt", true, true},
      // Directories stay with their contents; a FIFO is neither opened nor removed.
      {"sub", false, false},
      {"empty", false, false},
      {"fifo.txt", false, false},
  };

  QTemporaryDir outside;
  QString quoteDir;

  void SetUp() override {
    quoteDir = programDir.filePath("hq");
    const QString out = outside.path();
    ASSERT_TRUE(QDir().mkpath(quoteDir + "/sub/deeper"));
    ASSERT_TRUE(QDir().mkpath(quoteDir + "/empty"));
    ASSERT_TRUE(QDir().mkpath(out + "/tree/nested"));
    writeFile("hq/999999.txt", quoteBars(150));
    writeFile("hq/600000.TXT", quoteBars(20));
    writeFile("hq/000001.Txt", quoteBars(5));
    writeFile("hq/notes.doc", "notes");
    writeFile("hq/noextension", "x");
    writeFile("hq/sub/inner.txt", "inner");
    writeFile("hq/sub/deeper/deep.txt", "deep");
    writeFile(out + "/target.txt", "target");
    writeFile(out + "/hard.txt", "hard");
    writeFile(out + "/tree/a.txt", "a");
    writeFile(out + "/tree/nested/b.txt", "b");
    ASSERT_EQ(::mkfifo(QFile::encodeName(quoteDir + "/fifo.txt").constData(), 0644), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(out + "/pipe").constData(), 0644), 0);
    ASSERT_EQ(::link(QFile::encodeName(out + "/hard.txt").constData(),
                     QFile::encodeName(quoteDir + "/hard.txt").constData()),
              0);
    ASSERT_TRUE(QFile::link(out + "/target.txt", quoteDir + "/linked.txt"));
    ASSERT_TRUE(QFile::link(out + "/tree", quoteDir + "/linkeddir"));
    ASSERT_TRUE(QFile::link(out + "/pipe", quoteDir + "/pipe.txt"));
    ASSERT_TRUE(QFile::link(out + "/missing.txt", quoteDir + "/dangling.txt"));
    writeFile("set.ini", (quoteDir + "/\r\n").toUtf8());

    std::set<std::string> names;
    for (const auto& [name, what] : snapshot(quoteDir))
      if (name.find('/') == std::string::npos) names.insert(name);
    std::set<std::string> listed;
    for (const Entry& entry : kEntries) listed.insert(entry.name);
    ASSERT_EQ(names, listed) << "every entry of the fixture is in the table";
  }

  QStringList fifos() const { return {quoteDir + "/fifo.txt", outside.filePath("pipe")}; }

  // `before` without the top-level entry `name` (and anything below it).
  static std::map<std::string, std::string> without(std::map<std::string, std::string> before,
                                                    const std::string& name) {
    std::erase_if(before, [&](const auto& item) {
      return item.first == name || item.first.starts_with(name + "/");
    });
    return before;
  }
};

TEST_F(DeletionSafetyTest, DeleteFileRemovesOnlyAFileOrALinkAndNothingOutside) {
  startWindow();
  const auto outsideBefore = snapshot(outside.path());
  auto expected = snapshot(quoteDir);
  FifoOpenWatch watch(fifos());

  for (const Entry& entry : kEntries) {
    SCOPED_TRACE(entry.name);
    window->setCurrentFile(entry.name);
    dialogs.yesNoAnswers = {true};
    trigger("munDel");
    if (entry.deleted) expected = without(expected, entry.name);
    EXPECT_EQ(watch.takeEvents(), 0) << "a FIFO was opened";
    EXPECT_EQ(snapshot(quoteDir), expected);
    EXPECT_EQ(snapshot(outside.path()), outsideBefore);
  }
  EXPECT_TRUE(dialogs.messages().isEmpty());

  // The watch does see an open.
  ::close(::open(QFile::encodeName(fifos()[1]).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  EXPECT_GT(watch.takeEvents(), 0);
}

TEST_F(DeletionSafetyTest, ClearDirectoryRemovesOnlyFilesAndLinksAndNothingOutside) {
  startWindow();
  const auto outsideBefore = snapshot(outside.path());
  auto expected = snapshot(quoteDir);
  for (const Entry& entry : kEntries)
    if (entry.cleared) expected = without(expected, entry.name);
  FifoOpenWatch watch(fifos());

  dialogs.yesNoAnswers = {true};
  trigger("munCrl");

  EXPECT_EQ(watch.takeEvents(), 0) << "a FIFO was opened";
  EXPECT_EQ(snapshot(quoteDir), expected);
  EXPECT_EQ(snapshot(outside.path()), outsideBefore);
  EXPECT_TRUE(dialogs.messages().isEmpty());
  // The watch does see an open.
  ::close(::open(QFile::encodeName(fifos()[1]).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  EXPECT_GT(watch.takeEvents(), 0);
}

// ---- Deletion while a helper thread swaps directories for links ----

constexpr int kRaceTries = 300;
constexpr int kRaceFiles = 20;
constexpr int kQuoteDirRaceTries = 100;
constexpr int kQuoteDirRaceFiles = 100;  // a longer clearing for a swap to fall into
constexpr int kQuoteDirSwapPauseUs = 10;

// Quote file names, which "清空目录" takes.
std::string raceName(char prefix, int i) {
  char name[16];
  std::snprintf(name, sizeof name, "%c%03d.txt", prefix, i);
  return name;
}

// Opens a directory to reach its files wherever it is renamed to.
int openDirectoryFd(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  EXPECT_GE(fd, 0) << path.toStdString();
  return fd;
}

bool holdsItsName(int dirFd, const std::string& name) {
  char bytes[16] = {};
  const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  const ssize_t got = fd < 0 ? -1 : ::read(fd, bytes, sizeof bytes);
  if (fd >= 0) ::close(fd);
  return got == static_cast<ssize_t>(name.size()) && name == std::string(bytes, got);
}

// Writes those of the `count` files <prefix>000… into the directory that are missing or
// changed, each holding its own name.
void fillDirectory(int dirFd, char prefix, int count) {
  for (int i = 0; i < count; ++i) {
    const std::string name = raceName(prefix, i);
    if (holdsItsName(dirFd, name)) continue;
    const int fd = ::openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << name;
    ASSERT_EQ(::write(fd, name.data(), name.size()), static_cast<ssize_t>(name.size()));
    ::close(fd);
  }
}

// How many of the files fillDirectory wrote are gone or changed.
int damagedFiles(int dirFd, char prefix, int count) {
  int damaged = 0;
  for (int i = 0; i < count; ++i)
    if (!holdsItsName(dirFd, raceName(prefix, i))) ++damaged;
  return damaged;
}

// Exchanges two names (a directory and a symbolic link) until destroyed: as fast as it can, or
// with a pause after each exchange. `relink` puts the pair back after a deleter removed the link.
class Swapper {
 public:
  Swapper(const QString& first, const QString& second, std::function<void()> relink,
          std::chrono::microseconds pause = {})
      : m_first(QFile::encodeName(first)),
        m_second(QFile::encodeName(second)),
        m_relink(std::move(relink)),
        m_pause(pause),
        m_thread([this] { run(); }) {}
  ~Swapper() { stop(); }
  Swapper(const Swapper&) = delete;
  Swapper& operator=(const Swapper&) = delete;

  void stop() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
  }
  long swaps() const { return m_swaps; }
  int error() const { return m_error; }

 private:
  void run() {
    while (!m_stop.load(std::memory_order_relaxed)) {
      if (::renameat2(AT_FDCWD, m_first.constData(), AT_FDCWD, m_second.constData(),
                      RENAME_EXCHANGE) == 0) {
        m_swaps.fetch_add(1, std::memory_order_relaxed);
        if (m_pause.count() > 0) std::this_thread::sleep_for(m_pause);
      } else if (errno == ENOENT) {
        m_relink();
      } else {
        m_error = errno;
        return;
      }
    }
  }

  const QByteArray m_first, m_second;
  const std::function<void()> m_relink;
  const std::chrono::microseconds m_pause;
  std::atomic<bool> m_stop{false};
  std::atomic<long> m_swaps{0};
  std::atomic<int> m_error{0};
  std::thread m_thread;
};

// Clears `dir` the careless way, by path: lstat says whether an entry is a file or a real
// directory (not a link), and a real directory is then cleared by its path as well.
void clearByPathDescendingIntoSubdirectories(const std::string& dir) {
  std::error_code error;
  for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    const fs::path& path = it->path();
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) continue;
    if (!S_ISDIR(status.st_mode)) {
      ::unlink(path.c_str());
      continue;
    }
    std::error_code innerError;
    for (fs::directory_iterator inner(path, innerError); !innerError && inner != end;
         inner.increment(innerError))
      ::unlink(inner->path().c_str());
  }
}

// Clears `dir` by path, deciding on lstat and unlinking the directory's path joined with each
// name: every removal resolves the directory's path again.
void clearByJoinedPaths(const std::string& dir) {
  DIR* handle = ::opendir(dir.c_str());
  if (!handle) return;
  while (const dirent* item = ::readdir(handle)) {
    const std::string path = dir + item->d_name;
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode)) ::unlink(path.c_str());
  }
  ::closedir(handle);
}

struct RaceFigures {
  int tries = 0;
  int damagedTries = 0;     // tries that changed what the deleter must not touch
  int incompleteTries = 0;  // tries that left a removable quote file
  long swaps = 0;
};

void recordFigures(const char* deleter, const RaceFigures& figures) {
  const std::string line = std::string(deleter) + ": " + std::to_string(figures.tries) +
                           " tries, " + std::to_string(figures.swaps) + " swaps, " +
                           std::to_string(figures.damagedTries) + " damaged, " +
                           std::to_string(figures.incompleteTries) + " incomplete";
  ::testing::Test::RecordProperty("figures", line);
  std::printf("[  race    ] %s\n", line.c_str());
}

// hq/ is the quote directory with quote files q000…; hq/sub is a real subdirectory with files
// s000…, and outside/tree has files of the same names. A helper thread keeps exchanging hq/sub
// with outside/spare/link, a symbolic link to outside/tree.
class SubdirectorySwapRaceTest : public WindowTest {
 protected:
  QTemporaryDir outside;
  QString quoteDir, subPath, linkPath;
  int quoteFd = -1, subFd = -1, treeFd = -1;

  void SetUp() override {
    quoteDir = programDir.filePath("hq");
    subPath = quoteDir + "/sub";
    linkPath = outside.filePath("spare/link");
    ASSERT_TRUE(QDir().mkpath(subPath));
    ASSERT_TRUE(QDir().mkpath(outside.filePath("tree")));
    ASSERT_TRUE(QDir().mkpath(outside.filePath("spare")));
    ASSERT_TRUE(QFile::link(outside.filePath("tree"), linkPath));
    quoteFd = openDirectoryFd(quoteDir);
    subFd = openDirectoryFd(subPath);
    treeFd = openDirectoryFd(outside.filePath("tree"));
    writeFile("set.ini", (quoteDir + "/\r\n").toUtf8());
  }
  void TearDown() override {
    for (const int fd : {quoteFd, subFd, treeFd}) ::close(fd);
  }

  // Clears hq/ `kRaceTries` times while the swapper runs, re-creating what a try removed.
  RaceFigures race(const std::function<void()>& clearOnce) {
    RaceFigures figures;
    const QByteArray sub = QFile::encodeName(subPath), link = QFile::encodeName(linkPath),
                     tree = QFile::encodeName(outside.filePath("tree"));
    // A deleter removed hq/sub while it was the link: the directory is at spare/link.
    Swapper swapper(subPath, linkPath, [&] {
      if (::rename(link.constData(), sub.constData()) == 0)
        ::symlink(tree.constData(), link.constData());
    });
    for (int i = 0; i < kRaceTries; ++i) {
      fillDirectory(quoteFd, 'q', kRaceFiles);
      fillDirectory(subFd, 's', kRaceFiles);
      fillDirectory(treeFd, 's', kRaceFiles);
      clearOnce();
      ++figures.tries;
      if (damagedFiles(subFd, 's', kRaceFiles) + damagedFiles(treeFd, 's', kRaceFiles) > 0)
        ++figures.damagedTries;
      if (damagedFiles(quoteFd, 'q', kRaceFiles) < kRaceFiles) ++figures.incompleteTries;
    }
    swapper.stop();
    EXPECT_EQ(swapper.error(), 0) << std::strerror(swapper.error());
    figures.swaps = swapper.swaps();
    EXPECT_GT(figures.swaps, figures.tries) << "the swapper hardly ran";
    return figures;
  }
};

TEST_F(SubdirectorySwapRaceTest, ClearDirectoryNeverReachesThroughTheSwappedLink) {
  startWindow();
  const RaceFigures figures = race([&] {
    dialogs.yesNoAnswers = {true};
    trigger("munCrl");
  });
  recordFigures("清空目录", figures);
  EXPECT_EQ(figures.damagedTries, 0);
  EXPECT_EQ(figures.incompleteTries, 0) << "every try removes every quote file";
}

TEST_F(SubdirectorySwapRaceTest, NegativeControlAPathBasedDeleterIsCaught) {
  const std::string dir = quoteDir.toStdString() + "/";
  const RaceFigures figures = race([&] { clearByPathDescendingIntoSubdirectories(dir); });
  recordFigures("path-based control", figures);
  EXPECT_GT(figures.damagedTries, 0) << "the race never showed: the test could not fail";
}

// hq is the quote directory, a real directory A with files n000…; hq.alt is a symbolic link to
// outside/B with files of the same names. A helper thread keeps exchanging hq and hq.alt, so the
// quote directory's path names A or B from one moment to the next. A clearing may empty either,
// as the path names it when the clearing starts, but never some of each.
class QuoteDirectorySwapRaceTest : public WindowTest {
 protected:
  QTemporaryDir outside;
  QString quoteDir, altPath;
  int aFd = -1, bFd = -1;

  void SetUp() override {
    quoteDir = programDir.filePath("hq");
    altPath = programDir.filePath("hq.alt");
    ASSERT_TRUE(QDir().mkpath(quoteDir));
    ASSERT_TRUE(QDir().mkpath(outside.filePath("B")));
    ASSERT_TRUE(QFile::link(outside.filePath("B"), altPath));
    aFd = openDirectoryFd(quoteDir);
    bFd = openDirectoryFd(outside.filePath("B"));
    writeFile("set.ini", (quoteDir + "/\r\n").toUtf8());
  }
  void TearDown() override {
    for (const int fd : {aFd, bFd}) ::close(fd);
  }

  // Here "damaged" is a try that removed files from both directories.
  RaceFigures race(const std::function<void()>& clearOnce) {
    RaceFigures figures;
    Swapper swapper(
        quoteDir, altPath, [] {}, std::chrono::microseconds(kQuoteDirSwapPauseUs));
    for (int i = 0; i < kQuoteDirRaceTries; ++i) {
      fillDirectory(aFd, 'n', kQuoteDirRaceFiles);
      fillDirectory(bFd, 'n', kQuoteDirRaceFiles);
      clearOnce();
      ++figures.tries;
      const int goneFromA = damagedFiles(aFd, 'n', kQuoteDirRaceFiles);
      const int goneFromB = damagedFiles(bFd, 'n', kQuoteDirRaceFiles);
      if (goneFromA > 0 && goneFromB > 0) ++figures.damagedTries;
      if (goneFromA < kQuoteDirRaceFiles && goneFromB < kQuoteDirRaceFiles)
        ++figures.incompleteTries;
    }
    swapper.stop();
    EXPECT_EQ(swapper.error(), 0) << std::strerror(swapper.error());
    figures.swaps = swapper.swaps();
    EXPECT_GT(figures.swaps, figures.tries) << "the swapper hardly ran";
    return figures;
  }
};

TEST_F(QuoteDirectorySwapRaceTest, ClearDirectoryEmptiesOneDirectoryNeverAMix) {
  startWindow();
  const RaceFigures figures = race([&] {
    dialogs.yesNoAnswers = {true};
    trigger("munCrl");
  });
  recordFigures("清空目录", figures);
  EXPECT_EQ(figures.damagedTries, 0);
  EXPECT_EQ(figures.incompleteTries, 0) << "every try empties the directory it opened";
}

TEST_F(QuoteDirectorySwapRaceTest, NegativeControlJoinedPathsMixTheTwo) {
  const std::string dir = quoteDir.toStdString() + "/";
  const RaceFigures figures = race([&] { clearByJoinedPaths(dir); });
  recordFigures("joined-path control", figures);
  EXPECT_GT(figures.damagedTries, 0) << "the race never showed: the test could not fail";
}

}  // namespace
}  // namespace app::testing
