// The stock finder of the main window: a code, pinyin initials or a Latin letter typed over the
// chart opens it with that character, and the file chosen there opens as from the quote list.
#include "app/frm_main.h"
#include "app/info_card_pane.h"
#include "app/stock_finder.h"

namespace app {

bool FrmMain::openStockFinder(const QKeyEvent& event) {
  // Over the panel of the last mouse move (the price panel until there was one).
  return m_finder->open(event, takesChartKeys() && !m_infoCard->isVisible(), m_session.quoteDir(),
                        panel(m_session.pointerPanel())->geometry().topLeft());
}

}  // namespace app
