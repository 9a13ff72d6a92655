#include <QApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "info/frm_obv.h"
#include "scripted_http_server.h"
#include "window_fixture.h"

namespace app::testing {
namespace {

// At the tests' 96 DPI one pixel is 15 twips.
constexpr double kTwipsPerPixel = 15;
// The first page may wait for the web engine's processes to start.
constexpr int kPageTimeout = 30000;

QByteArray record(const char* code, const QString& name) {
  return QByteArray(code) + "," +
         (name + QStringLiteral(
                     "\t-\t12.5\t3.1\t0.45\t5.20\t18.3\t银行\t上海\t2019-12-31\t1999-11-10\r\n"))
             .toUtf8();
}

QByteArray page(const QByteArray& title, const QByteArray& script = {}) {
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title +
         "</title></head><body style=\"background:#000;color:#fff\">" + title +
         (script.isEmpty() ? QByteArray() : "<script>" + script + "</script>") + "</body></html>";
}

TEST(StockCodeAnswerTest, SixCharactersThatReadAsANumber) {
  const struct {
    const char* answer;
    bool accepted;
  } cases[] = {
      {"600000", true},  {"000001", true},        {" 12345", true},   {"1.2345", true},
      {"+1e-2 ", true},  {"60000", false},        {"6000001", false}, {"abcdef", false},
      {"60000a", false}, {"1.2.34", false},       {"+-1234", false},  {"1e+ 23", false},
      {"      ", false}, {"１２３４５６", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(info::isStockCodeAnswer(QString::fromUtf8(c.answer)), c.accepted) << c.answer;
}

TEST(ObvPageUrlTest, TheCodeIsPercentEncodedInTheQuery) {
  const QString base = QStringLiteral("http://127.0.0.1:8618/");
  EXPECT_EQ(info::obvPageUrl(base, "600000").toString(QUrl::FullyEncoded),
            "http://127.0.0.1:8618/obv.asp?dm=600000");
  EXPECT_EQ(info::obvPageUrl(base, "+1e-2 ").toString(QUrl::FullyEncoded),
            "http://127.0.0.1:8618/obv.asp?dm=%2B1e-2%20");
  EXPECT_EQ(info::obvPageUrl(base, "1&x=#").toString(QUrl::FullyEncoded),
            "http://127.0.0.1:8618/obv.asp?dm=1%26x%3D%23");
}

class ObvViewTest : public WindowTest {
 protected:
  ScriptedHttpServer server;

  void SetUp() override {
    ASSERT_TRUE(server.isListening());
    server.route("/obv.asp", ScriptedResponse::complete(200, "OK", page("600000 能量K线"),
                                                        "text/html; charset=utf-8"));
    writeFile("999999.txt", quoteBars(150));
    writeFile("dm.txt", record("000000", QStringLiteral("表头")) +
                            record("600000", QStringLiteral("浦发银行")) +
                            record("600036", QStringLiteral("招商银行")));
    program.serverBaseUrl = server.baseUrl();
    startWindow();
    ASSERT_TRUE(dialogs.asked.empty());
  }

  info::FrmObv* view() const { return window->findChild<info::FrmObv*>(); }

  void typeCode(const QString& answer) {
    dialogs.textAnswers = {answer};
    trigger("munGu");
  }

  // Waits, handling events, until the view's latest navigation has completely loaded.
  static bool waitForPage(info::FrmObv* obv) {
    return QTest::qWaitFor([obv] { return obv->isPageComplete(); }, kPageTimeout);
  }
};

TEST_F(ObvViewTest, WrongAnswersAreToldAndCancelDoesNothing) {
  const struct {
    const char* answer;
    bool told;
  } cases[] = {{"60000", true}, {"6000001", true}, {"abcdef", true}, {"", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    dialogs.asked.clear();
    typeCode(QString::fromUtf8(c.answer));
    ASSERT_FALSE(dialogs.asked.empty());
    EXPECT_EQ(dialogs.asked[0].kind, "input");
    EXPECT_EQ(dialogs.asked[0].text, "请输入股票代码");
    EXPECT_EQ(dialogs.asked[0].preset, "");
    EXPECT_EQ(dialogs.messages(), c.told ? QStringList{"请输入股票代码"} : QStringList{});
    EXPECT_EQ(view(), nullptr);
    EXPECT_EQ(program.obvCode, "");
  }
  QTest::qWait(50);
  EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(ObvViewTest, ATypedCodeOpensTheViewOnItsPage) {
  typeCode("600000");
  EXPECT_TRUE(dialogs.messages().isEmpty());
  EXPECT_EQ(program.obvCode, "600000");
  info::FrmObv* obv = view();
  ASSERT_NE(obv, nullptr);
  EXPECT_EQ(obv->parentWidget(), window.get()) << "owned by the main window";
  EXPECT_TRUE(obv->isWindow());
  EXPECT_FALSE(obv->isModal());
  EXPECT_TRUE(obv->isVisible());
  EXPECT_TRUE(obv->windowState() & Qt::WindowMaximized);
  EXPECT_EQ(obv->windowTitle(), "600000 能量K线");
  EXPECT_EQ(obv->palette().color(QPalette::Window), QColor(0, 0, 0));
  EXPECT_TRUE(obv->autoFillBackground());

  ASSERT_TRUE(waitForPage(obv));
  EXPECT_EQ(server.requestsFor("/obv.asp").value(0), "/obv.asp?dm=600000");
  EXPECT_EQ(obv->requestedUrl().toString(), server.baseUrl() + "obv.asp?dm=600000");
  EXPECT_TRUE(obv->webBrowser()->title().contains("600000"))
      << obv->webBrowser()->title().toStdString();
  EXPECT_EQ(obv->webBrowser()->objectName(), "WebBrowser1");

  // The web view: the window's outer size less 388 twips.
  const QSize outer = obv->frameGeometry().size();
  const QSize expected(qRound((outer.width() * kTwipsPerPixel - 388) / kTwipsPerPixel),
                       qRound((outer.height() * kTwipsPerPixel - 388) / kTwipsPerPixel));
  EXPECT_EQ(obv->webBrowser()->geometry(), QRect(QPoint(0, 0), expected));
}

TEST_F(ObvViewTest, EveryResizeRequestsThePageOfTheCodeOfThatMoment) {
  window->state().currentFile = "600036.txt";
  trigger("munObv");
  EXPECT_TRUE(dialogs.messages().isEmpty());
  EXPECT_EQ(program.obvCode, "600036");
  QPointer<info::FrmObv> obv = view();
  ASSERT_NE(obv, nullptr);
  EXPECT_EQ(obv->windowTitle(), "600036 能量K线");
  ASSERT_TRUE(waitForPage(obv));
  ASSERT_EQ(server.requestsFor("/obv.asp"), QList<QByteArray>{"/obv.asp?dm=600036"});

  // Another stock: the caption follows at once, the page at the next resize.
  window->state().currentFile = "600000.txt";
  trigger("munObv");
  EXPECT_EQ(view(), obv.data()) << "the open view is brought to the front, not made anew";
  EXPECT_EQ(obv->windowTitle(), "600000 能量K线");
  QTest::qWait(100);
  EXPECT_EQ(server.requestsFor("/obv.asp").size(), 1);

  // A window smaller than 388 twips holds the web view at zero size and still navigates.
  obv->showNormal();
  obv->resize(20, 20);  // 300 twips
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return server.requestsFor("/obv.asp").size() >= 2; }, kPageTimeout));
  EXPECT_EQ(server.requestsFor("/obv.asp").last(), "/obv.asp?dm=600000");
  EXPECT_EQ(obv->webBrowser()->size(), QSize(0, 0));
  ASSERT_TRUE(waitForPage(obv));

  // Closing the view discards it; the next command makes a new one on the current code.
  obv->close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return obv.isNull(); }, 5000));
  typeCode("600036");
  ASSERT_NE(view(), nullptr);
  ASSERT_TRUE(waitForPage(view()));
  EXPECT_EQ(server.requestsFor("/obv.asp").last(), "/obv.asp?dm=600036");
}

