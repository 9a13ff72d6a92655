/*
 * Keeps the scan's rows as a flat table and filters and sorts them for a view. put() and
 * removeFiles() change the row list together with a map from file name to row number; the map
 * decides whether an incoming row replaces one or is appended, so the two must agree. The filter
 * reads rows straight from the source model, while sorting asks data() for the sort role, where an
 * invalid value means an empty cell. Each filter setting refilters only when its value changes.
 */
#include "app/market_scan_model.h"

#include <algorithm>
#include <tuple>

#include "quotes/code_table.h"
#include "quotes/stock_finder.h"

namespace app {
namespace {

QString fromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QVariant cellValue(const base::Cell& cell) { return cell ? QVariant(*cell) : QVariant(); }

// The value a column sorts by; invalid for an empty cell, which sorts after every value.
QVariant sortValue(const session::ScanRow& row, int column) {
  using Model = MarketScanModel;
  switch (column) {
    case Model::kDateColumn:
      return cellValue(row.dateValue);
    case Model::kCloseColumn:
      return cellValue(row.closeValue);
    case Model::kChangeColumn:
      return cellValue(row.changeValue);
    case Model::kVolumeColumn:
      return cellValue(row.volumeValue);
    case Model::kBarsColumn:
      // A file that was not read gives no value rather than 0, so it sorts after a file that was
      // read but had no bars.
      return row.read() ? QVariant(qulonglong(row.barsRead)) : QVariant();
    case Model::kSkippedColumn:
      return row.read() ? QVariant(qulonglong(row.linesSkipped)) : QVariant();
    default:
      return {};
  }
}

QString text(const session::ScanRow& row, int column) {
  using Model = MarketScanModel;
  switch (column) {
    case Model::kCodeColumn:
      return fromUtf8(row.code);
    case Model::kNameColumn:
      return shownStockName(row);
    case Model::kPeriodColumn:
      return fromUtf8(row.period);
    case Model::kDateColumn:
      return fromUtf8(row.date);
    case Model::kCloseColumn:
      return fromUtf8(row.close);
    case Model::kChangeColumn:
      return fromUtf8(row.change);
    case Model::kVolumeColumn:
      return fromUtf8(row.volume);
    case Model::kSignalColumn:
      return fromUtf8(row.signal);
    case Model::kWeeklySignalColumn:
      return fromUtf8(row.weeklySignal);
    case Model::kPatternColumn:
      return fromUtf8(row.pattern);
    case Model::kBarsColumn:
      return row.read() ? QString::number(qulonglong(row.barsRead)) : QString();
    case Model::kSkippedColumn:
      return row.read() ? QString::number(qulonglong(row.linesSkipped)) : QString();
    case Model::kFailureColumn:
      return fromUtf8(row.failure);
    default:
      return {};
  }
}

bool isNumberColumn(int column) {
  using Model = MarketScanModel;
  return column == Model::kCloseColumn || column == Model::kChangeColumn ||
         column == Model::kVolumeColumn || column == Model::kBarsColumn ||
         column == Model::kSkippedColumn;
}

}  // namespace

// Two empty verdicts do not agree: a row needs a daily verdict before it can match the weekly one.
bool verdictsAgree(const session::ScanRow& row) {
  return !row.signal.empty() && row.signal == row.weeklySignal;
}

QString shownStockName(const session::ScanRow& row) {
  return QString::fromStdString(row.shownName);
}

int MarketScanModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(m_rows.size());
}

int MarketScanModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumns;
}

QVariant MarketScanModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const session::ScanRow& shown = row(index.row());
  switch (role) {
    case Qt::DisplayRole:
      return text(shown, index.column());
    case kSortRole: {
      if (isNumberColumn(index.column()) || index.column() == kDateColumn)
        return sortValue(shown, index.column());
      // An empty text becomes an invalid value here, so lessThan() places it last instead of
      // before every other text.
      const QString shownText = text(shown, index.column());
      return shownText.isEmpty() ? QVariant() : QVariant(shownText);
    }
    case Qt::TextAlignmentRole:
      return isNumberColumn(index.column()) ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                            : QVariant();
    case Qt::ToolTipRole:
      // The reason in full, also when its column is narrow or scrolled away.
      return shown.read() ? fromUtf8(shown.fileName)
                          : fromUtf8(shown.fileName) + QLatin1Char('\n') + fromUtf8(shown.failure);
    default:
      return {};
  }
}

