#pragma once

#include <QString>
#include <QUrl>
#include <QWebEnginePage>
#include <QWidget>
#include <functional>
#include <string>

#include "info/obv_address.h"
#include "info/obv_window.h"

class QWebEngineProfile;
class QWebEngineView;

namespace info {

// A page that never raises a box of its own, never opens another window, and never leaves
// its base address: a navigation of any frame to an address not under it (another site, a
// file:, a data: or about: address) is refused, also when a redirect leads there.
class SilentPage : public QWebEnginePage {
  Q_OBJECT

 public:
  SilentPage(QWebEngineProfile* profile, QObject* parent);

  // Navigations are accepted only to addresses under this one (none while it is empty).
  void setBaseAddress(const QUrl& base) { m_baseAddress = base; }
  const QUrl& baseAddress() const { return m_baseAddress; }

 signals:
  void navigationRefused(const QUrl& url);

 protected:
  void javaScriptAlert(const QUrl& securityOrigin, const QString& message) override;
  bool javaScriptConfirm(const QUrl& securityOrigin, const QString& message) override;
  bool javaScriptPrompt(const QUrl& securityOrigin, const QString& message,
                        const QString& defaultValue, QString* result) override;
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                int lineNumber, const QString& sourceId) override;
  QStringList chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                          const QStringList& acceptedMimeTypes) override;
  QWebEnginePage* createWindow(WebWindowType type) override;
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

 private:
  QUrl m_baseAddress;
};

// FrmObv: the energy K-line window. A top-level window owned by the main window (it stays in
// front of it and goes with it), black, holding the web view WebBrowser1. Every resize sizes
// the web view to the window's outer size less 388 twips and navigates it to the address
// `pageAddress` gives at that moment; the wait for the page is the view's load signal. The
// page stays under the folder of that address (see SilentPage). Downloads are refused. When
// the page's process ends (a crash, a kill), the window stays and shows nothing until the
// next resize loads the page anew. Closing the window deletes it.
class FrmObv : public QWidget {
  Q_OBJECT

 public:
  FrmObv(std::function<QUrl()> pageAddress, double twipsPerPixel, QWidget* owner);
  ~FrmObv() override;

  // Shows the window maximised. A window manager may drop the maximised state of a window it
  // treats as a dialog when it maps it; the state is then asked for once more.
  void showMaximisedWindow();

  QWebEngineView* webBrowser() const { return m_webBrowser; }
  // The address of the latest navigation, and whether its page has completely loaded (and
  // its process still runs).
  const QUrl& requestedUrl() const { return m_requestedUrl; }
  bool isPageComplete() const { return m_pageComplete; }

 signals:
  void pageCompleted(bool ok);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void navigate();
  int toPixels(double twips) const;

  std::function<QUrl()> m_pageAddress;
  double m_twipsPerPixel;
  QWebEngineProfile* m_profile = nullptr;
  QWebEngineView* m_webBrowser = nullptr;  // WebBrowser1
  SilentPage* m_page = nullptr;            // owned by m_webBrowser
  QUrl m_requestedUrl;
  bool m_pageComplete = false;
  bool m_openingMaximised = false;  // from showMaximisedWindow until the state has held once
};

}  // namespace info
