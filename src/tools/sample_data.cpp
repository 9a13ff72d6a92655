/*
 * Generates a set of sample files and writes them into a directory. sampleFiles pairs each file
 * name with a function that makes its bytes, and writeSampleData goes through that list, calling
 * the function only for files it is going to write. The generators signal failure by returning no
 * bytes, so an empty result is reported and not written. Every file ends up in one of the report's
 * three lists: kept, written or failed.
 */
#include "tools/sample_data.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringEncoder>

#include "base/outcome.h"

namespace tools {
namespace {

// A file written, or why not in the system's words.
using WriteOutcome = base::BasicOutcome<base::OutcomeStatus, QString>;

// ---------------------------------------------------------------------------------------------
// Writing

bool presentAt(const QString& path) {
  // exists() follows symbolic links and is false for a link whose target is missing. The second
  // test makes such a link count as present, so it is not replaced without force.
  const QFileInfo info(path);
  return info.exists() || info.isSymLink();
}

WriteOutcome writeFile(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  // Without this, QSaveFile may write straight into the target when it cannot create its temporary
  // file, and a failed write could then damage the existing one.
  file.setDirectWriteFallback(false);
  if (!file.open(QIODevice::WriteOnly)) return WriteOutcome::failure(file.errorString());
  if (file.write(bytes) != bytes.size()) {
    // The error text is taken before cancelWriting, so that it describes the write. A short write
    // may leave no text, hence the substitute.
    const QString error = file.errorString();
    file.cancelWriting();
    return WriteOutcome::failure(error.isEmpty() ? QStringLiteral("short write") : error);
  }
  if (!file.commit()) return WriteOutcome::failure(file.errorString());
  return WriteOutcome::success();
}

}  // namespace

QByteArray gb18030Bytes(const QString& text) {
  QStringEncoder encoder("GB18030");
  QByteArray bytes = encoder.encode(text);
  // Text that cannot be encoded in full yields no bytes at all rather than a partly wrong file.
  if (!encoder.isValid() || encoder.hasError()) return {};
  return bytes;
}

std::vector<SampleStockRecord> sampleStockRecords() {
  // Code as written, then name, short name (unused), float market value, return rate, earnings
  // per share, net assets per share, dynamic P/E, industry, region, report period, listing date.
  // The stock names are invented. The first record is a header and becomes row 0.
  static const char* const records[][12] = {
      {"代码", "名称", "简称", "流通市值", "收益率(%)", "每股收益", "每股净资", "市盈率(动)",
       "行业", "地区", "报告期", "上市日期"},
      {"999999", "上证指数", "SZZS", "452318.67亿", "8.12", "--", "--", "13.5", "指数", "上海",
       "2025-03-31", "1991-07-15"},
      {"399001", "深证成指", "SZCZ", "238765.12亿", "6.47", "--", "--", "21.8", "指数", "深圳",
       "2025-03-31", "1995-01-23"},
      {"399006", "创业板指", "CYBZ", "56432.98亿", "11.93", "--", "--", "33.2", "指数", "深圳",
       "2025-03-31", "2010-06-01"},
      {"300", "沪深300", "HS300", "312456.34亿", "7.85", "--", "--", "12.4", "指数", "沪深",
       "2025-03-31", "2005-04-08"},
      {"600000", "示例银行", "SLYH", "2876.45亿", "9.87", "1.52", "19.23", "4.6", "银行", "上海",
       "2025-03-31", "1999-11-10"},
      {"600036", "青岚银行", "QLYH", "7650.12亿", "14.32", "5.21", "36.40", "6.8", "银行", "深圳",
       "2025-03-31", "2002-04-09"},
      {"1", "澄湾银行", "CWYH", "2189.30亿", "10.05", "2.13", "21.55", "5.1", "银行", "深圳",
       "2025-03-31", "1991-04-03"},
      {"2", "栖梧地产", "QWDC", "845.66亿", "-6.21", "-0.85", "13.70", "-15.2", "房地产", "深圳",
       "2025-03-31", "1991-01-29"},
      {"300750", "星河储能", "XHCN", "8123.77亿", "22.41", "11.58", "57.32", "21.3", "电池", "福建",
       "2025-03-31", "2018-06-11"},
      {"601318", "瑞衡保险", "RHBX", "5432.10亿", "12.66", "6.07", "48.91", "8.9", "保险", "深圳",
       "2025-03-31", "2007-03-01"},
      {"858", "醴泉酒业", "LQJY", "4987.65亿", "24.80", "7.78", "31.45", "15.6", "酿酒", "四川",
       "2025-03-31", "1998-04-27"},
      {"600900", "东岳能源", "DYNY", "6321.09亿", "15.02", "1.36", "9.05", "20.4", "电力", "湖北",
       "2025-03-31", "2003-11-18"},
      {"600104", "驰远汽车", "CYQC", "1876.54亿", "7.45", "1.92", "25.80", "9.7", "汽车", "上海",
       "2024-12-31", "1997-11-25"},
      {"2415", "明眸视讯", "MMSX", "2567.89亿", "18.33", "1.05", "5.73", "27.4", "电子", "浙江",
       "2025-03-31", "2010-05-28"},
      {"651", "清风电器", "QFDQ", "2654.32亿", "25.67", "5.89", "23.11", "7.9", "家电", "广东",
       "2025-03-31", "1996-11-18"},
      {"601888", "游鹭旅业", "YLLY", "1432.18亿", "9.14", "2.03", "22.36", "31.5", "旅游", "北京",
       "2024-12-31", "2009-10-15"},
      {"688001", "砺芯微电", "LXWD", "612.75亿", "4.02", "0.56", "4.32", "88.6", "半导体", "江苏",
       "2025-03-31", "2019-07-22"},
  };
  std::vector<SampleStockRecord> result;
  for (const auto& record : records) {
    SampleStockRecord stock;
    stock.code = QString::fromUtf8(record[0]);
    // Field 0 has gone into the code, so the remaining 11 strings keep their order but sit one
    // index lower: the name, record[1], becomes fields[0].
    for (int field = 1; field < 12; ++field) stock.fields.append(QString::fromUtf8(record[field]));
    result.push_back(stock);
  }
  return result;
}

QByteArray stockCodeFileBytes() {
  QString text;
  for (const SampleStockRecord& record : sampleStockRecords()) {
    // A comma follows the code and tabs separate the rest, so a line starts like "600000,示例银行",
    // then a tab and "SLYH". The header record is written in the same way.
    text += record.code + u',' + record.fields.join(u'\t') + QStringLiteral("\r\n");
  }
  return gb18030Bytes(text);
}

std::vector<SampleFile> sampleFiles() {
  std::vector<SampleFile> files;
  for (const SampleQuoteFile& quotes : sampleQuoteFiles()) {
    // The lambda holds its own copy of the code because it is called after this loop has ended.
    files.push_back({quotes.code + QStringLiteral(".txt"),
                     [code = quotes.code] { return quoteFileBytes(code); }});
  }
  files.push_back({QStringLiteral("dm.txt"), stockCodeFileBytes});
  files.push_back({QStringLiteral("moban.jpg"), cardBackgroundJpeg});
  files.push_back({QStringLiteral("quorvel.ini"),
                   [] { return QByteArray("[General]\nServerBaseUrl=http://127.0.0.1:8618/\n"); },
                   true});
  return files;
}

SampleDataReport writeSampleData(const QString& directory, bool force) {
  SampleDataReport report;
  const QDir dir(directory);
  if (!QDir().mkpath(directory) || !dir.exists()) {
    report.failed.append(directory + QStringLiteral(": cannot create the directory"));
    return report;
  }
  for (const SampleFile& file : sampleFiles()) {
    const QString path = dir.filePath(file.name);
    // Without force, whatever is present stays. With force the generated files are replaced, but
    // one marked userSetting, here quorvel.ini, is still kept and is written only when absent.
    if (presentAt(path) && (!force || file.userSetting)) {
      report.kept.append(file.name);
      continue;
    }
    const QByteArray bytes = file.make();
    if (bytes.isEmpty()) {
      report.failed.append(file.name + QStringLiteral(": could not be generated"));
      continue;
    }
    const WriteOutcome written = writeFile(path, bytes);
    if (written.ok()) {
      report.written.append(file.name);
    } else {
      // A failure is recorded and the loop goes on, so one bad file does not hold back the others.
      report.failed.append(file.name + QStringLiteral(": ") + written.reason());
    }
  }
  return report;
}

}  // namespace tools
