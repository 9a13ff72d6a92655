#include "app/application.h"

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QTranslator>

#include "app/application_icon.h"
#include "app/dialogs.h"
#include "app/frm_main.h"
#include "app/program_dir.h"
#include "app/settings.h"
#include "info/frm_obv.h"

namespace app {

void startMainWindow(FrmMain& window, Dialogs& dialogs, const ProgramDirChoice& programDir) {
  if (!programDir.notice.isEmpty()) dialogs.showMessage(&window, programDir.notice);
  window.load();
}

int runApplication(int argc, char** argv) {
  info::prepareWebEngine();  // before the QApplication
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Quorvel"));
  QApplication::setWindowIcon(applicationIcon());
  QGuiApplication::setDesktopFileName(QStringLiteral("quorvel"));  // matches quorvel.desktop

  // Standard buttons in Chinese (是/否/确定) instead of Yes/No/OK.
  QTranslator qtTranslator;
  if (qtTranslator.load(QStringLiteral("qtbase_zh_CN"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QApplication::installTranslator(&qtTranslator);

  // Windows font names used by the chart texts map to the installed CJK fonts.
  QFont::insertSubstitution(QStringLiteral("宋体"), QStringLiteral("WenQuanYi Zen Hei"));
  QFont::insertSubstitution(QStringLiteral("楷体"), QStringLiteral("AR PL UKai CN"));
  QFont::insertSubstitution(QStringLiteral("KaiTi"), QStringLiteral("AR PL UKai CN"));

  Program program;
  // Beside the executable, or a per-user directory when that one is read-only (an installed
  // copy, or a portable one in a read-only folder).
  const ProgramDirChoice programDir = resolveProgramDir(QCoreApplication::applicationDirPath());
  if (!programDir.problem.isEmpty()) qWarning("%s", qUtf8Printable(programDir.problem));
  program.programDir = programDir.dir;
  program.executablePath = QCoreApplication::applicationFilePath();
  program.serverBaseUrl = readServerBaseUrl(program.programDir);

  QtDialogs dialogs;
  FrmMain window(program, dialogs);
  startMainWindow(window, dialogs, programDir);
  window.showMaximized();
  return QApplication::exec();
}

}  // namespace app
