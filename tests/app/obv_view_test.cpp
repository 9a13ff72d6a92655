#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "info/frm_obv.h"
#include "scripted_http_server.h"
#include "support/temp_dir.h"
#include "window_fixture.h"

namespace app::testing {
namespace {

// At the tests' 96 DPI one pixel is 15 twips.
constexpr double kTwipsPerPixel = 15;
// The first page may wait for the web engine's processes to start.
constexpr int kPageTimeout = 30000;
// A download big enough that the engine cannot have it all before it is refused.
constexpr int kBigDownload = 32 << 20;

// Handles events until `done` holds or `timeoutMs` have passed; says whether it holds. The loop
// waits for events rather than sleeping between looks (as QTest::qWaitFor does), so a page that
// calls into the window many times in a row is served at once.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = kPageTimeout) {
  if (done()) return true;
  QEventLoop loop;
  QElapsedTimer clock;
  clock.start();
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, &loop, [&] {
    if (done() || clock.elapsed() > timeoutMs) loop.quit();
  });
  look.start(5);
  loop.exec();
  return done();
}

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

TEST(UnderBaseAddressTest, SameSchemeHostAndPortAndAPathWithin) {
  const QUrl base(QStringLiteral("http://127.0.0.1:8618/"));
  const struct {
    const char* url;
    bool under;
  } cases[] = {
      {"http://127.0.0.1:8618/obv.asp?dm=600000", true},
      {"http://127.0.0.1:8618/", true},
      {"http://127.0.0.1:8618", true},
      {"HTTP://127.0.0.1:8618/x#y", true},
      {"http://127.0.0.1:8619/obv.asp", false},
      {"http://127.0.0.1/obv.asp", false},
      {"https://127.0.0.1:8618/obv.asp", false},
      {"http://localhost:8618/obv.asp", false},
      {"http://127.0.0.1:8618@example.com/", false},
      {"http://user@127.0.0.1:8618/", false},
      {"file:///etc/passwd", false},
      {"file://127.0.0.1:8618/etc/passwd", false},
      {"data:text/html,x", false},
      {"about:blank", false},
      {"blob:http://127.0.0.1:8618/0f1e", false},
      {"javascript:alert(1)", false},
      {"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(info::isUnderBaseAddress(QUrl(QString::fromLatin1(c.url)), base), c.under) << c.url;

  // A base in a folder holds that folder only; the default port counts as given.
  const QUrl folder(QStringLiteral("http://example.com/quorvel/"));
  EXPECT_TRUE(info::isUnderBaseAddress(QUrl("http://example.com:80/quorvel/obv.asp"), folder));
  EXPECT_FALSE(info::isUnderBaseAddress(QUrl("http://example.com/other/obv.asp"), folder));
  EXPECT_FALSE(info::isUnderBaseAddress(QUrl("http://example.com/quorvel/../etc"), folder));
  EXPECT_FALSE(info::isUnderBaseAddress(QUrl("http://example.com/quorvelx/obv.asp"), folder));
  // No base, no address.
  EXPECT_FALSE(info::isUnderBaseAddress(QUrl("http://127.0.0.1:8618/"), QUrl()));
  EXPECT_FALSE(info::isUnderBaseAddress(QUrl("/obv.asp"), QUrl("/")));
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
    return waitUntil([obv] { return obv->isPageComplete(); });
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
  window->setCurrentFile("600036.txt");
  trigger("munObv");
  EXPECT_TRUE(dialogs.messages().isEmpty());
  EXPECT_EQ(program.obvCode, "600036");
  QPointer<info::FrmObv> obv = view();
  ASSERT_NE(obv, nullptr);
  EXPECT_EQ(obv->windowTitle(), "600036 能量K线");
  ASSERT_TRUE(waitForPage(obv));
  ASSERT_EQ(server.requestsFor("/obv.asp"), QList<QByteArray>{"/obv.asp?dm=600036"});

  // Another stock: the caption follows at once, the page at the next resize.
  window->setCurrentFile("600000.txt");
  trigger("munObv");
  EXPECT_EQ(view(), obv.data()) << "the open view is brought to the front, not made anew";
  EXPECT_EQ(obv->windowTitle(), "600000 能量K线");
  QTest::qWait(100);
  EXPECT_EQ(server.requestsFor("/obv.asp").size(), 1);

  // A window smaller than 388 twips holds the web view at zero size and still navigates.
  obv->showNormal();
  obv->resize(20, 20);  // 300 twips
  ASSERT_TRUE(waitUntil([&] { return server.requestsFor("/obv.asp").size() >= 2; }));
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
    window->setCurrentFile(file);
    trigger("munObv");
    EXPECT_EQ(dialogs.messages(), QStringList{"请选择股票查询能量K线!"});
    EXPECT_EQ(view(), nullptr);
    EXPECT_EQ(program.obvCode, "");
  }
}

// Any box or menu that does appear is recorded and closed at once, so no test can hang on it.
class BoxWatch {
 public:
  BoxWatch() {
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      for (QWidget* box : {QApplication::activeModalWidget(), QApplication::activePopupWidget()})
        if (box) {
          m_seen << QString::fromLatin1(box->metaObject()->className());
          box->close();
        }
    });
    m_timer.start(10);
  }
  const QStringList& seen() const { return m_seen; }

 private:
  QTimer m_timer;
  QStringList m_seen;
};

