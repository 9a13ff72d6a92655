#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace base {

// What tells one version of a file from the next: whether it is there, which file it is, its
// size and its modification time.
struct FileStamp {
  bool exists = false;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modifiedNs = 0;  // nanoseconds since the epoch

  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// The stamp of the file at `path` (links followed); one that is not there, or cannot be looked
// at, has `exists` false and nothing else.
FileStamp stampOfFile(const std::string& path);

// When a file that another program rewrites may be read. A writer says it is done by closing
// the file after writing, by renaming a finished file onto the name, or by removing it; the
// file is read once its stamp has then stayed the same for the settle time. A writer that
// writes again meanwhile holds the read back until it is done in turn, so a file written in
// parts with pauses between is read whole. Times are milliseconds of a steady clock.
class FileSettle {
 public:
  enum class Step {
    Idle,  // nothing is pending
    Wait,  // check again at deadline()
    Read,  // the file has settled: read it now
  };

  explicit FileSettle(std::int64_t settleMs) : m_settleMs(settleMs) {}

  // A writer wrote to the file and has not said it is done: no read until it is.
  void written() { m_deadline.reset(); }
  // A writer is done with the file at `nowMs`, leaving it with `stamp`: the settle begins again.
  void done(std::int64_t nowMs, const FileStamp& stamp) {
    m_stamp = stamp;
    m_deadline = nowMs + m_settleMs;
  }
  // What to do at `nowMs`, the file now having `stamp`. A stamp that changed since the writer
  // was done begins the settle again.
  Step check(std::int64_t nowMs, const FileStamp& stamp);
  // When to check next; empty when nothing is pending.
  std::optional<std::int64_t> deadline() const { return m_deadline; }
  // Forgets what was pending (another file is followed now).
  void reset() { m_deadline.reset(); }

 private:
  std::int64_t m_settleMs;
  FileStamp m_stamp;
  std::optional<std::int64_t> m_deadline;
};

// Names of files that something happened to, each due once nothing has happened to it for
// the quiet time: the files of a directory that a program rewrites one after another, each
// to be read once it is left alone. Times are milliseconds of a steady clock, never
// decreasing from call to call.
class QuietNames {
 public:
  explicit QuietNames(std::int64_t quietMs) : m_quietMs(quietMs) {}

  // Something happened to `name` at `nowMs`: it is due at nowMs + the quiet time.
  void touch(const std::string& name, std::int64_t nowMs);
  // Takes out the names that have been quiet for the quiet time at `nowMs`, in the order of
  // their last touch.
  std::vector<std::string> takeQuiet(std::int64_t nowMs);
  // When the next name is due; empty when there is none.
  std::optional<std::int64_t> deadline();
  std::size_t size() const { return m_lastTouch.size(); }
  bool empty() const { return m_lastTouch.empty(); }
  void clear();

 private:
  // Drops touches of the queue's front that a later touch of the same name outdated.
  void dropOutdated();

  std::int64_t m_quietMs;
  std::unordered_map<std::string, std::int64_t> m_lastTouch;
  std::deque<std::pair<std::int64_t, std::string>> m_touches;  // in the order they came
};

}  // namespace base
