#include "info/frm_obv.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <algorithm>
#include <cmath>

namespace info {
namespace {

// Design size of the window, and how much smaller than its outer size the web view is (twips).
constexpr int kDesignWidth = 12090;
constexpr int kDesignHeight = 8760;
constexpr int kViewMargin = 388;

const QString kDesignCaption = QStringLiteral("能量K线");

// How long after opening a lost maximised state is the window manager's doing, unless the
// window was maximised before; a maximised window's frame is at most this large.
constexpr int kOpeningMs = 2000;
constexpr int kFrameTolerance = 64;

}  // namespace

SilentPage::SilentPage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent) {
  settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
}

void SilentPage::javaScriptAlert(const QUrl&, const QString&) {}

bool SilentPage::javaScriptConfirm(const QUrl&, const QString& message) {
  // The engine asks whether to leave a page with a beforeunload handler (once the user has
  // clicked in it) through this same call, with its own text. The answer is always to leave,
  // else such a page would keep the view from ever loading the page again; a page asking that
  // very question itself gets a yes, and still no box.
  const QString leaveQuestion = QCoreApplication::translate(
      "QWebEnginePage",
      "Are you sure you want to leave this page? Changes that you made may not be saved.");
  return message == leaveQuestion;
}

bool SilentPage::javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) {
  return false;
}

void SilentPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                          const QString&) {}

QStringList SilentPage::chooseFiles(FileSelectionMode, const QStringList&, const QStringList&) {
  return {};
}

QWebEnginePage* SilentPage::createWindow(WebWindowType) { return nullptr; }

bool SilentPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool) {
  if (isUnderBaseAddress(url, m_baseAddress)) return true;
  emit navigationRefused(url);
  return false;
}

FrmObv::FrmObv(std::function<QUrl()> pageAddress, double twipsPerPixel, QWidget* owner)
    // A dialog-type window, so that the window manager is told its owner (WM_TRANSIENT_FOR)
    // and keeps it in front of the main window; with the buttons of a normal window.
    : QWidget(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      m_pageAddress(std::move(pageAddress)),
      m_twipsPerPixel(twipsPerPixel) {
  setObjectName(QStringLiteral("FrmObv"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(kDesignCaption);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, QColor(0, 0, 0));
  setPalette(palette);
  setAutoFillBackground(true);

  // A profile of its own, kept in memory, which refuses every download.
  m_profile = new QWebEngineProfile(this);
  connect(m_profile, &QWebEngineProfile::downloadRequested, this,
          [](QWebEngineDownloadRequest* download) { download->cancel(); });

  m_webBrowser = new QWebEngineView(this);
  m_webBrowser->setObjectName(QStringLiteral("WebBrowser1"));
  m_page = new SilentPage(m_profile, m_webBrowser);
  m_webBrowser->setPage(m_page);
  m_webBrowser->move(0, 0);
  connect(m_webBrowser, &QWebEngineView::loadStarted, this, [this] { m_pageComplete = false; });
  connect(m_webBrowser, &QWebEngineView::loadFinished, this, [this](bool ok) {
    m_pageComplete = true;
    emit pageCompleted(ok);
  });
  // A page whose process has gone shows nothing; the next navigation starts a new process.
  connect(m_page, &QWebEnginePage::renderProcessTerminated, this,
          [this] { m_pageComplete = false; });

  const QSize design(toPixels(kDesignWidth), toPixels(kDesignHeight));
  resize(design);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - QPoint(design.width() / 2, design.height() / 2));
}

FrmObv::~FrmObv() {
  // The page must go before its profile.
  delete m_webBrowser;
  m_webBrowser = nullptr;
  m_page = nullptr;
}

void FrmObv::showMaximisedWindow() {
  m_openingMaximised = true;
  showMaximized();
  // Once the window manager has had its say, the opening is over: a later change of state is
  // the user's.
  QTimer::singleShot(kOpeningMs, this, [this] { m_openingMaximised = false; });
}

void FrmObv::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange || !m_openingMaximised || !isVisible()) return;
  if (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) return;
  // Mapped, and the window manager took the maximised state away: ask for it again, once.
  m_openingMaximised = false;
  QTimer::singleShot(0, this, [this] { setWindowState(windowState() | Qt::WindowMaximized); });
}

int FrmObv::toPixels(double twips) const {
  return static_cast<int>(std::lround(twips / m_twipsPerPixel));
}

void FrmObv::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Maximised for real: the opening is over, and a later change of state is the user's.
  if (m_openingMaximised && isMaximized() && screen()) {
    const QSize available = screen()->availableGeometry().size();
    const QSize outer = frameGeometry().size();
    if (std::abs(outer.width() - available.width()) <= kFrameTolerance &&
        std::abs(outer.height() - available.height()) <= kFrameTolerance)
      m_openingMaximised = false;
  }
  const QSize outer = frameGeometry().size();
  const int width = std::max(0, toPixels(outer.width() * m_twipsPerPixel - kViewMargin));
  const int height = std::max(0, toPixels(outer.height() * m_twipsPerPixel - kViewMargin));
  m_webBrowser->resize(width, height);
  navigate();
}

void FrmObv::navigate() {
  m_requestedUrl = m_pageAddress();
  m_pageComplete = false;
  m_page->setBaseAddress(
      m_requestedUrl.adjusted(QUrl::RemoveFilename | QUrl::RemoveQuery | QUrl::RemoveFragment));
  // The wait for the page is event-driven: loadFinished marks it complete.
  m_webBrowser->load(m_requestedUrl);
}

}  // namespace info
