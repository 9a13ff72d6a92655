/*
 * Checks where a start keeps its data and its settings: beside the executable, or in folders of
 * the user's own that are filled with copies of the seed files. chooseProgramDir is told whether
 * the executable's folder can be written, so the tests that call it state the case outright;
 * resolveProgramDir finds out from the disk, so its read-only cases need a process that
 * permissions or a mount really bind. Several tests pass the chosen folders on to Program and
 * FrmMain, whose loaded bars show that the quote directory was found. Environment guards must stay
 * alive while folders are looked up.
 */
#include "app/program_dir.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "app/application.h"
#include "app/frm_main.h"
#include "app/program.h"
#include "app/settings.h"
#include "program_folders_print.h"
#include "scripted_dialogs.h"
#include "support/quote_text.h"
#include "support/unprivileged.h"

namespace app::testing {
namespace {

// Sets or clears an environment variable for the scope of a test.
class ScopedEnv {
 public:
  // The old value is read in the initialiser list, before set() changes it. The name is kept as a
  // pointer, so it has to outlive the guard, as string literals do.
  ScopedEnv(const char* name, const std::optional<QByteArray>& value)
      : m_name(name),
        m_old(qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name))
                                              : std::nullopt) {
    set(value);
  }
  // Runs set() with the saved value, so a variable that was unset before becomes unset again.
  // Guards in nested scopes undo in reverse order, which brings back the outer value.
  ~ScopedEnv() { set(m_old); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // No value removes the variable and an empty one sets it to nothing. The XDG test depends on the
  // two being different states.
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

// Replaces the whole file. A failed ASSERT leaves just this helper, so the calling test is marked
// as failed and goes on.
void writeBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  ASSERT_EQ(file.write(bytes), bytes.size());
}

// Gives a marker for a file that cannot be opened, so a missing file never compares equal to an
// empty one.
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
    // Two literals, because a hex escape takes every hex digit that follows: in \x7fELF the E
    // would become part of the number.
    writeBytes(bin + QStringLiteral("/quorvel"),
               "\x7f"
               "ELF");
    writeBytes(data + QStringLiteral("/dm.txt"), "000000,表头\r\n600000,浦发银行\r\n");
    // The length is given because the data has a zero byte inside, where a bare literal would end:
    // 4 + 5 + 1 + 5 bytes and the literal's own terminator make 16.
    writeBytes(data + QStringLiteral("/moban.jpg"), QByteArray("\xff\xd8\xff\xe0 jpeg\0bytes", 16));
    writeBytes(data + QStringLiteral("/quorvel.ini"), "ServerBaseUrl=http://192.0.2.1:8618/\n");
    // Not seed files: neither may be copied.
    writeBytes(data + QStringLiteral("/set.ini"), "/installed/quotes/\r\n");
    writeBytes(data + QStringLiteral("/999999.txt"), " 日期 开盘\r\n");
  }

  QString userDir() const { return home + QStringLiteral("/.local/share/quorvel"); }
  QString settingsDir() const { return home + QStringLiteral("/.config/quorvel"); }
  ProgramFolders user() const { return {settingsDir(), userDir()}; }

  // A default quote file of three bars in `dir`, made when missing.
  static void writeDefaultQuotes(const QString& dir) {
    // 999999.txt is the file a start opens, so these three bars are what the tests later count as
    // 3 rows in the session. The folder is made first, as writeBytes cannot create it.
    EXPECT_TRUE(QDir().mkpath(dir));
    writeBytes(dir + QStringLiteral("/999999.txt"),
               QByteArray::fromStdString(testing_support::quoteHeader() +
                                         testing_support::quoteLines({
                                             {"2019-01-02", "10", "11", "9", "10.5", "1000"},
                                             {"2019-01-03", "10.5", "12", "10", "11.5", "1200"},
                                             {"2019-01-04", "11.5", "12", "11", "11.8", "900"},
                                         })));
  }

  // The installed sample quote directory, holding a default quote file.
  QString addSampleQuotes() const {
    const QString samples = data + QStringLiteral("/sample-quotes");
    writeDefaultQuotes(samples);
    return samples + u'/';
  }

  // Two starts of the portable copy in `portable`, which this process cannot write, with the
  // per-user directory below `dataHome`: what they did wrong, empty when nothing.
  static std::string startReadOnlyPortableTwice(const QString& portable, const QString& dataHome) {
    // Collects what went wrong as text instead of using EXPECT: callers run this through
    // runUnprivileged or runInChild and compare the text that comes back with the empty string.
    std::string found;
    // Both XDG homes point below dataHome, so resolveProgramDir finds its per-user folders there
    // and not in the home of whoever runs the tests.
    const ScopedEnv xdg("XDG_DATA_HOME", dataHome.toLocal8Bit());
    const ScopedEnv xdgConfig("XDG_CONFIG_HOME",
                              (dataHome + QStringLiteral("/config")).toLocal8Bit());
    const ProgramFolders user{dataHome + QStringLiteral("/config/quorvel"),
                              dataHome + QStringLiteral("/quorvel")};
    if (isWritableDirectory(portable)) found += "the folder taken for writable; ";
    const ProgramDirChoice first = resolveProgramDir(portable);
    if (!(first.folders == user)) found += "chose " + first.folders.data.toStdString() + "; ";
    if (first.seeded != seedFileNames())
      found += "seeded " + first.seeded.join(u',').toStdString() + "; ";
    if (readBytes(user.data + QStringLiteral("/dm.txt")) != "portable dm.txt")
      found += "dm.txt not the folder's; ";
    if (readBytes(user.settings + QStringLiteral("/quorvel.ini")) != "portable quorvel.ini")
      found += "quorvel.ini not the folder's; ";
    // makePortableCopy leaves no set.ini, so the quotes must still be taken from the portable
    // folder although settings and data now lie elsewhere.
    if (readQuoteDir(user) != portable.toStdString() + "/")
      found += "quote directory " + readQuoteDir(user) + "; ";
    if (!first.notice.contains(portable) || !first.notice.contains(user.data) ||
        !first.notice.contains(user.settings))
      found += "told \"" + first.notice.toStdString() + "\"; ";
    const ProgramDirChoice second = resolveProgramDir(portable);
    if (!(second.folders == user))
      found += "next start chose " + second.folders.data.toStdString() + "; ";
    if (!second.notice.isEmpty()) found += "told again \"" + second.notice.toStdString() + "\"; ";
    return found;
  }

  // A portable copy: the executable beside its data and quote files, no share/ folder beside it.
  QString makePortableCopy() const {
    // Each of these four files holds the word portable and its own name, so a test can tell from
    // the bytes of a copy where it came from.
    QString portable = root.filePath(QStringLiteral("portable"));
    EXPECT_TRUE(QDir().mkpath(portable));
    for (const QString& name : {QStringLiteral("quorvel"), QStringLiteral("dm.txt"),
                                QStringLiteral("moban.jpg"), QStringLiteral("quorvel.ini")})
      writeBytes(portable + u'/' + name, "portable " + name.toUtf8());
    writeDefaultQuotes(portable);
    return portable;
  }

  // Hidden and system entries count too, so leftovers and dangling links would show. Sorted by
  // name, the result can be compared with a written list.
  static QStringList entries(const QString& dir) {
    return QDir(dir).entryList(
        QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
  }
  QStringList userEntries() const { return entries(userDir()); }
  QStringList settingsEntries() const { return entries(settingsDir()); }
};

