// Checks an installed copy of Quorvel from the inside, run by install_test.sh on the prefix
// named by QUORVEL_INSTALL_PREFIX, laid out as QUORVEL_INSTALL_LAYOUT says: "read-only" (a
// prefix the user cannot write), "writable" (one the user can write, as /usr/local for root)
// or "home" (--prefix ~/.local, whose data folder is the user's per-user directory). The icon
// files are the ones the window uses, and the program directory chosen for the installed
// executable is the user's own, however writable bin/ is ($XDG_CONFIG_HOME/quorvel for the
// settings, $XDG_DATA_HOME/quorvel for the data): the first start opens on the installed sample
// quotes with no message, "行情目录" and "更新代码" save their files there, and nothing is
// written into bin/ or the installed data folder.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <memory>

#include "app/application.h"
#include "app/application_icon.h"
#include "app/frm_main.h"
#include "app/program.h"
#include "app/program_dir.h"
#include "app/scripted_dialogs.h"
#include "app/scripted_http_server.h"
#include "app/settings.h"
#include "info/obv_window.h"
#include "quotes/code_table.h"

namespace app::testing {
namespace {

QByteArray readBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Every entry of `dir` with its size and modification time.
QStringList entriesWithTimes(const QString& dir) {
  QStringList entries;
  for (const QFileInfo& entry : QDir(dir).entryInfoList(
           QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name))
    entries << QStringLiteral("%1 %2 %3")
                   .arg(entry.fileName())
                   .arg(entry.size())
                   .arg(entry.lastModified().toMSecsSinceEpoch());
  return entries;
}

class InstalledCopyTest : public ::testing::Test {
 protected:
  QString prefix = qEnvironmentVariable("QUORVEL_INSTALL_PREFIX");
  QString layout = qEnvironmentVariable("QUORVEL_INSTALL_LAYOUT");
  QString bin = prefix + QStringLiteral("/bin");
  QString data = prefix + QStringLiteral("/share/quorvel");

