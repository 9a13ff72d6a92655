// Server base addresses (ServerBaseUrl) that cannot be asked anything: "更新代码" and the
// energy K-line view refuse them before any request, with a message that names the address.

#include "info/server_address.h"

#include <QDir>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <chrono>

#include "app/settings.h"
#include "info/frm_obv.h"
#include "scripted_http_server.h"
#include "window_fixture.h"

namespace app::testing {
namespace {

QByteArray record(const QString& code, const QString& name) {
  return (code + QStringLiteral(",") + name +
          QStringLiteral(
              "\t-\t12.5\t3.1\t0.45\t5.20\t18.3\t银行\t上海\t2019-12-31\t1999-11-10\r\n"))
      .toUtf8();
}

QByteArray codeTable(const QString& name) {
  return record(QStringLiteral("000000"), QStringLiteral("表头")) +
         record(QStringLiteral("600000"), name);
}

// A base address and what the message says of it ("" for a usable one).
struct AddressCase {
  const char* name;
  QString base;
  QString shownAddress;  // the address as the message names it (base + the file name)
  QString reason;
};

const QString kLoneSurrogate = QStringLiteral("ftp://x") + QChar(0xD800) + QStringLiteral("y/");

const QString kTenMegabytes =
    QStringLiteral("http://") + QString(10'000'000, QLatin1Char('a')) + QStringLiteral(".example/");

std::vector<AddressCase> hostileBases(const QString& relative) {
  return {
      {"FileAddress", "file:///etc/", "file:///etc/" + relative, "只能是 http 或 https 地址"},
      {"JavaScript", "javascript:alert(1)//", "javascript:alert(1)//" + relative,
       "只能是 http 或 https 地址"},
      {"DataAddress", "data:text/html,<h1>x</h1>/", "data:text/html,<h1>x</h1>/" + relative,
       "地址的写法不对"},
      {"InvalidPort", "http://[::1]:99999/", "http://[::1]:99999/" + relative, "地址的写法不对"},
      {"NoServerName", "http:///", "http:///" + relative, "地址中没有服务器名"},
      {"Query", "http://127.0.0.1:8618/?page=", "http://127.0.0.1:8618/?page=" + relative,
       "地址中不能有 ? 或 #"},
      // An escape in quorvel.ini can give one half of a surrogate pair: the message shows the
      // address as read, that half included.
      {"LoneSurrogate", kLoneSurrogate, kLoneSurrogate + relative, "地址的写法不对"},
      {"TenMegabytes", kTenMegabytes,
       QStringLiteral("http://") + QString(73, QLatin1Char('a')) + QStringLiteral("…") +
           (QString(30, QLatin1Char('a')) + QStringLiteral(".example/") + relative).right(30),
       QStringLiteral("地址太长（%1 个字符）").arg(kTenMegabytes.size())},
  };
}

QString problemText(const AddressCase& c) {
  return QStringLiteral("服务器地址无效：%1（%2）").arg(c.shownAddress, c.reason);
}

TEST(ServerAddressTest, UsableBasesGiveTheirAddress) {
  for (const char* base : {"http://127.0.0.1:8618/", "https://example.com/quorvel/",
                           "http://[::1]:8618/", "HTTP://Example.com:80/"}) {
    const info::QtResult<QUrl> address =
        info::serverAddress(QString::fromLatin1(base), QStringLiteral("dm.txt"));
    EXPECT_TRUE(address.ok()) << base << ": " << address.reason().toStdString();
    EXPECT_TRUE(address.reason().isEmpty()) << base;
    EXPECT_TRUE(address.value().isValid()) << base;
    EXPECT_EQ(address.value().toString(QUrl::FullyEncoded).toLower(),
              (QString::fromLatin1(base) + QStringLiteral("dm.txt")).toLower());
  }
}

TEST(ServerAddressTest, OtherBasesAreRefusedWithTheAddressNamed) {
  for (const AddressCase& c : hostileBases(QStringLiteral("dm.txt"))) {
    const info::QtResult<QUrl> address = info::serverAddress(c.base, QStringLiteral("dm.txt"));
    EXPECT_FALSE(address.ok()) << c.name;
    EXPECT_EQ(address.reason(), problemText(c)) << c.name;
    EXPECT_LT(address.reason().size(), 200) << c.name;
  }
}

TEST(ServerAddressTest, LongTextsAreCutInTheMiddleAtWholeCharacters) {
  EXPECT_EQ(info::shortenedForMessage(QString(120, QLatin1Char('x'))), QString(120, 'x'));
  const QString cut = info::shortenedForMessage(QString(121, QLatin1Char('x')));
  EXPECT_EQ(cut, QString(80, 'x') + QStringLiteral("…") + QString(30, 'x'));
  // A character outside the BMP across either cut stays whole.
  const QString wide = QString(79, QLatin1Char('x')) + QStringLiteral("𝄞") + QString(100, 'y') +
                       QStringLiteral("𝄞") + QString(29, QLatin1Char('z'));
  const QString shown = info::shortenedForMessage(wide);
  EXPECT_EQ(shown, QString(79, 'x') + QStringLiteral("…") + QString(29, 'z'));
}

// The 10 MB value read from quorvel.ini as it stands, only a "/" added; an escape as Qt reads it.
TEST(ServerAddressTest, TheSettingIsReadAsItStands) {
  const QTemporaryDir dir;
  QFile ini(dir.filePath(QStringLiteral("quorvel.ini")));
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  ini.write("[General]\nServerBaseUrl=" + kTenMegabytes.chopped(1).toLatin1() + "\n");
  ini.close();
  EXPECT_EQ(readServerBaseUrl(ProgramFolders::beside(dir.path())), kTenMegabytes);

  // An escape gives the half of a surrogate pair that hostileBases names.
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  ini.write("[General]\nServerBaseUrl=ftp://x\\xd800y/\n");
  ini.close();
  EXPECT_TRUE(readServerBaseUrl(ProgramFolders::beside(dir.path())) == kLoneSurrogate);
}

class HostileServerAddressTest : public WindowTest {
 protected:
  ScriptedHttpServer server;
  QTemporaryDir elsewhere;  // a good code table where a file: base would find it

