/*
 * Reads and writes the program's two settings files and builds the paths to its files. The first
 * line of set.ini is the quote directory, handled as plain text, while quorvel.ini goes through
 * QSettings and holds the server address, the period and the refresh switch. Both paths come from
 * programFile(). Nothing is cached, so each read sees the file as it is then, and writers return
 * an outcome that carries the reason for a failure.
 */
#include "app/settings.h"

#include <QDir>
#include <QSaveFile>
#include <QSettings>

#include "base/file_reading.h"
#include "base/text_decoding.h"

namespace app {

std::string withSeparator(std::string dir) {
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

bool isSettingsFile(const QString& fileName) {
  return fileName == QLatin1String("set.ini") || fileName == QLatin1String("quorvel.ini");
}

// The two settings files live in the settings folder and any other name in the data folder. The
// match is exact, so "Set.ini" would be looked for among the data.
std::string programFile(const ProgramFolders& folders, const char* fileName) {
  const QString& folder =
      isSettingsFile(QString::fromUtf8(fileName)) ? folders.settings : folders.data;
  return withSeparator(folder.toStdString()) + fileName;
}

// Returns an empty string when the file cannot be read, which readQuoteDir() treats like an empty
// first line.
std::string readSetIniLine(const ProgramFolders& folders) {
  // Only the first line counts: stop reading at its end, however long the file is.
  std::string firstLine;
  bool complete = false;
  constexpr std::size_t kBlock = 64 * 1024;
  constexpr std::size_t kLongestLine = 1024 * 1024;
  const auto read = base::readRegularFileInBlocks(
      programFile(folders, "set.ini"), kBlock, [&](std::string_view block) {
        const auto end = block.find('\n');
        // Without a newline `end` is npos and the whole block is taken, so a line that spans
        // blocks is joined piece by piece.
        firstLine.append(block.substr(0, end));
        complete = end != std::string_view::npos;
        // False ends the reading. The size is checked after the append, so a line that never ends
        // stops after sixteen full blocks of 64 KB, at 1 MB.
        return !complete && firstLine.size() < kLongestLine;
      });
  if (!read.ok()) return {};
  // An editor's UTF-8 byte order mark is no part of the directory.
  std::string_view line = base::withoutCarriageReturn(firstLine);
  if (line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
  return base::decodeLine(line);
}

std::string readQuoteDir(const ProgramFolders& folders) {
  std::string line = readSetIniLine(folders);
  // Only the fallback gets a separator here; a line from set.ini is returned as it stands.
  return line.empty() ? withSeparator(folders.data.toStdString()) : line;
}

// write() may accept only part of what it is given: if it takes 4 of 10 bytes, the next round
// offers the remaining 6 from offset 4.
bool writeAll(QFileDevice& file, const QByteArray& bytes) {
  for (qint64 done = 0; done < bytes.size();) {
    const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
    // Zero counts as failure too, since a write that makes no progress would keep the loop running
    // forever.
    if (written <= 0) return false;
    done += written;
  }
  return true;
}

// The bytes go to a temporary file that commit() renames over `path`, so a failure before that
// leaves the old file as it was.
info::QtOutcome saveFileWhole(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  // Unbuffered, so that a full disk shows in write() itself and not at some later flush.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
    return info::QtOutcome::failure(file.errorString());
  // A write that fails (full disk, size limit) must stop the save: commit() would still rename
  // the cut file over the old one.
  if (!writeAll(file, bytes) || !file.flush()) {
    const QString reason = file.errorString();
    file.cancelWriting();
    return info::QtOutcome::failure(reason);
  }
  if (!file.commit()) return info::QtOutcome::failure(file.errorString());
  return info::QtOutcome::success();
}

// The line ends with CR LF; readSetIniLine() cuts at the LF and drops the CR, so neither becomes
// part of the directory.
info::QtOutcome writeSetIni(const ProgramFolders& folders, const std::string& quoteDir) {
  return saveFileWhole(QString::fromStdString(programFile(folders, "set.ini")),
                       QByteArray::fromStdString(quoteDir + "\r\n"));
}

namespace {

const QString kPeriodKey = QStringLiteral("Period");
constexpr const char* kAutoRefreshKey = "AutoRefresh";

// The program's own settings, quorvel.ini in the settings folder.
QString quorvelIniPath(const ProgramFolders& folders) {
  return QString::fromStdString(programFile(folders, "quorvel.ini"));
}

// Writes what `settings` was given; QSettings writes the whole file anew through a temporary
// file renamed over the old one, so a failure keeps the old file.
info::QtOutcome synced(QSettings& settings) {
  // sync() returns nothing; whether it worked is known only from status() afterwards.
  settings.sync();
  if (settings.status() != QSettings::NoError)
    return info::QtOutcome::failure(QStringLiteral("无法写入 %1").arg(settings.fileName()));
  return info::QtOutcome::success();
}

}  // namespace

QString readServerBaseUrl(const ProgramFolders& folders) {
  const QSettings settings(quorvelIniPath(folders), QSettings::IniFormat);
  QString url = settings.value(QStringLiteral("ServerBaseUrl")).toString().trimmed();
  // A missing key and a value of blanks alone are both empty after trimming, so both give the
  // default.
  if (url.isEmpty()) url = QString::fromLatin1(kDefaultServerBaseUrl);
  if (!url.endsWith(QLatin1Char('/'))) url += QLatin1Char('/');
  return url;
}

std::optional<analysis::BuiltPeriod> readPeriodChoice(const ProgramFolders& folders) {
  const QSettings settings(quorvelIniPath(folders), QSettings::IniFormat);
  return analysis::periodOfWord(settings.value(kPeriodKey).toString().trimmed().toStdString());
}

info::QtOutcome writePeriodChoice(const ProgramFolders& folders,
                                  std::optional<analysis::BuiltPeriod> period) {
  QSettings settings(quorvelIniPath(folders), QSettings::IniFormat);
  if (period) {
    const std::string_view word = analysis::periodWord(*period);
    // The size is passed along because a string_view need not end with a null character.
    settings.setValue(kPeriodKey, QString::fromUtf8(word.data(), qsizetype(word.size())));
  } else {
    // No choice is stored as no key, so the next read hands periodOfWord() an empty word.
    settings.remove(kPeriodKey);
  }
  return synced(settings);
}

bool readAutoRefresh(const ProgramFolders& folders) {
  const QSettings settings(quorvelIniPath(folders), QSettings::IniFormat);
  // Refreshing is on until a value has been written, also when quorvel.ini does not exist yet.
  return settings.value(QLatin1String(kAutoRefreshKey), true).toBool();
}

info::QtOutcome writeAutoRefresh(const ProgramFolders& folders, bool on) {
  QSettings settings(quorvelIniPath(folders), QSettings::IniFormat);
  settings.setValue(QLatin1String(kAutoRefreshKey), on);
  return synced(settings);
}

}  // namespace app
