#pragma once

#include <QString>
#include <string>

#include "info/qt_outcome.h"

class QByteArray;
class QFileDevice;

namespace app {

// The directory with "/" added unless it already ends with one.
std::string withSeparator(std::string dir);

// Path of a file of the program directory ("set.ini", "dm.txt", "moban.jpg", ...).
std::string programFile(const QString& programDir, const char* fileName);

// The first line of set.ini exactly as written (without a leading UTF-8 byte order mark), or
// empty when the file is missing, cannot be read or holds no line.
std::string readSetIniLine(const QString& programDir);

// The quote directory: the first line of set.ini when there is one, else the program directory.
std::string readQuoteDir(const QString& programDir);

// Writes all of `bytes` to `file`, which is best opened Unbuffered so that every write reaches
// the file at once. A short write (the disk filled up on the way) is retried, so that the
// failure is told by its cause ("No space left on device") and not as Qt's "Unknown error".
bool writeAll(QFileDevice& file, const QByteArray& bytes);

// Replaces set.ini with the one line `quoteDir` (CR LF). Written to a temporary file in the same
// directory and renamed over the old one only when complete, so a failure keeps the old file.
// The reason of a failure is the system's.
info::QtOutcome writeSetIni(const QString& programDir, const std::string& quoteDir);

// The server base address from quorvel.ini (key ServerBaseUrl) in the program directory,
// always ending with "/".
QString readServerBaseUrl(const QString& programDir);

constexpr const char* kDefaultServerBaseUrl = "http://127.0.0.1:8618/";

}  // namespace app
