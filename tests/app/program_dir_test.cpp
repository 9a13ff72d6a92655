#include "app/program_dir.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include <unistd.h>

#include "app/frm_main.h"
#include "app/program.h"
#include "app/settings.h"
#include "scripted_dialogs.h"
#include "support/unprivileged.h"

namespace app::testing {
namespace {

// Sets or clears an environment variable for the scope of a test.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<QByteArray> value)
      : m_name(name), m_old(qEnvironmentVariableIsSet(name)
                                ? std::optional<QByteArray>(qgetenv(name))
                                : std::nullopt) {
    set(value);
  }
  ~ScopedEnv() { set(m_old); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void set(const std::optional<QByteArray>& value) {
    if (value) {
      qputenv(m_name, *value);
    } else {
      qunsetenv(m_name);
    }
  }
  const char* m_name;
  std::optional<QByteArray> m_old;
};

void writeBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray readBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// An installed copy: <prefix>/bin holding the executable, <prefix>/share/quorvel its data,
// and a home for the user running it.
class ProgramDirTest : public ::testing::Test {
 protected:
  QTemporaryDir root;
  QString prefix, bin, data, home;

  void SetUp() override {
    ASSERT_TRUE(root.isValid());
    prefix = root.filePath(QStringLiteral("prefix"));
    bin = prefix + QStringLiteral("/bin");
    data = prefix + QStringLiteral("/share/quorvel");
    home = root.filePath(QStringLiteral("home"));
    ASSERT_TRUE(QDir().mkpath(bin));
    ASSERT_TRUE(QDir().mkpath(data));
    ASSERT_TRUE(QDir().mkpath(home));
    writeBytes(bin + QStringLiteral("/quorvel"), "\x7f" "ELF");
    writeBytes(data + QStringLiteral("/dm.txt"), "000000,表头\r\n600000,浦发银行\r\n");
    writeBytes(data + QStringLiteral("/moban.jpg"), QByteArray("\xff\xd8\xff\xe0 jpeg\0bytes", 16));
    writeBytes(data + QStringLiteral("/quorvel.ini"), "ServerBaseUrl=http://192.0.2.1:8618/\n");
    // Not seed files: neither may be copied.
    writeBytes(data + QStringLiteral("/set.ini"), "/installed/quotes/\r\n");
    writeBytes(data + QStringLiteral("/999999.txt"), " 日期 开盘\r\n");
  }

  QString userDir() const { return home + QStringLiteral("/.local/share/quorvel"); }

  // The installed sample quote directory, holding a default quote file of three bars.
  QString addSampleQuotes() const {
    const QString samples = data + QStringLiteral("/sample-quotes");
    EXPECT_TRUE(QDir().mkpath(samples));
    writeBytes(samples + QStringLiteral("/999999.txt"),
               " 日期 开盘 最高 最低 收盘 成交量\r\n"
               " 2019-01-02 10 11 9 10.5 1000\r\n"
               " 2019-01-03 10.5 12 10 11.5 1200\r\n"
               " 2019-01-04 11.5 12 11 11.8 900\r\n");
    return samples + u'/';
  }

