#pragma once

#include <QString>
#include <optional>
#include <string>

#include "analysis/period_bars.h"
#include "info/qt_outcome.h"

class QByteArray;
class QFileDevice;

namespace app {

// The directory with "/" added unless it already ends with one.
std::string withSeparator(std::string dir);

// The two folders where a start keeps its files (see program_dir.h): both the executable's own
// folder for a portable copy; $XDG_CONFIG_HOME/quorvel and $XDG_DATA_HOME/quorvel for the others.
struct ProgramFolders {
  QString settings;  // set.ini and quorvel.ini
  QString data;      // dm.txt, moban.jpg and every other file the program keeps

  // One folder holding them all, as a portable copy's.
  static ProgramFolders beside(const QString& dir) { return {dir, dir}; }
  bool operator==(const ProgramFolders&) const = default;
};

// Whether `fileName` is a settings file (set.ini, quorvel.ini), kept in the settings folder.
bool isSettingsFile(const QString& fileName);

// Path of a file the program keeps ("set.ini", "dm.txt", "moban.jpg", ...), in its folder.
std::string programFile(const ProgramFolders& folders, const char* fileName);

// The first line of set.ini exactly as written (without a leading UTF-8 byte order mark), or
// empty when the file is missing, cannot be read or holds no line.
std::string readSetIniLine(const ProgramFolders& folders);

// The quote directory: the first line of set.ini when there is one, else the data folder (for a
// portable copy the program's own folder).
std::string readQuoteDir(const ProgramFolders& folders);

// Writes all of `bytes` to `file`, which is best opened Unbuffered so that every write reaches
// the file at once. A short write (the disk filled up on the way) is retried, so that the
// failure is told by its cause ("No space left on device") and not as Qt's "Unknown error".
bool writeAll(QFileDevice& file, const QByteArray& bytes);

// Replaces the file at `path` with `bytes`: written to a temporary file in the same directory
// and renamed over the old one only when complete, so a failure keeps the old file and two
// writers never leave a mixture (the last complete one wins). The reason of a failure is the
// system's.
info::QtOutcome saveFileWhole(const QString& path, const QByteArray& bytes);

// Replaces set.ini with the one line `quoteDir` (CR LF). Written to a temporary file in the same
// directory and renamed over the old one only when complete, so a failure keeps the old file.
// The reason of a failure is the system's.
info::QtOutcome writeSetIni(const ProgramFolders& folders, const std::string& quoteDir);

// The server base address from quorvel.ini (key ServerBaseUrl) in the settings folder, always
// ending with "/".
QString readServerBaseUrl(const ProgramFolders& folders);

// The period the window builds its bars in, from quorvel.ini (key Period: "week", "month",
// "15", "30" or "60", the words of analysis::periodWord); empty for the file's own bars, also
// when the key is missing or holds another word.
std::optional<analysis::BuiltPeriod> readPeriodChoice(const ProgramFolders& folders);

// Keeps `period` in quorvel.ini (no key for the file's own bars); the file's other settings
// stay; a failure names the file.
info::QtOutcome writePeriodChoice(const ProgramFolders& folders,
                                  std::optional<analysis::BuiltPeriod> period);

// "自动刷新" from quorvel.ini (key AutoRefresh) in the settings folder: on unless it says false.
bool readAutoRefresh(const ProgramFolders& folders);
// Writes it there, keeping the file's other keys; a failure names the file.
info::QtOutcome writeAutoRefresh(const ProgramFolders& folders, bool on);

constexpr const char* kDefaultServerBaseUrl = "http://127.0.0.1:8618/";

}  // namespace app
