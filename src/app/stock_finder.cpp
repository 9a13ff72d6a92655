/*
 * Turns a plain letter or digit typed over the chart into an open popup, which is built on the
 * first such key and kept for later ones; its choice is passed on as fileChosen.
 */
#include "app/stock_finder.h"

#include <QKeyEvent>

#include "app/stock_finder_popup.h"

namespace app {
namespace {

bool isAsciiLetterOrDigit(QChar c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

}  // namespace

StockFinder::StockFinder(QWidget& window, QWidget& area, const quotes::CodeTable& table)
    : QObject(&window), m_area(area), m_table(table) {}

bool StockFinder::open(const QKeyEvent& event, bool chartHasKeys, const std::string& quoteDir,
                       QPoint topLeft) {
  if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  const QString typed = event.text();
  // Arrow keys give no text and Esc gives a control character, so neither opens the popup.
  if (typed.size() != 1 || !isAsciiLetterOrDigit(typed.front())) return false;
  if (!chartHasKeys) return false;

  if (m_popup == nullptr) {
    m_popup = new StockFinderPopup(&m_area);
    connect(m_popup, &StockFinderPopup::fileChosen, this, &StockFinder::fileChosen);
  }
  m_popup->open(m_table, quoteDir, topLeft, typed);
  return true;
}

}  // namespace app
