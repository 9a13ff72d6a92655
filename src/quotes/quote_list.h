#pragma once

#include <dirent.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "quotes/code_table.h"

namespace quotes {

// One row of the quote file list: its running number, the text shown ("k" + " " + CODENAME)
// and the file name (without directory) behind it, with the file's names the text is made of.
struct QuoteListRow {
  int number;
  std::string text;
  std::string fileName;
  FileNames names{};
};

// Whether a directory entry's name matches "*.txt": it ends with ".txt", letters in any case
// (ASCII only). ".txt" itself matches, as the wildcard also matches an empty stem.
bool isQuoteFileName(std::string_view name);

// Whether the quote file list shows a file of this name: a quote file name (isQuoteFileName) of
// exactly ten characters, a six-character code and ".txt".
bool isListedQuoteFileName(std::string_view name);

// Whether "清空目录" removes a file of this name: a quote file name (isQuoteFileName) other
// than the stock code table's, dm.txt, in any case. Every other name stays: programs,
// libraries, images, ini files, documents, dm.txt.bak. The quote directory may be a folder
// that holds more than quotes (the program directory, bin/ or a home), and the command exists
// for the exported quote files.
bool isClearableQuoteFileName(std::string_view name);

// Numbers the quote file names of one filling of the list. Every name given counts; only names
// of exactly ten characters (a six-character code and ".txt") become rows.
class QuoteListNumbering {
 public:
  explicit QuoteListNumbering(const CodeTable& table) : m_table(&table) {}

  // Counts `name` and returns its row when it is listed.
  std::optional<QuoteListRow> addName(std::string_view name);

  // The names counted so far.
  int count() const { return m_count; }

 private:
  const CodeTable* m_table;
  int m_count = 0;
};

// The file a click on the row numbered `number` opens: the name stored under that number, or
// `currentFile` when there is no number or it has no stored name. The list keeps each row's
// number beside its text, so a click never reads the number back out of the text.
std::string fileOfRow(const std::map<int, std::string>& listFileNames, std::optional<int> number,
                      const std::string& currentFile);

// The number a row's text starts with: the text up to its first blank read as an integer.
// Empty when that part is not an integer. For texts from elsewhere (a test's or a reader's);
// the list's own rows carry their number.
std::optional<int> rowNumber(std::string_view rowText);

// fileOfRow of the number `rowText` starts with (rowNumber).
std::string fileOfRow(const std::map<int, std::string>& listFileNames, std::string_view rowText,
                      const std::string& currentFile);

// The names of a directory's quote files (isQuoteFileName), one per call, in the order the file
// system returns them (not sorted). Only regular files and links to regular files are named;
// directories and other kinds are skipped. A directory that cannot be opened has no names;
// error() then tells why, as it does for a read that failed on the way.
class QuoteFileNames {
 public:
  // `directory` is the quote directory, with or without a trailing "/". An empty path, or one
  // with a NUL byte, names nothing (the working directory is never read).
  explicit QuoteFileNames(const std::string& directory);
  ~QuoteFileNames();
  QuoteFileNames(const QuoteFileNames&) = delete;
  QuoteFileNames& operator=(const QuoteFileNames&) = delete;

  // The next name, or nothing when the directory has no further one.
  std::optional<std::string> next();

  // The system's error number of the opening or of the read that ended the names early; 0
  // when the directory was read to its end (so far).
  int error() const { return m_error; }

 private:
  bool isRegularFile(const dirent& entry) const;

  std::string m_directory;  // ends with "/"
  DIR* m_dir = nullptr;
  int m_error = 0;
};

}  // namespace quotes