TEST_F(ProgramDirTest, AWritableExecutableDirectoryStaysTheProgramDirectory) {
  const ProgramDirChoice choice = chooseProgramDir(bin, true, user(), {data});
  EXPECT_EQ(choice.folders, ProgramFolders::beside(bin));
  EXPECT_FALSE(choice.perUser);
  EXPECT_TRUE(choice.seeded.isEmpty());
  EXPECT_TRUE(choice.problem.isEmpty()) << choice.problem.toStdString();
  EXPECT_FALSE(QFileInfo::exists(home + QStringLiteral("/.local"))) << "nothing made for the user";
  EXPECT_FALSE(QFileInfo::exists(home + QStringLiteral("/.config"))) << "nothing made for the user";
}

TEST_F(ProgramDirTest, AReadOnlyExecutableDirectoryGivesAPrivateSeededUserDirectory) {
  const ProgramDirChoice choice = chooseProgramDir(bin, false, user(), {data});
  EXPECT_EQ(choice.folders, user());
  EXPECT_TRUE(choice.perUser);
  EXPECT_TRUE(choice.problem.isEmpty()) << choice.problem.toStdString();
  EXPECT_EQ(choice.seeded, seedFileNames());
  EXPECT_EQ(userEntries(), (QStringList{"dm.txt", "moban.jpg"}));
  EXPECT_EQ(settingsEntries(), (QStringList{"quorvel.ini"}));
  // programFile picks the folder for each name: quorvel.ini in settings, dm.txt and moban.jpg in
  // data. Comparing bytes also covers the zero byte inside the picture.
  for (const QString& name : seedFileNames()) {
    SCOPED_TRACE(name.toStdString());
    EXPECT_EQ(readBytes(QString::fromStdString(programFile(user(), qPrintable(name)))),
              readBytes(data + u'/' + name));
  }
  for (const QString& dir : {userDir(), settingsDir()}) {
    SCOPED_TRACE(dir.toStdString());
    // Masks out the owner's bits; what is left must be empty, so neither the group nor others get
    // any access to the folders.
    EXPECT_EQ(
        QFileInfo(dir).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                        QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
        QFile::Permissions());
  }

  // The next start finds everything there and copies nothing.
  writeBytes(data + QStringLiteral("/dm.txt"), "000000,表头\r\n600036,招商银行\r\n");
  const ProgramDirChoice again = chooseProgramDir(bin, false, user(), {data});
  EXPECT_EQ(again.folders, user());
  EXPECT_TRUE(again.seeded.isEmpty());
  EXPECT_EQ(readBytes(userDir() + QStringLiteral("/dm.txt")), "000000,表头\r\n600000,浦发银行\r\n");
}

