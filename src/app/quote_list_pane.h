#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "quotes/code_table.h"

class QListWidget;
class QWidget;

namespace app {

class QuoteListFill;

// The quote file list LST_GZ over the charts: "股票行情" shows it filled from the quote directory
// and hides it again; a row clicked or chosen with Enter is reported with its number, and the
// pane knows the file under each number (ListFileNames).
class QuoteListPane : public QObject {
  Q_OBJECT

 public:
  // The list is a hidden child of `area`; `window` gets the keys back when the list goes.
  QuoteListPane(QWidget& window, QWidget& area, const quotes::CodeTable& table);

  QListWidget& list() const { return *m_list; }
  // The file name under each listed row's number.
  const std::map<int, std::string>& fileNames() const { return m_fileNames; }

  // "股票行情": hidden, the list shows and fills from `quoteDir`; shown, it hides and the chart
  // takes the keys.
  void toggle(const std::string& quoteDir);
  // Clears the list and the names, then adds names in slices, letting events run between; or
  // shows the rows the row source gives, when it gives some.
  void fill(const std::string& quoteDir);

  // A row from elsewhere (a watch list's stock): its text, and the file a choice of it opens;
  // a row without one is greyed and cannot be chosen.
  struct ShownRow {
    QString text;
    std::optional<std::string> fileName;
  };
  // Where fill() takes its rows from while `source` gives some (numbered from 1 in their
  // order); the quote directory's files when it gives none.
  using RowSource = std::function<std::optional<std::vector<ShownRow>>()>;
  void setRowSource(RowSource source) { m_rowSource = std::move(source); }
  // The file of a chosen row: its listed name, else `currentFile`.
  std::string fileOfRow(std::optional<int> rowNumber, const std::string& currentFile) const;
  // Hides the list, ending a filling still running; the rows listed so far stay until the next
  // showing. closeForChart also gives the keys to the chart.
  void close();
  void closeForChart();
  // Whether the shown list follows the files added to and removed from its directory
  // (QuoteListFill::setFollowing).
  void setFollowing(bool following);

 signals:
  void rowChosen(std::optional<int> rowNumber);

 private:
  QWidget& m_window;
  QListWidget* m_list = nullptr;
  std::map<int, std::string> m_fileNames;
  QuoteListFill* m_fill = nullptr;
  RowSource m_rowSource;
};

}  // namespace app