  QStringList userEntries() const {
    return QDir(userDir()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden |
                                         QDir::NoDotAndDotDot,
                                     QDir::Name);
  }
};

TEST_F(ProgramDirTest, AWritableExecutableDirectoryStaysTheProgramDirectory) {
  const ProgramDirChoice choice = chooseProgramDir(bin, true, userDir(), {data});
  EXPECT_EQ(choice.dir, bin);
  EXPECT_FALSE(choice.perUser);
  EXPECT_TRUE(choice.seeded.isEmpty());
  EXPECT_TRUE(choice.problem.isEmpty()) << choice.problem.toStdString();
  EXPECT_FALSE(QFileInfo::exists(home + QStringLiteral("/.local"))) << "nothing made for the user";
}

TEST_F(ProgramDirTest, AReadOnlyExecutableDirectoryGivesAPrivateSeededUserDirectory) {
  const ProgramDirChoice choice = chooseProgramDir(bin, false, userDir(), {data});
  EXPECT_EQ(choice.dir, userDir());
  EXPECT_TRUE(choice.perUser);
  EXPECT_TRUE(choice.problem.isEmpty()) << choice.problem.toStdString();
  EXPECT_EQ(choice.seeded, seedFileNames());
  EXPECT_EQ(userEntries(), (QStringList{"dm.txt", "moban.jpg", "quorvel.ini"}));
  for (const QString& name : seedFileNames()) {
    SCOPED_TRACE(name.toStdString());
    EXPECT_EQ(readBytes(userDir() + u'/' + name), readBytes(data + u'/' + name));
  }
  EXPECT_EQ(QFileInfo(userDir()).permissions() & (QFile::ReadGroup | QFile::WriteGroup |
                                                  QFile::ExeGroup | QFile::ReadOther |
                                                  QFile::WriteOther | QFile::ExeOther),
            QFile::Permissions());

  // The next start finds everything there and copies nothing.
  writeBytes(data + QStringLiteral("/dm.txt"), "000000,表头\r\n600036,招商银行\r\n");
  const ProgramDirChoice again = chooseProgramDir(bin, false, userDir(), {data});
  EXPECT_EQ(again.dir, userDir());
  EXPECT_TRUE(again.seeded.isEmpty());
  EXPECT_EQ(readBytes(userDir() + QStringLiteral("/dm.txt")), "000000,表头\r\n600000,浦发银行\r\n");
}

TEST_F(ProgramDirTest, AMadePerUserDirectoryGetsASetIniNamingTheStartQuoteDirectory) {
  const QString samples = addSampleQuotes();
  ASSERT_EQ(sampleQuoteDir(data), samples.toStdString());
  const ProgramDirChoice choice =
      chooseProgramDir(bin, false, userDir(), {data, sampleQuoteDir(data)});
  EXPECT_TRUE(choice.problem.isEmpty()) << choice.problem.toStdString();
  EXPECT_TRUE(choice.wroteSetIni);
  EXPECT_EQ(choice.seeded, seedFileNames()) << "set.ini is written, not copied";
  EXPECT_EQ(userEntries(), (QStringList{"dm.txt", "moban.jpg", "quorvel.ini", "set.ini"}));
  EXPECT_EQ(readBytes(userDir() + QStringLiteral("/set.ini")), samples.toUtf8() + "\r\n");
  EXPECT_EQ(readQuoteDir(userDir()), samples.toStdString());

  // The first start opens on the sample quotes: no message, the bars are loaded.
  ScriptedDialogs dialogs;
  Program program;
  program.programDir = choice.dir;
  program.executablePath = bin + QStringLiteral("/quorvel");
  FrmMain window(program, dialogs);
  window.load();
  EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.messages().join(u'|').toStdString();
  EXPECT_EQ(window.state().quoteDir, samples.toStdString());
  EXPECT_EQ(window.state().priceSeries.rows(), 3u);

  // "行情目录" replaces it as always, and a later start keeps what the user chose.
  const QString chosen = home + QStringLiteral("/hq/");
  dialogs.textAnswers = {chosen};
  QAction* quoteDirItem = window.findChild<QAction*>(QStringLiteral("munHq"));
  ASSERT_NE(quoteDirItem, nullptr);
  quoteDirItem->trigger();
  ASSERT_EQ(dialogs.asked.size(), 2u);
  EXPECT_EQ(dialogs.asked[0].preset, samples);
  EXPECT_EQ(readBytes(userDir() + QStringLiteral("/set.ini")), chosen.toUtf8() + "\r\n");
  const ProgramDirChoice next =
      chooseProgramDir(bin, false, userDir(), {data, sampleQuoteDir(data)});
  EXPECT_FALSE(next.wroteSetIni);
  EXPECT_EQ(readBytes(userDir() + QStringLiteral("/set.ini")), chosen.toUtf8() + "\r\n");
}

TEST_F(ProgramDirTest, ASetIniIsWrittenOnlyIntoADirectoryMadeByThisStart) {
  struct Case {
    const char* name;
    std::optional<QByteArray> setIni;  // in the per-user directory before the start
  };
  const Case cases[] = {
      // The user's own quote directory.
      {"set.ini present", QByteArray("/home/user/hq/\r\n")},
      // A directory from an earlier start whose quote directory is the directory itself, where
      // the user may keep quote files.
      {"set.ini missing", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(QDir(userDir()).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(userDir()));
    if (c.setIni) writeBytes(userDir() + QStringLiteral("/set.ini"), *c.setIni);
    const ProgramDirChoice choice =
        chooseProgramDir(bin, false, userDir(), {data, sampleQuoteDir(data)});
    EXPECT_EQ(choice.dir, userDir());
    EXPECT_FALSE(choice.wroteSetIni);
    EXPECT_EQ(readBytes(userDir() + QStringLiteral("/set.ini")),
              c.setIni.value_or("<missing>"));
  }
}

TEST_F(ProgramDirTest, TheUsersOwnFilesAreNeverReplaced) {
  ASSERT_TRUE(QDir().mkpath(userDir()));
  writeBytes(userDir() + QStringLiteral("/dm.txt"), "downloaded by the user");
  writeBytes(userDir() + QStringLiteral("/set.ini"), "/home/user/hq/\r\n");
  // A link to a file that is gone is still the user's entry.
  ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("gone.ini")),
                          userDir() + QStringLiteral("/quorvel.ini")));