TEST_F(ProgramDirTest, AMadePerUserDirectoryGetsASetIniNamingTheStartQuoteDirectory) {
  const QString samples = addSampleQuotes();
  ASSERT_EQ(sampleQuoteDir(data), samples.toStdString());
  const ProgramDirChoice choice =
      chooseProgramDir(bin, false, user(), {data, sampleQuoteDir(data)});
  EXPECT_TRUE(choice.problem.isEmpty()) << choice.problem.toStdString();
  EXPECT_TRUE(choice.notice.isEmpty()) << "an installed copy is expected to use it";
  EXPECT_TRUE(choice.wroteSetIni);
  EXPECT_EQ(choice.seeded, seedFileNames()) << "set.ini is written, not copied";
  EXPECT_EQ(userEntries(), (QStringList{"dm.txt", "moban.jpg"}));
  EXPECT_EQ(settingsEntries(), (QStringList{"quorvel.ini", "set.ini"}));
  // One line holding the directory with its separator, ended by CR LF; readQuoteDir below gives it
  // back without the line end.
  EXPECT_EQ(readBytes(settingsDir() + QStringLiteral("/set.ini")), samples.toUtf8() + "\r\n");
  EXPECT_EQ(readQuoteDir(user()), samples.toStdString());

  // The first start opens on the sample quotes: no message, the bars are loaded.
  ScriptedDialogs dialogs;
  Program program;
  program.folders = choice.folders;
  program.executablePath = bin + QStringLiteral("/quorvel");
  FrmMain window(program, dialogs);
  window.load();
  EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.messages().join(u'|').toStdString();
  EXPECT_EQ(window.session().quoteDir(), samples.toStdString());
  EXPECT_EQ(window.session().series().rows(), 3u);

  // "行情目录" replaces it as always, and a later start keeps what the user chose.
  const QString chosen = home + QStringLiteral("/hq/");
  dialogs.textAnswers = {chosen};
  QAction* quoteDirItem = window.findChild<QAction*>(QStringLiteral("munHq"));
  ASSERT_NE(quoteDirItem, nullptr);
  quoteDirItem->trigger();
  ASSERT_EQ(dialogs.asked.size(), 2u);
  EXPECT_EQ(dialogs.asked[0].preset, samples);
  EXPECT_EQ(readBytes(settingsDir() + QStringLiteral("/set.ini")), chosen.toUtf8() + "\r\n");
  // The sample directory is offered again, but a set.ini that is there already must keep the
  // user's line.
  const ProgramDirChoice next = chooseProgramDir(bin, false, user(), {data, sampleQuoteDir(data)});
  EXPECT_FALSE(next.wroteSetIni);
  EXPECT_EQ(readBytes(settingsDir() + QStringLiteral("/set.ini")), chosen.toUtf8() + "\r\n");
}

TEST_F(ProgramDirTest, ASetIniIsWrittenOnlyIntoADirectoryMadeByThisStart) {
  struct Case {
    const char* name;
    std::optional<QByteArray> setIni;  // in the per-user directory before the start
  };
  const Case cases[] = {
      // The user's own quote directory.
      {"set.ini present", QByteArray("/home/user/hq/\r\n")},
      // Folders from an earlier start whose quote directory is the data folder itself, where
      // the user may keep quote files.
      {"set.ini missing", std::nullopt},
  };
  // Two folder layouts times two set.ini states give four starts, and each one begins from folders
  // removed and made again.
  for (const bool settingsFolderThere : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(settingsFolderThere ? "both folders there" : "only the data folder there");
      ASSERT_TRUE(QDir(userDir()).removeRecursively());
      ASSERT_TRUE(QDir(settingsDir()).removeRecursively());
      ASSERT_TRUE(QDir().mkpath(userDir()));
      if (settingsFolderThere) {
        ASSERT_TRUE(QDir().mkpath(settingsDir()));
      }
      // Without the settings folder, the earlier layout: set.ini in the data folder.
      const QString setIni = (settingsFolderThere ? settingsDir() : userDir()) + "/set.ini";
      if (c.setIni) writeBytes(setIni, *c.setIni);
      const ProgramDirChoice choice =
          chooseProgramDir(bin, false, user(), {data, sampleQuoteDir(data)});
      EXPECT_EQ(choice.folders, user());
      EXPECT_FALSE(choice.wroteSetIni);
      // Looks in the settings folder in both layouts: a set.ini found in the data folder of the
      // earlier layout has to turn up here with the same bytes.
      EXPECT_EQ(readBytes(settingsDir() + QStringLiteral("/set.ini")),
                c.setIni.value_or("<missing>"));
      // With no set.ini the data folder itself is the quote directory, written with a separator at
      // the end.
      EXPECT_EQ(readQuoteDir(user()), c.setIni ? "/home/user/hq/" : userDir().toStdString() + "/");
    }
  }
}

