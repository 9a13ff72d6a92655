// The stock finder of the main window: a code, pinyin initials or a Latin letter typed over the
// chart opens it with that character, and the file chosen there opens as from the quote list.
#include <QKeyEvent>

#include "app/frm_main.h"
#include "app/stock_finder_popup.h"

namespace app {
namespace {

bool isAsciiLetterOrDigit(QChar c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

}  // namespace

bool FrmMain::openStockFinder(const QKeyEvent& event) {
  if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  const QString typed = event.text();
  if (typed.size() != 1 || !isAsciiLetterOrDigit(typed.front())) return false;
  // Not over a dialog, the quote list or another control with the focus, nor over the card.
  if (!takesChartKeys() || m_card->isVisible()) return false;

  if (m_finder == nullptr) {
    m_finder = new StockFinderPopup(centralWidget());
    connect(m_finder, &StockFinderPopup::fileChosen, this,
            [this](const QString& fileName) { openQuoteFile(fileName.toStdString()); });
  }
  // Over the panel of the last mouse move (the price panel until there was one).
  m_finder->open(m_program.codeTable, m_session.quoteDir(),
                 panel(m_session.pointerPanel())->geometry().topLeft(), typed);
  return true;
}

}  // namespace app
