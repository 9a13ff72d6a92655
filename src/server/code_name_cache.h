#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace server {

// The stock names of one code table file, found by code as quotes::CodeTable::findRow finds
// rows: by the numeric value of the code, the first record from the second on (the first one
// is never matched); the name trimmed of blanks, tabs and line ends. Only the codes and names
// are kept, a few bytes a record, not the table's twelve columns.
class CodeNames {
 public:
  // The names of the dm.txt at `path`; none when it cannot be read.
  static CodeNames read(const std::string& path);

  // The name of the stock with the numeric code `code`; empty when the table lacks it.
  std::string_view nameOf(double code) const;
  std::size_t size() const { return m_entries.size(); }

 private:
  struct Entry {
    double code = 0;
    std::uint32_t offset = 0;  // of the name in m_names
    std::uint32_t length = 0;
  };
  std::vector<Entry> m_entries;  // by code, one for each code
  std::string m_names;
};

// The names of the root's dm.txt for requests on any thread: read when first asked for, and
// read again only when the file has changed. Each request looks at the file's status (its
// device and inode, size, modification and change times), so a file replaced by a rename, or
// rewritten in place, is seen by the next request. One thread at a time reads; the others
// asking meanwhile wait for what it reads, so the memory taken does not grow with the
// requests at once: the names in use and, while it is read, the file and its new names.
class CodeNameCache {
 public:
  explicit CodeNameCache(std::string path) : m_path(std::move(path)) {}
  CodeNameCache(const CodeNameCache&) = delete;
  CodeNameCache& operator=(const CodeNameCache&) = delete;

  // The names of the file as it is now; kept by the caller as long as it uses them.
  std::shared_ptr<const CodeNames> current();

 private:
  struct FileIdentity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
    bool operator==(const FileIdentity& other) const;
  };
  static FileIdentity identityOf(const std::string& path);
  std::shared_ptr<const CodeNames> cachedFor(const FileIdentity& identity);

  const std::string m_path;
  std::mutex m_reading;  // held while the file is read
  std::mutex m_mutex;    // guards what follows
  FileIdentity m_identity;
  std::shared_ptr<const CodeNames> m_names;
};

}  // namespace server
