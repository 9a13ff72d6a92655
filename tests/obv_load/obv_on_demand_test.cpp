// The web engine is loaded when the energy K-line window first opens, not at start.
#include <QFile>
#include <QOpenGLContext>
#include <QSignalSpy>
#include <QWidget>
#include <string>

#include "app/scripted_http_server.h"
#include "app/window_fixture.h"

namespace app::testing {
namespace {

// Whether a library whose file name contains `name` is mapped into this process.
bool isLoaded(const char* name) {
  QFile maps(QStringLiteral("/proc/self/maps"));
  if (!maps.open(QIODevice::ReadOnly)) return false;
  return maps.readAll().contains(name);
}

class ObvViewOnDemandTest : public WindowTest {};

TEST_F(ObvViewOnDemandTest, TheWebEngineLoadsWhenTheWindowFirstOpens) {
  ScriptedHttpServer server;
  ASSERT_TRUE(server.isListening());
  server.route("/obv.asp", ScriptedResponse::complete(
                               200, "OK",
                               "<!DOCTYPE html><html><head><title>600000 ready</title></head>"
                               "<body>600000</body></html>",
                               "text/html; charset=utf-8"));
  writeFile("999999.txt", quoteBars(150));
  program.serverBaseUrl = server.baseUrl();
  startWindow();
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  QTRY_VERIFY(window->hasFirstDraw());

  EXPECT_FALSE(isLoaded("libQt6WebEngineCore")) << "the shown main window loaded the web engine";
  EXPECT_FALSE(isLoaded("libquorvel-obv"));
  EXPECT_EQ(QOpenGLContext::globalShareContext(), nullptr)
      << "the start made an OpenGL context for the web engine";

  dialogs.textAnswers = {QStringLiteral("600000")};
  trigger("munGu");
  EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.messages().join(u'|').toStdString();
  QWidget* obv = window->findChild<QWidget*>(QStringLiteral("FrmObv"));
  ASSERT_NE(obv, nullptr);
  EXPECT_TRUE(obv->isWindow());
  EXPECT_TRUE(obv->isVisible());
  EXPECT_EQ(obv->windowTitle(), "600000 能量K线");
  EXPECT_TRUE(isLoaded("libquorvel-obv"));
  EXPECT_TRUE(isLoaded("libQt6WebEngineCore"));
  EXPECT_NE(QOpenGLContext::globalShareContext(), nullptr);

  // The page comes, shown in the view.
  QWidget* browser = obv->findChild<QWidget*>(QStringLiteral("WebBrowser1"));
  ASSERT_NE(browser, nullptr);
  QTRY_COMPARE_WITH_TIMEOUT(browser->property("title").toString(), QStringLiteral("600000 ready"),
                            30000);
  // Each resize of the opening window asks for the page anew (its first size, then the maximised
  // one), so a busy machine may see the first request reach the server before it is replaced.
  // The browser may also ask for the site's icon once a page has come; that is its own request.
  ASSERT_FALSE(server.requests().isEmpty());
  for (const QByteArray& request : server.requests()) {
    if (request != "/favicon.ico") {
      EXPECT_EQ(request, QByteArray("/obv.asp?dm=600000"));
    }
  }
  EXPECT_TRUE(server.requests().contains(QByteArray("/obv.asp?dm=600000")));

  // Closed and opened again: a new window, from the library loaded before.
  obv->close();
  QTRY_VERIFY(window->findChild<QWidget*>(QStringLiteral("FrmObv")) == nullptr);
  dialogs.textAnswers = {QStringLiteral("600036")};
  trigger("munGu");
  QWidget* again = window->findChild<QWidget*>(QStringLiteral("FrmObv"));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->windowTitle(), "600036 能量K线");
  EXPECT_TRUE(dialogs.messages().isEmpty());
}

}  // namespace
}  // namespace app::testing
