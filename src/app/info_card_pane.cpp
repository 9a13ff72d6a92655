#include "app/info_card_pane.h"

#include "app/chart_focus.h"
#include "app/dialogs.h"
#include "app/program.h"
#include "app/settings.h"
#include "base/number_reading.h"
#include "info/info_card.h"
#include "quotes/code_table.h"
#include "quotes/stock_info.h"

namespace app {

InfoCardPane::InfoCardPane(QWidget& window, QWidget& area, double twipsPerPixel, Program& program,
                           Dialogs& dialogs)
    : QObject(&window),
      m_window(window),
      m_program(program),
      m_dialogs(dialogs),
      m_card(new info::InfoCard(twipsPerPixel, &area)) {
  m_card->hide();
  connect(m_card, &info::InfoCard::clicked, this, &InfoCardPane::clicked);
}

bool InfoCardPane::isVisible() const { return m_card->isVisible(); }

void InfoCardPane::open(const std::optional<std::string>& stockCode) {
  if (!stockCode) {
    m_dialogs.showMessage(&m_window, QStringLiteral("请选择股票查询基本资料!"));
    return;
  }
  m_program.obvCode = *stockCode;
  // Unlike FINDCODE, the card's search starts at row 0.
  const std::optional<std::size_t> row =
      quotes::firstRowOfCode(m_program.codeTable, base::readNumberOr0(m_program.obvCode));
  if (!row) return;
  m_stockInfo = quotes::stockInfoOfRow(m_program.codeTable, *row);
  m_card->loadBackground(QString::fromStdString(programFile(m_program.folders, "moban.jpg")));
  m_card->show();
  m_card->raise();
  draw();
}

void InfoCardPane::draw() { m_card->draw(m_stockInfo); }

void InfoCardPane::close() {
  m_card->hide();
  giveKeysToChart(m_window);
}

}  // namespace app