// Top-level widgets shown now that were not there before, leaving out `except`.
QStringList newTopLevels(const QWidgetList& before, const QWidget* except) {
  QStringList found;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget != except && widget->isVisible() && !before.contains(widget))
      found << QString::fromLatin1(widget->metaObject()->className());
  return found;
}

// Sets environment variables for the scope, restoring the earlier values afterwards.
class ScopedEnvironment {
 public:
  ScopedEnvironment() = default;
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
  ~ScopedEnvironment() {
    for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
      if (it->second)
        qputenv(it->first.constData(), *it->second);
      else
        qunsetenv(it->first.constData());
    }
  }
  void set(const char* name, const std::filesystem::path& value) {
    m_saved.emplace_back(name, qEnvironmentVariableIsSet(name)
                                   ? std::optional<QByteArray>(qgetenv(name))
                                   : std::nullopt);
    qputenv(name, QByteArray::fromStdString(value.string()));
  }

 private:
  std::vector<std::pair<QByteArray, std::optional<QByteArray>>> m_saved;
};

// Every entry that shows up below the given directories while the watch runs, looked for
// every few milliseconds (a file written and removed again in between can slip through), and
// the entries there now.
class DirectoryWatch {
 public:
  explicit DirectoryWatch(std::vector<std::filesystem::path> roots) : m_roots(std::move(roots)) {
    QObject::connect(&m_timer, &QTimer::timeout, [this] { look(); });
    m_timer.start(5);
  }
  QStringList seen() {
    look();
    return QStringList(m_seen.begin(), m_seen.end());
  }
  QStringList present() const {
    std::set<QString> now;
    list(now);
    return QStringList(now.begin(), now.end());
  }

 private:
  void look() { list(m_seen); }
  void list(std::set<QString>& into) const {
    for (const std::filesystem::path& root : m_roots) {
      std::error_code error;
      for (std::filesystem::recursive_directory_iterator it(root, error), end; !error && it != end;
           it.increment(error))
        into.insert(QString::fromStdString(it->path().string()));
    }
  }

  std::vector<std::filesystem::path> m_roots;
  std::set<QString> m_seen;
  QTimer m_timer;
};

// Whether process `pid` is this process's child or a child's child (and so on).
bool descendsFromThisProcess(pid_t pid) {
  for (int depth = 0; depth < 16 && pid > 1; ++depth) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // pid (name) state ppid ...; the name may hold blanks and brackets.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return false;
    std::istringstream rest(text.substr(close + 1));
    std::string state;
    pid_t parent = 0;
    if (!(rest >> state >> parent)) return false;
    if (parent == ::getpid()) return true;
    pid = parent;
  }
  return false;
}

