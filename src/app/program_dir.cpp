#include "app/program_dir.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "app/settings.h"
#include "info/qt_outcome.h"

#ifndef QUORVEL_DATA_FROM_BIN
// Relative to the executable's directory; a build can define another path.
#define QUORVEL_DATA_FROM_BIN "../share/quorvel"
#endif

namespace app {
namespace {

info::QtOutcome failure(const QFileDevice& file) {
  return info::QtOutcome::failure(file.errorString());
}

// Copies a regular file; the copy appears under its name only once complete.
info::QtOutcome copyFile(const QString& from, const QString& to) {
  QFile source(from);
  if (!source.open(QIODevice::ReadOnly)) return failure(source);
  const QByteArray bytes = source.readAll();
  if (source.error() != QFileDevice::NoError) return failure(source);
  QSaveFile target(to);
  if (!target.open(QIODevice::WriteOnly)) return failure(target);
  if (target.write(bytes) != bytes.size() || !target.flush()) {
    info::QtOutcome failed = failure(target);
    target.cancelWriting();
    return failed;
  }
  if (!target.commit()) return failure(target);
  return info::QtOutcome::success();
}

void appendProblem(ProgramDirChoice& choice, const QString& problem) {
  // One problem per line, with no line break before the first.
  if (!choice.problem.isEmpty()) choice.problem += QLatin1Char('\n');
  choice.problem += problem;
}

// <$variable>/quorvel, or <home><belowHome>/quorvel when the variable is unset, empty or not an
// absolute path: the XDG layout ignores a relative one (QStandardPaths would return it as it is).
QString xdgHomeFolder(const char* variable, const QString& belowHome) {
  QString base = qEnvironmentVariable(variable);
  if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + belowHome;
  return QDir::cleanPath(base + QStringLiteral("/quorvel"));
}

bool existsOrIsLink(const QFileInfo& entry) { return entry.exists() || entry.isSymLink(); }

// Makes `dir` private to the user, as the XDG folders are, when it is missing.
bool makeFolder(const QString& dir) {
  if (QFileInfo(dir).isDir()) return true;
  return QDir().mkpath(QFileInfo(dir).absolutePath()) &&
         QDir().mkdir(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Moves the settings files of the earlier layout from the data folder into the settings folder;
// the installed files of a data folder that is the seed directory stay where they are.
void moveSettingsFiles(ProgramDirChoice& choice, bool dataIsSeedDir, const MoveHook& hook) {
  const QDir from(choice.folders.data);
  const QDir to(choice.folders.settings);
  for (const QString& name : settingsFileNames()) {
    if (dataIsSeedDir && seedFileNames().contains(name)) continue;
    const FileMove move = moveFile(from.filePath(name), to.filePath(name), hook);
    switch (move.result) {
      case FileMove::Result::Moved:
      case FileMove::Result::Finished:
        choice.moved << name;
        break;
      case FileMove::Result::KeptBoth:
        choice.keptBoth << name;
        break;
      case FileMove::Result::Failed:
        appendProblem(choice, move.problem);
        break;
      case FileMove::Result::Absent:
        break;
    }
  }
}

}  // namespace

const QStringList& seedFileNames() {
  static const QStringList names{QStringLiteral("dm.txt"), QStringLiteral("moban.jpg"),
                                 QStringLiteral("quorvel.ini")};
  return names;
}

const QStringList& settingsFileNames() {
  static const QStringList names{QStringLiteral("set.ini"), QStringLiteral("quorvel.ini")};
  return names;
}

bool isWritableDirectory(const QString& dir) {
  const QByteArray path = QFile::encodeName(dir);
  // Creating an entry in a directory takes both write and search permission, hence the two flags.
  // The empty path is refused first, since QFileInfo and access would have nothing to name.
  return !path.isEmpty() && QFileInfo(dir).isDir() && ::access(path.constData(), W_OK | X_OK) == 0;
}

QString perUserDataDir() { return xdgHomeFolder("XDG_DATA_HOME", QStringLiteral("/.local/share")); }

QString perUserSettingsDir() {
  return xdgHomeFolder("XDG_CONFIG_HOME", QStringLiteral("/.config"));
}

ProgramFolders perUserFolders() { return {perUserSettingsDir(), perUserDataDir()}; }

QString installedDataDir(const QString& executableDir) {
  // With the default path, /usr/bin gives /usr/share/quorvel once cleanPath has resolved the "..".
  return QDir::cleanPath(executableDir + QLatin1Char('/') +
                         QString::fromUtf8(QUORVEL_DATA_FROM_BIN));
}

bool isInstalledCopy(const QString& executableDir) {
  return !executableDir.isEmpty() && QFileInfo(installedDataDir(executableDir)).isDir();
}

bool keepsFilesBesideExecutable(const QString& executableDir) {
  return !isInstalledCopy(executableDir) && isWritableDirectory(executableDir);
}

std::string sampleQuoteDir(const QString& dataDir) {
  // cleanPath drops a trailing separator, so withSeparator has to come last.
  return withSeparator(QDir::cleanPath(dataDir + QStringLiteral("/sample-quotes")).toStdString());
}

ProgramDirChoice chooseProgramDir(const QString& executableDir, bool besideExecutable,
                                  const ProgramFolders& perUser, const PerUserStart& start,
                                  const MoveHook& hook) {
  ProgramDirChoice choice;
  choice.folders = ProgramFolders::beside(executableDir);
  if (besideExecutable) return choice;

  const bool firstStart =
      !existsOrIsLink(QFileInfo(perUser.data)) && !existsOrIsLink(QFileInfo(perUser.settings));
  if (!makeFolder(perUser.data)) {
    appendProblem(choice, QStringLiteral("无法创建目录 %1").arg(perUser.data));
    choice.notice = choice.problem;
    return choice;
  }
  choice.folders = perUser;
  choice.perUser = true;
  if (!makeFolder(perUser.settings)) {
    appendProblem(choice, QStringLiteral("无法创建目录 %1").arg(perUser.settings));
    choice.folders.settings = perUser.data;
  }

  const QString seedDir = QFileInfo(start.seedDir).canonicalFilePath();
  const bool dataIsSeedDir =
      !seedDir.isEmpty() && seedDir == QFileInfo(perUser.data).canonicalFilePath();
  if (choice.folders.settings != choice.folders.data)
    moveSettingsFiles(choice, dataIsSeedDir, hook);

  const QDir from(start.seedDir);
  for (const QString& name : seedFileNames()) {
    const QFileInfo target(QString::fromStdString(programFile(choice.folders, qPrintable(name))));
    // A dangling link counts as present too: it is the user's, not ours to replace.
    if (existsOrIsLink(target)) continue;
    const QFileInfo source(from.filePath(name));
    if (!source.isFile()) continue;
    const info::QtOutcome copied = copyFile(source.filePath(), target.filePath());
    if (copied.ok()) {
      choice.seeded << name;
    } else {
      appendProblem(choice, QStringLiteral("无法复制 %1 到 %2：%3")
                                .arg(source.filePath(), target.filePath(), copied.reason()));
    }
  }

  // A first start finds no set.ini of the user's, nor does a data folder that is the seed
  // directory itself give one; a dangling link would be one.
  const QFileInfo setIni(QString::fromStdString(programFile(choice.folders, "set.ini")));
  if ((firstStart || dataIsSeedDir) && !start.quoteDir.empty() && !existsOrIsLink(setIni)) {
    const info::QtOutcome saved = writeSetIni(choice.folders, start.quoteDir);
    choice.wroteSetIni = saved.ok();
    if (!saved.ok())
      appendProblem(choice,
                    QStringLiteral("无法写入 %1：%2").arg(setIni.filePath(), saved.reason()));
  }

  if (firstStart && start.announce) {
    choice.notice = QStringLiteral(
                        "程序所在目录 %1 不能写入，设置 (set.ini) 改存于 %2，股票代码 (dm.txt) "
                        "等文件改存于 %3。")
                        .arg(executableDir, choice.folders.settings, choice.folders.data);
  }
  if (!choice.problem.isEmpty()) {
    if (!choice.notice.isEmpty()) choice.notice += QLatin1Char('\n');
    choice.notice += choice.problem;
  }
  return choice;
}

PerUserStart perUserStartFor(const QString& executableDir) {
  PerUserStart start;
  const QString dataDir = installedDataDir(executableDir);
  if (isInstalledCopy(executableDir)) {
    // An installed copy: it opens on its sample quotes until "行情目录" names others.
    start.seedDir = dataDir;
    const std::string samples = sampleQuoteDir(dataDir);
    if (QFileInfo(QString::fromStdString(samples)).isDir()) start.quoteDir = samples;
  } else {
    // A portable copy in a folder it cannot write: its files come along, and it goes on reading
    // the quote directory it read there.
    start.seedDir = executableDir;
    start.quoteDir = readQuoteDir(ProgramFolders::beside(executableDir));
    start.announce = true;
  }
  return start;
}

ProgramDirChoice resolveProgramDir(const QString& executableDir) {
  if (keepsFilesBesideExecutable(executableDir))
    return chooseProgramDir(executableDir, true, {}, {});
  return chooseProgramDir(executableDir, false, perUserFolders(), perUserStartFor(executableDir));
}

}  // namespace app
