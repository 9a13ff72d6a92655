/*
 * Decides which quote directory this run uses and lets the user change it. A directory held in
 * m_runDir overrides set.ini, which is read again on each call while no override is held. ask()
 * stores its answer in set.ini and keeps it as the override only when that save fails, while
 * useDirectoryOf() sets the override alone.
 */
#include "app/quote_dir_setting.h"

#include <QList>
#include <QString>
#include <filesystem>
#include <system_error>

#include "app/dialogs.h"

namespace app {

QuoteDirSetting::QuoteDirSetting(QWidget& window, const ProgramFolders& folders, Dialogs& dialogs)
    : m_window(window), m_folders(folders), m_dialogs(dialogs) {}

std::string QuoteDirSetting::current() const {
  return m_runDir ? *m_runDir : readQuoteDir(m_folders);
}

std::optional<std::string> QuoteDirSetting::ask() {
  // Taken from set.ini rather than current(), so a directory held for this run only is not offered
  // as the answer.
  const QString current = QString::fromStdString(readQuoteDir(m_folders));
  QString answer =
      m_dialogs.askText(&m_window, QStringLiteral("行情目录设置"),
                        QStringLiteral("请输入您系统中股票指数的文件(*.txt)目录地址!\n"), current);
  if (answer.isEmpty()) return std::nullopt;
  // Counted in code points, so one Chinese character counts once: "/tmp" (4) is refused, "/data"
  // (5) passes.
  if (answer.toUcs4().size() < 5) {
    m_dialogs.showMessage(&m_window, QStringLiteral("请输入正确的股票指数的文件目录所在地址!"));
    return std::nullopt;
  }
  const std::string dir = withSeparator(answer.toStdString());
  const info::QtOutcome saved = writeSetIni(m_folders, dir);
  if (saved.ok()) {
    m_dialogs.showMessage(&m_window,
                          QStringLiteral("您的行情目录已设为:") + QString::fromStdString(dir));
  } else {
    m_dialogs.showMessage(
        &m_window,
        QStringLiteral(
            "您的行情目录已设为:%1\n但设置无法保存到 %2（%3），下次启动仍使用原来的目录。")
            .arg(QString::fromStdString(dir),
                 QString::fromStdString(programFile(m_folders, "set.ini")), saved.reason()));
  }
  // From now on the directory set here: as set.ini names it, or for the rest of this run when
  // it could not be saved, as the message says.
  if (saved.ok()) {
    // An older override must go, or current() would return it instead of the directory just saved.
    m_runDir.reset();
  } else {
    m_runDir = dir;
  }
  return dir;
}

QuoteDirSetting::FileInDir QuoteDirSetting::useDirectoryOf(const std::string& path) {
  std::error_code error;
  std::filesystem::path file = std::filesystem::absolute(path, error);
  if (file.empty()) file = path;
  m_runDir = withSeparator(file.parent_path().string());
  return {*m_runDir, file.filename().string()};
}

}  // namespace app
