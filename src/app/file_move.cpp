#include "app/file_move.h"

#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

namespace app {
namespace {

std::string encoded(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString systemReason() { return QString::fromLocal8Bit(std::strerror(errno)); }

// The temporary files of a move to `target`: ".<name>.move-XXXXXX" beside it.
QString temporaryPrefix(const QString& target) {
  const QFileInfo info(target);
  return QStringLiteral(".%1.move-").arg(info.fileName());
}

// Renames without replacing a file at `to`; false with errno set when it did not rename.
bool renameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL) return false;
  // A file system without RENAME_NOREPLACE: link, which never replaces either, then unlink.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  ::unlink(from.c_str());
  return true;
}

bool syncDirectory(const QString& dir) {
  const int fd = ::open(encoded(dir).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}

bool writeWhole(int fd, const QByteArray& bytes) {
  for (qsizetype done = 0; done < bytes.size();) {
    const ssize_t written = ::write(fd, bytes.constData() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    done += written;
  }
  return true;
}

// The content of a regular file, or the text of a symbolic link (marked so), or nothing.
std::optional<QByteArray> contentOf(const QString& path) {
  const QFileInfo info(path);
  if (info.isSymLink()) {
    std::string buffer(4096, '\0');
    const ssize_t length = ::readlink(encoded(path).c_str(), buffer.data(), buffer.size());
    if (length < 0) return std::nullopt;
    return "link:" + QByteArray(buffer.data(), length);
  }
  if (!info.isFile()) return std::nullopt;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) return std::nullopt;
  return "file:" + bytes;
}

// Copies `source` into a new temporary file beside `target`, syncs it and renames it to
// `target`.
QString copyAcross(const QString& source, const QString& target, const MoveHook& hook) {
  const QString dir = QFileInfo(target).absolutePath();
  std::string temporary = encoded(dir + u'/' + temporaryPrefix(target) + QStringLiteral("XXXXXX"));
  struct stat sourceStat {};
  if (::lstat(encoded(source).c_str(), &sourceStat) != 0) return systemReason();
  if (S_ISLNK(sourceStat.st_mode)) {
    const std::optional<QByteArray> link = contentOf(source);
    if (!link) return systemReason();
    // A unique name for the link: a file made by mkstemp, then replaced by the link.
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return systemReason();
    ::close(fd);
    ::unlink(temporary.c_str());
    if (::symlink(link->mid(5).constData(), temporary.c_str()) != 0) return systemReason();
  } else {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) return in.errorString();
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError) return in.errorString();
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return systemReason();
    bool written = ::fchmod(fd, sourceStat.st_mode & 07777) == 0 && writeWhole(fd, bytes);
    if (written && hook) hook(MoveStep::TemporaryWritten);
    written = written && ::fsync(fd) == 0;
    QString reason = systemReason();
    ::close(fd);
    if (!written) {
      ::unlink(temporary.c_str());
      return reason;
    }
    if (hook) hook(MoveStep::TemporarySynced);
  }
  if (!renameNoReplace(temporary, encoded(target))) {
    QString reason = systemReason();
    ::unlink(temporary.c_str());
    return reason;
  }
  syncDirectory(dir);
  if (hook) hook(MoveStep::Renamed);
  return {};
}

}  // namespace

FileMove moveFile(const QString& source, const QString& target, const MoveHook& hook) {
  FileMove move;
  const QFileInfo targetInfo(target);
  // What an earlier move ended in the middle left: never the only copy, as the source is
  // removed only once the target is in place.
  const QDir targetDir(targetInfo.absolutePath());
  for (const QString& left : targetDir.entryList({temporaryPrefix(target) + u'*'},
                                                 QDir::Files | QDir::System | QDir::Hidden))
    QFile::remove(targetDir.filePath(left));

  const QFileInfo sourceInfo(source);
  if (!sourceInfo.exists() && !sourceInfo.isSymLink()) return move;
  if (targetInfo.exists() || targetInfo.isSymLink()) {
    // Files of other sizes differ: neither is read then.
    const bool sameSize =
        sourceInfo.isSymLink() || targetInfo.isSymLink() || sourceInfo.size() == targetInfo.size();
    const std::optional<QByteArray> from = sameSize ? contentOf(source) : std::nullopt;
    if (from && from == contentOf(target)) {
      if (QFile::remove(source)) {
        move.result = FileMove::Result::Finished;
      } else {
        move.result = FileMove::Result::Failed;
        move.problem = QStringLiteral("无法删除 %1").arg(source);
      }
    } else {
      move.result = FileMove::Result::KeptBoth;
    }
    return move;
  }

  const std::string from = encoded(source);
  if (renameNoReplace(from, encoded(target))) {
    syncDirectory(targetInfo.absolutePath());
    if (hook) hook(MoveStep::Renamed);
    move.result = FileMove::Result::Moved;
    return move;
  }
  QString reason;
  if (errno == EXDEV) {
    reason = copyAcross(source, target, hook);
    if (reason.isEmpty()) {
      if (::unlink(from.c_str()) == 0) {
        syncDirectory(sourceInfo.absolutePath());
        move.result = FileMove::Result::Moved;
        return move;
      }
      reason = systemReason();
    }
  } else {
    reason = systemReason();
  }
  move.result = FileMove::Result::Failed;
  move.problem = QStringLiteral("无法移动 %1 到 %2：%3").arg(source, target, reason);
  return move;
}

}  // namespace app