TEST_F(ProgramDirTest, TheUsersOwnFilesAreNeverReplaced) {
  ASSERT_TRUE(QDir().mkpath(userDir()));
  ASSERT_TRUE(QDir().mkpath(settingsDir()));
  writeBytes(userDir() + QStringLiteral("/dm.txt"), "downloaded by the user");
  writeBytes(settingsDir() + QStringLiteral("/set.ini"), "/home/user/hq/\r\n");
  // A link to a file that is gone is still the user's entry.
  ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("gone.ini")),
                          settingsDir() + QStringLiteral("/quorvel.ini")));

  const ProgramDirChoice choice = chooseProgramDir(bin, false, user(), {data});
  EXPECT_EQ(choice.folders, user());
  // dm.txt is there and quorvel.ini exists as a link, which leaves moban.jpg as the one seed to
  // copy.
  EXPECT_EQ(choice.seeded, QStringList{"moban.jpg"});
  EXPECT_EQ(readBytes(userDir() + QStringLiteral("/dm.txt")), "downloaded by the user");
  EXPECT_EQ(readBytes(settingsDir() + QStringLiteral("/set.ini")), "/home/user/hq/\r\n");
  EXPECT_TRUE(QFileInfo(settingsDir() + QStringLiteral("/quorvel.ini")).isSymLink());
  // A copy written through the dangling link would have created its target, so the target must
  // still be missing.
  EXPECT_FALSE(QFileInfo::exists(root.filePath(QStringLiteral("gone.ini"))));
}

TEST_F(ProgramDirTest, MissingSeedsAreLeftOutAndAnUncreatableUserDirectoryKeepsTheExecutables) {
  QFile::remove(data + QStringLiteral("/moban.jpg"));
  // Only regular files are copied.
  ASSERT_TRUE(QFile::remove(data + QStringLiteral("/quorvel.ini")));
  // A directory under a seed's name, to show that the entry's kind is checked and not just its
  // name.
  ASSERT_TRUE(QDir().mkdir(data + QStringLiteral("/quorvel.ini")));
  const ProgramDirChoice partial = chooseProgramDir(bin, false, user(), {data});
  EXPECT_EQ(partial.seeded, QStringList{"dm.txt"});
  EXPECT_EQ(userEntries(), QStringList{"dm.txt"});
  EXPECT_EQ(settingsEntries(), QStringList());
  EXPECT_TRUE(partial.problem.isEmpty()) << partial.problem.toStdString();

  // A regular file where the data home should be: no directory can be made below it.
  const QString blocked = root.filePath(QStringLiteral("file"));
  writeBytes(blocked, "not a directory");
  // The settings folder could be made here; the blocked data folder alone sends both back beside
  // the executable.
  const ProgramFolders blockedFolders{settingsDir(), blocked + QStringLiteral("/quorvel")};
  const ProgramDirChoice refused = chooseProgramDir(bin, false, blockedFolders, {data});
  EXPECT_EQ(refused.folders, ProgramFolders::beside(bin));
  EXPECT_FALSE(refused.perUser);
  EXPECT_TRUE(refused.seeded.isEmpty());
  EXPECT_TRUE(refused.problem.contains(blocked)) << refused.problem.toStdString();
  // Nothing can be saved then: the user is told so, at every start.
  EXPECT_EQ(refused.notice, refused.problem);
  // Asked a second time with nothing changed, because this message must not fall silent after one
  // start as the read-only notice does.
  const ProgramDirChoice again = chooseProgramDir(bin, false, blockedFolders, {data});
  EXPECT_EQ(again.notice, refused.problem);

  // Only the config home blocked: the data folder holds the settings too, as it did before.
  const ProgramDirChoice onlyData =
      chooseProgramDir(bin, false, {blocked + QStringLiteral("/quorvel"), userDir()}, {data});
  // The reverse case does not fall back to the executable: the data folder can be made, so it
  // takes the settings as well.
  EXPECT_EQ(onlyData.folders, ProgramFolders::beside(userDir()));
  EXPECT_TRUE(onlyData.problem.contains(blocked)) << onlyData.problem.toStdString();
  EXPECT_EQ(readBytes(userDir() + QStringLiteral("/quorvel.ini")), "<missing>")
      << "a directory there, not a seed file";
}

