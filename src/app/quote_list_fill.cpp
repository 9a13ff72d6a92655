#include "app/quote_list_fill.h"

#include <QElapsedTimer>
#include <QListWidget>
#include <QTimer>
#include <unordered_map>

namespace app {
namespace {

// Where a row keeps its number (QuoteListRow::number) and its file's name (bytes).
constexpr int kRowNumberRole = Qt::UserRole;
constexpr int kFileNameRole = Qt::UserRole + 1;

std::string fileOfItem(const QListWidgetItem& item) {
  return item.data(kFileNameRole).toByteArray().toStdString();
}

void showRow(QListWidgetItem& item, const quotes::QuoteListRow& row) {
  const QString text = QString::fromStdString(row.text);
  if (item.text() != text) item.setText(text);
  if (item.data(kRowNumberRole) != row.number) item.setData(kRowNumberRole, row.number);
  item.setData(kFileNameRole, QByteArray::fromStdString(row.fileName));
}

}  // namespace

QuoteListFill::QuoteListFill(QListWidget& list, std::map<int, std::string>& listFileNames,
                             const quotes::CodeTable& table, QObject* parent)
    : QObject(parent), m_list(list), m_listFileNames(listFileNames), m_table(table) {
  // Every turn of the event loop lays the list out again: with rows of one height that stays
  // cheap however long the list grows.
  m_list.setUniformItemSizes(true);
  m_watch = new QuoteDirWatch(this);
  connect(m_watch, &QuoteDirWatch::fileChanged, this, &QuoteListFill::take);
  connect(m_watch, &QuoteDirWatch::everythingChanged, this, [this] { take({}, FileEvent::Added); });
  m_gather = new QTimer(this);
  m_gather->setSingleShot(true);
  m_gather->setInterval(kGatherMs);
  connect(m_gather, &QTimer::timeout, this, &QuoteListFill::relist);
}

QuoteListFill::~QuoteListFill() = default;

std::optional<int> QuoteListFill::rowNumberOf(const QListWidgetItem& row) {
  const QVariant number = row.data(kRowNumberRole);
  if (!number.isValid()) return std::nullopt;
  return number.toInt();
}

QListWidgetItem* QuoteListFill::addRow(QListWidget& list, const QString& text,
                                       std::optional<int> number) {
  auto* item = new QListWidgetItem(text, &list);
  if (number) item->setData(kRowNumberRole, *number);
  return item;
}

void QuoteListFill::leave() {
  stop();
  m_dir.clear();
  m_counted.clear();
  m_relistAfterFill = false;
  m_gather->stop();
  m_watch->stop();
}

void QuoteListFill::start(const std::string& quoteDir) {
  stop();
  m_list.clear();
  m_listFileNames.clear();
  m_dir = quoteDir;
  m_counted.clear();
  m_relistAfterFill = false;
  m_gather->stop();
  if (m_following) m_watch->watch(quoteDir);
  m_names = std::make_unique<quotes::QuoteFileNames>(quoteDir);
  m_numbering = std::make_unique<quotes::QuoteListNumbering>(m_table);
  scheduleStep();
}

void QuoteListFill::stop() {
  // A step already queued for the old filling finds its generation outdated and does nothing.
  ++m_generation;
  m_names.reset();
  m_numbering.reset();
}

void QuoteListFill::scheduleStep() {
  const unsigned generation = m_generation;
  QMetaObject::invokeMethod(
      this, [this, generation] { step(generation); }, Qt::QueuedConnection);
}

void QuoteListFill::step(unsigned generation) {
  if (generation != m_generation || !m_names) return;
  QElapsedTimer slice;
  slice.start();
  do {
    const std::optional<std::string> name = m_names->next();
    if (!name) {
      stop();
      if (m_relistAfterFill) relistSoon();
      emit finished();
      return;
    }
    m_counted.insert(*name);
    if (std::optional<quotes::QuoteListRow> row = m_numbering->addName(*name))
      addRow(std::move(*row));
  } while (slice.nsecsElapsed() < qint64{kSliceMs} * 1000 * 1000);
  scheduleStep();
}

void QuoteListFill::addRow(quotes::QuoteListRow row) {
  auto* item = new QListWidgetItem(&m_list);
  showRow(*item, row);
  m_listFileNames[row.number] = std::move(row.fileName);
}

void QuoteListFill::setFollowing(bool following) {
  if (following == m_following) return;
  m_following = following;
  m_gather->stop();
  m_relistAfterFill = false;
  if (!following) {
    m_watch->stop();
    return;
  }
  if (!m_dir.empty()) {
    m_watch->watch(m_dir);
    relistSoon();  // what came and went while it did not follow
  }
}

void QuoteListFill::take(const std::string& name, FileEvent event) {
  // Only names that come and go count; a name renamed onto one already listed replaces its
  // file, and the list stays as it is.
  if (!name.empty()) {
    if (event != FileEvent::Added && event != FileEvent::Removed) return;
    if (!quotes::isQuoteFileName(name)) return;
    if (m_counted.contains(name) == (event == FileEvent::Added)) return;
  }
  relistSoon();
}

void QuoteListFill::relistSoon() {
  if (isRunning()) {
    m_relistAfterFill = true;  // the filling may or may not have met the name
    return;
  }
  if (!m_gather->isActive()) m_gather->start();
}

void QuoteListFill::relist() {
  // A hidden list is filled again at its next opening.
  if (!m_following || m_dir.empty() || m_list.isHidden() || isRunning()) return;
  std::vector<quotes::QuoteListRow> rows;
  std::unordered_set<std::string> counted;
  {
    quotes::QuoteFileNames names(m_dir);
    quotes::QuoteListNumbering numbering(m_table);
    while (const std::optional<std::string> name = names.next()) {
      counted.insert(*name);
      if (std::optional<quotes::QuoteListRow> row = numbering.addName(*name))
        rows.push_back(std::move(*row));
    }
  }
  std::unordered_map<std::string, std::size_t> wanted;
  for (std::size_t i = 0; i < rows.size(); ++i) wanted.emplace(rows[i].fileName, i);

  QListWidgetItem* current = m_list.currentItem();
  const bool currentSelected = current != nullptr && current->isSelected();
  // Rows of files that went, from the end so that the rows before keep their places.
  std::unordered_map<std::string, QListWidgetItem*> kept;
  for (int i = m_list.count() - 1; i >= 0; --i) {
    QListWidgetItem* item = m_list.item(i);
    const std::string file = fileOfItem(*item);
    if (!wanted.contains(file) || kept.contains(file)) {
      if (item == current) current = nullptr;
      delete m_list.takeItem(i);
    } else {
      kept.emplace(file, item);
    }
  }
  // Then row by row as the directory gives them: kept rows where they are (moved where the
  // directory gives another order), new rows inserted in their place.
  bool moved = false;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const int at = static_cast<int>(i);
    QListWidgetItem* item = at < m_list.count() ? m_list.item(at) : nullptr;
    if (item == nullptr || fileOfItem(*item) != rows[i].fileName) {
      const auto found = kept.find(rows[i].fileName);
      if (found != kept.end()) {
        item = m_list.takeItem(m_list.row(found->second));
        moved = true;
      } else {
        item = new QListWidgetItem;
      }
      m_list.insertItem(at, item);
    }
    showRow(*item, rows[i]);
  }
  if (moved && current != nullptr) {
    m_list.setCurrentItem(current, currentSelected ? QItemSelectionModel::ClearAndSelect
                                                   : QItemSelectionModel::NoUpdate);
  }
  m_listFileNames.clear();
  for (quotes::QuoteListRow& row : rows) m_listFileNames[row.number] = std::move(row.fileName);
  m_counted = std::move(counted);
  emit relisted();
}

}  // namespace app
