#include "app/program_dir.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "app/settings.h"
#include "info/qt_outcome.h"

#ifndef QUORVEL_DATA_FROM_BIN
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
    const info::QtOutcome failed = failure(target);
    target.cancelWriting();
    return failed;
  }
  if (!target.commit()) return failure(target);
  return info::QtOutcome::success();
}

void appendProblem(ProgramDirChoice& choice, const QString& problem) {
  if (!choice.problem.isEmpty()) choice.problem += QLatin1Char('\n');
  choice.problem += problem;
}

}  // namespace

const QStringList& seedFileNames() {
  static const QStringList names{QStringLiteral("dm.txt"), QStringLiteral("moban.jpg"),
                                 QStringLiteral("quorvel.ini")};
  return names;
}

bool isWritableDirectory(const QString& dir) {
  const QByteArray path = QFile::encodeName(dir);
  return !path.isEmpty() && QFileInfo(dir).isDir() && ::access(path.constData(), W_OK | X_OK) == 0;
}

QString perUserProgramDir() {
  QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
  if (dataHome.isEmpty() || !QDir::isAbsolutePath(dataHome))
    dataHome = QDir::homePath() + QStringLiteral("/.local/share");
  return QDir::cleanPath(dataHome + QStringLiteral("/quorvel"));
}

QString installedDataDir(const QString& executableDir) {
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
  return withSeparator(QDir::cleanPath(dataDir + QStringLiteral("/sample-quotes")).toStdString());
}

ProgramDirChoice chooseProgramDir(const QString& executableDir, bool besideExecutable,
                                  const QString& perUserDir, const PerUserStart& start) {
  ProgramDirChoice choice;
  choice.dir = executableDir;
  if (besideExecutable) return choice;

  // Private to the user, as the data directories of the XDG layout are.
  const bool made = !QFileInfo(perUserDir).isDir();
  if (made && !(QDir().mkpath(QFileInfo(perUserDir).absolutePath()) &&
                QDir().mkdir(perUserDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))) {
    appendProblem(choice, QStringLiteral("无法创建目录 %1").arg(perUserDir));
    choice.notice = choice.problem;
    return choice;
  }
  choice.dir = perUserDir;
  choice.perUser = true;
  const QDir from(start.seedDir);
  const QDir to(perUserDir);
  for (const QString& name : seedFileNames()) {
    const QFileInfo target(to.filePath(name));
    // A dangling link counts as present too: it is the user's, not ours to replace.
    if (target.exists() || target.isSymLink()) continue;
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

  // A directory made just now holds no set.ini of the user's, nor does the seed directory
  // itself; a dangling link would be one.
  const QString seedDir = QFileInfo(start.seedDir).canonicalFilePath();
  const bool isSeedDir = !seedDir.isEmpty() && seedDir == QFileInfo(perUserDir).canonicalFilePath();
  const QFileInfo setIni(to.filePath(QStringLiteral("set.ini")));
  if ((made || isSeedDir) && !start.quoteDir.empty() && !setIni.exists() && !setIni.isSymLink()) {
    const info::QtOutcome saved = writeSetIni(perUserDir, start.quoteDir);
    choice.wroteSetIni = saved.ok();
    if (!saved.ok())
      appendProblem(choice,
                    QStringLiteral("无法写入 %1：%2").arg(setIni.filePath(), saved.reason()));
  }

  if (made && start.announce) {
    choice.notice = QStringLiteral(
                        "程序所在目录 %1 不能写入，设置 (set.ini)、股票代码 (dm.txt) "
                        "等文件改存于 %2。")
                        .arg(executableDir, perUserDir);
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
    start.quoteDir = readQuoteDir(executableDir);
    start.announce = true;
  }
  return start;
}

ProgramDirChoice resolveProgramDir(const QString& executableDir) {
  if (keepsFilesBesideExecutable(executableDir))
    return chooseProgramDir(executableDir, true, {}, {});
  return chooseProgramDir(executableDir, false, perUserProgramDir(),
                          perUserStartFor(executableDir));
}

}  // namespace app
