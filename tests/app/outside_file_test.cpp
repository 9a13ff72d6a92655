// Quote files from outside the window: the command line (readCommandLine, the built program's
// --help and --version without a display), the file opened at start, and files dropped on it.
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QListWidget>
#include <QMimeData>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QTableView>
#include <QUrl>
#include <fstream>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/command_line.h"
#include "app/market_scan_window.h"
#include "app/program_dir.h"
#include "window_fixture.h"

namespace app::testing {
namespace {

using Action = CommandLine::Action;

// One row of the table below: the arguments to read and the fields of the CommandLine they should
// give. The rows fill it by position, so a new field belongs at the end, with a default, as
// scanWindow has.
struct CommandLineCase {
  const char* name;
  QStringList arguments;  // after the program's name
  Action action;
  QString quoteFile;
  // Every string contains the empty one, so a row that leaves this empty checks nothing of the
  // text.
  QString textPart;  // a part of the text
  bool scanWindow = false;
};

// Each row goes through readCommandLine by itself, with no QApplication involved. Rows that end in
// Help, Version or Error expect an empty quoteFile, even when a good file name stands among the
// arguments.
TEST(ReadCommandLine, TakesHelpVersionAndOneQuoteFile) {
  // A relative name is expected back as an absolute path, so the expected value is built from the
  // directory the test happens to run in: "600000.txt" run in /tmp gives "/tmp/600000.txt".
  const QString here = QDir::currentPath();
  const std::vector<CommandLineCase> cases = {
      {"nothing", {}, Action::Run, {}, {}},
      {"--help", {"--help"}, Action::Help, {}, "用法: quorvel [选项] [行情文件]"},
      {"-h", {"-h"}, Action::Help, {}, "-v, --version"},
      {"--version", {"--version"}, Action::Version, {}, "quorvel "},
      {"-v", {"-v"}, Action::Version, {}, "quorvel "},
      {"help among Qt's own options and a file",
       {"-platform", "offscreen", "--help", "a.txt"},
       Action::Help,
       {},
       "用法"},
      {"a relative file", {"600000.txt"}, Action::Run, here + "/600000.txt", {}},
      {"an absolute file in capitals",
       {"/data/hq/SH600000.TXT"},
       Action::Run,
       "/data/hq/SH600000.TXT",
       {}},
      {"a file named like an option, after --",
       {"--", "-1.txt"},
       Action::Run,
       here + "/-1.txt",
       {}},
      {"help after -- is a file name",
       {"--", "--help"},
       Action::Error,
       {},
       "--help 不是行情文件 (*.txt)"},
      {"not a quote file", {"notes.pdf"}, Action::Error, {}, "notes.pdf 不是行情文件 (*.txt)"},
      {"a directory's path", {"/data/hq.txt/"}, Action::Error, {}, "不是行情文件"},
      {"two files", {"a.txt", "b.txt"}, Action::Error, {}, "只能打开一个行情文件: a.txt b.txt"},
      {"an unknown option", {"--bogus", "a.txt"}, Action::Error, {}, "bogus"},
      {"the scan window", {"--scan-window"}, Action::Run, {}, {}, true},
      {"the scan window and a file",
       {"600000.txt", "--scan-window"},
       Action::Run,
       here + "/600000.txt",
       {},
       true},
  };
  for (const CommandLineCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The list has the shape of argv: the program's name comes first and the row's arguments
    // follow it, as bytes and not as QString.
    QList<QByteArray> arguments{"quorvel"};
    for (const QString& argument : c.arguments) arguments << argument.toUtf8();
    const CommandLine command = readCommandLine(arguments);
    EXPECT_EQ(command.action, c.action);
    EXPECT_EQ(command.quoteFile, c.quoteFile.toStdString());
    EXPECT_EQ(command.scanWindow, c.scanWindow);
    EXPECT_TRUE(command.text.contains(c.textPart)) << command.text.toStdString();
    // Besides its own message, an error has to tell the user where the help is.
    if (c.action == Action::Error) {
      EXPECT_TRUE(command.text.contains("quorvel --help"));
    }
  }
}

// A file name that is not UTF-8: "浦发银行.txt" in GB18030, as the vendor's software names files.
QByteArray gb18030Name() {
  // The name is made by encoding at run time, so the source file itself can stay UTF-8.
  QStringEncoder toGb("GB18030");
  QByteArray name = toGb(QStringLiteral("浦发银行.txt"));
  // Decoding puts replacement characters where the bytes are not UTF-8, and encoding those again
  // gives other bytes. If the round trip gave the same name, the tests that use it would pass even
  // for code that sends the name through a QString.
  EXPECT_FALSE(QString::fromUtf8(name).toUtf8() == name) << "not valid UTF-8";
  return name;
}

TEST(ReadCommandLine, KeepsTheBytesOfAFileNameThatIsNotUtf8) {
  // The directory is turned into file name bytes first, so it can be joined to the raw name
  // without decoding either of them.
  const std::string here = QFile::encodeName(QDir::currentPath()).toStdString();
  const QByteArray name = gb18030Name();
  // The name is given bare, after "--" and as part of an absolute path, because each form could
  // take its own way through the reader and lose the bytes there.
  for (const QList<QByteArray>& arguments :
       {QList<QByteArray>{"quorvel", name}, QList<QByteArray>{"quorvel", "--", name},
        QList<QByteArray>{"quorvel", "/data/hq/" + name}}) {
    SCOPED_TRACE(arguments.back().toStdString());
    const CommandLine command = readCommandLine(arguments);
    EXPECT_EQ(command.action, Action::Run) << command.text.toStdString();
    const std::string given = arguments.back().toStdString();
    // An absolute path must come back byte for byte; a relative one only gains the current
    // directory and a slash in front.
    EXPECT_EQ(command.quoteFile, given.starts_with('/') ? given : here + "/" + given);
  }
}

struct ProgramRun {
  // Stays -1 when the program crashed or did not end in time, so it cannot be taken for the 0 or 2
  // the tests expect.
  int exitCode = -1;
  QByteArray out, err;
};

// Runs the built program to its end and collects its exit code and both output streams. A run that
// does not end is reported here as a failure, and the caller gets the default ProgramRun.
ProgramRun runProgram(const QStringList& arguments, const QProcessEnvironment& environment) {
  QProcess process;
  process.setProcessEnvironment(environment);
  // QStringLiteral works on a string literal only, so QUORVEL_EXECUTABLE has to be a macro that
  // expands to one.
  process.start(QStringLiteral(QUORVEL_EXECUTABLE), arguments);
  ProgramRun run;
  // Twenty seconds is the limit for a program that opened a window and went on running. It is
  // killed and then waited for, so that the QProcess is not destroyed while its child is still
  // alive.
  if (!process.waitForFinished(20000)) {
    process.kill();
    process.waitForFinished();
    ADD_FAILURE() << "quorvel " << arguments.join(u' ').toStdString() << " did not end";
    return run;
  }
  // After a crash QProcess::exitCode() means nothing, so the exit status is looked at first.
  run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.out = process.readAllStandardOutput();
  run.err = process.readAllStandardError();
  return run;
}

// No display at all: a window, or only a QApplication, would end the program with an error.
QProcessEnvironment withoutDisplay() {
  // Starts from the full environment and takes out only what selects a display or a Qt platform;
  // the program may need the rest, such as library paths, to start at all.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    environment.remove(name);
  return environment;
}

TEST(CommandLineProgram, AnswersHelpAndVersionWithoutADisplay) {
  const ProgramRun help = runProgram({"--help"}, withoutDisplay());
  EXPECT_EQ(help.exitCode, 0) << help.err.toStdString();
  // The usage line has to be the very first output, ended by a newline; the table test above only
  // looks for it somewhere in the text.
  EXPECT_TRUE(help.out.startsWith("用法: quorvel [选项] [行情文件]\n")) << help.out.toStdString();
  EXPECT_TRUE(help.err.isEmpty()) << help.err.toStdString();

  const ProgramRun version = runProgram({"-v"}, withoutDisplay());
  EXPECT_EQ(version.exitCode, 0) << version.err.toStdString();
  // One line with the name and three numbers, as in "quorvel 1.2.3"; the numbers themselves are
  // left open so that a new version does not break the test.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^quorvel \\d+\\.\\d+\\.\\d+\\n$"))
                  .match(QString::fromUtf8(version.out))
                  .hasMatch())
      << version.out.toStdString();
  EXPECT_TRUE(version.err.isEmpty()) << version.err.toStdString();
}

TEST(CommandLineProgram, RefusesWhatIsNotAQuoteFileWithoutOpeningAWindow) {
  // With the offscreen platform a window could open without a display. A program that wrongly
  // opened one would keep running into the time limit of runProgram instead of failing early for
  // want of a display.
  QProcessEnvironment offscreen = QProcessEnvironment::systemEnvironment();
  offscreen.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  for (const QStringList& arguments :
       {QStringList{"notes.pdf"}, QStringList{"a.txt", "b.txt"}, QStringList{"--bogus"}}) {
    SCOPED_TRACE(arguments.join(u' ').toStdString());
    const ProgramRun run = runProgram(arguments, offscreen);
    // A refused command line ends with 2 and writes to standard error only, so a script can tell
    // it from a run that answered.
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    EXPECT_TRUE(run.err.contains("quorvel --help")) << run.err.toStdString();
  }
  // The file names are read from argv once the QApplication has taken its own options out.
  const ProgramRun run = runProgram({"-platform", "offscreen", "a.txt", "b.txt"}, withoutDisplay());
  EXPECT_EQ(run.exitCode, 2);
  // The message lists exactly the two files. Had "-platform offscreen" been left among the
  // arguments, "offscreen" would be counted as a file or the option refused.
  EXPECT_TRUE(run.err.contains("只能打开一个行情文件: a.txt b.txt\n")) << run.err.toStdString();
}

// A quote directory apart from the program directory, named neither by set.ini nor holding a
// 999999.txt.
class OutsideFileTest : public WindowTest {
 protected:
  QTemporaryDir quoteDir;
  QString quotePath(const QString& name) const { return quoteDir.filePath(name); }
  // Ends in a slash because the session's quoteDir() does, and the tests compare the two as
  // strings.
  std::string quoteDirPath() const { return quoteDir.path().toStdString() + "/"; }

