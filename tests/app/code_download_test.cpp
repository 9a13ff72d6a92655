#include "app/code_download.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QPushButton>
#include <QStringEncoder>
#include <QTcpServer>
#include <algorithm>
#include <deque>
#include <iostream>

#include "event_loop_gap.h"
#include "quotes/code_table.h"
#include "scripted_http_server.h"
#include "window_fixture.h"

namespace app::testing {
namespace {

using namespace std::chrono_literals;

// One dm.txt record: code, comma, eleven tab-separated fields.
QByteArray recordLine(const QString& code, const QString& name) {
  return (code + QStringLiteral(",") + name +
          QStringLiteral(
              "\t-\t12.5\t3.1\t0.45\t5.20\t18.3\t银行\t上海\t2019-12-31\t1999-11-10\r\n"))
      .toUtf8();
}

// The table before the update: a first row that lookups skip, then two stocks.
QByteArray oldTable() {
  return recordLine("000000", QStringLiteral("表头")) +
         recordLine("600000", QStringLiteral("浦发银行")) +
         recordLine("600036", QStringLiteral("招商银行"));
}

// The served table, in GB18030 as the vendor writes it: one stock less, one name changed.
QByteArray newTable() {
  QStringEncoder toGb("GB18030");
  const QString text = QString::fromUtf8(recordLine("000000", QStringLiteral("表头")) +
                                         recordLine("600036", QStringLiteral("招行新名")));
  return toGb(text);
}

QByteArray html(const QByteArray& title) {
  return "<!DOCTYPE html><html><head><title>" + title + "</title></head><body><p>" + title +
         "</p></body></html>";
}

class CodeDownloadTest : public WindowTest {
 protected:
  ScriptedHttpServer server;
  qint64 m_longestGap = 0;  // of the last update, from the menu command to its last message

  void SetUp() override {
    ASSERT_TRUE(server.isListening());
    writeFile("999999.txt", quoteBars(150));
    writeFile("dm.txt", oldTable());
    startWindow();
    program.serverBaseUrl = server.baseUrl();
    // Small enough to keep the stalled cases short, large enough that a loaded machine still
    // moves 16 MiB over loopback well within the total.
    program.codeDownloadLimits.inactivity = 500ms;
    program.codeDownloadLimits.total = 4000ms;
    dialogs.asked.clear();
    ASSERT_EQ(quotes::CODENAME(program.codeTable, "600000.txt"), "600000 浦发银行");
  }

  QStringList directoryEntries() const {
    return QDir(programDir.path())
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  }

  // "更新代码" answered Yes (and any further question as `answers` say), with the event loop
  // watched the whole time.
  void updateCodes(std::deque<bool> answers = {true}) {
    dialogs.yesNoAnswers = std::move(answers);
    EventLoopGapMonitor monitor;
    monitor.start();
    trigger("munDm");
    monitor.stop();
    m_longestGap = monitor.longestGapMs();
    ASSERT_FALSE(dialogs.asked.empty());
    EXPECT_EQ(dialogs.asked[0].kind, "question");
    EXPECT_EQ(dialogs.asked[0].text, "是否要更新股票代码？");
  }

  // A failed update: the reason told, dm.txt byte for byte as it was, no file left behind,
  // the table as it was.
  void expectFailure(const QString& reason) {
    const QStringList before = directoryEntries();
    updateCodes();
    EXPECT_EQ(dialogs.messages(), QStringList{QStringLiteral("股票代码更新失败：") + reason});
    expectKept(before);
  }

  // A download Qt may or may not see cut short: either the failure with `reason`, or the
  // question of a table whose end is not verified, answered No; either way kept.
  void expectFailureOrDeclined(const QString& reason, const QString& question) {
    const QStringList before = directoryEntries();
    updateCodes({true, false});
    ASSERT_EQ(dialogs.asked.size(), 2u);
    if (dialogs.asked[1].kind == "question") {
      EXPECT_EQ(dialogs.asked[1].kind, "question");
      EXPECT_EQ(dialogs.asked[1].text, question);
      EXPECT_TRUE(dialogs.messages().isEmpty());
    } else {
      EXPECT_EQ(dialogs.messages(), QStringList{QStringLiteral("股票代码更新失败：") + reason});
    }
    expectKept(before);
  }

  // The download is good but the user keeps the old table: asked `question` after the update's
  // own question, answered No (the default), nothing told after; kept as expectFailure says.
  void expectDeclined(const QString& question) {
    const QStringList before = directoryEntries();
    updateCodes({true, false});
    ASSERT_EQ(dialogs.asked.size(), 2u);
    EXPECT_EQ(dialogs.asked[1].kind, "question");
    EXPECT_EQ(dialogs.asked[1].text, question);
    EXPECT_TRUE(dialogs.messages().isEmpty());
    expectKept(before);
  }