class ObvViewHostileTest : public ObvViewTest {
 protected:
  // Serves `script` in the view's page, opens the view and waits for the page.
  info::FrmObv* openWithScript(const QByteArray& script) {
    server.route("/obv.asp", ScriptedResponse::complete(200, "OK", page("600000", script),
                                                        "text/html; charset=utf-8"));
    typeCode("600000");
    info::FrmObv* obv = view();
    if (obv == nullptr || !waitForPage(obv)) return nullptr;
    return obv;
  }

  static bool waitForTitle(info::FrmObv* obv, const QString& title) {
    return waitUntil([&] { return obv->webBrowser()->title() == title; });
  }

  // The window still works: a resize requests the page again and it loads completely.
  void expectUsable(info::FrmObv* obv) {
    const qsizetype requested = server.requestsFor("/obv.asp").size();
    QSignalSpy completed(obv, &info::FrmObv::pageCompleted);
    obv->showNormal();
    obv->resize(obv->width() == 500 ? 520 : 500, 400);
    ASSERT_TRUE(waitUntil([&] { return server.requestsFor("/obv.asp").size() > requested; }));
    ASSERT_TRUE(waitUntil([&] { return !completed.isEmpty(); }));
    EXPECT_TRUE(completed.last().value(0).toBool());
    EXPECT_TRUE(obv->isPageComplete());
    EXPECT_TRUE(obv->isVisible());
  }
};

TEST_F(ObvViewHostileTest, BoxesAndWindowsStaySilent) {
  // Confirm answers false and prompt null when no box is shown; window.open gives null when
  // no window may open. The page counts what it got into its title, and keeps trying from a
  // timer and from clicks afterwards (a scripted click on a link to a new window, a scripted
  // click on a button, a real click on the same button).
  const QByteArray hostile =
      "var n = 0, yes = 0, typed = 0, opened = 0, clicks = 0;"
      "function attack(tag) {"
      "  alert(tag);"
      "  if (confirm(tag)) ++yes;"
      "  if (prompt(tag, 'x') !== null) ++typed;"
      "  if (window.open('/popup?' + tag, '_blank') !== null) ++opened;"
      "}"
      "for (var i = 0; i < 100; ++i) { attack('loop' + i); ++n; }"
      "var link = document.createElement('a');"
      "link.href = '/popup?link'; link.target = '_blank'; link.textContent = 'link';"
      "document.body.appendChild(link); link.click();"
      "var button = document.createElement('button');"
      "button.style = 'position:fixed;left:0;top:0;width:100%;height:100%';"
      "button.onclick = function () { attack('click'); ++clicks;"
      "  document.title = 'clicked ' + clicks + ' ' + yes + ' ' + typed + ' ' + opened; };"
      "document.body.appendChild(button); button.click();"
      "setInterval(function () { attack('timer'); }, 20);"
      // Once clicked, the page would keep the view from leaving it, if it could.
      "window.onbeforeunload = function (e) { e.preventDefault(); e.returnValue = 'stay';"
      "  return 'stay'; };"
      "document.title = 'ran ' + n + ' ' + yes + ' ' + typed + ' ' + opened + ' ' + clicks;";
  server.route("/popup", ScriptedResponse::complete(200, "OK", page("popup"), "text/html"));
  const QWidgetList before = QApplication::topLevelWidgets();
  BoxWatch boxes;

  info::FrmObv* obv = openWithScript(hostile);
  ASSERT_NE(obv, nullptr);
  ASSERT_TRUE(waitForTitle(obv, "ran 100 0 0 0 1")) << obv->webBrowser()->title().toStdString();

  // A real click lets a page open a window where a scripted one may not: window.open then
  // gets past the engine's popup blocker (and returns a window), and the page refuses it. It
  // also lets the page's beforeunload handler ask whether to leave at the next navigation.
  QWidget* surface = obv->webBrowser()->focusProxy();
  ASSERT_NE(surface, nullptr);
  QTest::mouseClick(surface, Qt::LeftButton, {}, surface->rect().center());
  ASSERT_TRUE(waitForTitle(obv, "clicked 2 0 0 1")) << obv->webBrowser()->title().toStdString();

  expectUsable(obv);
  EXPECT_TRUE(boxes.seen().isEmpty()) << boxes.seen().join(' ').toStdString();
  EXPECT_TRUE(server.requestsFor("/popup").isEmpty());
  EXPECT_TRUE(newTopLevels(before, obv).isEmpty())
      << newTopLevels(before, obv).join(' ').toStdString();
}