TEST_F(ProgramDirTest, AReadOnlyPortableCopyStartsItsOwnPerUserDirectoryAndSaysSoOnce) {
  const QString portable = makePortableCopy();
  const QString hq = root.filePath(QStringLiteral("hq"));
  writeDefaultQuotes(hq);
  struct Case {
    const char* name;
    std::optional<QByteArray> setIni;  // beside the portable executable
    std::string quoteDir;              // then the per-user set.ini's line
  };
  const Case cases[] = {
      {"no set.ini: its own folder", std::nullopt, portable.toStdString() + "/"},
      {"its set.ini naming another directory", (hq + QStringLiteral("/\r\n")).toUtf8(),
       hq.toStdString() + "/"},
  };
  // An installed copy is expected to use per-user folders, so its start is not announced, unlike
  // the portable one below.
  const PerUserStart installed = perUserStartFor(bin);
  EXPECT_EQ(installed.seedDir, data);
  EXPECT_FALSE(installed.announce);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The folder is shared by both cases, so the set.ini of one must go before the next. Removing
    // a missing file just returns false.
    QFile::remove(portable + QStringLiteral("/set.ini"));
    if (c.setIni) writeBytes(portable + QStringLiteral("/set.ini"), *c.setIni);
    ASSERT_TRUE(QDir(userDir()).removeRecursively());
    ASSERT_TRUE(QDir(settingsDir()).removeRecursively());

    const PerUserStart start = perUserStartFor(portable);
    EXPECT_EQ(start.seedDir, portable);
    // Taken from the set.ini beside the executable when there is one, else the portable folder
    // itself; the per-user set.ini then gets this line.
    EXPECT_EQ(start.quoteDir, c.quoteDir);
    EXPECT_TRUE(start.announce);
    // The folder is writable in truth, but the false passed here is what chooseProgramDir goes by,
    // so no permissions need changing.
    const ProgramDirChoice first = chooseProgramDir(portable, false, user(), start);
    EXPECT_EQ(first.folders, user());
    EXPECT_EQ(first.seeded, seedFileNames());
    EXPECT_EQ(readBytes(userDir() + QStringLiteral("/dm.txt")), "portable dm.txt");
    EXPECT_EQ(readQuoteDir(user()), c.quoteDir);
    EXPECT_TRUE(first.problem.isEmpty()) << first.problem.toStdString();
    // The text says that the folder %1 cannot be written, that settings now go to %2 and the stock
    // codes and other files to %3. Passing the paths in one arg call keeps a percent sign in a
    // path from being taken for a marker.
    EXPECT_EQ(first.notice, QStringLiteral("程序所在目录 %1 不能写入，设置 (set.ini) 改存于 %2，"
                                           "股票代码 (dm.txt) 等文件改存于 %3。")
                                .arg(portable, settingsDir(), userDir()));

    // The start tells it in a box before anything else, and then shows the copy's quotes.
    ScriptedDialogs dialogs;
    Program program;
    program.folders = first.folders;
    program.executablePath = portable + QStringLiteral("/quorvel");
    FrmMain window(program, dialogs);
    startMainWindow(window, dialogs, first);
    EXPECT_EQ(dialogs.messages(), QStringList{first.notice});
    EXPECT_EQ(window.session().quoteDir(), c.quoteDir);
    EXPECT_EQ(window.session().series().rows(), 3u);

    // The next start says nothing.
    const ProgramDirChoice next = chooseProgramDir(portable, false, user(), start);
    EXPECT_EQ(next.folders, user());
    EXPECT_TRUE(next.notice.isEmpty()) << next.notice.toStdString();
    ScriptedDialogs quiet;
    FrmMain again(program, quiet);
    startMainWindow(again, quiet, next);
    EXPECT_TRUE(quiet.messages().isEmpty()) << quiet.messages().join(u'|').toStdString();
    EXPECT_EQ(again.session().series().rows(), 3u);
  }
}