  void SetUp() override {
    ASSERT_FALSE(prefix.isEmpty()) << "QUORVEL_INSTALL_PREFIX names the installed prefix";
    ASSERT_TRUE(QFile::exists(bin + QStringLiteral("/quorvel")));
    ASSERT_TRUE(layout == QStringLiteral("read-only") || layout == QStringLiteral("writable") ||
                layout == QStringLiteral("home"))
        << "QUORVEL_INSTALL_LAYOUT: " << layout.toStdString();
  }
};

TEST_F(InstalledCopyTest, TheThemeIconsAreTheWindowsIcon) {
  for (const int size : applicationIconSizes()) {
    SCOPED_TRACE(size);
    const QImage installed(
        QStringLiteral("%1/share/icons/hicolor/%2x%2/apps/quorvel.png").arg(prefix).arg(size));
    ASSERT_EQ(installed.size(), QSize(size, size));
    const QImage compiledIn(QStringLiteral(":/icons/quorvel-%1.png").arg(size));
    EXPECT_EQ(installed.convertToFormat(QImage::Format_ARGB32),
              compiledIn.convertToFormat(QImage::Format_ARGB32));
  }
}

TEST_F(InstalledCopyTest, SettingsAndCodeTableAreSavedInThePerUserDirectory) {
  // The layout is what it says, so that each case is really checked.
  ASSERT_EQ(isWritableDirectory(bin), layout != QStringLiteral("read-only"))
      << "can this user write " << bin.toStdString() << "?";
  const bool dataIsUserDir = layout == QStringLiteral("home");
  const QString userDir = perUserDataDir();
  const QString settingsDir = perUserSettingsDir();
  ASSERT_FALSE(QFile::exists(settingsDir)) << "a fresh user";
  if (dataIsUserDir) {
    ASSERT_EQ(QFileInfo(userDir).canonicalFilePath(), QFileInfo(data).canonicalFilePath());
  } else {
    ASSERT_FALSE(QFile::exists(userDir)) << "a fresh user";
  }
  const QStringList binBefore = entriesWithTimes(bin);
  const QStringList installedBefore = entriesWithTimes(data);

  // As the real start: the directory of the installed executable.
  const ProgramDirChoice choice = resolveProgramDir(bin);
  const ProgramFolders user{settingsDir, userDir};
  ASSERT_TRUE(choice.folders == user)
      << choice.folders.settings.toStdString() << " " << choice.folders.data.toStdString();
  EXPECT_TRUE(choice.perUser);
  EXPECT_TRUE(choice.problem.isEmpty()) << choice.problem.toStdString();
  EXPECT_TRUE(choice.notice.isEmpty()) << choice.notice.toStdString();
  EXPECT_TRUE(choice.moved.isEmpty()) << "nothing of an earlier layout";
  // The installed quorvel.ini of ~/.local/share/quorvel is copied into the settings folder.
  EXPECT_EQ(choice.seeded, dataIsUserDir ? QStringList{"quorvel.ini"} : seedFileNames());
  for (const QString& name : seedFileNames()) {
    SCOPED_TRACE(name.toStdString());
    EXPECT_EQ(readBytes(QString::fromStdString(programFile(user, qPrintable(name)))),
              readBytes(data + u'/' + name));
  }
  EXPECT_TRUE(QFile::exists(settingsDir + QStringLiteral("/quorvel.ini")));
  // set.ini names the installed sample quotes.
  const QString sampleQuotes = data + QStringLiteral("/sample-quotes/");
  EXPECT_TRUE(choice.wroteSetIni);
  EXPECT_EQ(readBytes(settingsDir + QStringLiteral("/set.ini")), sampleQuotes.toUtf8() + "\r\n");
  EXPECT_EQ(entriesWithTimes(data), installedBefore) << "the installed data folder as installed";
  const QByteArray installedTable = readBytes(data + QStringLiteral("/dm.txt"));

  ScriptedHttpServer server;
  ASSERT_TRUE(server.isListening());
  ScriptedDialogs dialogs;
  Program program;
  program.folders = choice.folders;
  program.executablePath = bin + QStringLiteral("/quorvel");
  program.serverBaseUrl = server.baseUrl();
  auto window = std::make_unique<FrmMain>(program, dialogs);
  // The first start shows the sample quotes: no message ("文件不存在" or another), the bars
  // are loaded.
  startMainWindow(*window, dialogs, choice);
  EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.messages().join(u'|').toStdString();
  EXPECT_EQ(window->session().quoteDir(), sampleQuotes.toStdString());
  EXPECT_EQ(window->session().currentFile(), "999999.txt");
  EXPECT_GT(window->session().series().rows(), 0u);

  // "行情目录": a quote directory of the user's, saved in set.ini of the user's directory.
  const QString userQuotes = QDir::homePath() + QStringLiteral("/hq/");
  ASSERT_TRUE(QDir().mkpath(userQuotes));
  ASSERT_TRUE(QFile::copy(sampleQuotes + QStringLiteral("999999.txt"),
                          userQuotes + QStringLiteral("999999.txt")));
  dialogs.asked.clear();
  dialogs.textAnswers = {userQuotes};
  QAction* quoteDirItem = window->findChild<QAction*>(QStringLiteral("munHq"));
  ASSERT_NE(quoteDirItem, nullptr);
  quoteDirItem->trigger();
  ASSERT_EQ(dialogs.asked.size(), 2u);
  EXPECT_EQ(dialogs.asked[0].preset, sampleQuotes);
  EXPECT_EQ(dialogs.messages(), QStringList{QStringLiteral("您的行情目录已设为:") + userQuotes});
  EXPECT_EQ(readBytes(settingsDir + QStringLiteral("/set.ini")), userQuotes.toUtf8() + "\r\n");
  EXPECT_FALSE(QFile::exists(bin + QStringLiteral("/set.ini")));
  EXPECT_FALSE(QFile::exists(userDir + QStringLiteral("/set.ini")));
  EXPECT_FALSE(QFile::exists(data + QStringLiteral("/set.ini")));

  // "更新代码": the downloaded table replaces the user's dm.txt only.
  const QByteArray served =
      "000000,表头\t-\t-\t-\t-\t-\t-\t-\t-\t-\t-\r\n"
      "688981,新股名称\t-\t12.5\t3.1\t0.45\t5.20\t18.3\t半导体\t上海\t2019-12-31\t2020-07-16\r\n";
  server.route("/dm.txt", ScriptedResponse::complete(200, "OK", served));
  dialogs.asked.clear();
  dialogs.yesNoAnswers = {true, true};  // also Yes to replacing the sample's many records
  QAction* codesItem = window->findChild<QAction*>(QStringLiteral("munDm"));
  ASSERT_NE(codesItem, nullptr);
  codesItem->trigger();
  ASSERT_EQ(dialogs.asked.size(), 3u);
  EXPECT_TRUE(dialogs.asked[1].text.startsWith(QStringLiteral("新代码表只有 2 条记录，原有 ")))
      << dialogs.asked[1].text.toStdString();
  EXPECT_EQ(dialogs.messages(), QStringList{QStringLiteral("股票代码更新完成!")});
  EXPECT_EQ(readBytes(userDir + QStringLiteral("/dm.txt")), served);
  if (!dataIsUserDir) {
    EXPECT_EQ(readBytes(data + QStringLiteral("/dm.txt")), installedTable);
  }
  EXPECT_EQ(quotes::CODENAME(program.codeTable, "688981.txt"), "688981 新股名称");

  // The next start finds both: the user's quotes load and the new table names the stocks.
  const ProgramDirChoice next = resolveProgramDir(bin);
  EXPECT_TRUE(next.folders == user);
  EXPECT_TRUE(next.seeded.isEmpty());
  EXPECT_TRUE(next.moved.isEmpty());
  EXPECT_FALSE(next.wroteSetIni);
  EXPECT_EQ(readBytes(settingsDir + QStringLiteral("/set.ini")), userQuotes.toUtf8() + "\r\n");
  Program restarted;
  restarted.folders = next.folders;
  restarted.executablePath = program.executablePath;
  ScriptedDialogs quiet;
  FrmMain again(restarted, quiet);
  again.load();
  EXPECT_TRUE(quiet.messages().isEmpty()) << quiet.messages().join(u'|').toStdString();
  EXPECT_EQ(again.session().quoteDir(), userQuotes.toStdString());
  EXPECT_GT(again.session().series().rows(), 0u);
  EXPECT_EQ(quotes::CODENAME(restarted.codeTable, "688981.txt"), "688981 新股名称");
  EXPECT_EQ(entriesWithTimes(bin), binBefore) << "nothing written into bin/";
}

}  // namespace
}  // namespace app::testing

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  info::prepareWebEngine();
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
