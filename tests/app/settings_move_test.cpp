// The move of the earlier per-user layout (everything in $XDG_DATA_HOME/quorvel) to the settings
// and data folders: once, with no file lost, also when a start is killed in the middle.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <map>
#include <memory>
#include <string>

#include "app/file_move.h"
#include "app/program_dir.h"
#include "app/settings.h"
#include "program_folders_print.h"
#include "support/child_run.h"

namespace app::testing {
namespace {

void writeBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray readBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QStringList entries(const QString& dir) {
  return QDir(dir).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                             QDir::Name);
}

dev_t deviceOf(const QString& path) {
  struct stat info {};
  return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_dev : 0;
}

const QByteArray kUserSetIni = "/home/user/hq/\r\n";
const QByteArray kUserIni = "ServerBaseUrl=http://198.51.100.7:8618/\n";
const QByteArray kUserCodes = "000000,表头\r\n600036,招商银行\r\n";
const QByteArray kInstalledIni = "ServerBaseUrl=http://192.0.2.1:8618/\n";

// An installed copy (<prefix>/bin, <prefix>/share/quorvel) and a user whose per-user data folder
// has the earlier layout: set.ini and quorvel.ini beside dm.txt and moban.jpg. The settings
// folder lies on the same file system as the data folder, or on another one (/dev/shm).
class SettingsMoveTest : public ::testing::Test {
 protected:
  QTemporaryDir root;
  std::unique_ptr<QTemporaryDir> other;  // another file system, for the settings folder
  QString bin, seed;
  ProgramFolders folders;

  void SetUp() override {
    ASSERT_TRUE(root.isValid());
    bin = root.filePath(QStringLiteral("prefix/bin"));
    seed = root.filePath(QStringLiteral("prefix/share/quorvel"));
    ASSERT_TRUE(QDir().mkpath(bin));
    ASSERT_TRUE(QDir().mkpath(seed + QStringLiteral("/sample-quotes")));
    writeBytes(seed + QStringLiteral("/dm.txt"), "000000,表头\r\n600000,浦发银行\r\n");
    writeBytes(seed + QStringLiteral("/moban.jpg"), "jpeg");
    writeBytes(seed + QStringLiteral("/quorvel.ini"), kInstalledIni);
  }

  // The folders, the settings one on another file system when `across`; false when there is
  // no other file system to be had.
  bool placeFolders(bool across) {
    QString configHome = root.filePath(QStringLiteral("home/.config"));
    if (across) {
      other = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/quorvel-move-XXXXXX"));
      if (!other->isValid() || deviceOf(other->path()) == deviceOf(root.path())) return false;
      configHome = other->filePath(QStringLiteral("config"));
    }
    folders = {configHome + QStringLiteral("/quorvel"),
               root.filePath(QStringLiteral("home/.local/share/quorvel"))};
    return true;
  }

