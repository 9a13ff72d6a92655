/*
 * Merges two sources of change, directory events and a periodic stamp comparison, into the single
 * signal reloadDue. Both report to m_settle, whose deadline sets the one-shot m_settleTimer; when
 * that fires, checkSettled asks for a read, waits again or rests. Nothing is watched until
 * follow() has given a path.
 */
#include "app/current_file_follow.h"

#include <QTimer>
#include <algorithm>

namespace app {

CurrentFileFollow::CurrentFileFollow(QObject* parent, QuoteDirWatch::NoticeCheck noticeCheck)
    : QObject(parent), m_watch(new QuoteDirWatch(this, noticeCheck)) {
  // Must run before the first nowMs(), as elapsed() has no meaning on a clock that was not
  // started.
  m_clock.start();
  m_settleTimer = new QTimer(this);
  m_settleTimer->setSingleShot(true);
  // A coarse timer may be off by 5 percent, 10 ms in a wait of 200, and could fire before the
  // deadline.
  m_settleTimer->setTimerType(Qt::PreciseTimer);
  connect(m_settleTimer, &QTimer::timeout, this, &CurrentFileFollow::checkSettled);
  m_checkTimer = new QTimer(this);
  m_checkTimer->setInterval(kCheckMs);
  connect(m_checkTimer, &QTimer::timeout, this, &CurrentFileFollow::checkStamp);
  connect(m_watch, &QuoteDirWatch::fileChanged, this, &CurrentFileFollow::take);
  connect(m_watch, &QuoteDirWatch::everythingChanged, this, [this] {
    // Replaced or put back: the directory may now be one whose changes are not told.
    if (m_watch->status() == QuoteDirWatch::Status::Watching ||
        m_watch->status() == QuoteDirWatch::Status::Untold)
      watchAgain();
    // This signal names no file, so the followed one is treated as if its writer had just
    // finished.
    doneNow();
  });
}

void CurrentFileFollow::setEnabled(bool enabled) {
  if (enabled == m_enabled) return;
  m_enabled = enabled;
  if (enabled) {
    watchAgain();
    return;
  }
  m_watch->stop();
  // A pending change is dropped with the watch, but m_dir and m_file stay, so enabling again
  // resumes with the same file.
  m_settle.reset();
  m_settleTimer->stop();
  m_checkTimer->stop();
}

void CurrentFileFollow::follow(const std::string& path) {
  // A relative path is read from the working directory.
  const std::size_t slash = path.rfind('/');
  // "/data/a.txt" splits into "/data/" and "a.txt", and a bare "a.txt" into "./" and "a.txt", so
  // path() can simply join the two.
  m_dir = slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
  m_file = path.substr(slash == std::string::npos ? 0 : slash + 1);
  m_settle.reset();
  m_settleTimer->stop();
  if (m_enabled) watchAgain();
}

void CurrentFileFollow::watchAgain() {
  if (m_dir.empty()) return;
  const QuoteDirWatch::Status status = m_watch->watch(m_dir);
  // The baseline for checkStamp: only a stamp that differs from this one counts as a change.
  m_checked = base::stampOfFile(path());
  if (status == QuoteDirWatch::Status::Untold)
    m_checkTimer->start();
  else
    m_checkTimer->stop();
}

QString CurrentFileFollow::note() const {
  if (!m_enabled) return {};
  switch (m_watch->status()) {
    case QuoteDirWatch::Status::Untold:
      return QStringLiteral(
          "自动刷新：行情目录在网络或 FUSE 文件系统上，看不到其变化，"
          "每秒检查一次当前文件的大小和时间。");
    case QuoteDirWatch::Status::Unwatchable:
      return QStringLiteral("自动刷新：行情目录无法监视，目录出现后再跟随。");
    default:
      return {};
  }
}

void CurrentFileFollow::take(const std::string& name, FileEvent event) {
  if (name != m_file) return;
  if (event == FileEvent::Writing) {
    // A new write ends the wait begun by an earlier finish, so the file is not asked for while its
    // writer is still at work.
    m_settle.written();
    m_settleTimer->stop();
    return;
  }
  if (event == FileEvent::Added) return;  // its Done, or its writer's close, follows
  doneNow();
}

void CurrentFileFollow::doneNow() {
  if (m_file.empty()) return;
  m_settle.done(nowMs(), base::stampOfFile(path()));
  armSettleTimer();
}

void CurrentFileFollow::armSettleTimer() {
  const std::optional<std::int64_t> deadline = m_settle.deadline();
  if (!deadline) {
    m_settleTimer->stop();
    return;
  }
  // With the deadline at 5200 and the clock at 5150 the wait is 50 ms; at 5230 it is 0, never a
  // negative interval.
  m_settleTimer->start(static_cast<int>(std::max<std::int64_t>(0, *deadline - nowMs())));
}

void CurrentFileFollow::checkSettled() {
  const base::FileStamp stamp = base::stampOfFile(path());
  switch (m_settle.check(nowMs(), stamp)) {
    case base::FileSettle::Step::Read:
      // Stored before the signal, because a directly connected slot may call follow(), whose newer
      // stamp must not be overwritten, and so that checkStamp does not report this change again.
      m_checked = stamp;
      emit reloadDue();
      break;
    case base::FileSettle::Step::Wait:
      armSettleTimer();
      break;
    case base::FileSettle::Step::Idle:
      break;
  }
}

void CurrentFileFollow::checkStamp() {
  // Where no events come: a stamp unlike the last check's is a writer's change; the settle then
  // waits until it stays.
  const base::FileStamp stamp = base::stampOfFile(path());
  if (stamp == m_checked) return;
  m_checked = stamp;
  m_settle.done(nowMs(), stamp);
  armSettleTimer();
}

}  // namespace app
