#pragma once

#include <QString>
#include <string>

namespace app {

// The directory with "/" added unless it already ends with one.
std::string withSeparator(std::string dir);

// Path of a file of the program directory ("set.ini", "dm.txt", "moban.jpg", ...).
std::string programFile(const QString& programDir, const char* fileName);

// The first line of set.ini exactly as written, or empty when the file is missing, cannot be
// read or holds no line.
std::string readSetIniLine(const QString& programDir);

// The quote directory: the first line of set.ini when there is one, else the program directory.
std::string readQuoteDir(const QString& programDir);

struct SaveOutcome {
  bool saved = false;
  QString reason;  // why not, when not saved
};

// Replaces set.ini with the one line `quoteDir` (CR LF). Written to a temporary file in the same
// directory and renamed over the old one only when complete, so a failure keeps the old file.
SaveOutcome writeSetIni(const QString& programDir, const std::string& quoteDir);

// The server base address from quorvel.ini (key ServerBaseUrl) in the program directory,
// always ending with "/".
QString readServerBaseUrl(const QString& programDir);

constexpr const char* kDefaultServerBaseUrl = "http://127.0.0.1:8618/";

}  // namespace app