QVariant MarketScanModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  static const char* const kHeaders[kColumns] = {"代码",    "名称",   "周期", "日期",     "收盘",
                                                 "涨跌%",   "成交量", "信号", "周线信号", "形态",
                                                 "读入K线", "跳过行", "原因"};
  return section >= 0 && section < kColumns ? QString::fromUtf8(kHeaders[section]) : QVariant();
}

void MarketScanModel::clear() {
  beginResetModel();
  m_rows.clear();
  m_rowOfFile.clear();
  endResetModel();
}

int MarketScanModel::rowOfFile(const std::string& fileName) const {
  const auto found = m_rowOfFile.find(fileName);
  return found == m_rowOfFile.end() ? -1 : found->second;
}

// Replaces known rows in place and gathers the new ones so that they go in as one insertion. With
// A in row 0, the batch B1, A2, B2 makes row 0 A2 and appends only B2 as row 1. The map does not
// know new files until the insertion, so addedAt catches repeats within the batch.
void MarketScanModel::put(std::vector<session::ScanRow> rows) {
  // Rows come in the order they were made: of a file twice, the later one stays.
  std::vector<session::ScanRow> added;
  std::unordered_map<std::string, std::size_t> addedAt;
  for (session::ScanRow& row : rows) {
    if (const int at = rowOfFile(row.fileName); at >= 0) {
      m_rows[static_cast<std::size_t>(at)] = std::move(row);
      emit dataChanged(index(at, 0), index(at, kColumns - 1));
    } else if (const auto [where, isNew] = addedAt.emplace(row.fileName, added.size()); isNew) {
      added.push_back(std::move(row));
    } else {
      added[where->second] = std::move(row);
    }
  }
  // An insertion needs at least one row: its last index, first + size - 1, would otherwise lie
  // before its first.
  if (added.empty()) return;
  const int first = rowCount();
  beginInsertRows({}, first, first + int(added.size()) - 1);
  for (session::ScanRow& row : added) {
    // The name is copied into the map before the row is moved, and the size before the push is the
    // row's index.
    m_rowOfFile.emplace(row.fileName, int(m_rows.size()));
    m_rows.push_back(std::move(row));
  }
  endInsertRows();
}

void MarketScanModel::removeFiles(const std::vector<std::string>& fileNames) {
  std::vector<int> gone;
  for (const std::string& name : fileNames)
    if (const int at = rowOfFile(name); at >= 0) gone.push_back(at);
  if (gone.empty()) return;
  std::sort(gone.begin(), gone.end());
  // A name given twice yields its row twice; left in, the second removal would take whichever row
  // had moved into that place.
  gone.erase(std::unique(gone.begin(), gone.end()), gone.end());
  // From the last, each run of neighbouring rows at once.
  for (std::size_t end = gone.size(); end > 0;) {
    // With gone = 2, 3, 5, the first pass removes row 5 and the second rows 2 to 3; going
    // backwards keeps the smaller indices valid.
    std::size_t begin = end - 1;
    while (begin > 0 && gone[begin - 1] == gone[begin] - 1) --begin;
    beginRemoveRows({}, gone[begin], gone[end - 1]);
    m_rows.erase(m_rows.begin() + gone[begin], m_rows.begin() + gone[end - 1] + 1);
    endRemoveRows();
    end = begin;
  }
  // Rows behind a removed one have moved up, so their numbers in the map are rebuilt from the
  // list.
  m_rowOfFile.clear();
  for (std::size_t i = 0; i < m_rows.size(); ++i)
    m_rowOfFile.emplace(m_rows[i].fileName, static_cast<int>(i));
}