  void SetUp() override {
    ASSERT_TRUE(server.isListening());
    server.route("/dm.txt", ScriptedResponse::complete(200, "OK", codeTable("新名")));
    writeFile("999999.txt", quoteBars(150));
    writeFile("dm.txt", codeTable(QStringLiteral("旧名")));
    writeFile(elsewhere.filePath("dm.txt"), codeTable(QStringLiteral("别处")));
    program.serverBaseUrl = server.baseUrl();
    startWindow();
    dialogs.asked.clear();
  }
};

TEST_F(HostileServerAddressTest, UpdateCodesRefusesBeforeAnyRequest) {
  std::vector<AddressCase> cases = hostileBases(QStringLiteral("dm.txt"));
  const QString fileBase = QUrl::fromLocalFile(elsewhere.path() + "/").toString();
  cases.push_back(
      {"FileAddressOfAGoodTable", fileBase, fileBase + "dm.txt", "只能是 http 或 https 地址"});
  for (const AddressCase& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs.asked.clear();
    program.serverBaseUrl = c.base;
    dialogs.yesNoAnswers = {true};
    trigger("munDm");
    EXPECT_EQ(dialogs.messages(), QStringList{"股票代码更新失败：" + problemText(c)});
    EXPECT_EQ(readText("dm.txt"), codeTable(QStringLiteral("旧名")).toStdString());
    EXPECT_EQ(QDir(programDir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2)
        << "no temporary file";
  }
  EXPECT_TRUE(server.requests().isEmpty());
  // The same window still updates from a usable address.
  dialogs.asked.clear();
  program.serverBaseUrl = server.baseUrl();
  dialogs.yesNoAnswers = {true};
  trigger("munDm");
  EXPECT_EQ(dialogs.messages(), QStringList{"股票代码更新完成!"});
}

// A view that a failed check would open is a web view: the suite is named for the web view
// tests, which the sanitizer stage leaves out.
class ObvViewHostileAddressTest : public HostileServerAddressTest {};

TEST_F(ObvViewHostileAddressTest, TheViewIsNotOpenedForSuchAnAddress) {
  for (const AddressCase& c : hostileBases(QStringLiteral("obv.asp?dm=600000"))) {
    SCOPED_TRACE(c.name);
    dialogs.asked.clear();
    program.serverBaseUrl = c.base;
    dialogs.textAnswers = {QStringLiteral("600000")};
    trigger("munGu");
    EXPECT_EQ(dialogs.messages(), QStringList{problemText(c)});
    EXPECT_EQ(window->findChild<info::FrmObv*>(), nullptr) << "no view";
  }
  // "能量K线" on a stock of the table is refused the same way.
  dialogs.asked.clear();
  program.serverBaseUrl = QStringLiteral("file:///etc/");
  window->setCurrentFile("600000.txt");
  trigger("munObv");
  EXPECT_EQ(
      dialogs.messages(),
      QStringList{"服务器地址无效：file:///etc/obv.asp?dm=600000（只能是 http 或 https 地址）"});
  EXPECT_EQ(window->findChild<info::FrmObv*>(), nullptr) << "no view";
  EXPECT_TRUE(server.requests().isEmpty());
}

}  // namespace
}  // namespace app::testing
