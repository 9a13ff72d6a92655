#include "app/application.h"

#include <QAction>
#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QTranslator>
#include <cstdio>

#include "app/application_icon.h"
#include "app/command_line.h"
#include "app/dialogs.h"
#include "app/frm_main.h"
#include "app/program_dir.h"
#include "app/settings.h"
#include "info/obv_window.h"

namespace app {

void startMainWindow(FrmMain& window, Dialogs& dialogs, const ProgramDirChoice& programDir,
                     const std::string& quoteFile, bool scanWindow) {
  if (!programDir.notice.isEmpty()) dialogs.showMessage(&window, programDir.notice);
  if (!quoteFile.empty()) window.setStartFile(quoteFile);
  window.load();
  // Once the event loop runs, so that the scan window is stacked over the shown main window.
  if (scanWindow) {
    if (auto* scan = window.findChild<QAction*>(QStringLiteral("munScan")))
      QMetaObject::invokeMethod(scan, &QAction::trigger, Qt::QueuedConnection);
  }
}

int runApplication(int argc, char** argv) {
  // --help and --version are answered without a display.
  if (const CommandLine early = readCommandLine(argumentsOf(argc, argv));
      early.action == CommandLine::Action::Help || early.action == CommandLine::Action::Version) {
    std::fputs(early.text.toLocal8Bit().constData(), stdout);
    return 0;
  }

  info::prepareWebEngine();  // before the QApplication
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Quorvel"));
  QApplication::setWindowIcon(applicationIcon());
  // The desktop entry and the AppStream component share this id.
  QGuiApplication::setDesktopFileName(QStringLiteral("org.quorvel.quorvel"));

  // Standard buttons in Chinese (是/否/确定) instead of Yes/No/OK.
  QTranslator qtTranslator;
  if (qtTranslator.load(QStringLiteral("qtbase_zh_CN"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QApplication::installTranslator(&qtTranslator);

  // Windows font names used by the chart texts map to the installed CJK fonts.
  QFont::insertSubstitution(QStringLiteral("宋体"), QStringLiteral("WenQuanYi Zen Hei"));
  QFont::insertSubstitution(QStringLiteral("楷体"), QStringLiteral("AR PL UKai CN"));
  QFont::insertSubstitution(QStringLiteral("KaiTi"), QStringLiteral("AR PL UKai CN"));

  // Qt has taken its own options out of argv by now. The file's name is read from argv's bytes:
  // QCoreApplication::arguments() decodes them, and a name that is not UTF-8 then names no file.
  const CommandLine command = readCommandLine(argumentsOf(argc, argv));
  if (command.action == CommandLine::Action::Error) {
    std::fputs(command.text.toLocal8Bit().constData(), stderr);
    return 2;
  }

  Program program;
  // Beside the executable for a portable copy that can write there, else the per-user folders
  // (an installed copy, whatever the permissions of its bin folder, or a portable one in a
  // read-only folder).
  const ProgramDirChoice programDir = resolveProgramDir(QCoreApplication::applicationDirPath());
  if (!programDir.problem.isEmpty()) qWarning("%s", qUtf8Printable(programDir.problem));
  for (const QString& name : programDir.keptBoth)
    qWarning("%s", qUtf8Printable(QStringLiteral("%1 is used; an older %2 is left as it was")
                                      .arg(QString::fromStdString(
                                               programFile(programDir.folders, qPrintable(name))),
                                           programDir.folders.data + u'/' + name)));
  program.folders = programDir.folders;
  program.executablePath = QCoreApplication::applicationFilePath();
  program.serverBaseUrl = readServerBaseUrl(program.folders);

  QtDialogs dialogs;
  FrmMain window(program, dialogs);
  startMainWindow(window, dialogs, programDir, command.quoteFile, command.scanWindow);
  window.showMaximized();
  return QApplication::exec();
}

}  // namespace app
