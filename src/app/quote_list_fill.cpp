#include "app/quote_list_fill.h"

#include <QElapsedTimer>
#include <QListWidget>

namespace app {
namespace {

// Where a row keeps its number (QuoteListRow::number).
constexpr int kRowNumberRole = Qt::UserRole;

}  // namespace

QuoteListFill::QuoteListFill(QListWidget& list, std::map<int, std::string>& listFileNames,
                             const quotes::CodeTable& table, QObject* parent)
    : QObject(parent), m_list(list), m_listFileNames(listFileNames), m_table(table) {
  // Every turn of the event loop lays the list out again: with rows of one height that stays
  // cheap however long the list grows.
  m_list.setUniformItemSizes(true);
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

void QuoteListFill::start(const std::string& quoteDir) {
  stop();
  m_list.clear();
  m_listFileNames.clear();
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
      emit finished();
      return;
    }
    if (std::optional<quotes::QuoteListRow> row = m_numbering->addName(*name)) {
      addRow(m_list, QString::fromStdString(row->text), row->number);
      m_listFileNames[row->number] = std::move(row->fileName);
    }
  } while (slice.nsecsElapsed() < qint64{kSliceMs} * 1000 * 1000);
  scheduleStep();
}

}  // namespace app
