// "自动刷新": the shown quote file is read again when a writer has changed it, keeping the
// window length, the view's shift and the crosshair's bar.
#include <QAction>
#include <QLabel>
#include <QMenu>

#include "app/current_file_follow.h"
#include "app/frm_main.h"
#include "app/market_scan_launcher.h"
#include "app/quote_list_pane.h"
#include "app/settings.h"
#include "base/file_settle.h"

namespace app {
namespace {

QString fromUtf8(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

void FrmMain::createAutoRefresh(QMenu& setMenu) {
  m_follow = new CurrentFileFollow(this);
  m_follow->setEnabled(readAutoRefresh(m_program.folders));
  m_quoteList->setFollowing(m_follow->isEnabled());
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
  m_quoteList->setFollowing(on);
  m_scan->setFollowing(on);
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
  const auto fail = [this](const QString& reason) {
    m_statusPanels[0]->setToolTip(
        loadTip(QStringLiteral("自动刷新失败：") + reason +
                QStringLiteral("\n图表仍是上次读入的K线；文件再次写好后自动显示。")));
  };
  // A file cut to nothing keeps the chart as a missing one does (a refresh would show no bars).
  if (const base::FileStamp stamp = base::stampOfFile(m_follow->path());
      stamp.exists && stamp.size == 0)
    return fail(fromUtf8(m_follow->path()) + QStringLiteral(" 文件为空!"));
  // The file followed is the one shown, also when "行情目录" has named another directory since.
  const std::string quoteDir = m_session.quoteDir();
  const bool elsewhere = m_session.currentPath() != m_follow->path();
  if (elsewhere) m_session.setQuoteDir(m_follow->directory());
  session::Change change = m_session.refresh(session::Refresh::KeepView);
  if (elsewhere) m_session.setQuoteDir(quoteDir);
  if (change.failed()) return fail(fromUtf8(change.failure));
  const bool crosshairShown = m_panels[0]->showsBarLine();
  const std::string followed = m_follow->path();
  apply(change);
  m_follow->follow(followed);
  // The lines stand on their bar (hidden by Esc, they stay hidden); the status bar says of the
  // new view what a refresh says: its newest bar and verdict.
  if (!crosshairShown) hideCrosshair();
  apply(m_session.rebuildWindow());
}

}  // namespace app