TEST_F(ProgramDirTest, PerUserFoldersFollowTheXdgHomesElseHome) {
  struct Case {
    const char* name;
    std::optional<QByteArray> value;  // of the variable, for `base` below
    QString base;                     // the folder holding quorvel/ then, empty for the fallback
  };
  const QString xdgHome = root.filePath(QStringLiteral("xdg home"));
  // Each row gives a value for the variable and the folder expected. An empty base stands for the
  // fallback: unset, empty and relative values all count as no XDG home, and a trailing separator
  // must not lead to a double one.
  const Case cases[] = {
      {"absolute", xdgHome.toLocal8Bit(), xdgHome},
      {"trailing separator", (xdgHome + u'/').toLocal8Bit(), xdgHome},
      {"unset", std::nullopt, QString()},
      {"empty", QByteArray(""), QString()},
      {"relative, which the XDG layout ignores", QByteArray("rel/data"), QString()},
  };
  struct Variable {
    const char* name;
    const char* other;
    QString fallback;
    QString (*folder)();
  };
  const Variable variables[] = {
      {"XDG_DATA_HOME", "XDG_CONFIG_HOME", home + QStringLiteral("/.local/share"), &perUserDataDir},
      {"XDG_CONFIG_HOME", "XDG_DATA_HOME", home + QStringLiteral("/.config"), &perUserSettingsDir},
  };
  // The fallbacks are built from HOME, so it has to point at the test's home before either
  // function is called.
  const ScopedEnv homeEnv("HOME", home.toLocal8Bit());
  for (const Variable& variable : variables) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(variable.name) + ": " + c.name);
      const ScopedEnv xdg(variable.name, c.value);
      // The other variable names another folder, which must not count.
      const ScopedEnv other(variable.other, root.filePath(QStringLiteral("other")).toLocal8Bit());
      EXPECT_EQ(variable.folder(),
                (c.base.isEmpty() ? variable.fallback : c.base) + QStringLiteral("/quorvel"));
    }
  }
}

TEST_F(ProgramDirTest, InstalledDataLiesInShareBesideBin) {
  EXPECT_EQ(installedDataDir(bin), data);
  // The result comes from the path's form: bin is replaced by share/quorvel. In the last path a
  // separator follows bin, and it must not count as a further part.
  EXPECT_EQ(installedDataDir(QStringLiteral("/usr/bin")), QStringLiteral("/usr/share/quorvel"));
  EXPECT_EQ(installedDataDir(QStringLiteral("/opt/quorvel/bin/")),
            QStringLiteral("/opt/quorvel/share/quorvel"));
}

TEST_F(ProgramDirTest, WritabilityIsThePermissionOfThisProcess) {
  EXPECT_TRUE(isWritableDirectory(bin));
  // A missing path, a plain file and an empty path all have to answer false, so a caller needs no
  // check of its own beforehand.
  EXPECT_FALSE(isWritableDirectory(root.filePath(QStringLiteral("missing"))));
  EXPECT_FALSE(isWritableDirectory(bin + QStringLiteral("/quorvel"))) << "a file, not a directory";
  EXPECT_FALSE(isWritableDirectory(QString()));
}

// Every entry of `dir` with its size and modification time, to see that nothing was written.
QStringList entriesWithTimes(const QString& dir) {
  // Looks at one level: a file written again shows by its size or time in milliseconds, and a new
  // entry in a subfolder by the subfolder's own time.
  QStringList entries;
  for (const QFileInfo& entry : QDir(dir).entryInfoList(
           QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name))
    entries << QStringLiteral("%1 %2 %3")
                   .arg(entry.fileName())
                   .arg(entry.size())
                   .arg(entry.lastModified().toMSecsSinceEpoch());
  return entries;
}

