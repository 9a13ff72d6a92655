/*
 * Decides when files being rewritten are quiet enough to read, from stamps and times the caller
 * passes in. FileSettle follows one file and restarts its wait when the stamp differs. QuietNames
 * follows many, appending each touch to a queue and skipping outdated entries when they reach the
 * front.
 */
#include "base/file_settle.h"

#include <sys/stat.h>

namespace base {

FileStamp stampOfFile(const std::string& path) {
  struct stat status {};
  if (path.find('\0') != std::string::npos || ::stat(path.c_str(), &status) != 0) return {};
  FileStamp stamp;
  stamp.exists = true;
  stamp.device = static_cast<std::uint64_t>(status.st_dev);
  stamp.inode = static_cast<std::uint64_t>(status.st_ino);
  stamp.size = static_cast<std::uint64_t>(status.st_size);
  stamp.modifiedNs = static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 +
                     static_cast<std::int64_t>(status.st_mtim.tv_nsec);
  return stamp;
}

FileSettle::Step FileSettle::check(std::int64_t nowMs, const FileStamp& stamp) {
  if (!m_deadline) return Step::Idle;
  if (nowMs < *m_deadline) return Step::Wait;
  if (stamp != m_stamp) {
    done(nowMs, stamp);
    return Step::Wait;
  }
  m_deadline.reset();
  return Step::Read;
}

void QuietNames::touch(const std::string& name, std::int64_t nowMs) {
  m_lastTouch[name] = nowMs;
  m_touches.emplace_back(nowMs, name);
}

void QuietNames::dropOutdated() {
  while (!m_touches.empty()) {
    const auto& [time, name] = m_touches.front();
    const auto last = m_lastTouch.find(name);
    // With a quiet time of 100, a name touched at 0 and 50 loses its entry for 0 here and falls
    // due at 150.
    if (last != m_lastTouch.end() && last->second == time) return;
    m_touches.pop_front();
  }
}

std::vector<std::string> QuietNames::takeQuiet(std::int64_t nowMs) {
  std::vector<std::string> quiet;
  for (dropOutdated(); !m_touches.empty() && m_touches.front().first + m_quietMs <= nowMs;
       dropOutdated()) {
    // Erased before the name is moved out; a second entry with the same time then counts as
    // outdated, so the name is returned once.
    m_lastTouch.erase(m_touches.front().second);
    quiet.push_back(std::move(m_touches.front().second));
    m_touches.pop_front();
  }
  return quiet;
}

std::optional<std::int64_t> QuietNames::deadline() {
  dropOutdated();
  if (m_touches.empty()) return std::nullopt;
  return m_touches.front().first + m_quietMs;
}

void QuietNames::clear() {
  m_lastTouch.clear();
  m_touches.clear();
}

}  // namespace base
