#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// Sample program directory: quote files, the stock code table dm.txt, the card background
// moban.jpg and quorvel.ini, all made deterministically from fixed seeds so that two runs give
// byte-identical files.
namespace tools {

// One file of the sample directory.
struct SampleFile {
  QString name;
  std::function<QByteArray()> make;  // the file's bytes; only called when the file is written
  bool userSetting = false;          // a settings file: written only when missing, even forced
};

// Every sample file, in a fixed order: the quote files, dm.txt, moban.jpg, quorvel.ini.
std::vector<SampleFile> sampleFiles();

// What a quote file holds.
enum class BarPeriod { Daily, Weekly, FiveMinutes, SixtyMinutes };

struct SampleQuoteFile {
  QString code;  // also the file name without ".txt"
  BarPeriod period;
  int bars;  // number of data lines
};

// The quote files sampleFiles() writes.
std::vector<SampleQuoteFile> sampleQuoteFiles();

// One record of dm.txt: the code item as written (some without leading zeros) and the eleven
// tab-separated fields, name first.
struct SampleStockRecord {
  QString code;
  QStringList fields;
};

// The records of dm.txt in file order; the first is the header-like record of row 0.
std::vector<SampleStockRecord> sampleStockRecords();

// dm.txt: the records as GB18030 bytes, each line "code,field\tfield…" ending in CR LF.
QByteArray stockCodeFileBytes();

// `text` in GB18030 (dm.txt, and the header lines of some quote files); empty when the
// encoder is missing or fails.
QByteArray gb18030Bytes(const QString& text);

// The bytes of one quote file (code as in sampleQuoteFiles()); empty for an unknown code.
QByteArray quoteFileBytes(const QString& code);

// The information card's background, 408 x 408 px: a light gradient, a frame, a title band
// behind the first text row and faint rules under the text rows. No text.
QImage cardBackground();

// moban.jpg: cardBackground() as JPEG, quality 90; empty when no JPEG writer is available.
QByteArray cardBackgroundJpeg();

struct SampleDataReport {
  QStringList written;  // file names written
  QStringList kept;     // file names present already and left alone
  QStringList failed;   // "name: reason"
  bool ok() const { return failed.isEmpty(); }
};

// Writes the sample files into `directory`, creating it. Files already present are kept unless
// `force` is set; settings files are kept even then. Each file is written atomically.
SampleDataReport writeSampleData(const QString& directory, bool force);

}  // namespace tools