  // set.ini points to a directory that holds none of the test's files, so whatever is shown must
  // come from the file given. The two files differ in length, 300 and 200 bars, so the row count
  // tells which one was loaded.
  void SetUp() override {
    writeFile("set.ini", "/nowhere/hq/\r\n");
    writeFile(quotePath("600000.txt"), quoteBars(300, 20.0));
    writeFile(quotePath("000001.txt"), quoteBars(200, 5.0));
  }

  // Starts the main window with a file, as the command line would, with the fixture's program
  // directory as the place of set.ini. The path is a std::string so that bytes that are not UTF-8
  // arrive unchanged.
  void startWith(const std::string& file) {
    createWindow();
    ProgramDirChoice choice;
    choice.folders = ProgramFolders::beside(programDir.path());
    startMainWindow(*window, dialogs, choice, file);
  }

  // The sum over the three panels. Only the difference between two calls means something, since
  // starting the window draws as well.
  int draws() const {
    int total = 0;
    for (int n = 0; n < 3; ++n) total += window->panel(n)->drawCount();
    return total;
  }
};

TEST_F(OutsideFileTest, AFileGivenAtStartIsShownAndItsDirectoryServesTheRun) {
  startWith(quotePath("600000.txt").toStdString());

  EXPECT_TRUE(dialogs.asked.empty()) << "no word of a missing 999999.txt";
  const session::ChartSession& state = window->session();
  EXPECT_EQ(state.currentFile(), "600000.txt");
  EXPECT_EQ(state.quoteDir(), quoteDirPath());
  // Stops the test on a wrong row count, because the next line reads index 299.
  ASSERT_EQ(state.series().rows(), 300u);
  // The bars start at 20 and rise by 1 each, so the last of 300 closes at 20 + 299 = 319, the
  // number the status panel shows too.
  EXPECT_EQ(state.series()(quotes::kClose, 299), 319.0);
  EXPECT_EQ(state.view().kn, 144);
  EXPECT_EQ(window->statusPanel(7), "收盘: 319");
  // The directory of a file given at start holds for this run only and is not written to set.ini.
  EXPECT_EQ(readText("set.ini"), "/nowhere/hq/\r\n");

  // Opening the quote file list reads the quote directory again: still this run's.
  trigger("munIndex");
  EXPECT_EQ(window->session().quoteDir(), quoteDirPath());
  auto* list = window->findChild<QListWidget*>(QStringLiteral("LST_GZ"));
  // Waits for the list to be filled, processing events meanwhile; the two entries are the files
  // written in SetUp.
  QTRY_COMPARE(list->count(), 2);
  trigger("munF5");
  EXPECT_TRUE(dialogs.asked.empty());
  EXPECT_EQ(readText("set.ini"), "/nowhere/hq/\r\n");

  // "行情目录" sets the directory for good; from then on set.ini's is read.
  dialogs.textAnswers.push_back(QString::fromStdString(dirPath()));
  trigger("munIndex");  // hides the list
  trigger("munHq");
  trigger("munIndex");
  EXPECT_EQ(window->session().quoteDir(), dirPath());
  // Now the choice is saved, as one line ended by CR LF.
  EXPECT_EQ(readText("set.ini"), dirPath() + "\r\n");
}

TEST_F(OutsideFileTest, TheScanWindowAskedForAtStartOpensBesideTheFileOnItsDirectory) {
  createWindow();
  ProgramDirChoice choice;
  choice.folders = ProgramFolders::beside(programDir.path());
  // The last argument asks for the scan window, which is opened from the event loop; hence the
  // check for null right after the call and the waiting checks that follow.
  startMainWindow(*window, dialogs, choice, quotePath("600000.txt").toStdString(), true);
  EXPECT_EQ(window->findChild<MarketScanWindow*>("FrmScan"), nullptr) << "not before the loop runs";

  QTRY_VERIFY(window->findChild<MarketScanWindow*>("FrmScan") != nullptr);
  auto* scan = window->findChild<MarketScanWindow*>("FrmScan");
  QTRY_VERIFY(scan->isVisible());
  EXPECT_EQ(window->session().currentFile(), "600000.txt");
  // The scan covers the run's quote directory: the two files written there.
  QTRY_COMPARE(scan->findChild<QTableView*>()->model()->rowCount(), 2);
  EXPECT_TRUE(dialogs.asked.empty());
}

TEST_F(OutsideFileTest, AMissingFileGivenAtStartIsToldByTheLoader) {
  // SetUp writes no 600036.txt. The one message names the full path, no bars are loaded, and the
  // file's directory still becomes the quote directory.
  startWith(quotePath("600036.txt").toStdString());
  EXPECT_EQ(dialogs.messages(),
            QStringList{QString::fromStdString(quoteDirPath() + "600036.txt 文件不存在!")});
  EXPECT_EQ(window->session().series().rows(), 0u);
  EXPECT_EQ(window->session().quoteDir(), quoteDirPath());
}

// "行情目录" names a directory that cannot be saved: the message says it serves this run, and
// opening the list (which reads the quote directory again) keeps it.
TEST_F(OutsideFileTest, ADirectoryThatCannotBeSavedServesTheRestOfTheRun) {
  // A directory takes the place of set.ini, so it cannot be opened for writing whatever rights the
  // test runs with.
  ASSERT_TRUE(QFile::remove(programDir.filePath(QStringLiteral("set.ini"))));
  ASSERT_TRUE(QDir(programDir.path()).mkdir(QStringLiteral("set.ini")));
  startWith(quotePath("600000.txt").toStdString());
  // The answer has no slash at its end and the directory does not exist; the session is still
  // expected to hold it, with the slash added.
  dialogs.textAnswers = {quoteDir.path() + QStringLiteral("/sub")};
  trigger("munHq");
  // Stops here unless there is exactly one message, because the next line reads the first.
  ASSERT_EQ(dialogs.messages().size(), 1);
  EXPECT_TRUE(dialogs.messages()[0].contains("无法保存"));
  trigger("munIndex");
  EXPECT_EQ(window->session().quoteDir(), quoteDirPath() + "sub/");
}

// A quote file whose name is GB18030 bytes, opened from the command line's bytes and by a drop
// of its file: URL (the name's bytes percent-encoded, as a file manager sends them).
TEST_F(OutsideFileTest, AFileNameThatIsNotUtf8OpensFromTheCommandLineAndByDrop) {
  const QByteArray name = gb18030Name();
  // The path is put together as bytes; a QString in between would spoil the name.
  const QByteArray path = QFile::encodeName(quoteDir.path()) + "/" + name;
  {
    // std::ofstream takes the bytes as they are, where QFile would want a QString. The block
    // closes the file before it is read.
    std::ofstream out(path.toStdString(), std::ios::binary);
    out << quoteBars(250, 30.0).toStdString();
  }
  const CommandLine command = readCommandLine({"quorvel", path});
  ASSERT_EQ(command.action, Action::Run) << command.text.toStdString();
  startWith(command.quoteFile);
  EXPECT_EQ(dialogs.messages(), QStringList{}) << "the file is there";
  EXPECT_EQ(window->session().currentFile(), name.toStdString());
  EXPECT_EQ(window->session().quoteDir(), quoteDirPath());
  EXPECT_EQ(window->session().series().rows(), 250u);

  // The second half needs a fresh window that starts on 999999.txt of the program directory. Its
  // 150 bars differ from the 250 of the dropped file, so the last check can only pass if the drop
  // loaded something.
  window.reset();
  writeFile("set.ini", QByteArray::fromStdString(dirPath() + "\r\n"));
  writeFile("999999.txt", quoteBars(150));
  startWindow();
  ASSERT_EQ(window->session().series().rows(), 150u);
  QMimeData data;
  // The slashes are left out of the encoding so that the URL keeps its path; each byte of the name
  // that is not plain ASCII becomes %XX and is not decoded on the way.
  data.setUrls({QUrl::fromEncoded("file://" + path.toPercentEncoding("/"))});
  const QPoint at(window->width() / 2, window->height() / 2);
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  // sendEvent delivers the event before it returns, so its accepted flag can be read on the next
  // line.
  QApplication::sendEvent(window.get(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window.get(), &drop);
  EXPECT_TRUE(drop.isAccepted());
  EXPECT_EQ(dialogs.messages(), QStringList{});
  EXPECT_EQ(window->session().currentFile(), name.toStdString());
  EXPECT_EQ(window->session().quoteDir(), quoteDirPath());
  EXPECT_EQ(window->session().series().rows(), 250u);
}

// What a drop of `urls` (or of text when there are none) does.
struct DropCase {
  const char* name;
  std::vector<QUrl> urls;
  // Whether both the drag entering and the drop are accepted; if not, the window must stay as it
  // was.
  bool taken;
};

TEST_F(OutsideFileTest, ADroppedQuoteFileOpensAndAnythingElseIsRefused) {
  const std::string setIni = dirPath() + "\r\n";
  writeFile("set.ini", QByteArray::fromStdString(setIni));
  writeFile("999999.txt", quoteBars(150));
  // Holds proper quote data, so only its name can be the reason for refusing it.
  writeFile(quotePath("notes.csv"), quoteBars(10));
  ASSERT_TRUE(QFile::rename(quotePath("600000.txt"), quotePath("600000.TXT")));
  // The name passes as a quote file's, so it takes a look at the file system to refuse this one.
  ASSERT_TRUE(QDir(quoteDir.path()).mkdir(QStringLiteral("399001.txt")));
  const auto local = [this](const char* name) { return QUrl::fromLocalFile(quotePath(name)); };
  const std::vector<DropCase> cases = {
      {"a quote file", {local("000001.txt")}, true},
      {"a quote file named in capitals", {local("600000.TXT")}, true},
      {"two quote files", {local("600000.txt"), local("000001.txt")}, false},
      {"a file that is not a quote file", {local("notes.csv")}, false},
      {"a directory named like a quote file", {local("399001.txt")}, false},
      {"a quote file that is not there", {local("600036.txt")}, false},
      {"a quote file on a web server", {QUrl("http://127.0.0.1/000001.txt")}, false},
      {"text", {}, false},
  };

  for (const DropCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row gets a new window, since an accepted drop changes the file, the directory, the view
    // and the list.
    window.reset();
    dialogs.asked.clear();
    startWindow();  // 999999.txt of the program directory
    ASSERT_TRUE(dialogs.asked.empty());
    trigger("munIndex");  // the list is shown, and hidden by a drop that opens a file
    // Sets the view to 610, away from the 144 that opening a file gives, so that the checks below
    // can tell a reset view from an untouched one.
    trigger("munKN4");
    // Counted after the menu actions, so that only draws caused by the drag and the drop are in
    // the difference.
    const int before = draws();

    QMimeData data;
    // The text is the path of a quote file that exists, so the row shows that a path dropped as
    // plain text is not opened.
    if (c.urls.empty())
      data.setText(quotePath("000001.txt"));
    else
      data.setUrls(QList<QUrl>(c.urls.begin(), c.urls.end()));
    ChartPanel* panel = window->panel(1);
    const QPointF at(panel->width() / 2.0, panel->height() / 2.0);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // The events go straight to the main window, not to the panel whose middle gives the position.
    QApplication::sendEvent(window.get(), &enter);
    EXPECT_EQ(enter.isAccepted(), c.taken);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &drop);
    EXPECT_EQ(drop.isAccepted(), c.taken);

    EXPECT_TRUE(dialogs.asked.empty());
    const session::ChartSession& state = window->session();
    auto* list = window->findChild<QListWidget*>(QStringLiteral("LST_GZ"));
    if (c.taken) {
      const QFileInfo file(c.urls.front().toLocalFile());
      EXPECT_EQ(state.currentFile(), file.fileName().toStdString());
      EXPECT_EQ(state.quoteDir(), quoteDirPath());
      EXPECT_EQ(state.view().kn, 144);
      // Compared with the same file read directly by the loader, which covers all the values and
      // not just the number of rows.
      EXPECT_EQ(state.series(),
                quotes::loadQuoteFile(file.filePath().toStdString()).value().series);
      // One draw for each of the three panels: the drop must not draw any of them twice.
      EXPECT_EQ(draws() - before, 3);
      // Price first, then volume, then dispersion.
      EXPECT_LT(window->panel(0)->drawSerial(), window->panel(2)->drawSerial());
      EXPECT_LT(window->panel(2)->drawSerial(), window->panel(1)->drawSerial());
      EXPECT_TRUE(list->isHidden());
      trigger("munIndex");  // hidden by the drop: shown again, from this run's directory
      EXPECT_EQ(window->session().quoteDir(), quoteDirPath());
    } else {
      // After a refusal the file, the directory and the chosen 610 are kept, nothing is drawn
      // again and the list stays open.
      EXPECT_EQ(state.currentFile(), "999999.txt");
      EXPECT_EQ(state.quoteDir(), dirPath());
      EXPECT_EQ(state.view().kn, 610);
      EXPECT_EQ(draws(), before);
      EXPECT_FALSE(list->isHidden());
    }
    // Neither outcome may write set.ini: a dropped file's directory, like that of one given at
    // start, is not saved.
    EXPECT_EQ(readText("set.ini"), setIni);
  }
}

}  // namespace
}  // namespace app::testing