TEST_F(ObvViewTest, AFileNotInTheTableIsRefused) {
  for (const char* file : {"999999.txt", "880001.txt", "000000.txt"}) {
    SCOPED_TRACE(file);
    dialogs.asked.clear();
    window->state().currentFile = file;
    trigger("munObv");
    EXPECT_EQ(dialogs.messages(), QStringList{"请选择股票查询能量K线!"});
    EXPECT_EQ(view(), nullptr);
    EXPECT_EQ(program.obvCode, "");
  }
}

TEST_F(ObvViewTest, AHostilePageStaysSilent) {
  // Confirm answers false and prompt null when no box is shown; window.open gives null when
  // no window may open. The page writes what it got into its title.
  server.route("/obv.asp",
               ScriptedResponse::complete(
                   200, "OK",
                   page("600000",
                        "alert('alert');"
                        "var c = confirm('confirm');"
                        "var p = prompt('prompt', 'x');"
                        "var w = window.open('/popup', '_blank');"
                        "document.title = '600000 ' + c + ' ' + p + ' ' + (w === null);"),
                   "text/html; charset=utf-8"));
  server.route("/popup", ScriptedResponse::complete(200, "OK", page("popup"), "text/html"));
  const QWidgetList before = QApplication::topLevelWidgets();

  // Any box that did appear is recorded and closed, so the test cannot hang on it.
  bool sawModal = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      sawModal = true;
      modal->close();
    }
  });
  watch.start(10);

  typeCode("600000");
  info::FrmObv* obv = view();
  ASSERT_NE(obv, nullptr);
  ASSERT_TRUE(waitForPage(obv));
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return obv->webBrowser()->title() != "600000"; }, kPageTimeout));
  EXPECT_EQ(obv->webBrowser()->title(), "600000 false null true");
  QTest::qWait(200);
  EXPECT_FALSE(sawModal);
  EXPECT_TRUE(server.requestsFor("/popup").isEmpty());
  QWidgetList after = QApplication::topLevelWidgets();
  after.removeAll(obv);
  for (QWidget* widget : after)
    EXPECT_TRUE(before.contains(widget) || !widget->isVisible())
        << widget->metaObject()->className();
}

