#pragma once

#include <QObject>
#include <optional>
#include <string>

#include "base/file_system_kind.h"

class QSocketNotifier;

namespace app {

// What happened to a file of a watched directory.
enum class FileEvent {
  Writing,  // written to (or truncated) by a writer that has not closed it yet
  Done,     // a writer closed it after writing, or its attributes changed (touch, chmod)
  Added,    // a new name: created, or renamed into the directory or onto the name (then Done)
  Removed,  // deleted, or renamed away
};

// Watches the files of one directory through the kernel's change notices (inotify, read when
// its descriptor is readable: nothing runs while nothing changes). It sees every way a program
// rewrites a file: in place, truncated then written, a finished file renamed over it, deleted
// and created anew. The directory itself may be replaced (renamed away, deleted, a new one
// put in its place): the watch follows the path, and says everything changed.
class QuoteDirWatch : public QObject {
  Q_OBJECT

 public:
  enum class Status {
    Off,         // nothing watched
    Watching,    // the directory's changes arrive as events
    Untold,      // on a network or FUSE mount, whose changes the kernel does not tell of
    Unwatchable  // missing, not a directory, or no watch could be set
  };

  // Whether the kernel tells of changes to a directory: base::changeNoticeAt, unless a test
  // stands in for a network mount.
  using NoticeCheck = std::optional<base::ChangeNotice> (*)(const std::string& path);

  explicit QuoteDirWatch(QObject* parent = nullptr,
                         NoticeCheck noticeCheck = &base::changeNoticeAt);
  ~QuoteDirWatch() override;

  // Watches `dir` (with or without a final "/") instead of the directory before; the same
  // directory again keeps its watch. A directory that is missing now is watched once it appears.
  Status watch(const std::string& dir);
  void stop();

  Status status() const { return m_status; }
  // The directory watched, ending with "/"; empty when off.
  const std::string& directory() const { return m_dir; }

 signals:
  // `name` is the file's name in the directory (no directory part).
  void fileChanged(const std::string& name, app::FileEvent event);
  // Anything in the directory may have changed unseen: the kernel's queue of notices ran over,
  // or the directory was replaced, went or came.
  void everythingChanged();

 private:
  void readNotices();
  void watchDirectory();
  void handle(int watch, std::uint32_t mask, const char* name);

  NoticeCheck m_noticeCheck;
  int m_fd = -1;
  unsigned m_serial = 0;  // counts the stops: notices read before one are of another watch
  QSocketNotifier* m_notifier = nullptr;
  std::string m_dir;     // ends with "/"
  std::string m_parent;  // the directory that holds it
  std::string m_leaf;    // its name there
  int m_dirWatch = -1;
  int m_parentWatch = -1;
  Status m_status = Status::Off;
};

}  // namespace app