  const ProgramDirChoice choice = chooseProgramDir(bin, false, userDir(), {data});
  EXPECT_EQ(choice.dir, userDir());
  EXPECT_EQ(choice.seeded, QStringList{"moban.jpg"});
  EXPECT_EQ(readBytes(userDir() + QStringLiteral("/dm.txt")), "downloaded by the user");
  EXPECT_EQ(readBytes(userDir() + QStringLiteral("/set.ini")), "/home/user/hq/\r\n");
  EXPECT_TRUE(QFileInfo(userDir() + QStringLiteral("/quorvel.ini")).isSymLink());
  EXPECT_FALSE(QFileInfo::exists(root.filePath(QStringLiteral("gone.ini"))));
}

TEST_F(ProgramDirTest, MissingSeedsAreLeftOutAndAnUncreatableUserDirectoryKeepsTheExecutables) {
  QFile::remove(data + QStringLiteral("/moban.jpg"));
  // Only regular files are copied.
  ASSERT_TRUE(QFile::remove(data + QStringLiteral("/quorvel.ini")));
  ASSERT_TRUE(QDir().mkdir(data + QStringLiteral("/quorvel.ini")));
  const ProgramDirChoice partial = chooseProgramDir(bin, false, userDir(), {data});
  EXPECT_EQ(partial.seeded, QStringList{"dm.txt"});
  EXPECT_EQ(userEntries(), QStringList{"dm.txt"});
  EXPECT_TRUE(partial.problem.isEmpty()) << partial.problem.toStdString();

  // A regular file where the data home should be: no directory can be made below it.
  const QString blocked = root.filePath(QStringLiteral("file"));
  writeBytes(blocked, "not a directory");
  const ProgramDirChoice refused =
      chooseProgramDir(bin, false, blocked + QStringLiteral("/quorvel"), {data});
  EXPECT_EQ(refused.dir, bin);
  EXPECT_FALSE(refused.perUser);
  EXPECT_TRUE(refused.seeded.isEmpty());
  EXPECT_TRUE(refused.problem.contains(blocked)) << refused.problem.toStdString();
}

TEST_F(ProgramDirTest, PerUserDirectoryFollowsXdgDataHomeElseHome) {
  struct Case {
    const char* name;
    std::optional<QByteArray> xdgDataHome;
    QString expected;
  };
  const QString dataHome = root.filePath(QStringLiteral("xdg data"));
  const QString fallback = home + QStringLiteral("/.local/share/quorvel");
  const Case cases[] = {
      {"absolute XDG_DATA_HOME", dataHome.toLocal8Bit(), dataHome + QStringLiteral("/quorvel")},
      {"trailing separator", (dataHome + u'/').toLocal8Bit(), dataHome + QStringLiteral("/quorvel")},
      {"unset", std::nullopt, fallback},
      {"empty", QByteArray(""), fallback},
      {"relative, which the XDG layout ignores", QByteArray("rel/data"), fallback},
  };
  const ScopedEnv homeEnv("HOME", home.toLocal8Bit());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScopedEnv xdg("XDG_DATA_HOME", c.xdgDataHome);
    EXPECT_EQ(perUserProgramDir(), c.expected);
  }
}

