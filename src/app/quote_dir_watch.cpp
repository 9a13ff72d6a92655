#include "app/quote_dir_watch.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace app {
namespace {

// What the directory's own watch asks for. IN_MODIFY comes with every write: a writer's file
// is seen as being written long before its close.
constexpr std::uint32_t kFileNotices = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_CREATE |
                                       IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                       IN_MOVE_SELF | IN_EXCL_UNLINK;
// The parent's watch: the directory's name coming or going.
constexpr std::uint32_t kParentNotices =
    IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM | IN_ONLYDIR;

// How many reads of 64 KB (some 2000 notices each) one wake-up makes before the event loop runs
// again.
constexpr std::size_t kReadsPerWake = 4;

std::string withoutFinalSlash(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

}  // namespace

QuoteDirWatch::QuoteDirWatch(QObject* parent, NoticeCheck noticeCheck)
    : QObject(parent), m_noticeCheck(noticeCheck) {}

QuoteDirWatch::~QuoteDirWatch() { stop(); }

void QuoteDirWatch::stop() {
  ++m_serial;
  delete m_notifier;
  m_notifier = nullptr;
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  m_dirWatch = m_parentWatch = -1;
  m_dir.clear();
  m_status = Status::Off;
}

QuoteDirWatch::Status QuoteDirWatch::watch(const std::string& dir) {
  const std::string bare = withoutFinalSlash(dir);
  if (bare.empty() || bare.find('\0') != std::string::npos) {
    stop();
    return m_status = Status::Unwatchable;
  }
  if (m_status != Status::Off && m_dir == bare + "/") return m_status;
  stop();
  m_dir = bare + "/";
  const std::size_t slash = bare.rfind('/');
  // The root's parent is the root; a bare name's the working directory.
  if (slash == std::string::npos)
    m_parent.assign(1, '.');
  else
    m_parent = bare.substr(0, std::max<std::size_t>(slash, 1));
  m_leaf = slash == std::string::npos ? bare : bare.substr(slash + 1);

  m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (m_fd < 0) return m_status = Status::Unwatchable;
  m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
  connect(m_notifier, &QSocketNotifier::activated, this, &QuoteDirWatch::readNotices);
  // The parent tells when the directory is put back after it went.
  if (m_leaf != "." && m_leaf != "..")
    m_parentWatch = ::inotify_add_watch(m_fd, m_parent.c_str(), kParentNotices);
  watchDirectory();
  return m_status;
}

void QuoteDirWatch::watchDirectory() {
  if (m_noticeCheck(m_dir) == base::ChangeNotice::NotTold) {
    m_status = Status::Untold;
    return;
  }
  m_dirWatch = ::inotify_add_watch(m_fd, m_dir.c_str(), kFileNotices | IN_ONLYDIR);
  m_status = m_dirWatch >= 0 ? Status::Watching : Status::Unwatchable;
}

void QuoteDirWatch::readNotices() {
  alignas(inotify_event) std::array<char, 64 * 1024> buffer{};
  // A handler that stops the watch, or watches another directory, ends the notices read.
  const unsigned serial = m_serial;
  for (std::size_t read = 0; read < kReadsPerWake && serial == m_serial; ++read) {
    const ssize_t got = ::read(m_fd, buffer.data(), buffer.size());
    if (got <= 0) return;  // EAGAIN: all read
    for (ssize_t at = 0; at < got;) {
      inotify_event notice{};
      std::memcpy(&notice, buffer.data() + at, sizeof notice);
      const char* name = notice.len ? buffer.data() + at + sizeof notice : "";
      at += static_cast<ssize_t>(sizeof notice + notice.len);
      handle(notice.wd, notice.mask, name);
      if (serial != m_serial) return;
    }
  }
}

void QuoteDirWatch::handle(int watch, std::uint32_t mask, const char* name) {
  if (mask & IN_Q_OVERFLOW) {
    emit everythingChanged();
    return;
  }
  if (watch == m_parentWatch && watch >= 0) {
    if (m_leaf != name) return;
    if (mask & (IN_CREATE | IN_MOVED_TO)) {
      // Put back: watched again (a new directory, or the old one renamed back).
      if (m_dirWatch >= 0) ::inotify_rm_watch(m_fd, m_dirWatch);
      m_dirWatch = -1;
      watchDirectory();
      emit everythingChanged();
    }
    return;
  }
  if (watch != m_dirWatch || watch < 0) return;
  if (mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
    // Gone from its path (a watch on a directory renamed away would tell of another place).
    if (!(mask & IN_IGNORED)) ::inotify_rm_watch(m_fd, m_dirWatch);
    m_dirWatch = -1;
    m_status = Status::Unwatchable;
    emit everythingChanged();
    return;
  }
  if (mask & IN_ISDIR) return;
  const std::string file(name);
  if (mask & (IN_CREATE | IN_MOVED_TO)) emit fileChanged(file, FileEvent::Added);
  if (mask & IN_MODIFY) emit fileChanged(file, FileEvent::Writing);
  if (mask & (IN_CLOSE_WRITE | IN_MOVED_TO | IN_ATTRIB)) emit fileChanged(file, FileEvent::Done);
  if (mask & (IN_DELETE | IN_MOVED_FROM)) emit fileChanged(file, FileEvent::Removed);
}

}  // namespace app