MarketScanFilter::MarketScanFilter(QObject* parent) : QSortFilterProxyModel(parent) {
  setSortRole(MarketScanModel::kSortRole);
}

void MarketScanFilter::setQuery(const QString& query) {
  std::string utf8 = query.trimmed().toStdString();
  if (utf8 == m_query) return;
  m_query = std::move(utf8);
  invalidateRowsFilter();
}

void MarketScanFilter::setVerdict(const VerdictChoice& choice) {
  if (choice == m_verdict) return;
  m_verdict = choice;
  // Kept in UTF-8 so that the filter compares it with a row's signal without converting per row.
  m_verdictText = choice.verdict.toStdString();
  invalidateRowsFilter();
}

// No set at all keeps every row, but a set without codes keeps none, as happens with an empty
// watch list.
void MarketScanFilter::setCodes(std::optional<std::set<std::string>> codes) {
  if (codes == m_codes) return;
  m_codes = std::move(codes);
  invalidateRowsFilter();
}

void MarketScanFilter::setVerdictsAgree(bool agree) {
  if (agree == m_verdictsAgree) return;
  m_verdictsAgree = agree;
  invalidateRowsFilter();
}

// A row must pass the code set, the agreement, the verdict and the query alike. The cast relies on
// the source model being a MarketScanModel.
bool MarketScanFilter::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
  const auto* model = static_cast<const MarketScanModel*>(sourceModel());
  const session::ScanRow& row = model->row(sourceRow);
  if (m_codes && !m_codes->contains(row.code)) return false;
  if (m_verdictsAgree && !verdictsAgree(row)) return false;
  switch (m_verdict.kind) {
    case VerdictChoice::kAny:
      break;
    case VerdictChoice::kNone:
      if (!row.signal.empty()) return false;
      break;
    case VerdictChoice::kVerdict:
      if (row.signal != m_verdictText) return false;
      break;
  }
  if (m_query.empty()) return true;
  const QString name = shownStockName(row);
  // The row's own stock name is matched when it has one, otherwise the name the table shows.
  return quotes::matchesStockQuery(m_query, row.code, row.pinyin,
                                   row.stockName.empty() ? name.toStdString() : row.stockName);
}

bool MarketScanFilter::lessThan(const QModelIndex& left, const QModelIndex& right) const {
  // The view sorts descending by this order reversed: each branch says which way round.
  const bool ascending = sortOrder() == Qt::AscendingOrder;
  const QVariant a = left.data(sortRole());
  const QVariant b = right.data(sortRole());
  // In descending order the empty cell must count as less to come last: with a empty and b 5 this
  // returns true, and in ascending order false.
  if (a.isValid() != b.isValid()) return ascending ? a.isValid() : b.isValid();
  if (a.isValid()) {
    const bool texts = a.typeId() == QMetaType::QString && b.typeId() == QMetaType::QString;
    int order = 0;
    if (texts) {
      order = a.toString().compare(b.toString());
    } else {
      const QPartialOrdering compared = QVariant::compare(a, b);
      // Equivalent and unordered values both give 0 and go on to the tie-break by code.
      order = compared == QPartialOrdering::Less ? -1 : compared == QPartialOrdering::Greater;
    }
    if (order != 0) return order < 0;
  }
  // Equal (or both empty): by code, then file name, ascending in either order.
  const auto* model = static_cast<const MarketScanModel*>(sourceModel());
  const session::ScanRow& l = model->row(left.row());
  const session::ScanRow& r = model->row(right.row());
  const bool codeFirst = std::tie(l.code, l.fileName) < std::tie(r.code, r.fileName);
  const bool codeLast = std::tie(r.code, r.fileName) < std::tie(l.code, l.fileName);
  // Take codes 000001 and 600000 with equal values: when descending, 600000 counts as less, so the
  // reversed order still shows 000001 first.
  return ascending ? codeFirst : codeLast;
}

}  // namespace app
