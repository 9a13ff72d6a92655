/*
 * Shows a list of quotes over the charts and turns a chosen row into a file name. fill() takes its
 * rows from the row source or else from the directory filling, and both record their files in
 * m_fileNames. A choice emits the number stored with the row, which fileOfRow() looks up in that
 * map.
 */
#include "app/quote_list_pane.h"

#include <QListWidget>

#include "app/chart_focus.h"
#include "app/quote_list_fill.h"
#include "quotes/quote_list.h"

namespace app {

QuoteListPane::QuoteListPane(QWidget& window, QWidget& area, const quotes::CodeTable& table)
    : QObject(&window), m_window(window), m_list(new QListWidget(&area)) {
  m_list->setObjectName(QStringLiteral("LST_GZ"));
  m_list->hide();
  m_fill = new QuoteListFill(*m_list, m_fileNames, table, this);
  // A greyed row (a watch list's code without a file) cannot be chosen.
  connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* row) {
    if (row->flags() & Qt::ItemIsEnabled) emit rowChosen(QuoteListFill::rowNumberOf(*row));
  });
  // Enter on a row chooses it as a click does. A style that also activates on a click does so
  // after the click has hidden the list.
  connect(m_list, &QListWidget::itemActivated, this, [this](QListWidgetItem* row) {
    if (m_list->isVisible() && (row->flags() & Qt::ItemIsEnabled))
      emit rowChosen(QuoteListFill::rowNumberOf(*row));
  });
}

void QuoteListPane::toggle(const std::string& quoteDir) {
  // isHidden() tells the list's own state, even while the window around it is not on screen.
  if (!m_list->isHidden()) {
    closeForChart();
    return;
  }
  m_list->show();
  m_list->raise();
  fill(quoteDir);
}

void QuoteListPane::fill(const std::string& quoteDir) {
  if (m_rowSource) {
    // An empty set of rows still counts as given: the list is then left empty and the directory is
    // not read.
    if (const std::optional<std::vector<ShownRow>> rows = m_rowSource()) {
      // Must come before the new rows: a queued slice or a directory change could otherwise still
      // alter this list and its map.
      m_fill->leave();
      m_list->clear();
      m_fileNames.clear();
      int number = 0;
      for (const ShownRow& shown : *rows) {
        // Greyed rows use up a number too: when the second of three has no file, the map holds 1
        // and 3.
        ++number;
        if (shown.fileName) {
          QuoteListFill::addRow(*m_list, shown.text, number);
          m_fileNames[number] = *shown.fileName;
        } else {
          QListWidgetItem* row = QuoteListFill::addRow(*m_list, shown.text, std::nullopt);
          row->setFlags(row->flags() & ~Qt::ItemIsEnabled);
        }
      }
      return;
    }
  }
  m_fill->start(quoteDir);
}

std::string QuoteListPane::fileOfRow(std::optional<int> rowNumber,
                                     const std::string& currentFile) const {
  return quotes::fileOfRow(m_fileNames, rowNumber, currentFile);
}

void QuoteListPane::setFollowing(bool following) { m_fill->setFollowing(following); }

void QuoteListPane::close() {
  m_fill->stop();
  m_list->hide();
}

void QuoteListPane::closeForChart() {
  close();
  giveKeysToChart(m_window);
}

}  // namespace app
