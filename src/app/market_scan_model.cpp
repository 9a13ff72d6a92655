/*
 * Holds the rows of a scan for a Qt view and filters and sorts them through a proxy. For each cell
 * data() picks between display text and a sort value, so a column of numbers need not be ordered
 * by its printed form. The proxy bypasses data() when filtering and reads the rows straight from
 * its source, which therefore has to be a MarketScanModel. Rows only enter through append() and
 * only leave through clear(), both of which notify attached views.
 */
#include "app/market_scan_model.h"

#include "quotes/code_table.h"
#include "quotes/stock_finder.h"

namespace app {
namespace {

QString fromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// An empty cell becomes an invalid QVariant, which data() tells apart from a real zero.
QVariant cellValue(const base::Cell& cell) { return cell ? QVariant(*cell) : QVariant(); }

// Gives an invalid value for text columns as well as for empty cells; data() tells the two cases
// apart by the column.
QVariant sortValue(const analysis::ScanRow& row, int column) {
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
      return QVariant(qulonglong(row.barsRead));
    case Model::kSkippedColumn:
      return QVariant(qulonglong(row.linesSkipped));
    default:
      return {};
  }
}

QString text(const analysis::ScanRow& row, int column) {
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
    case Model::kPatternColumn:
      return fromUtf8(row.pattern);
    case Model::kBarsColumn:
      // A row that was not read shows a blank here instead of a count, although sortValue still
      // returns the stored number.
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

QString shownStockName(const analysis::ScanRow& row) {
  // The result is a string view, which need not end in a null character, so the conversion passes
  // its length explicitly.
  const std::string_view name = quotes::nameInCodeName(row.code, row.name);
  return QString::fromUtf8(name.data(), qsizetype(name.size()));
}

int MarketScanModel::rowCount(const QModelIndex& parent) const {
  // A table has no child rows, so a valid parent has to report zero.
  return parent.isValid() ? 0 : int(m_rows.size());
}

int MarketScanModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumns;
}

QVariant MarketScanModel::data(const QModelIndex& index, int role) const {
  // isValid() already excludes negative rows. The upper bound keeps row(), which uses at(), from
  // throwing on an index past the end.
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const analysis::ScanRow& shown = row(index.row());
  switch (role) {
    case Qt::DisplayRole:
      return text(shown, index.column());
    case kSortRole: {
      const QVariant value = sortValue(shown, index.column());
      // Only text columns fall back to their text. An empty number or date cell stays invalid, so
      // the column never mixes strings with numeric sort values.
      return value.isValid() || isNumberColumn(index.column()) || index.column() == kDateColumn
                 ? value
                 : QVariant(text(shown, index.column()));
    }
    case Qt::TextAlignmentRole:
      return isNumberColumn(index.column()) ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                            : QVariant();
    case Qt::ToolTipRole:
      return fromUtf8(shown.fileName);
    default:
      return {};
  }
}

QVariant MarketScanModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  // The position in this list is the column number, so the order has to follow the Column enum.
  static const char* const kHeaders[kColumns] = {"代码", "名称",    "周期",   "日期",
                                                 "收盘", "涨跌%",   "成交量", "信号",
                                                 "形态", "读入K线", "跳过行", "原因"};
  return section >= 0 && section < kColumns ? QString::fromUtf8(kHeaders[section]) : QVariant();
}

void MarketScanModel::clear() {
  beginResetModel();
  m_rows.clear();
  endResetModel();
}

void MarketScanModel::append(std::vector<analysis::ScanRow> rows) {
  // With no rows the last index would lie before the first, a range beginInsertRows does not
  // accept.
  if (rows.empty()) return;
  const int first = rowCount();
  // The range is inclusive: 3 rows added to 10 are announced as 10 to 12.
  beginInsertRows({}, first, first + int(rows.size()) - 1);
  for (analysis::ScanRow& row : rows) m_rows.push_back(std::move(row));
  endInsertRows();
}

MarketScanFilter::MarketScanFilter(QObject* parent) : QSortFilterProxyModel(parent) {
  setSortRole(MarketScanModel::kSortRole);
}

void MarketScanFilter::setQuery(const QString& query) {
  std::string utf8 = query.trimmed().toStdString();
  // The comparison is made after trimming, so typing a space at either end does not filter the
  // rows again.
  if (utf8 == m_query) return;
  m_query = std::move(utf8);
  invalidateRowsFilter();
}

void MarketScanFilter::setVerdict(const QString& verdict) {
  // Unlike the query this is not trimmed, because filterAcceptsRow compares it with the row's
  // signal character by character.
  std::string utf8 = verdict.toStdString();
  if (utf8 == m_verdict) return;
  m_verdict = std::move(utf8);
  invalidateRowsFilter();
}

bool MarketScanFilter::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
  const auto* model = static_cast<const MarketScanModel*>(sourceModel());
  const analysis::ScanRow& row = model->row(sourceRow);
  // Both conditions have to hold. The verdict goes first, as a plain string comparison that can
  // spare the name lookup and query match.
  if (!m_verdict.empty() && row.signal != m_verdict) return false;
  if (m_query.empty()) return true;
  const QString name = shownStockName(row);
  // A row without a stockName is matched by the name shown in the table instead.
  return quotes::matchesStockQuery(m_query, row.code, row.pinyin,
                                   row.stockName.empty() ? name.toStdString() : row.stockName);
}

}  // namespace app