TEST_F(ObvViewHostileTest, DownloadsLeaveNoFile) {
  // The profile takes its download folder from the home directory when it is made: point the
  // home, cache, data and temporary directories at empty folders and watch them.
  testing_support::TempDir root;
  const std::filesystem::path home = root.path() / "home", temporary = root.path() / "tmp";
  std::filesystem::create_directories(home);
  std::filesystem::create_directories(temporary);
  ScopedEnvironment environment;
  environment.set("HOME", home);
  environment.set("TMPDIR", temporary);
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
    environment.set(name, home / ".xdg");
  DirectoryWatch inHome({home}), inTemporary({temporary});

  ScriptedResponse attachment =
      ScriptedResponse::complete(200, "OK", "not for the disk", "application/octet-stream");
  attachment.head += "Content-Disposition: attachment; filename=\"quorvel-download.bin\"\r\n";
  server.route("/file.bin", attachment);
  ScriptedResponse big = ScriptedResponse::complete(200, "OK", QByteArray(kBigDownload, 'x'),
                                                    "application/octet-stream");
  big.head += "Content-Disposition: attachment; filename=\"quorvel-big.bin\"\r\n";
  server.route("/big.bin", big);
  info::FrmObv* obv = openWithScript("document.title = '600000 ready';");
  ASSERT_NE(obv, nullptr);
  ASSERT_TRUE(waitForTitle(obv, "600000 ready"));
  QWebEngineProfile* profile = obv->webBrowser()->page()->profile();
  EXPECT_TRUE(profile->isOffTheRecord());
  EXPECT_TRUE(profile->downloadPath().startsWith(QString::fromStdString(home.string())))
      << profile->downloadPath().toStdString();

  struct Seen {
    QString fileName;
    QWebEngineDownloadRequest::DownloadState state;
  };
  QList<Seen> downloads;
  QObject::connect(profile, &QWebEngineProfile::downloadRequested,
                   [&](QWebEngineDownloadRequest* download) {
                     downloads << Seen{download->downloadFileName(), download->state()};
                   });
  const struct {
    const char* what;
    const char* script;
    const char* path;  // asked of the server, if any
  } cases[] = {
      {"a download link clicked by script",
       "var a = document.createElement('a'); a.href = '/file.bin'; a.download = 'link.bin';"
       "document.body.appendChild(a); a.click();",
       "/file.bin"},
      {"a link to a made-up file",
       "var a = document.createElement('a'); a.download = 'blob.bin';"
       "a.href = URL.createObjectURL(new Blob(['made up'])); document.body.appendChild(a);"
       "a.click();",
       nullptr},
      {"a navigation to an attachment", "location.href = '/file.bin';", "/file.bin"},
      {"a navigation to a big attachment", "location.href = '/big.bin';", "/big.bin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const qsizetype count = downloads.size();
    const qsizetype asked = c.path ? server.requestsFor(c.path).size() : 0;
    obv->webBrowser()->page()->runJavaScript(QString::fromLatin1(c.script));
    ASSERT_TRUE(waitUntil([&] { return downloads.size() > count; }));
    EXPECT_EQ(downloads.last().state, QWebEngineDownloadRequest::DownloadCancelled)
        << downloads.last().fileName.toStdString();
    if (c.path) {
      EXPECT_EQ(server.requestsFor(c.path).size(), asked + 1);
    }
  }
  expectUsable(obv);
  // Nothing ever in the home directory (the download folder is in it); in the temporary
  // directory the engine keeps the start of a download it has been told to drop in a file of
  // its own, which it removes with the download.
  EXPECT_TRUE(inHome.seen().isEmpty()) << inHome.seen().join(' ').toStdString();
  for (const QString& entry : inTemporary.seen())
    EXPECT_TRUE(QFileInfo(entry).fileName().startsWith(".org.chromium.Chromium."))
        << entry.toStdString();
  EXPECT_TRUE(waitUntil([&] { return inTemporary.present().isEmpty(); }))
      << inTemporary.present().join(' ').toStdString();
}

TEST_F(ObvViewHostileTest, ThePageRefusesToLeaveTheServer) {
  // Another site: a second server on another port, which must never be asked for anything.
  ScriptedHttpServer elsewhere;
  ASSERT_TRUE(elsewhere.isListening());
  elsewhere.route("/", ScriptedResponse::complete(200, "OK", page("elsewhere"), "text/html"));
  const QByteArray other = elsewhere.baseUrl().toLatin1();
  ScriptedResponse redirect = ScriptedResponse::complete(302, "Found", "");
  redirect.head += "Location: " + other + "\r\n";
  server.route("/jump", redirect);

  info::FrmObv* obv = openWithScript("document.title = '600000 ready';");
  ASSERT_NE(obv, nullptr);
  ASSERT_TRUE(waitForTitle(obv, "600000 ready"));
  auto* page = qobject_cast<info::SilentPage*>(obv->webBrowser()->page());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->baseAddress().toString(), server.baseUrl());
  QList<QUrl> refused, shown;
  QObject::connect(page, &info::SilentPage::navigationRefused,
                   [&](const QUrl& url) { refused << url; });
  QObject::connect(page, &QWebEnginePage::urlChanged, [&](const QUrl& url) { shown << url; });

  const struct {
    const char* what;
    QByteArray script;
  } cases[] = {
      {"an assignment to location", "location.href = '" + other + "';"},
      {"a link clicked by script", "var a = document.createElement('a'); a.href = '" + other +
                                       "'; document.body.appendChild(a); a.click();"},
      {"a form sent",
       "var f = document.createElement('form'); f.method = 'post';"
       "f.action = '" +
           other + "'; document.body.appendChild(f); f.submit();"},
      {"a frame", "var i = document.createElement('iframe'); i.src = '" + other +
                      "'; document.body.appendChild(i);"},
      {"a redirect by the server", "location.href = '/jump';"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    refused.clear();
    page->runJavaScript(QString::fromLatin1(c.script));
    EXPECT_TRUE(waitUntil([&] { return refused.contains(QUrl(QString::fromLatin1(other))); }))
        << QUrl::toStringList(refused).join(' ').toStdString();
    EXPECT_TRUE(elsewhere.requests().isEmpty());
    // Still the server's page, alive and answering.
    QVariant answer;
    page->runJavaScript(QStringLiteral("document.title"), [&](const QVariant& v) { answer = v; });
    ASSERT_TRUE(waitUntil([&] { return answer.isValid(); }));
    EXPECT_EQ(answer.toString(), "600000 ready");
  }
  expectUsable(obv);
  EXPECT_TRUE(elsewhere.requests().isEmpty()) << elsewhere.requests().join(' ').toStdString();
  EXPECT_EQ(server.requestsFor("/jump").size(), 1);
  for (const QUrl& url : shown)
    EXPECT_TRUE(url.toString().startsWith(server.baseUrl())) << url.toString().toStdString();
}

TEST_F(ObvViewHostileTest, FileAddressesAreNeverShown) {
  // A file whose text the page must never get to show.
  testing_support::TempDir files;
  const std::string secret = files.file("secret.html", "<title>secret</title>quorvel-secret-text");
  const QByteArray address = QUrl::fromLocalFile(QString::fromStdString(secret)).toEncoded();
  ScriptedResponse toFile = ScriptedResponse::complete(302, "Found", "");
  toFile.head += "Location: " + address + "\r\n";
  server.route("/jump-to-file", toFile);

  // The page goes on, and says so, only if the navigation did not take it away.
  info::FrmObv* obv =
      openWithScript("var frame = document.createElement('iframe'); frame.src = '" + address +
                     "';"
                     "document.body.appendChild(frame);"
                     "location.href = '" +
                     address +
                     "';"
                     "setTimeout(function () {"
                     "  var inFrame = 'another origin';"
                     "  try { inFrame = frame.contentWindow.location.href; } catch (e) {}"
                     "  document.title = 'still here, frame ' + inFrame;"
                     "}, 300);");
  ASSERT_NE(obv, nullptr);
  QWebEnginePage* page = obv->webBrowser()->page();
  QList<QUrl> shown;
  QObject::connect(page, &QWebEnginePage::urlChanged, [&](const QUrl& url) { shown << url; });
  // The frame stays empty (the file would make it another origin, out of the page's reach).
  EXPECT_TRUE(waitForTitle(obv, "still here, frame about:blank"))
      << obv->webBrowser()->title().toStdString();

  // A redirect to the file ends in the engine's error page, still at the server's address.
  QSignalSpy finished(page, &QWebEnginePage::loadFinished);
  page->runJavaScript(QStringLiteral("location.href = '/jump-to-file';"));
  ASSERT_TRUE(waitUntil([&] { return !finished.isEmpty(); }));
  EXPECT_FALSE(finished.first().value(0).toBool());
  EXPECT_EQ(page->url().toString(), server.baseUrl() + "jump-to-file");
  QVariant text;
  page->runJavaScript(QStringLiteral("document.documentElement.innerText"),
                      [&](const QVariant& v) { text = v; });
  ASSERT_TRUE(waitUntil([&] { return text.isValid(); }));
  EXPECT_FALSE(text.toString().contains("quorvel-secret-text"));
  EXPECT_EQ(server.requestsFor("/jump-to-file").size(), 1);

  expectUsable(obv);
  for (const QUrl& url : shown) EXPECT_FALSE(url.isLocalFile()) << url.toString().toStdString();
}

TEST_F(ObvViewHostileTest, AKilledPageProcessIsSurvived) {
  info::FrmObv* obv = openWithScript("fetch('/ran'); document.title = '600000 ready';");
  ASSERT_NE(obv, nullptr);
  ASSERT_TRUE(waitForTitle(obv, "600000 ready"));
  QPointer<info::FrmObv> alive = obv;
  QWebEnginePage* page = obv->webBrowser()->page();
  const qint64 pid = page->renderProcessPid();
  ASSERT_GT(pid, 0);
  // Only the page process this test started, never any other.
  ASSERT_TRUE(descendsFromThisProcess(static_cast<pid_t>(pid))) << pid;
  QSignalSpy terminated(page, &QWebEnginePage::renderProcessTerminated);
  const qsizetype pings = server.requestsFor("/ran").size();

  ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGKILL), 0);
  ASSERT_TRUE(waitUntil([&] { return !terminated.isEmpty(); }));
  EXPECT_NE(terminated.first().value(0).value<QWebEnginePage::RenderProcessTerminationStatus>(),
            QWebEnginePage::NormalTerminationStatus);
  EXPECT_FALSE(obv->isPageComplete());
  ASSERT_FALSE(alive.isNull());
  EXPECT_TRUE(obv->isVisible());

  // The next resize loads the page in a new process, whose script runs again.
  expectUsable(obv);
  EXPECT_TRUE(waitForTitle(obv, "600000 ready"));
  EXPECT_TRUE(waitUntil([&] { return server.requestsFor("/ran").size() > pings; }));
  const qint64 newPid = page->renderProcessPid();
  EXPECT_GT(newPid, 0);
  EXPECT_NE(newPid, pid);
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
