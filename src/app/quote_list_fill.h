#pragma once

#include <QObject>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "quotes/code_table.h"
#include "quotes/quote_list.h"

class QListWidget;
class QListWidgetItem;

namespace app {

// Fills the quote file list (LST_GZ) from the quote directory without blocking the window: names
// are added for a slice of about kSliceMs, then pending events run before the next slice, so a
// whole market's directory is listed in a few slices while input and painting stay served. Each
// start begins a new filling and ends the one before it; a stopped filling adds no further rows.
class QuoteListFill : public QObject {
  Q_OBJECT

 public:
  // How long one slice adds names before it lets pending events run.
  static constexpr int kSliceMs = 4;

  // `list` and `listFileNames` are the window's; `table` names the stocks. The list is set to
  // rows of one height, which keeps its layout after each added row cheap.
  QuoteListFill(QListWidget& list, std::map<int, std::string>& listFileNames,
                const quotes::CodeTable& table, QObject* parent = nullptr);
  ~QuoteListFill() override;

  // Clears the list and the stored names, then lists `quoteDir` from the next event-loop turn on.
  void start(const std::string& quoteDir);

  // Ends the running filling, if any; the rows listed so far stay.
  void stop();

  bool isRunning() const { return m_names != nullptr; }

  // The number of a row this filling added, kept beside its text (the text is not read back);
  // empty for a row without one.
  static std::optional<int> rowNumberOf(const QListWidgetItem& row);
  // Adds a row with its text and, for a row that can be chosen, its number.
  static QListWidgetItem* addRow(QListWidget& list, const QString& text, std::optional<int> number);

 signals:
  // The directory has no further name.
  void finished();

 private:
  void scheduleStep();
  void step(unsigned generation);

  QListWidget& m_list;
  std::map<int, std::string>& m_listFileNames;
  const quotes::CodeTable& m_table;
  unsigned m_generation = 0;
  std::unique_ptr<quotes::QuoteFileNames> m_names;
  std::unique_ptr<quotes::QuoteListNumbering> m_numbering;
};

}  // namespace app
