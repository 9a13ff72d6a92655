// "自动刷新": the shown quote file is read again when a writer has changed it, keeping the
// window length, the view's shift and the crosshair's bar.
#include <QAction>
#include <QLabel>
#include <QMenu>

#include "app/current_file_follow.h"
#include "app/frm_main.h"
#include "app/market_scan_window.h"
#include "app/quote_list_fill.h"
#include "app/settings.h"
#include "quotes/load_report.h"

namespace app {
namespace {

QString fromUtf8(const std::string& text) { return QString::fromStdString(text); }

// The row of the window table that holds the bar of `date`, if any.
std::optional<int> rowOfDate(const analysis::WindowTable& table, double date) {
  if (table.columns() <= quotes::kDate) return std::nullopt;
  for (std::size_t row = 0; row < table.rows(); ++row)
    if (const base::Cell& cell = table(quotes::kDate, row); cell && *cell == date)
      return static_cast<int>(row);
  return std::nullopt;
}

}  // namespace

void FrmMain::createAutoRefresh(QMenu& setMenu) {
  m_follow = new CurrentFileFollow(this);
  m_follow->setEnabled(readAutoRefresh(m_program.folders));
  m_listFill->setFollowing(m_follow->isEnabled());
  connect(m_follow, &CurrentFileFollow::reloadDue, this, &FrmMain::reloadCurrentFile);
  m_autoRefresh = setMenu.addAction(QStringLiteral("自动刷新"));
  m_autoRefresh->setObjectName(QStringLiteral("munAuto"));
  m_autoRefresh->setCheckable(true);
  m_autoRefresh->setChecked(m_follow->isEnabled());
  connect(m_autoRefresh, &QAction::triggered, this, &FrmMain::munAuto_Click);
}

void FrmMain::munAuto_Click() {
  const bool on = m_autoRefresh->isChecked();
  m_follow->setEnabled(on);
  m_listFill->setFollowing(on);
  if (m_scan) m_scan->setFollowing(on);
  const info::QtOutcome saved = writeAutoRefresh(m_program.folders, on);
  if (!saved.ok())
    m_dialogs.showMessage(
        this, QStringLiteral("自动刷新已%1，但设置无法保存（%2），下次启动仍使用原来的设置。")
                  .arg(on ? QStringLiteral("打开") : QStringLiteral("关闭"), saved.reason()));
}

QString FrmMain::loadTip(const QString& summary) const {
  const QString note = m_follow->note();
  return note.isEmpty() ? summary : summary + QStringLiteral("\n") + note;
}

void FrmMain::reloadCurrentFile() {
  // Read into the table of the load before, as Data does; the shown one stays on a failure.
  // The file followed is the one shown, also when "行情目录" has named another directory since.
  const std::string path = m_follow->path();
  quotes::LoadResult load = quotes::loadQuoteFile(path, std::move(m_seriesStorage));
  if (!load.ok() || load.value().series.rows() == 0) {
    const QString reason =
        load.ok() ? fromUtf8(path) + QStringLiteral(" 文件为空!") : fromUtf8(load.reason());
    m_seriesStorage = std::move(load.value().series);
    m_statusPanels[0]->setToolTip(
        loadTip(QStringLiteral("自动刷新失败：") + reason +
                QStringLiteral("\n图表仍是上次读入的K线；文件再次写好后自动显示。")));
    return;
  }
  // The crosshair's bar, by its date: where it stands in the new window, if it still is there.
  std::optional<double> crosshairDate;
  if (m_crosshairRow && m_crosshairKn == m_state.view.kn && m_panels[0]->showsBarLine()) {
    const analysis::WindowTable& table = m_state.view.windowTable;
    const auto row = static_cast<std::size_t>(*m_crosshairRow);
    if (row < table.rows() && table.columns() > quotes::kDate)
      crosshairDate = table(quotes::kDate, row);
  }

  m_seriesStorage = std::exchange(m_state.priceSeries, std::move(load.value().series));
  m_statusPanels[0]->setToolTip(loadTip(fromUtf8(quotes::loadSummary(load.value().report))));
  if (!m_state.view.kn) CSIT();  // nothing was shown yet: as the first load
  MSTB();
  MSTD();
  drawPanels({0, 2, 1});

  if (!crosshairDate) return;
  if (const std::optional<int> row = rowOfDate(m_state.view.windowTable, *crosshairDate)) {
    placeCrosshairOn(*row);
    // The lines stand on their bar; the status bar says what a refresh says of the new view.
    m_state.view.signalRow = *m_state.view.kn;
    SBTZ();
    EAI();
  } else {
    hideCrosshair();
    m_crosshairRow.reset();
  }
}

}  // namespace app