  // The earlier layout, afresh: the settings folder missing, everything in the data folder.
  void writeEarlierLayout() {
    QDir(folders.settings).removeRecursively();
    QDir(folders.data).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(folders.data));
    writeBytes(folders.data + QStringLiteral("/set.ini"), kUserSetIni);
    ASSERT_TRUE(QFile::setPermissions(folders.data + QStringLiteral("/set.ini"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    writeBytes(folders.data + QStringLiteral("/quorvel.ini"), kUserIni);
    writeBytes(folders.data + QStringLiteral("/dm.txt"), kUserCodes);
    writeBytes(folders.data + QStringLiteral("/moban.jpg"), "the user's jpeg");
  }

  ProgramDirChoice start(const MoveHook& hook = {}) const {
    return chooseProgramDir(bin, false, folders, {seed, sampleQuoteDir(seed)}, hook);
  }

  // What every start after a complete move finds: the user's files at their new places, none
  // left behind, nothing seeded over them.
  void expectMoved(const ProgramDirChoice& choice) const {
    EXPECT_EQ(choice.folders, folders);
    EXPECT_TRUE(choice.problem.isEmpty()) << choice.problem.toStdString();
    EXPECT_TRUE(choice.notice.isEmpty()) << choice.notice.toStdString();
    EXPECT_TRUE(choice.seeded.isEmpty()) << choice.seeded.join(u',').toStdString();
    EXPECT_TRUE(choice.keptBoth.isEmpty()) << choice.keptBoth.join(u',').toStdString();
    EXPECT_FALSE(choice.wroteSetIni);
    EXPECT_EQ(entries(folders.settings), (QStringList{"quorvel.ini", "set.ini"}));
    EXPECT_EQ(entries(folders.data), (QStringList{"dm.txt", "moban.jpg"}));
    EXPECT_EQ(readBytes(folders.settings + QStringLiteral("/set.ini")), kUserSetIni);
    EXPECT_EQ(readBytes(folders.settings + QStringLiteral("/quorvel.ini")), kUserIni);
    EXPECT_EQ(readBytes(folders.data + QStringLiteral("/dm.txt")), kUserCodes);
    EXPECT_EQ(QFileInfo(folders.settings + QStringLiteral("/set.ini")).permissions() & 0x7077,
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup)
        << "the mode of the file comes along";
    EXPECT_EQ(readQuoteDir(folders), "/home/user/hq/");
    EXPECT_EQ(readServerBaseUrl(folders), QStringLiteral("http://198.51.100.7:8618/"));
  }

  void moveOnce() {
    writeEarlierLayout();
    const ProgramDirChoice first = start();
    EXPECT_EQ(first.moved, (QStringList{"set.ini", "quorvel.ini"}));
    expectMoved(first);
    // The next start has nothing to move, and changes nothing.
    const ProgramDirChoice second = start();
    EXPECT_TRUE(second.moved.isEmpty());
    expectMoved(second);
  }

  // A start killed at each point a move reaches (the hook's calls, counted over both files),
  // and then a start that finishes the move.
  void killAtEachStep(int expectedSteps) {
    writeEarlierLayout();
    int steps = 0;
    start([&](MoveStep) { ++steps; });
    ASSERT_EQ(steps, expectedSteps) << "the move did not take the way expected";

    for (int killAt = 1; killAt <= steps; ++killAt) {
      SCOPED_TRACE("killed at step " + std::to_string(killAt));
      writeEarlierLayout();
      const testing_support::ChildRun run = testing_support::runInChild(
          [&] {
            int reached = 0;
            start([&](MoveStep) {
              if (++reached == killAt) std::raise(SIGKILL);
            });
            return std::string("not killed");
          },
          60);
      ASSERT_FALSE(run.finished) << run.output;
      ASSERT_EQ(run.failure, "ended by signal 9");
      // Each settings file is whole at one place at least.
      const std::map<QString, QByteArray> files{{"set.ini", kUserSetIni},
                                                {"quorvel.ini", kUserIni}};
      for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(readBytes(folders.settings + u'/' + name) == bytes ||
                    readBytes(folders.data + u'/' + name) == bytes)
            << "settings: " << readBytes(folders.settings + u'/' + name).toStdString()
            << ", data: " << readBytes(folders.data + u'/' + name).toStdString();
      }
      // The next start finishes the move: no temporary file is left, nothing is copied twice.
      const ProgramDirChoice next = start();
      expectMoved(next);
      const ProgramDirChoice last = start();
      EXPECT_TRUE(last.moved.isEmpty());
      expectMoved(last);
    }
  }
};

TEST_F(SettingsMoveTest, TheEarlierLayoutMovesOnceWithinAFileSystem) {
  ASSERT_TRUE(placeFolders(false));
  moveOnce();
}

TEST_F(SettingsMoveTest, TheEarlierLayoutMovesOnceAcrossFileSystems) {
  if (!placeFolders(true)) GTEST_SKIP() << "no other file system at /dev/shm";
  moveOnce();
}

TEST_F(SettingsMoveTest, AStartKilledInTheMiddleOfARenameIsFinishedByTheNext) {
  ASSERT_TRUE(placeFolders(false));
  killAtEachStep(2);  // one rename for each file
}

TEST_F(SettingsMoveTest, AStartKilledInTheMiddleOfACopyAcrossFileSystemsIsFinishedByTheNext) {
  if (!placeFolders(true)) GTEST_SKIP() << "no other file system at /dev/shm";
  killAtEachStep(6);  // written, synced, renamed for each file
}

// A settings file at both places, as a start killed after the copy's rename leaves it, or as
// a user who put one there leaves it.
TEST_F(SettingsMoveTest, AFileAtBothPlacesIsRemovedAtTheSourceOnlyWhenTheSame) {
  struct Case {
    const char* name;
    QByteArray target;   // set.ini in the settings folder before the start
    bool sourceRemains;  // set.ini still in the data folder afterwards
  };
  const Case cases[] = {
      {"the same file", kUserSetIni, false},
      {"another file", "/home/user/other-hq/\r\n", true},
      {"an empty file", "", true},
  };
  ASSERT_TRUE(placeFolders(false));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeEarlierLayout();
    ASSERT_TRUE(QDir().mkpath(folders.settings));
    writeBytes(folders.settings + QStringLiteral("/set.ini"), c.target);
    const ProgramDirChoice choice = start();
    EXPECT_TRUE(choice.problem.isEmpty()) << choice.problem.toStdString();
    EXPECT_FALSE(choice.wroteSetIni);
    EXPECT_EQ(readBytes(folders.settings + QStringLiteral("/set.ini")), c.target);
    EXPECT_EQ(readBytes(folders.data + QStringLiteral("/set.ini")),
              c.sourceRemains ? kUserSetIni : QByteArray("<missing>"));
    EXPECT_EQ(choice.keptBoth, c.sourceRemains ? QStringList{"set.ini"} : QStringList());
    EXPECT_EQ(readBytes(folders.settings + QStringLiteral("/quorvel.ini")), kUserIni);
    EXPECT_EQ(readBytes(folders.data + QStringLiteral("/quorvel.ini")), "<missing>");
    // The settings folder's set.ini is the one read.
    EXPECT_EQ(readSetIniLine(folders),
              c.target.chopped(std::min<qsizetype>(2, c.target.size())).toStdString());
  }
}

// --prefix ~/.local, used before: the installed data folder is the per-user data folder and
// holds the user's set.ini beside the installed files, which stay.
TEST_F(SettingsMoveTest, AnInstalledDataFolderKeepsItsFilesAndGivesUpTheUsersSetIni) {
  ASSERT_TRUE(placeFolders(false));
  folders.data = seed;
  writeBytes(seed + QStringLiteral("/set.ini"), kUserSetIni);
  const ProgramDirChoice choice = start();
  EXPECT_EQ(choice.folders, folders);
  EXPECT_TRUE(choice.problem.isEmpty()) << choice.problem.toStdString();
  EXPECT_EQ(choice.moved, QStringList{"set.ini"});
  EXPECT_EQ(choice.seeded, QStringList{"quorvel.ini"});
  EXPECT_FALSE(choice.wroteSetIni) << "the user's set.ini is kept";
  EXPECT_EQ(entries(seed), (QStringList{"dm.txt", "moban.jpg", "quorvel.ini", "sample-quotes"}));
  EXPECT_EQ(readBytes(seed + QStringLiteral("/quorvel.ini")), kInstalledIni);
  EXPECT_EQ(entries(folders.settings), (QStringList{"quorvel.ini", "set.ini"}));
  EXPECT_EQ(readBytes(folders.settings + QStringLiteral("/set.ini")), kUserSetIni);
  EXPECT_EQ(readBytes(folders.settings + QStringLiteral("/quorvel.ini")), kInstalledIni);
  const ProgramDirChoice next = start();
  EXPECT_TRUE(next.moved.isEmpty());
  EXPECT_TRUE(next.seeded.isEmpty());
  EXPECT_EQ(entries(seed), (QStringList{"dm.txt", "moban.jpg", "quorvel.ini", "sample-quotes"}));
}

}  // namespace
}  // namespace app::testing