  void expectKept(const QStringList& entriesBefore) {
    EXPECT_EQ(readText("dm.txt"), oldTable().toStdString());
    EXPECT_EQ(directoryEntries(), entriesBefore);
    EXPECT_EQ(quotes::CODENAME(program.codeTable, "600000.txt"), "600000 浦发银行");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the progress dialog is gone";
  }
};

// A chunked answer of `body`, in two chunks, ended by its last (empty) chunk.
ScriptedResponse chunked(const QByteArray& body) {
  ScriptedResponse response;
  response.head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n";
  const qsizetype half = body.size() / 2;
  for (const QByteArray& chunk : {body.left(half), body.mid(half)})
    response.body += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
  response.body += "0\r\n\r\n";
  return response;
}

// The served table's first `lines` lines, as a server that closes the connection early at a
// line end leaves it.
QByteArray cutTable(int lines) {
  QByteArray whole = recordLine("000000", QStringLiteral("表头")) +
                     recordLine("600000", QStringLiteral("浦发新名")) +
                     recordLine("600036", QStringLiteral("招行新名"));
  qsizetype end = 0;
  for (int line = 0; line < lines; ++line) end = whole.indexOf("\r\n", end) + 2;
  return whole.left(end);
}

const QString kUnverified = QStringLiteral("服务器没有告知数据的长度，无法确认下载完整。\n");

TEST_F(CodeDownloadTest, AGoodTableReplacesTheFileAndIsLoaded) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    writeFile("dm.txt", oldTable());
    window->DMB();
    dialogs.asked.clear();
    server.route("/dm.txt", ScriptedResponse::complete(200, "OK", newTable()));
    const QStringList before = directoryEntries();

    updateCodes();

    EXPECT_EQ(dialogs.messages(), QStringList{"股票代码更新完成!"});
    EXPECT_LE(m_longestGap, kLongestAllowedGapMs) << "the window stayed responsive";
    EXPECT_EQ(readText("dm.txt"), newTable().toStdString());
    EXPECT_EQ(directoryEntries(), before) << "no temporary file stays";
    EXPECT_EQ(program.codeTable.rows(), 2u) << "the smaller new table";
    EXPECT_EQ(quotes::CODENAME(program.codeTable, "600036.txt"), "600036 招行新名");
    EXPECT_EQ(quotes::CODENAME(program.codeTable, "600000.txt"), "600000.txt");
  }
  EXPECT_EQ(server.requests(), (QList<QByteArray>{"/dm.txt", "/dm.txt"}));
}

