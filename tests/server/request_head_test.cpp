/*
 * Checks the screening of a request before it is handled: the head's fields against its size on
 * the wire, the length and item count of the target, and the split of the target into path and
 * query. The head cases never run the HTTP library; they pair the bytes sent with the fields the
 * library would report. Of those bytes only the count reaches the checker, so anything the library
 * dropped or joined has to show as a surplus in size.
 */
#include "server/request_head.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace server {
namespace {

using namespace std::string_literals;

// A head as the library hands it over, with its size on the wire computed from `wire`.
struct HeadCase {
  const char* name;
  // Texts with a NUL inside need the s suffix, or the bytes after it would be lost from the size.
  std::string wire;   // the bytes as sent, request line to the empty line
  HeaderList fields;  // what the library makes of them
  int status;         // 0: accepted
  // Compared only for accepted heads; a refused case leaves it at its default.
  BodyFraming body = BodyFraming::None;
};

std::string head(std::string_view fieldLines) {
  // The request line is the one the loop below reports as parsed, and the last CR LF is the empty
  // line that ends the head.
  return "GET /dm.txt HTTP/1.1\r\n" + std::string(fieldLines) + "\r\n";
}

TEST(RequestHead, RefusesWhatTheLibraryLetsThroughOrHides) {
  // In NulInTarget the wire has 39 bytes, but the reported parts written out normally take 33; the
  // other six are the NUL and ".html". In FoldedLine the two lines take 19 bytes, against 16 for
  // "X-Notetwo: one" with its CR LF. Fewer bytes than the normal form are fine, as with bare line
  // feeds or no blank after the colon. The second host is spelled "host" so that names must be
  // compared without case.
  const std::vector<HeadCase> cases{
      {"Usual", head("Host: a\r\nAccept: */*\r\n"), {{"Host", "a"}, {"Accept", "*/*"}}, 0},
      {"NoBlankAfterColon", head("Host:a\r\n"), {{"Host", "a"}}, 0},
      {"LineFeedsOnly", "GET /dm.txt HTTP/1.1\nHost: a\n\n", {{"Host", "a"}}, 0},
      {"TrailingBlanksKeptInTheValue", head("Host: a  \r\n"), {{"Host", "a  "}}, 0},
      {"TabAfterColon", head("Host:\ta\r\n"), {{"Host", "a"}}, 0},
      // The library reads the target up to the NUL and joins a folded line onto the name.
      {"NulInTarget", "GET /dm.txt\0.html HTTP/1.1\r\nHost: a\r\n\r\n"s, {{"Host", "a"}}, 400},
      {"FoldedLine",
       head("Host: a\r\nX-Note: one\r\n two\r\n"),
       {{"Host", "a"}, {"X-Notetwo", "one"}},
       400},
      {"FoldedLineWithTab",
       head("Host: a\r\nX-Note: one\r\n\ttwo\r\n"),
       {{"Host", "a"}, {"X-Notetwo", "one"}},
       400},
      {"NulInValue", head("Host: a\r\nX: a\0b\r\n"s), {{"Host", "a"}, {"X", "a"}}, 400},
      {"BlankBeforeColon", head("Host : a\r\n"), {{"Host ", "a"}}, 400},
      {"FoldedContinuationWithBlank",
       head("Host: a\r\nX: one\r\n two three\r\n"),
       {{"Host", "a"}, {"Xtwo three", "one"}},
       400},
      {"EmptyName", head("Host: a\r\n: x\r\n"), {{"Host", "a"}, {"", "x"}}, 400},
      {"TwoHosts", head("Host: a\r\nHost: b\r\n"), {{"Host", "a"}, {"host", "b"}}, 400},
      {"FieldOver8KiB",
       head("Host: a\r\nX: " + std::string(8200, 'x') + "\r\n"),
       {{"Host", "a"}, {"X", std::string(8200, 'x')}},
       431},
      {"Length",
       head("Host: a\r\nContent-Length: 5\r\n"),
       {{"Host", "a"}, {"Content-Length", "5"}},
       0,
       BodyFraming::Length},
      {"ZeroLength",
       head("Host: a\r\nContent-Length: 0 \r\n"),
       {{"Host", "a"}, {"Content-Length", "0 "}},
       0},
      {"Chunked",
       head("Host: a\r\nTransfer-Encoding: Chunked\r\n"),
       {{"Host", "a"}, {"Transfer-Encoding", "Chunked"}},
       0,
       BodyFraming::Chunked},
      {"LengthAndChunked",
       head("Host: a\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n"),
       {{"Host", "a"}, {"Content-Length", "5"}, {"Transfer-Encoding", "chunked"}},
       400},
      {"TwoLengths",
       head("Host: a\r\nContent-Length: 0\r\nContent-Length: 5\r\n"),
       {{"Host", "a"}, {"Content-Length", "0"}, {"Content-Length", "5"}},
       400},
      {"OtherCoding",
       head("Host: a\r\nTransfer-Encoding: gzip, chunked\r\n"),
       {{"Host", "a"}, {"Transfer-Encoding", "gzip, chunked"}},
       400},
      {"TwoCodings",
       head("Host: a\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n"),
       {{"Host", "a"}, {"Transfer-Encoding", "chunked"}, {"Transfer-Encoding", "chunked"}},
       400},
  };
  for (const HeadCase& c : cases) {
    RequestHead parsed;
    parsed.method = "GET";
    // Also right for NulInTarget, since the library's target ends at the NUL.
    parsed.target = "/dm.txt";
    parsed.version = "HTTP/1.1";
    parsed.fields = c.fields;
    parsed.headBytes = c.wire.size();
    const HeadVerdict verdict = checkRequestHead(parsed);
    // An accepted head has no refusal, which is mapped to 0 to match the table.
    EXPECT_EQ(verdict.refusal ? verdict.refusal->status : 0, c.status) << c.name;
    if (!verdict.refusal) {
      EXPECT_EQ(verdict.body, c.body) << c.name;
    }
  }
}

TEST(RequestHead, TargetsTooLongOrOfTooManyItemsAreRefused) {
  // An empty result means that the target is accepted.
  EXPECT_FALSE(checkRequestTarget("/obv.asp?dm=600000"));
  // With the slash this is exactly kMaxTargetBytes long; the next target is one byte longer and is
  // refused.
  EXPECT_FALSE(checkRequestTarget("/" + std::string(kMaxTargetBytes - 1, 'a')));
  const auto tooLong = checkRequestTarget("/" + std::string(kMaxTargetBytes, 'a'));
  ASSERT_TRUE(tooLong);
  EXPECT_EQ(tooLong->status, 414);

  std::string query = "/obv.asp?dm=600000";
  // Starts at 1 because dm is already the first item, which brings the total to exactly
  // kMaxQueryItems.
  for (std::size_t i = 1; i < kMaxQueryItems; ++i) query += "&p" + std::to_string(i) + "=1";
  EXPECT_FALSE(checkRequestTarget(query)) << "exactly the most items";
  EXPECT_FALSE(checkRequestTarget(query + "&&&")) << "empty items do not count";
  // An item without '=' counts too, so this is one over the limit.
  const auto tooMany = checkRequestTarget(query + "&x");
  ASSERT_TRUE(tooMany);
  EXPECT_EQ(tooMany->status, 400);
}

TEST(RequestHead, ThePathIsDecodedOnceAndThePlusStays) {
  EXPECT_EQ(targetPath("/dm.txt"), "/dm.txt");
  EXPECT_EQ(targetPath("/obv.asp?dm=600000"), "/obv.asp");
  EXPECT_EQ(targetPath("/%64m.txt"), "/dm.txt");
  // The plus is a blank only in queries, so a path keeps it, whether written plainly or as %2B.
  EXPECT_EQ(targetPath("/a+b%2Bc"), "/a+b+c");
  // %25 gives '%', and the "%2e" this forms is not decoded a second time.
  EXPECT_EQ(targetPath("/%252e%252e/x"), "/%2e%2e/x");
  // The NUL stays in the 13-byte path, so it cannot compare equal to "/dm.txt".
  EXPECT_EQ(targetPath("/dm.txt%00.html"), std::string("/dm.txt\0.html", 13));
  EXPECT_EQ(targetPath("/bad%zz%4"), "/bad%zz%4");
  // The target is split at a literal '?' before decoding, so an encoded one remains part of the
  // path.
  EXPECT_EQ(targetPath("/obv.asp%3Fdm=600000"), "/obv.asp?dm=600000");
  // The query starts after the first '?'; later ones belong to its text.
  EXPECT_EQ(targetQuery("/obv.asp?dm=600000?x"), "dm=600000?x");
  EXPECT_EQ(targetQuery("/dm.txt"), "");
}

}  // namespace
}  // namespace server
