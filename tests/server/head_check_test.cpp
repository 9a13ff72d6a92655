/*
 * Feeds literal byte strings to checkHeadBytes and isHostAndPort and compares the verdicts, with
 * no socket or server involved. The first test walks a table of whole request heads, each paired
 * with the status it must be refused with, or with the body framing it must be given when
 * accepted. The second tries host strings directly, without a head around them, as one list to
 * accept and one to refuse. Both use EXPECT checks labelled with the row, so one failing row does
 * not keep the later ones from running.
 */
#include "server/head_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/tight_lines.h"

namespace server {
namespace {

using testing::tightLines;

using namespace std::string_literals;

// Each field line passed in must bring its own line end, as only the request line and the closing
// empty line are added: "Host: a\r\n" becomes "GET /dm.txt HTTP/1.1\r\nHost: a\r\n\r\n". For a
// field holding a NUL, pass a literal with the s suffix; a plain one would be cut at the NUL on
// its way to string_view.
std::string head(std::string_view fieldLines) {
  return "GET /dm.txt HTTP/1.1\r\n" + std::string(fieldLines) + "\r\n";
}

// `bytes` is a std::string so that it can carry a NUL inside it, which needs an s literal in the
// row. `body` matters for accepted heads alone, so rows that are refused leave it at its default.
struct HeadShape {
  const char* name;
  std::string bytes;  // request line to the empty line, as sent
  int status;         // 0: accepted
  BodyFraming body = BodyFraming::None;
};

// The accepted rows matter as much as the refused ones: they catch a check that has grown too
// strict for ordinary or merely unusual requests.
TEST(HeadCheck, EveryShapeThatHidesBytesFromTheLibraryIsRefused) {
  // Stops short of the empty line, so each row using it must finish the head: "TightLines" adds a
  // single line feed, the others add one more field and then two line feeds.
  const std::string tight = "GET /dm.txt HTTP/1.1\nHost:127.0.0.1\n" + tightLines(12);
  // Refused rows expect 400 except "FieldOver8KiB": its X line is 3 + 8200 = 8203 bytes before the
  // line end, past 8192, and expects 431.
  const std::vector<HeadShape> shapes{
      // Accepted.
      {"Usual", head("Host: a\r\nAccept: */*\r\n"), 0},
      {"NoBlankAfterColon", head("Host:a\r\n"), 0},
      {"LineFeedsOnly", "GET /dm.txt HTTP/1.1\nHost: a\n\n", 0},
      {"MixedLineEnds", "GET /dm.txt HTTP/1.1\r\nHost: a\n\r\n", 0},
      {"TightLines", tight + "\n", 0},
      {"BlanksAroundTheValue", head("Host: \t a  \t\r\n"), 0},
      {"Http10WithoutHost", "GET /dm.txt HTTP/1.0\r\n\r\n", 0},
      {"HostWithPort", head("Host: 127.0.0.1:8618\r\n"), 0},
      {"HostIpv6", head("Host: [::1]:8618\r\n"), 0},
      {"EmptyHost", head("Host:\r\n"), 0},  // RFC 9110: allowed when there is no authority
      {"AbsoluteForm", "GET http://127.0.0.1:8618/dm.txt HTTP/1.1\r\nHost: a\r\n\r\n", 0},
      {"AbsoluteFormUpperCase", "GET HTTPS://Q.example/ HTTP/1.1\r\nHost: a\r\n\r\n", 0},
      {"OtherSchemeIsNoAuthority", "GET file:///etc/passwd HTTP/1.1\r\nHost: a\r\n\r\n", 0},
      {"ObsTextInValue", head("Host: a\r\nX-Name: \xE6\xB5\xA6\r\n"), 0},
      // A NUL: the library reads a line only up to it, and a line beginning with one ends its
      // head, so that a Content-Length after it is not seen.
      {"NulInTarget", "GET /dm.txt\0.html HTTP/1.1\r\nHost: a\r\n\r\n"s, 400},
      {"NulInValue", head("Host: a\r\nX: a\0b\r\n"s), 400},
      {"NulInValueBehindTightLines", tight + "X: a\0b\n\n"s, 400},
      {"NulBeforeContentLength", tight + "\0Content-Length: 60\n\n"s, 400},
      {"NulInName", head("Host: a\r\nX\0Y: 1\r\n"s), 400},
      // A fold: the library joins the continuation onto the field's name.
      {"FoldedLine", head("Host: a\r\nX-Note: one\r\n two\r\n"), 400},
      {"FoldedLineWithTab", head("Host: a\r\nX-Note: one\r\n\ttwo\r\n"), 400},
      {"FoldedContentLengthBehindTightLines", tight + "Content-Length:\n 60\n\n", 400},
      {"FoldedHost", head("Host: 127.0.0.1\r\n .evil\r\n"), 400},
      {"BlankBeforeTheFirstField", "GET /dm.txt HTTP/1.1\r\n Host: a\r\n\r\n", 400},
      // A bare CR, which the library keeps inside the line.
      {"BareCrInValue", head("Host: a\r\nX-Note: a\rb\r\n"), 400},
      {"BareCrInHost", head("Host: a\rb\r\n"), 400},
      {"BareCrEndingALine", "GET /dm.txt HTTP/1.1\rHost: a\r\n\r\n", 400},
      {"CrCrLf", "GET /dm.txt HTTP/1.1\r\nHost: a\r\r\n\r\n", 400},
      {"BareCrAtTheEnd", "GET /dm.txt HTTP/1.1\r\nHost: a\r\n\r\r\n", 400},
      // Host.
      {"HostOfTwoWords", head("Host: a b\r\n"), 400},
      {"HostWithPath", head("Host: a/b\r\n"), 400},
      {"HostWithUser", head("Host: user@a\r\n"), 400},
      {"HostWithLetterPort", head("Host: a:80x\r\n"), 400},
      {"HostWithTwoPorts", head("Host: a:80:81\r\n"), 400},
      {"HostIpv6WithoutBrackets", head("Host: ::1\r\n"), 400},
      {"HostBadIpv6", head("Host: [::1::2]\r\n"), 400},
      {"TwoHosts", head("Host: a\r\nHost: b\r\n"), 400},
      {"TwoHostsDifferentCase", head("Host: a\r\nhOST: a\r\n"), 400},
      {"NoHost", head("Accept: */*\r\n"), 400},
      {"AbsoluteFormWithUser", "GET http://u@a/dm.txt HTTP/1.1\r\nHost: a\r\n\r\n", 400},
      {"AbsoluteFormWithoutHost", "GET http:///dm.txt HTTP/1.1\r\nHost: a\r\n\r\n", 400},
      {"AbsoluteFormBadPort", "GET http://a:b/dm.txt HTTP/1.1\r\nHost: a\r\n\r\n", 400},
      // Field names and the request line.
      {"BlankBeforeColon", head("Host : a\r\n"), 400},
      {"EmptyName", head("Host: a\r\n: x\r\n"), 400},
      {"NoColon", head("Host: a\r\nX-Note\r\n"), 400},
      {"FieldOver8KiB", head("Host: a\r\nX: " + std::string(8200, 'x') + "\r\n"), 431},
      {"Http09", "GET /dm.txt\r\n\r\n", 400},
      {"LowerCaseVersion", "GET /dm.txt http/1.1\r\nHost: a\r\n\r\n", 400},
      {"Http2", "PRI * HTTP/2.0\r\n\r\n", 400},
      {"TwoBlanks", "GET  /dm.txt HTTP/1.1\r\nHost: a\r\n\r\n", 400},
      {"BlankInTarget", "GET /dm .txt HTTP/1.1\r\nHost: a\r\n\r\n", 400},
      {"MethodNotAToken", "G(T /dm.txt HTTP/1.1\r\nHost: a\r\n\r\n", 400},
      {"NoEmptyLine", "GET /dm.txt HTTP/1.1\r\nHost: a\r\n", 400},
      {"BytesAfterTheEmptyLine", head("Host: a\r\n") + "GET", 400},
      // The body's framing.
      {"Length", head("Host: a\r\nContent-Length: 5\r\n"), 0, BodyFraming::Length},
      {"ZeroLength", head("Host: a\r\nContent-Length: 0 \r\n"), 0},
      {"ZerosLength", head("Host: a\r\nContent-Length: 000\r\n"), 0},
      {"Chunked", head("Host: a\r\nTransfer-Encoding: Chunked\r\n"), 0, BodyFraming::Chunked},
      {"NegativeLength", head("Host: a\r\nContent-Length: -1\r\n"), 400},
      {"EmptyLength", head("Host: a\r\nContent-Length:\r\n"), 400},
      {"LengthList", head("Host: a\r\nContent-Length: 5, 5\r\n"), 400},
      {"LengthAndChunked", head("Host: a\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n"),
       400},
      {"TwoLengths", head("Host: a\r\nContent-Length: 0\r\nContent-Length: 5\r\n"), 400},
      {"OtherCoding", head("Host: a\r\nTransfer-Encoding: gzip, chunked\r\n"), 400},
      {"TwoCodings",
       head("Host: a\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n"), 400},
  };
  for (const HeadShape& shape : shapes) {
    const HeadVerdict verdict = checkHeadBytes(shape.bytes);
    // An accepted head has no refusal to read a status from, so it counts as 0, which no HTTP
    // status can be.
    EXPECT_EQ(verdict.refusal ? verdict.refusal->status : 0, shape.status) << shape.name;
    // "LengthAndChunked" is refused, so its framing is not compared. "ZerosLength" is accepted and
    // must come out as None: a length of 000 announces no body, just as 0 does.
    if (!verdict.refusal) {
      EXPECT_EQ(verdict.body, shape.body) << shape.name;
    }
  }
}

TEST(HeadCheck, HostIsOneHostWithAnOptionalPort) {
  for (const char* valid :
       {"", "a", "127.0.0.1", "127.0.0.1:8618", "quotes.example:80", "a-b_c~d.e", "%41b",
        "!$&'()*+,;=", "a:", "[::1]", "[::1]:8618", "[2001:db8::8:800:200c:417a]",
        "[1:2:3:4:5:6:7:8]", "[::ffff:192.0.2.1]", "[1:2:3:4:5:6:1.2.3.4]", "[::]", "[v1.x:y]"}) {
    EXPECT_TRUE(isHostAndPort(valid)) << valid;
  }
  // Mostly near misses of the accepted forms: nine groups, seven without a "::", two "::" in one
  // address, a group of five digits, and dotted parts with 256, with three numbers or with a
  // leading zero.
  for (const char* invalid : {"a b",
                              "a\tb",
                              "a/b",
                              "a?b",
                              "a#b",
                              "u@a",
                              "a:b",
                              "a:1:2",
                              "%4",
                              "%zz",
                              "[::1",
                              "::1",
                              "[::1]x",
                              "[::1]:x",
                              "[1:2:3:4:5:6:7:8:9]",
                              "[1:2:3:4:5:6:7]",
                              "[1::2::3]",
                              "[12345::]",
                              "[::1.2.3.256]",
                              "[::1.2.3]",
                              "[::01.2.3.4]",
                              "[g::]",
                              "[v.x]",
                              "[v1.]",
                              "[]",
                              "a\"b",
                              "a<b",
                              "a\x7f"}) {
    EXPECT_FALSE(isHostAndPort(invalid)) << invalid;
  }
}

}  // namespace
}  // namespace server
