#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <string>

#include "app/quote_dir_watch.h"
#include "base/file_settle.h"

class QTimer;

namespace app {

// Follows the quote file the chart shows: once a writer is done with it (closed it after
// writing, renamed a finished file onto its name, removed it) and its size and time have then
// stayed the same for kSettleMs, it asks for the file to be read again. A burst of rewrites
// gives one read, of the last. Nothing runs while nothing changes: the settle's timer runs only
// while a change is pending. Where the directory's changes cannot be seen (a network or FUSE
// mount), the file's size and time are checked every kCheckMs instead.
class CurrentFileFollow : public QObject {
  Q_OBJECT

 public:
  static constexpr int kSettleMs = 200;
  static constexpr int kCheckMs = 1000;

  explicit CurrentFileFollow(QObject* parent = nullptr,
                             QuoteDirWatch::NoticeCheck noticeCheck = &base::changeNoticeAt);

  // Off: nothing is watched and nothing is asked for.
  void setEnabled(bool enabled);
  bool isEnabled() const { return m_enabled; }

  // From now on follows the file at `path` (after every load of the chart, good or not): the
  // quote directory and the current file as the load reads them.
  void follow(const std::string& path);

  // How the file is followed, for the first status panel's tooltip: empty while its
  // directory's changes arrive as events (or when off); otherwise what is done instead.
  QString note() const;
  QuoteDirWatch::Status watchStatus() const { return m_watch->status(); }
  // The file followed: its directory (ending with "/") and name.
  std::string path() const { return m_dir + m_file; }
  const std::string& directory() const { return m_dir; }

 signals:
  // The followed file has settled after a change: read it again.
  void reloadDue();

 private:
  void take(const std::string& name, FileEvent event);
  void doneNow();
  void checkSettled();
  void armSettleTimer();
  void checkStamp();
  void watchAgain();
  std::int64_t nowMs() const { return m_clock.elapsed(); }

  bool m_enabled = true;
  std::string m_dir;
  std::string m_file;
  QuoteDirWatch* m_watch = nullptr;
  base::FileSettle m_settle{kSettleMs};
  QTimer* m_settleTimer = nullptr;
  QTimer* m_checkTimer = nullptr;  // only where the directory's changes are not told
  base::FileStamp m_checked;       // the stamp the last check saw
  QElapsedTimer m_clock;
};

}  // namespace app
