/*
 * Narrows a directory's names to quote files and turns some of them into numbered list rows.
 * QuoteFileNames hands out one regular ".txt" file per call, QuoteListNumbering counts the names
 * it is given and builds rows for the listed ones, and fileOfRow leads from a row's number back to
 * its file. The count lives in the numbering object, so each filling of the list needs a fresh
 * one.
 */
#include "quotes/quote_list.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <utility>

#include "base/text_decoding.h"

namespace quotes {
namespace {

// A listed name: six characters of code and ".txt".
constexpr std::size_t kListedNameCharacters = 10;

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool isQuoteFileName(std::string_view name) {
  constexpr std::string_view kExtension = ".txt";
  // Keeps the subtraction below from wrapping around for a shorter name.
  if (name.size() < kExtension.size()) return false;
  const std::string_view tail = name.substr(name.size() - kExtension.size());
  for (std::size_t i = 0; i < kExtension.size(); ++i)
    if (lowerAscii(tail[i]) != kExtension[i]) return false;
  return true;
}

bool isListedQuoteFileName(std::string_view name) {
  return isQuoteFileName(name) && base::countCharacters(name) == kListedNameCharacters;
}

bool isClearableQuoteFileName(std::string_view name) {
  constexpr std::string_view kCodeTable = "dm.txt";
  if (!isQuoteFileName(name)) return false;
  // A name of another length cannot be the table's, and equal lengths keep name[i] in range below.
  if (name.size() != kCodeTable.size()) return true;
  for (std::size_t i = 0; i < kCodeTable.size(); ++i)
    if (lowerAscii(name[i]) != kCodeTable[i]) return true;
  return false;
}

std::optional<QuoteListRow> QuoteListNumbering::addName(std::string_view name) {
  // Counted before the test, so unlisted names leave gaps: "a.txt" and then "600000.txt" give a
  // single row, numbered 2.
  ++m_count;
  if (!isListedQuoteFileName(name)) return std::nullopt;
  FileNames names = namesOfFile(*m_table, name);
  std::string text = std::to_string(m_count) + " " + names.displayText;
  return QuoteListRow{m_count, std::move(text), std::string(name), std::move(names)};
}

std::optional<int> rowNumber(std::string_view rowText) {
  const std::string_view head = rowText.substr(0, rowText.find(' '));
  int number = 0;
  const auto [end, error] = std::from_chars(head.data(), head.data() + head.size(), number);
  // The whole head must be consumed, so "12a" gives nothing, as does a value beyond int. A minus
  // sign is accepted, a plus sign is not.
  if (error != std::errc() || end != head.data() + head.size() || head.empty()) return std::nullopt;
  return number;
}

std::string fileOfRow(const std::map<int, std::string>& listFileNames, std::optional<int> number,
                      const std::string& currentFile) {
  if (number) {
    if (const auto found = listFileNames.find(*number); found != listFileNames.end())
      return found->second;
  }
  return currentFile;
}

std::string fileOfRow(const std::map<int, std::string>& listFileNames, std::string_view rowText,
                      const std::string& currentFile) {
  return fileOfRow(listFileNames, rowNumber(rowText), currentFile);
}

QuoteFileNames::QuoteFileNames(const std::string& directory) : m_directory(directory) {
  // A NUL byte would end the path early, at some other directory.
  if (m_directory.empty() || m_directory.find('\0') != std::string::npos) {
    // m_dir stays null, so next() ends at once.
    m_error = ENOENT;
    return;
  }
  if (m_directory.back() != '/') m_directory += '/';
  m_dir = ::opendir(m_directory.c_str());
  if (m_dir == nullptr) m_error = errno;
}

QuoteFileNames::~QuoteFileNames() {
  if (m_dir != nullptr) ::closedir(m_dir);
}

std::optional<std::string> QuoteFileNames::next() {
  if (m_dir == nullptr) return std::nullopt;
  for (;;) {
    // readdir returns null both at the end and on failure, and sets errno only on failure.
    // Clearing it first tells the two apart.
    errno = 0;
    const dirent* entry = ::readdir(m_dir);
    if (entry == nullptr) {
      // The end, or a read error: either way there are no further names.
      m_error = errno;
      ::closedir(m_dir);
      // Later calls then return nothing, and the destructor does not close the stream again.
      m_dir = nullptr;
      return std::nullopt;
    }
    const std::string_view name(entry->d_name);
    if (isQuoteFileName(name) && isRegularFile(*entry)) return std::string(name);
  }
}

bool QuoteFileNames::isRegularFile(const dirent& entry) const {
  if (entry.d_type == DT_REG) return true;
  // Links, and file systems that report no type, need the stat below.
  if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return false;
  // A link counts by what it points to; a dangling link is skipped.
  struct stat status {};
  if (::fstatat(::dirfd(m_dir), entry.d_name, &status, 0) != 0) return false;
  return S_ISREG(status.st_mode);
}

}  // namespace quotes
