/*
 * Stores a stock code in Program::obvCode, typed by the user or handed in by the caller, and puts
 * the view for it on the screen. Both entries end in show(), which takes no argument and reads the
 * code from there, so the code must be set before the call. An answer that fails the check, or an
 * absent code, leaves the old one in place.
 */
#include "app/energy_view_launcher.h"

#include <QWidget>

#include "app/dialogs.h"
#include "app/program.h"
#include "info/obv_address.h"
#include "info/obv_window.h"
#include "info/server_address.h"

namespace app {

EnergyViewLauncher::EnergyViewLauncher(QWidget& window, double twipsPerPixel, Program& program,
                                       Dialogs& dialogs)
    : QObject(&window),
      m_window(window),
      m_twipsPerPixel(twipsPerPixel),
      m_program(program),
      m_dialogs(dialogs) {}

void EnergyViewLauncher::askAndShow() {
  const QString answer = m_dialogs.askText(&m_window, QStringLiteral("个股查询"),
                                           QStringLiteral("请输入股票代码"), QString());
  if (answer.isEmpty()) return;
  if (!info::isStockCodeAnswer(answer)) {
    m_dialogs.showMessage(&m_window, QStringLiteral("请输入股票代码"));
    return;
  }
  m_program.obvCode = answer.toStdString();
  show();
}

void EnergyViewLauncher::showFor(const std::optional<std::string>& stockCode) {
  if (!stockCode) {
    m_dialogs.showMessage(&m_window, QStringLiteral("请选择股票查询能量K线!"));
    return;
  }
  m_program.obvCode = *stockCode;
  show();
}

void EnergyViewLauncher::show() {
  // No view, and no request, for a server address that cannot be used.
  const info::QtResult<QUrl> page =
      info::serverAddress(m_program.serverBaseUrl, QStringLiteral("obv.asp?dm=") +
                                                       QString::fromStdString(m_program.obvCode));
  if (!page.ok()) {
    m_dialogs.showMessage(&m_window, page.reason());
    return;
  }
  // A QPointer turns null when its widget is destroyed, so a destroyed view is opened anew, while
  // one merely hidden takes the other branch. The callback holds a reference to Program and reads
  // the code when it is called, not when the view is opened.
  if (!m_view) {
    // Shown maximised, which loads it; the resize that follows requests the page.
    const info::QtResult<QWidget*> opening = info::openObvWindow(
        [&program = m_program] { return info::obvPageUrl(program.serverBaseUrl, program.obvCode); },
        m_twipsPerPixel, &m_window);
    if (!opening.value()) {
      m_dialogs.showMessage(&m_window, QStringLiteral("能量K线窗口无法打开：") + opening.reason());
      return;
    }
    m_view = opening.value();
  } else {
    m_view->show();
    m_view->raise();
    m_view->activateWindow();
  }
  m_view->setWindowTitle(QString::fromStdString(m_program.obvCode) + QStringLiteral(" 能量K线"));
}

}  // namespace app