TEST_F(ObvViewTest, DownloadsAreRefused) {
  ScriptedResponse attachment =
      ScriptedResponse::complete(200, "OK", "not for the disk", "application/octet-stream");
  attachment.head += "Content-Disposition: attachment; filename=\"quorvel-download-test.bin\"\r\n";
  server.route("/file.bin", attachment);
  server.route("/obv.asp", ScriptedResponse::complete(200, "OK", page("600000 能量K线"),
                                                      "text/html; charset=utf-8"));
  typeCode("600000");
  info::FrmObv* obv = view();
  ASSERT_NE(obv, nullptr);
  ASSERT_TRUE(waitForPage(obv));

  QList<QWebEngineDownloadRequest::DownloadState> states;
  QObject::connect(obv->webBrowser()->page()->profile(), &QWebEngineProfile::downloadRequested,
                   [&](QWebEngineDownloadRequest* download) { states << download->state(); });
  obv->webBrowser()->page()->runJavaScript(QStringLiteral("location.href = '/file.bin';"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !states.isEmpty(); }, kPageTimeout));
  EXPECT_EQ(states.value(0), QWebEngineDownloadRequest::DownloadCancelled);
}

TEST_F(ObvViewTest, TheViewClosesWithTheMainWindow) {
  window->show();
  typeCode("600000");
  QPointer<info::FrmObv> obv = view();
  ASSERT_NE(obv, nullptr);
  ASSERT_TRUE(waitForPage(obv));
  window->close();
  EXPECT_TRUE(obv.isNull() || !obv->isVisible());
  ASSERT_TRUE(QTest::qWaitFor([&] { return obv.isNull(); }, 5000));
}

}  // namespace
}  // namespace app::testing