// Where a start keeps its files, by the layout of the copy and not by whether the process can
// write its executable's folder: an installed copy never uses bin/, whose other files are not
// its own, and a portable copy keeps its files beside the executable.
TEST_F(ProgramDirTest, TheLayoutOfTheCopyDecidesWhereItsFilesGo) {
  struct Case {
    const char* name;
    QString executableDir;
    std::optional<QByteArray> xdgDataHome;
    ProgramFolders expected;
    std::string expectedQuoteDir;
    bool perUser;
  };
  const QString samples = addSampleQuotes();
  // An installed copy under ~/.local: its data folder is the per-user directory itself.
  const QString local = home + QStringLiteral("/.local");
  const QString localData = local + QStringLiteral("/share/quorvel");
  ASSERT_TRUE(QDir().mkpath(local + QStringLiteral("/bin")));
  ASSERT_TRUE(QDir().mkpath(localData));
  for (const QString& name :
       {QStringLiteral("bin/quorvel"), QStringLiteral("share/quorvel/dm.txt"),
        QStringLiteral("share/quorvel/moban.jpg"), QStringLiteral("share/quorvel/quorvel.ini")})
    QFile::copy(prefix + u'/' + name, local + u'/' + name);
  writeDefaultQuotes(localData + QStringLiteral("/sample-quotes"));
  const QString portable = makePortableCopy();
  const QString dataHome = root.filePath(QStringLiteral("data home"));
  // In the second case XDG_DATA_HOME is unset, so the per-user data folder falls back to
  // ~/.local/share/quorvel, the very folder the copy was installed in. Nothing may then be seeded
  // over it, while the settings still go to ~/.config/quorvel.
  const Case cases[] = {
      {"installed in a prefix this process can write",
       bin,
       dataHome.toLocal8Bit(),
       {settingsDir(), dataHome + QStringLiteral("/quorvel")},
       samples.toStdString(),
       true},
      {"installed with --prefix ~/.local",
       local + QStringLiteral("/bin"),
       std::nullopt,
       {settingsDir(), localData},
       localData.toStdString() + "/sample-quotes/",
       true},
      {"portable in a folder this process can write", portable, dataHome.toLocal8Bit(),
       ProgramFolders::beside(portable), portable.toStdString() + "/", false},
  };
  const ScopedEnv homeEnv("HOME", home.toLocal8Bit());
  const ScopedEnv noConfigHome("XDG_CONFIG_HOME", std::nullopt);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Holds in all three cases, so the layout is what makes their results differ.
    ASSERT_TRUE(isWritableDirectory(c.executableDir));
    const ScopedEnv xdg("XDG_DATA_HOME", c.xdgDataHome);
    // Clears what an earlier case left for the user, so each case is a first start. The installed
    // data under ~/.local stays, as the snapshot below needs it.
    QDir(dataHome).removeRecursively();
    QDir(home + QStringLiteral("/.config")).removeRecursively();
    const QStringList executableDirBefore = entriesWithTimes(c.executableDir);
    const QStringList installedBefore = entriesWithTimes(localData);

    const ProgramDirChoice choice = resolveProgramDir(c.executableDir);
    EXPECT_EQ(choice.folders, c.expected);
    EXPECT_EQ(choice.perUser, c.perUser);
    EXPECT_TRUE(choice.problem.isEmpty()) << choice.problem.toStdString();
    EXPECT_TRUE(choice.notice.isEmpty()) << choice.notice.toStdString();
    EXPECT_EQ(readQuoteDir(choice.folders), c.expectedQuoteDir);
    // The installed files under ~/.local stay as installed: copied, never moved or written.
    EXPECT_EQ(entriesWithTimes(localData), installedBefore);

    // The first start opens on the quotes with no message and writes nothing beside the
    // executable of an installed copy.
    ScriptedDialogs dialogs;
    Program program;
    program.folders = choice.folders;
    program.executablePath = c.executableDir + QStringLiteral("/quorvel");
    FrmMain window(program, dialogs);
    startMainWindow(window, dialogs, choice);
    EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.messages().join(u'|').toStdString();
    EXPECT_EQ(window.session().quoteDir(), c.expectedQuoteDir);
    EXPECT_EQ(window.session().series().rows(), 3u);
    // A portable copy may write beside its executable, so the comparison of that folder is for
    // per-user cases.
    if (c.perUser) {
      EXPECT_EQ(entriesWithTimes(c.executableDir), executableDirBefore);
      const ProgramDirChoice next = resolveProgramDir(c.executableDir);
      EXPECT_EQ(next.folders, c.expected);
      EXPECT_FALSE(next.wroteSetIni);
      EXPECT_TRUE(next.notice.isEmpty()) << next.notice.toStdString();
    } else {
      EXPECT_FALSE(QFileInfo::exists(dataHome)) << "nothing made for the user";
      EXPECT_FALSE(QFileInfo::exists(home + QStringLiteral("/.config")));
    }
  }
}