TEST_F(ProgramDirTest, InstalledDataLiesInShareBesideBin) {
  EXPECT_EQ(installedDataDir(bin), data);
  EXPECT_EQ(installedDataDir(QStringLiteral("/usr/bin")), QStringLiteral("/usr/share/quorvel"));
  EXPECT_EQ(installedDataDir(QStringLiteral("/opt/quorvel/bin/")),
            QStringLiteral("/opt/quorvel/share/quorvel"));
}

TEST_F(ProgramDirTest, WritabilityIsThePermissionOfThisProcess) {
  EXPECT_TRUE(isWritableDirectory(bin));
  EXPECT_FALSE(isWritableDirectory(root.filePath(QStringLiteral("missing"))));
  EXPECT_FALSE(isWritableDirectory(bin + QStringLiteral("/quorvel"))) << "a file, not a directory";
  EXPECT_FALSE(isWritableDirectory(QString()));

  // A portable copy in a writable directory: exactly as before, nothing made for the user and
  // no set.ini written, also beside installed sample quotes.
  addSampleQuotes();
  const ScopedEnv xdg("XDG_DATA_HOME", home.toLocal8Bit());
  const ProgramDirChoice portable = resolveProgramDir(bin);
  EXPECT_EQ(portable.dir, bin);
  EXPECT_FALSE(portable.perUser);
  EXPECT_FALSE(portable.wroteSetIni);
  EXPECT_FALSE(QFileInfo::exists(home + QStringLiteral("/quorvel")));
  EXPECT_FALSE(QFileInfo::exists(bin + QStringLiteral("/set.ini")));
  EXPECT_EQ(readQuoteDir(bin), bin.toStdString() + "/");
}

TEST_F(ProgramDirTest, AReadOnlyExecutableDirectoryIsSeenAsSuch) {
  const QString samples = addSampleQuotes();
  // Root passes every access check, so the check runs as a user the permission bits bind.
  testing_support::handToUnprivilegedUser(root.path().toStdString());
  ASSERT_TRUE(QFile::setPermissions(bin, QFile::ReadOwner | QFile::ExeOwner));
  const std::string failures = testing_support::runUnprivileged([&] {
    std::string found;
    if (isWritableDirectory(bin)) found += "a read-only directory taken for writable; ";
    // A first start with the sample quotes installed, and one without them: the quote
    // directory is then the per-user directory, as with no set.ini at all.
    for (const bool withSamples : {true, false}) {
      const QString dataHome = home + (withSamples ? QStringLiteral("/a") : QStringLiteral("/b"));
      if (!withSamples && !QDir().rename(samples, data + QStringLiteral("/moved-away")))
        found += "could not move the sample quotes away; ";
      const ScopedEnv xdg("XDG_DATA_HOME", dataHome.toLocal8Bit());
      const QString userDir = dataHome + QStringLiteral("/quorvel");
      const ProgramDirChoice installed = resolveProgramDir(bin);
      const std::string quoteDir = readQuoteDir(userDir);
      const std::string expected =
          withSamples ? samples.toStdString() : userDir.toStdString() + "/";
      const std::string when = withSamples ? "with samples: " : "without samples: ";
      if (installed.dir != userDir) found += when + "chose " + installed.dir.toStdString() + "; ";
      if (installed.seeded != seedFileNames()) {
        found += when + "seeded " + installed.seeded.join(u',').toStdString() + "; ";
      }
      if (installed.wroteSetIni != withSamples) found += when + "set.ini written or not; ";
      if (quoteDir != expected) found += when + "quote directory " + quoteDir + "; ";
      if (!installed.problem.isEmpty()) found += when + installed.problem.toStdString() + "; ";
    }
    return found;
  });
  QFile::setPermissions(bin, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  EXPECT_EQ(failures, "");
}

}  // namespace
}  // namespace app::testing
