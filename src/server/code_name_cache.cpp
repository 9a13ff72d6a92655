#include "server/code_name_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/number_reading.h"
#include "quotes/code_table.h"

namespace server {
namespace {

std::string_view trimBlanks(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

bool sameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

CodeNames CodeNames::read(const std::string& path) {
  CodeNames names;
  struct Found {
    double code;
    std::size_t record;
    std::uint32_t offset;
    std::uint32_t length;
  };
  std::vector<Found> found;
  std::size_t record = 0;
  const bool read =
      quotes::forEachCodeTableRecord(path, [&](std::string_view code, std::string_view name) {
        // The first record is never matched by a lookup, and a code must be a number.
        const double number = base::readNumberOr0(code) + 0.0;  // -0 and 0 are the same code
        if (record++ == 0 || !std::isfinite(number)) return;
        name = trimBlanks(name);
        if (names.m_names.size() + name.size() > std::numeric_limits<std::uint32_t>::max()) return;
        found.push_back({number, record, static_cast<std::uint32_t>(names.m_names.size()),
                         static_cast<std::uint32_t>(name.size())});
        names.m_names += name;
      });
  if (!read) return {};
  // Of equal codes the first record wins.
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    return a.code < b.code || (a.code == b.code && a.record < b.record);
  });
  names.m_entries.reserve(found.size());
  for (const Found& entry : found) {
    if (names.m_entries.empty() || names.m_entries.back().code != entry.code) {
      names.m_entries.push_back({entry.code, entry.offset, entry.length});
    }
  }
  names.m_entries.shrink_to_fit();
  names.m_names.shrink_to_fit();
  return names;
}

std::string_view CodeNames::nameOf(double code) const {
  code += 0.0;
  const auto at = std::lower_bound(m_entries.begin(), m_entries.end(), code,
                                   [](const Entry& entry, double key) { return entry.code < key; });
  if (at == m_entries.end() || at->code != code) return {};
  return std::string_view(m_names).substr(at->offset, at->length);
}

bool CodeNameCache::FileIdentity::operator==(const FileIdentity& other) const {
  if (exists != other.exists) return false;
  return !exists || (device == other.device && inode == other.inode && size == other.size &&
                     sameTime(modified, other.modified) && sameTime(changed, other.changed));
}

CodeNameCache::FileIdentity CodeNameCache::identityOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};
  return {true, info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

std::shared_ptr<const CodeNames> CodeNameCache::cachedFor(const FileIdentity& identity) {
  const std::lock_guard lock(m_mutex);
  return m_names != nullptr && m_identity == identity ? m_names : nullptr;
}

std::shared_ptr<const CodeNames> CodeNameCache::current() {
  if (auto names = cachedFor(identityOf(m_path))) return names;
  const std::lock_guard reading(m_reading);
  // Another thread may have read the file while this one waited.
  if (auto names = cachedFor(identityOf(m_path))) return names;

  // The status kept is that of the very file read: opened first, its status taken, then read
  // through its descriptor. A change after that changes the status, so it is read again.
  FileIdentity identity;
  auto names = std::make_shared<CodeNames>();
  const int fd = ::open(m_path.c_str(), O_PATH | O_CLOEXEC);
  if (fd >= 0) {
    struct stat info {};
    if (::fstat(fd, &info) == 0) {
      identity = {true, info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
      *names = CodeNames::read("/proc/self/fd/" + std::to_string(fd));
    }
    ::close(fd);
  }
  const std::lock_guard lock(m_mutex);
  m_identity = identity;
  m_names = std::move(names);
  return m_names;
}

}  // namespace server