// A body ended only by the connection may have been cut off at a line end, and so may a
// chunked one (Qt can miss its missing last chunk); a table of fewer than half the old one's
// records is suspect however it came: each is taken only when the user says Yes (No is what
// declines, in expectDeclined of the failure matrix).
TEST_F(CodeDownloadTest, ATableThatMayBeCutShortOrShrinksReplacesTheOldOneOnlyAfterYes) {
  const struct Case {
    const char* name;
    ScriptedResponse response;
    QString question;
    std::size_t rows;  // of the table loaded after
  } cases[] = {
      {"ended by the connection",
       ScriptedResponse::complete(200, "OK", cutTable(3), "text/plain", false),
       kUnverified + "新代码表有 3 条记录，原有 3 条，是否替换？", 3},
      {"ended by the connection, fewer than half",
       ScriptedResponse::complete(200, "OK", cutTable(1), "text/plain", false),
       kUnverified + "新代码表只有 1 条记录，原有 3 条，是否替换？", 1},
      {"with Content-Length, fewer than half", ScriptedResponse::complete(200, "OK", cutTable(1)),
       "新代码表只有 1 条记录，原有 3 条，是否替换？", 1},
      {"chunked", chunked(cutTable(3)), kUnverified + "新代码表有 3 条记录，原有 3 条，是否替换？",
       3},
      {"chunked, fewer than half", chunked(cutTable(1)),
       kUnverified + "新代码表只有 1 条记录，原有 3 条，是否替换？", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile("dm.txt", oldTable());
    window->DMB();
    dialogs.asked.clear();
    server.route("/dm.txt", c.response);
    const QStringList before = directoryEntries();

    updateCodes({true, true});

    ASSERT_EQ(dialogs.asked.size(), 3u);
    EXPECT_EQ(dialogs.asked[1].kind, "question");
    EXPECT_EQ(dialogs.asked[1].text, c.question);
    EXPECT_EQ(dialogs.messages(), QStringList{"股票代码更新完成!"});
    EXPECT_EQ(readText("dm.txt"), cutTable(static_cast<int>(c.rows)).toStdString())
        << "the table served, byte for byte";
    EXPECT_EQ(directoryEntries(), before) << "no temporary file stays";
    EXPECT_EQ(program.codeTable.rows(), c.rows);
  }
}

TEST_F(CodeDownloadTest, NoAsksNothingOfTheServer) {
  dialogs.yesNoAnswers = {false};
  trigger("munDm");
  EXPECT_EQ(dialogs.asked.size(), 1u);
  EXPECT_TRUE(dialogs.messages().isEmpty());
  EXPECT_TRUE(server.requests().isEmpty());
  EXPECT_EQ(readText("dm.txt"), oldTable().toStdString());
}

// Which limit must end a transfer that never completes.
enum class Stop {
  Reply,       // the reply itself ends it
  Inactivity,  // no byte for the inactivity limit; the total limit is far off
  Total,       // bytes keep coming within the inactivity limit, so only the total stops it
};

TEST_F(CodeDownloadTest, EveryBadReplyLeavesTheFileAsItWas) {
  constexpr qsizetype kCap = 16 * 1024 * 1024;
  // A valid table just over the size limit.
  QByteArray huge;
  huge.reserve(kCap + 128);
  while (huge.size() <= kCap) huge += recordLine("600036", QStringLiteral("招商银行"));

  ScriptedResponse truncated = ScriptedResponse::complete(200, "OK", newTable());
  truncated.head.replace("Content-Length: " + QByteArray::number(newTable().size()),
                         "Content-Length: " + QByteArray::number(newTable().size() + 100));
  // Chunked, and the connection closes before the last (empty) chunk.
  ScriptedResponse truncatedChunked;
  truncatedChunked.head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n";
  truncatedChunked.body = QByteArray::number(newTable().size(), 16) + "\r\n" + newTable() + "\r\n";
  ScriptedResponse stalledAfterHead = ScriptedResponse::complete(200, "OK", newTable());
  stalledAfterHead.stallAfterHead = true;
  ScriptedResponse silent;
  silent.silent = true;
  // Bytes keep coming, each well within the inactivity limit, but the whole takes too long.
  ScriptedResponse drip = ScriptedResponse::complete(200, "OK", newTable().repeated(20));
  drip.dripMilliseconds = 50;
  drip.dripBytes = 8;
  ScriptedResponse announcedTooLarge = ScriptedResponse::complete(200, "OK", newTable());
  announcedTooLarge.head.replace("Content-Length: " + QByteArray::number(newTable().size()),
                                 "Content-Length: " + QByteArray::number(kCap + 1));
  announcedTooLarge.stallAfterHead = true;
  const auto redirectTo = [](int status, const QByteArray& location) {
    ScriptedResponse response;
    response.head = "HTTP/1.1 " + QByteArray::number(status) + " Moved\r\nLocation: " + location +
                    "\r\nContent-Length: 0\r\nConnection: close\r\n";
    return response;
  };
  // Good tables behind the redirects: following one would replace dm.txt.
  server.route("/good.txt", ScriptedResponse::complete(200, "OK", newTable()));
  writeFile("elsewhere.txt", newTable());
  const QByteArray fileUrl = QUrl::fromLocalFile(programDir.filePath("elsewhere.txt")).toEncoded();

  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
  const QString refusedUrl = QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort());
  closed.close();

  const struct Case {
    const char* name;
    ScriptedResponse response;  // what the scripted server answers for /dm.txt
    QString reason;
    Stop stop = Stop::Reply;
    QString baseUrl = {};  // another server than the scripted one, which is then not asked
    // A good download that asks this before it replaces, answered No; with a reason too, either
    // that failure or this question.
    QString question = {};
  } cases[] = {
      {"refused", {}, "连接被拒绝", Stop::Reply, refusedUrl},
      // .invalid never resolves; the limits leave a slow resolver all the time it needs.
      {"unresolvable host",
       {},
       "找不到服务器",
       Stop::Reply,
       QStringLiteral("http://quorvel-codes.invalid/")},
      {"404 with a page",
       ScriptedResponse::complete(404, "Not Found", html("404 Not Found"), "text/html"),
       "服务器返回 404"},
      {"500 with a page",
       ScriptedResponse::complete(500, "Internal Server Error", html("500 Server Error"),
                                  "text/html"),
       "服务器返回 500"},
      {"redirect", redirectTo(302, server.baseUrl().toUtf8() + "good.txt"),
       "服务器返回 302（转到了别的地址）"},
      {"redirect loop", redirectTo(307, "/dm.txt"), "服务器返回 307（转到了别的地址）"},
      {"redirect to file:", redirectTo(301, fileUrl), "服务器返回 301（转到了别的地址）"},
      {"truncated body", truncated, "数据不完整"},
      {"truncated chunked body",
       truncatedChunked,
       "数据不完整",
       Stop::Reply,
       {},
       kUnverified + "新代码表有 2 条记录，原有 3 条，是否替换？"},
      {"stalled after the head", stalledAfterHead, "下载超时", Stop::Inactivity},
      {"no answer at all", silent, "下载超时", Stop::Inactivity},
      {"slow drip", drip, "下载超时", Stop::Total},
      {"announced too large", announcedTooLarge, "文件过大"},
      {"too large without Content-Length",
       ScriptedResponse::complete(200, "OK", huge, "text/plain", false), "文件过大"},
      {"200 with an HTML page", ScriptedResponse::complete(200, "OK", html("Welcome"), "text/html"),
       "不是股票代码表"},
      {"empty 200", ScriptedResponse::complete(200, "OK", {}), "不是股票代码表"},
      {"cut short at a line end, without Content-Length",
       ScriptedResponse::complete(200, "OK", cutTable(2), "text/plain", false),
       {},
       Stop::Reply,
       {},
       kUnverified + "新代码表有 2 条记录，原有 3 条，是否替换？"},
      {"fewer than half the old records",
       ScriptedResponse::complete(200, "OK", cutTable(1)),
       {},
       Stop::Reply,
       {},
       "新代码表只有 1 条记录，原有 3 条，是否替换？"},
  };
  qint64 longestGap = 0;
  const char* longestGapCase = "";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs.asked.clear();
    server.route("/dm.txt", c.response);
    program.serverBaseUrl = c.baseUrl.isEmpty() ? server.baseUrl() : c.baseUrl;
    switch (c.stop) {
      case Stop::Reply:
        program.codeDownloadLimits.inactivity = 30s;
        program.codeDownloadLimits.total = 30s;
        break;
      case Stop::Inactivity:
        program.codeDownloadLimits.inactivity = 300ms;
        program.codeDownloadLimits.total = 30s;
        break;
      case Stop::Total:
        program.codeDownloadLimits.inactivity = 1000ms;  // 20 times the drip's pause
        program.codeDownloadLimits.total = 1500ms;
        break;
    }
    const qsizetype asked = server.requestsFor("/dm.txt").size();
    QElapsedTimer clock;
    clock.start();

    if (c.question.isEmpty())
      expectFailure(c.reason);
    else if (c.reason.isEmpty())
      expectDeclined(c.question);
    else
      expectFailureOrDeclined(c.reason, c.question);

    const qint64 elapsed = clock.elapsed();
    // Asked once, never again by the program. Qt itself sends a GET a second time when the
    // server closes the connection before Qt has taken the answer in (seen on a busy machine,
    // about once in 20 runs); a redirect followed or a loop would ask more.
    const qsizetype askedNow = server.requestsFor("/dm.txt").size() - asked;
    if (c.baseUrl.isEmpty()) {
      EXPECT_GE(askedNow, 1);
      EXPECT_LE(askedNow, 2) << "asked once, never again";
    } else {
      EXPECT_EQ(askedNow, 0) << "another server's address: the scripted one is never asked";
    }
    if (c.stop == Stop::Inactivity) {
      EXPECT_LT(elapsed, 15000) << "the inactivity limit ended it, not the total";
    }
    if (c.stop == Stop::Total) {
      // Past the inactivity limit; the deadline is a coarse timer, which may fire 5 % early.
      EXPECT_GE(elapsed, 1500 * 90 / 100) << "the total limit ended it, not the inactivity";
    }
    EXPECT_LE(m_longestGap, kLongestAllowedGapMs) << "the window stayed responsive";
    if (m_longestGap >= longestGap) {
      longestGap = m_longestGap;
      longestGapCase = c.name;
    }
  }
  EXPECT_TRUE(server.requestsFor("/good.txt").isEmpty()) << "redirects are not followed";
  std::cout << "[ figures  ] longest event-loop gap over the failure matrix: " << longestGap
            << " ms (" << longestGapCase << ")\n";
}

TEST_F(CodeDownloadTest, TheProgressDialogIsModalWhileItRunsAndCancels) {
  ScriptedResponse stalled = ScriptedResponse::complete(200, "OK", newTable());
  stalled.stallAfterHead = true;
  server.route("/dm.txt", stalled);
  program.codeDownloadLimits.inactivity = 20s;  // only the cancel button ends it
  program.codeDownloadLimits.total = 20s;
  bool sawDialog = false;
  server.onRequest = [&](const QByteArray&) {
    auto* progress = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
    sawDialog = progress != nullptr && progress->isVisible();
    ASSERT_TRUE(sawDialog);
    auto* cancel = progress->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), "取消");
    cancel->click();
  };
  expectFailure("已取消");
  EXPECT_TRUE(sawDialog);
}

}  // namespace
}  // namespace app::testing
