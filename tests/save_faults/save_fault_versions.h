#pragma once

#include <QByteArray>
#include <QString>
#include <string>

// The two versions of set.ini and dm.txt that the save fault tests and their child process
// save over each other. They differ in length and from their first line on, so no cut or
// mix of the two equals either.
namespace save_faults {

inline const std::string kOldQuoteDir = "/data/hq/";
inline const std::string kNewQuoteDir = "/home/trader/行情/日线/沪深两市/";

inline QByteArray setIniBytes(const std::string& quoteDir) {
  return QByteArray::fromStdString(quoteDir + "\r\n");
}

// A dm.txt of `records` stocks, their names marked with `mark`.
inline QByteArray codeTable(const QString& mark, int records) {
  QByteArray table = QStringLiteral("000000,表头\t-\t0\t0\t0\t0\t0\t-\t-\t-\t-\r\n").toUtf8();
  for (int i = 0; i < records; ++i) {
    table += QStringLiteral(
                 "%1,%2%3\t-\t12.5\t3.1\t0.45\t5.20\t18.3\t银行\t上海\t2019-12-31\t"
                 "1999-11-10\r\n")
                 .arg(600000 + i)
                 .arg(mark)
                 .arg(i)
                 .toUtf8();
  }
  return table;
}

inline QByteArray oldCodeTable() { return codeTable(QStringLiteral("旧"), 150); }
inline QByteArray newCodeTable() { return codeTable(QStringLiteral("新名称"), 600); }

// What program instance 0 and instance 1 save into the one program directory they share.
inline std::string instanceQuoteDir(int instance) {
  return instance == 0 ? "/data/甲/行情/" : "/home/乙乙乙/日线/沪深两市/";
}
inline QByteArray instanceCodeTable(int instance) {
  return instance == 0 ? codeTable(QStringLiteral("甲"), 300)
                       : codeTable(QStringLiteral("乙乙乙"), 500);
}

}  // namespace save_faults