TEST_F(ProgramDirTest, AReadOnlyExecutableDirectoryIsSeenAsSuch) {
  const QString samples = addSampleQuotes();
  // Root passes every access check, so the check runs as a user the permission bits bind.
  if (const std::string why = testing_support::handToUnprivilegedUser(root.path().toStdString());
      !why.empty())
    GTEST_SKIP() << why;
  // Read and execute for the owner: the folder can be entered and listed, but nothing can be made
  // in it.
  ASSERT_TRUE(QFile::setPermissions(bin, QFile::ReadOwner | QFile::ExeOwner));
  const std::string failures = testing_support::runUnprivileged([&] {
    std::string found;
    if (isWritableDirectory(bin)) found += "a read-only directory taken for writable; ";
    // A first start with the sample quotes installed, and one without them: the quote
    // directory is then the per-user directory, as with no set.ini at all.
    for (const bool withSamples : {true, false}) {
      // A data home for each pass, so the second is a first start as well and not one that finds
      // folders.
      const QString dataHome = home + (withSamples ? QStringLiteral("/a") : QStringLiteral("/b"));
      // The rename happens in the second pass alone, as && stops at withSamples in the first. The
      // order of the loop matters: the samples are not moved back.
      if (!withSamples && !QDir().rename(samples, data + QStringLiteral("/moved-away")))
        found += "could not move the sample quotes away; ";
      const ScopedEnv xdg("XDG_DATA_HOME", dataHome.toLocal8Bit());
      const ScopedEnv xdgConfig("XDG_CONFIG_HOME",
                                (dataHome + QStringLiteral("/config")).toLocal8Bit());
      const QString userDir = dataHome + QStringLiteral("/quorvel");
      const ProgramFolders user{dataHome + QStringLiteral("/config/quorvel"), userDir};
      const ProgramDirChoice installed = resolveProgramDir(bin);
      const std::string quoteDir = readQuoteDir(user);
      const std::string expected =
          withSamples ? samples.toStdString() : userDir.toStdString() + "/";
      const std::string when = withSamples ? "with samples: " : "without samples: ";
      if (!(installed.folders == user))
        found += when + "chose " + installed.folders.data.toStdString() + "; ";
      if (installed.seeded != seedFileNames()) {
        found += when + "seeded " + installed.seeded.join(u',').toStdString() + "; ";
      }
      // set.ini is written just when there is a sample directory to name in it; without one the
      // user's data folder serves.
      if (installed.wroteSetIni != withSamples) found += when + "set.ini written or not; ";
      if (quoteDir != expected) found += when + "quote directory " + quoteDir + "; ";
      if (!installed.problem.isEmpty()) found += when + installed.problem.toStdString() + "; ";
    }
    return found;
  });
  // Given back before the check, because QTemporaryDir could not delete the file in bin without
  // write permission on the folder.
  QFile::setPermissions(bin, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  EXPECT_EQ(failures, "");
}

TEST_F(ProgramDirTest, APortableCopyInAFolderTheUserCannotWriteStartsOnItsPerUserDirectory) {
  const QString portable = makePortableCopy();
  if (const std::string why = testing_support::handToUnprivilegedUser(root.path().toStdString());
      !why.empty())
    GTEST_SKIP() << why;
  // Write permission is missing for everyone, and read and execute stay, since the seeds must
  // still be copied out of the folder.
  ASSERT_TRUE(QFile::setPermissions(portable, QFile::ReadOwner | QFile::ExeOwner |
                                                  QFile::ReadGroup | QFile::ExeGroup |
                                                  QFile::ReadOther | QFile::ExeOther));
  const std::string failures = testing_support::runUnprivileged(
      [&] { return startReadOnlyPortableTwice(portable, home + QStringLiteral("/a")); });
  QFile::setPermissions(portable, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  EXPECT_EQ(failures, "");
}

TEST_F(ProgramDirTest, APortableCopyOnAReadOnlyBindMountStartsOnItsPerUserDirectory) {
  const QString portable = makePortableCopy();
  // mount and access want the path as file system bytes. It is made before the child starts and
  // taken by reference.
  const QByteArray path = QFile::encodeName(portable);
  // The mount binds root too; it lives in a mount namespace of the child's own (as root, or as
  // anyone in a user namespace of its own where the kernel allows it).
  const testing_support::ChildRun run = testing_support::runInChild(
      [&]() -> std::string {
        // Works at once with enough privilege. Without it, a user namespace made in the same call
        // gives the right to make the mount namespace.
        if (::unshare(CLONE_NEWNS) != 0) {
          // Read before unshare: in a new user namespace with no map yet, both calls would give
          // the overflow id instead.
          const uid_t uid = ::geteuid();
          const gid_t gid = ::getegid();
          if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return std::string("skip: no mount namespace: ") + std::strerror(errno);
          const auto put = [](const char* file, const std::string& text) {
            QFile out(QString::fromLatin1(file));
            return out.open(QIODevice::WriteOnly) &&
                   out.write(text.data(), static_cast<qint64>(text.size())) ==
                       static_cast<qint64>(text.size());
          };
          // The order counts: an unprivileged process may write gid_map only after setgroups is
          // denied, and || keeps the steps in sequence. A map line is inside id, outside id and
          // count, so 1000 1000 1 maps user 1000 to itself.
          if (!put("/proc/self/setgroups", "deny") ||
              !put("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
              !put("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1"))
            return "skip: no identity map in the user namespace";
        }
        // Three steps: make the mounts private, so nothing spreads to the parent's namespace; bind
        // the folder onto itself, to have a mount of its own; then remount that read-only, as a
        // first bind ignores MS_RDONLY.
        if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) != 0 ||
            ::mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                    nullptr) != 0)
          return std::string("skip: no read-only bind mount: ") + std::strerror(errno);
        // EROFS shows that the mount refuses the write; another error would mean that permission
        // bits did, which is the case of the test before.
        if (::access(path.constData(), W_OK) == 0 || errno != EROFS)
          return "the bind mount is writable";
        return startReadOnlyPortableTwice(portable, home + QStringLiteral("/b"));
      },
      60);
  ASSERT_TRUE(run.finished) << run.failure;
  // The child cannot skip the test for the parent, so it sends a reason with a fixed prefix. Any
  // other text is a failure.
  if (run.output.starts_with("skip: ")) GTEST_SKIP() << run.output;
  EXPECT_EQ(run.output, "");
  // The bind mount shows the same folder, so a file made through it would be visible here too.
  EXPECT_FALSE(QFileInfo::exists(portable + QStringLiteral("/set.ini")));
}

}  // namespace
}  // namespace app::testing
