#pragma once

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <QString>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "session/market_scan.h"

namespace app {

// The rows of a market scan as a table: one row per quote file, in the order they arrived. The
// display role is the text the window shows; kSortRole is the value a column sorts by (numbers
// as numbers), invalid for an empty cell; the tooltip is the file name and, for a file that
// could not be read, the reason.
class MarketScanModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column {
    kCodeColumn,
    kNameColumn,
    kPeriodColumn,
    kDateColumn,
    kCloseColumn,
    kChangeColumn,
    kVolumeColumn,
    kSignalColumn,
    kWeeklySignalColumn,
    kPatternColumn,
    kBarsColumn,
    kSkippedColumn,
    kFailureColumn,
    kColumns
  };
  static constexpr int kSortRole = Qt::UserRole;

  using QAbstractTableModel::QAbstractTableModel;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

  void clear();
  // Rows of files the table has not yet are appended; a row of a file it has replaces that row.
  void put(std::vector<session::ScanRow> rows);
  // Removes the rows of these files (names without directory); a name without a row is passed.
  void removeFiles(const std::vector<std::string>& fileNames);
  const session::ScanRow& row(int index) const {
    return m_rows.at(static_cast<std::size_t>(index));
  }
  // The row of `fileName`, or -1.
  int rowOfFile(const std::string& fileName) const;

 private:
  std::vector<session::ScanRow> m_rows;
  std::unordered_map<std::string, int> m_rowOfFile;
};

// The name shown in the 名称 column: the stock's (or index's) name the row's names give after the
// code (ScanRow::shownName), nothing for a file whose code the table does not know.
QString shownStockName(const session::ScanRow& row);

// Which rows the verdict filter keeps.
struct VerdictChoice {
  enum Kind { kAny, kNone, kVerdict } kind = kAny;
  QString verdict;  // for kVerdict: "趋势买强 BUY" ...

  static VerdictChoice any() { return {}; }
  static VerdictChoice none() { return {kNone, {}}; }  // rows without a verdict ("无信号")
  static VerdictChoice of(const QString& verdict) { return {kVerdict, verdict}; }
  friend bool operator==(const VerdictChoice&, const VerdictChoice&) = default;
};

// Whether the row's daily verdict and its weekly verdict (a daily file's) are the same verdict.
bool verdictsAgree(const session::ScanRow& row);

// The rows a filter line (code, pinyin initials or name, matched as the stock finder matches
// them), a verdict choice, the agreement of the daily and weekly verdicts and a watch list's
// codes leave; sorting by kSortRole, where an empty cell (a file without bars, one that could not
// be read, a stock the code table does not name) comes after every value in either order, and
// equal values keep the order of their codes.
class MarketScanFilter : public QSortFilterProxyModel {
  Q_OBJECT

 public:
  explicit MarketScanFilter(QObject* parent = nullptr);

  // An empty query keeps every row.
  void setQuery(const QString& query);
  void setVerdict(const VerdictChoice& choice);
  // Only the rows of these stock codes ("只看自选"); every row when empty.
  void setCodes(std::optional<std::set<std::string>> codes);
  // Whether only the rows whose daily and weekly verdicts are one verdict stay.
  void setVerdictsAgree(bool agree);

 protected:
  bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

 private:
  std::string m_query;
  VerdictChoice m_verdict;
  std::string m_verdictText;  // m_verdict.verdict in UTF-8
  std::optional<std::set<std::string>> m_codes;
  bool m_verdictsAgree = false;
};

}  // namespace app
