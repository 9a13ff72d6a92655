/*
 * Calls the request handler and its two helpers, the stock code check and the query parser, as
 * plain functions, with no socket in between. A handler test builds a temporary server directory,
 * changes its files, then passes the directory's config with a method, path and already split
 * query to handleRequest and inspects the reply. Changes to files must come before the call whose
 * reply they are meant to affect. The parser tests matter to the code tests, because duplicates,
 * NULs and half-decoded escapes that the parser lets through are what the handler has to refuse.
 */
#include "server/request_handler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text_decoding.h"
#include "server/server_files.h"

namespace server {
namespace {

using testing::ServerFiles;
using testing::writeBytes;

// An element's whole text as it stands in the markup: ">text<".
std::string elementText(const std::string& text) {
  // A date passed here matches only as the complete text of an element, not as part of a longer
  // text or an attribute.
  std::string markup = ">";
  markup += text;
  markup += '<';
  return markup;
}

// Compares names exactly, case included, and returns the first match. A missing header gives an
// empty string, the same as a header with an empty value, so callers compare with a non-empty
// text.
std::string headerOf(const Reply& reply, const std::string& name) {
  for (const auto& [key, value] : reply.headers) {
    if (key == name) return value;
  }
  return {};
}

// --- dm.txt ----------------------------------------------------------------------------------

TEST(CodeTableRequest, ServesTheStoredBytesWithoutConversion) {
  const ServerFiles files;
  const Reply reply = handleRequest(files.config(), "GET", "/dm.txt", {});
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.contentType, "text/plain");
  EXPECT_EQ(reply.body, testing::codeTableFixture());
  // Guards the fixture as well: if the stored table were itself valid UTF-8, the comparison above
  // would pass without showing that conversion is left out.
  EXPECT_FALSE(base::isValidUtf8(reply.body)) << "the GB18030 bytes went out re-encoded";
}

TEST(CodeTableRequest, HeadAnswersLikeGet) {
  const ServerFiles files;
  const Reply get = handleRequest(files.config(), "GET", "/dm.txt", {});
  const Reply head = handleRequest(files.config(), "HEAD", "/dm.txt", {});
  EXPECT_EQ(head.status, get.status);
  // At this level the HEAD reply still holds a body as long as the one for GET, so a caller can
  // take the length from it.
  EXPECT_EQ(head.body.size(), get.body.size());
}

TEST(CodeTableRequest, MissingOrNotAFileIs404) {
  const ServerFiles files;
  // Removing the file also frees its name for the directory created further down; create_directory
  // would fail while a regular file holds it.
  testing::fs::remove(files.root() / "dm.txt");
  Reply reply = handleRequest(files.config(), "GET", "/dm.txt", {});
  EXPECT_EQ(reply.status, 404);
  EXPECT_EQ(reply.contentType, "text/html; charset=utf-8");

  // The path exists again, but as a directory, so a handler that tested for existence alone would
  // not answer 404.
  testing::fs::create_directory(files.root() / "dm.txt");
  reply = handleRequest(files.config(), "GET", "/dm.txt", {});
  EXPECT_EQ(reply.status, 404);
}

TEST(CodeTableRequest, OversizedFileIsRefused) {
  const ServerFiles files;
  // One byte over the limit, the smallest size that must be refused. Growing the file this way
  // fills it with zero bytes without writing them out.
  testing::fs::resize_file(files.root() / "dm.txt", kCodeTableLimit + 1);  // sparse
  const Reply reply = handleRequest(files.config(), "GET", "/dm.txt", {});
  EXPECT_EQ(reply.status, 500);
  // The refusal is a short page; a reply carrying the start of the table would exceed this bound.
  EXPECT_LT(reply.body.size(), 4096u);
}

// --- obv.asp: the code ------------------------------------------------------------------------

struct BadQueryCase {
  // Becomes the last part of the test's name through the generator lambda, so it must be unique in
  // the list and made of letters, digits or underscores.
  const char* name;
  // The items as they stand after decoding; the parser is not run on them.
  QueryItems query;
};

class ObvBadQuery : public ::testing::TestWithParam<BadQueryCase> {};

// Next to the quote directory lie files that a code used as a path would reach:
// ../etc -> DIR/root/etc.txt, 600000/../x -> DIR/root/quotes/x.txt (through the directory
// 600000). Every one of these queries is refused before any file is looked at.
TEST_P(ObvBadQuery, Is400) {
  const ServerFiles files;
  const std::string quote = testing::readBytes(files.quotes() / "600000.txt");
  writeBytes(files.root() / "etc.txt", quote);
  writeBytes(files.quotes() / "x.txt", quote);
  // This file and the three after it bear the names that refused codes would lead to, so a handler
  // that skipped the check would find a readable quote file and answer 200 instead of 400.
  writeBytes(files.quotes() / "60000.txt", quote);
  writeBytes(files.quotes() / "6000001.txt", quote);
  writeBytes(files.quotes() / "abcdef.txt", quote);
  // The name that an empty code produces once the extension is appended.
  writeBytes(files.quotes() / ".txt", quote);
  // On POSIX systems "600000/../x.txt" resolves only if 600000 exists as a directory; without it
  // the lookup would fail for the wrong reason.
  testing::fs::create_directory(files.quotes() / "600000");

  const Reply reply = handleRequest(files.config(), "GET", "/obv.asp", GetParam().query);
  EXPECT_EQ(reply.status, 400);
  EXPECT_EQ(reply.contentType, "text/html; charset=utf-8");
  EXPECT_NE(reply.body.find("<title>400 "), std::string::npos);
  EXPECT_EQ(reply.body.find("<svg"), std::string::npos);
  EXPECT_TRUE(base::isValidUtf8(reply.body));
}

// Several values are six bytes long on purpose ("abcdef", "../etc", " 60000", "+60000", "6e0000",
// and "60000" with a NUL), so a length check alone would accept them. Six full-width digits are
// six characters but 18 bytes in UTF-8. Strings holding a NUL are given with an explicit length,
// since construction from a plain literal would stop at the NUL. TwoCodes is refused although both
// values are equal and valid: exactly one dm item is required.
INSTANTIATE_TEST_SUITE_P(
    Codes, ObvBadQuery,
    ::testing::Values(BadQueryCase{"FiveDigits", {{"dm", "60000"}}},
                      BadQueryCase{"SevenDigits", {{"dm", "6000001"}}},
                      BadQueryCase{"SixLetters", {{"dm", "abcdef"}}},
                      BadQueryCase{"ParentDirectory", {{"dm", "../etc"}}},
                      BadQueryCase{"CodeThenParentDirectory", {{"dm", "600000/../x"}}},
                      BadQueryCase{"EmptyCode", {{"dm", ""}}}, BadQueryCase{"NoCode", {}},
                      BadQueryCase{"OtherKeyOnly", {{"code", "600000"}}},
                      BadQueryCase{"TwoCodes", {{"dm", "600000"}, {"dm", "600000"}}},
                      BadQueryCase{"FullWidthFiveDigits", {{"dm", "６００００"}}},
                      BadQueryCase{"FullWidthSixDigits", {{"dm", "６０００００"}}},
                      BadQueryCase{"ArabicIndicDigits", {{"dm", "٦٠٠٠٠٠"}}},
                      BadQueryCase{"LeadingBlank", {{"dm", " 60000"}}},
                      BadQueryCase{"TrailingBlank", {{"dm", "600000 "}}},
                      BadQueryCase{"Sign", {{"dm", "+60000"}}},
                      BadQueryCase{"EmbeddedNul", {{"dm", std::string("60000\0", 6)}}},
                      BadQueryCase{"Exponent", {{"dm", "6e0000"}}},
                      // Paths, as they are after the query is decoded once.
                      BadQueryCase{"ParentsToEtcPasswd", {{"dm", "../../etc/passwd"}}},
                      BadQueryCase{"StillEncoded", {{"dm", "%2e%2e%2fetc"}}},
                      BadQueryCase{"EncodedDigits", {{"dm", "%36%30%30%30%30%30"}}},
                      BadQueryCase{"Backslashes", {{"dm", "..\\..\\etc"}}},
                      BadQueryCase{"AbsolutePath", {{"dm", "/etc/passwd"}}},
                      BadQueryCase{"CodeThenNul", {{"dm", std::string("600000\0", 7)}}},
                      BadQueryCase{"CodeNulPath", {{"dm", std::string("600000\0/../etc", 14)}}},
                      BadQueryCase{"CodeWithExtension", {{"dm", "600000.txt"}}},
                      BadQueryCase{"CodeAsDirectory", {{"dm", "600000/"}}}),
    [](const ::testing::TestParamInfo<BadQueryCase>& testCase) { return testCase.param.name; });

TEST(StockCode, OnlySixAsciiDigits) {
  EXPECT_TRUE(isStockCode("600000"));
  // Leading zeros belong to the code; it is checked as text, not as a number.
  EXPECT_TRUE(isStockCode("000001"));
  EXPECT_FALSE(isStockCode("60000"));
  EXPECT_FALSE(isStockCode("60000a"));
  // '/' is 0x2F, one below '0' (0x30), and ':' is 0x3A, one above '9' (0x39), so a range check off
  // by one at either end fails here.
  EXPECT_FALSE(isStockCode("/00000"));  // the characters next to '0' and '9'
  EXPECT_FALSE(isStockCode(":00000"));
}

// --- obv.asp: the page ------------------------------------------------------------------------

TEST(ObvRequest, PageOfAStockWithItsFile) {
  const ServerFiles files;
  const Reply reply = handleRequest(files.config(), "GET", "/obv.asp", {{"dm", "600000"}});
  // Stops the test on an error reply, whose body would only make the checks below fail as well.
  ASSERT_EQ(reply.status, 200);
  EXPECT_EQ(reply.contentType, "text/html; charset=utf-8");
  EXPECT_TRUE(base::isValidUtf8(reply.body));
  // The title carries the code alone; the stock's name appears in the heading.
  EXPECT_NE(reply.body.find("<title>600000 能量K线</title>"), std::string::npos);
  EXPECT_NE(reply.body.find("<svg"), std::string::npos);
  // The name from the GB18030 code table, decoded for the UTF-8 page.
  EXPECT_NE(reply.body.find("<h1>600000 浦发银行 能量K线</h1>"), std::string::npos);
  EXPECT_EQ(headerOf(reply, "Cache-Control"), "no-cache");
}

TEST(ObvRequest, ShowsTheNewest250Bars) {
  const ServerFiles files;  // 600000.txt has 300 bars: the page starts at bar 50
  const Reply reply = handleRequest(files.config(), "GET", "/obv.asp", {{"dm", "600000"}});
  ASSERT_EQ(reply.status, 200);
  // 300 bars less the 250 shown leaves 50, so bars 50 to 299 (counted from 0) are on the page and
  // bar 49 is the newest one left out.
  EXPECT_NE(reply.body.find("最近 250 根K线"), std::string::npos);
  EXPECT_NE(reply.body.find(elementText(testing::dateOfBar(50))), std::string::npos);
  EXPECT_NE(reply.body.find(elementText(testing::dateOfBar(299))), std::string::npos);
  // Searches for the bare date, not the element text, so the date may not appear anywhere in the
  // page, attributes included.
  EXPECT_EQ(reply.body.find(testing::dateOfBar(49)), std::string::npos);
  EXPECT_EQ(reply.body.find(testing::dateOfBar(0)), std::string::npos);
}

TEST(ObvRequest, CodeFoundByItsNumberAndAStockWithoutName) {
  const ServerFiles files;
  const std::string quote = testing::readBytes(files.quotes() / "600000.txt");
  // The quote text does not name its stock, so a copy of another stock's file serves under any
  // code.
  writeBytes(files.quotes() / "000001.txt", quote);  // in the table as "1"
  writeBytes(files.quotes() / "600036.txt", quote);  // not in the table
  Reply reply = handleRequest(files.config(), "GET", "/obv.asp", {{"dm", "000001"}});
  ASSERT_EQ(reply.status, 200);
  // The table's "1" has to match the requested "000001", while the heading keeps the six digits as
  // requested.
  EXPECT_NE(reply.body.find("<h1>000001 平安银行 能量K线</h1>"), std::string::npos);

  reply = handleRequest(files.config(), "GET", "/obv.asp", {{"dm", "600036"}});
  ASSERT_EQ(reply.status, 200);
  // Without a name the heading closes up to a single blank between the code and the label.
  EXPECT_NE(reply.body.find("<h1>600036 能量K线</h1>"), std::string::npos);
}

TEST(ObvRequest, OtherQueryItemsAreIgnored) {
  const ServerFiles files;
  const Reply reply =
      handleRequest(files.config(), "GET", "/obv.asp", {{"_", "1715000000"}, {"dm", "600000"}});
  EXPECT_EQ(reply.status, 200);
}

TEST(ObvRequest, NamesFromTheCodeTableAreEscaped) {
  const ServerFiles files;
  // Replaces the fixture's table, so the name of 600000 now comes from this row and contains four
  // characters that are special in HTML: <, >, & and ".
  writeBytes(files.root() / "dm.txt",
             "0,header\tx\tx\tx\tx\tx\tx\tx\tx\tx\tx\r\n"
             "600000,<script>alert(1)</script>&\"\tx\tx\tx\tx\tx\tx\tx\tx\tx\tx\r\n");
  const Reply reply = handleRequest(files.config(), "GET", "/obv.asp", {{"dm", "600000"}});
  ASSERT_EQ(reply.status, 200);
  // This also requires that the page has no bare script tag of its own.
  EXPECT_EQ(reply.body.find("<script>"), std::string::npos);
  EXPECT_NE(reply.body.find("&lt;script&gt;alert(1)&lt;/script&gt;&amp;&quot;"), std::string::npos);
}

TEST(ObvRequest, QuoteFileWithoutBarsGivesAPageWithoutChart) {
  const ServerFiles files;
  writeBytes(files.quotes() / "600000.txt", "no bars here\r\n");
  const Reply reply = handleRequest(files.config(), "GET", "/obv.asp", {{"dm", "600000"}});
  // A quote file that exists but yields no bars is still a page with status 200; 404 is kept for a
  // code without a quote file.
  ASSERT_EQ(reply.status, 200);
  EXPECT_NE(reply.body.find("<title>600000 能量K线</title>"), std::string::npos);
  EXPECT_EQ(reply.body.find("<svg"), std::string::npos);
}

TEST(ObvRequest, WorksWithoutCodeTable) {
  const ServerFiles files;
  // The table is optional for this page, although a request for /dm.txt itself then answers 404.
  testing::fs::remove(files.root() / "dm.txt");
  const Reply reply = handleRequest(files.config(), "GET", "/obv.asp", {{"dm", "600000"}});
  ASSERT_EQ(reply.status, 200);
  EXPECT_NE(reply.body.find("<h1>600000 能量K线</h1>"), std::string::npos);
}

TEST(ObvRequest, CodeWithoutQuoteFileIs404) {
  const ServerFiles files;
  writeBytes(files.root() / "600001.txt", "");  // in the root, not in the quote directory
  // A directory with the right name must not count as a quote file.
  testing::fs::create_directory(files.quotes() / "600002.txt");
  for (const char* code : {"600001", "600002"}) {
    const Reply reply = handleRequest(files.config(), "GET", "/obv.asp", {{"dm", code}});
    EXPECT_EQ(reply.status, 404) << code;
    EXPECT_EQ(reply.contentType, "text/html; charset=utf-8");
    EXPECT_NE(reply.body.find("<title>404 "), std::string::npos);
  }
}

// A symbolic link in the quote directory is no quote file, wherever it points: outside (the
// page would show the secret's close, 4242.00), to a quote file beside it, or nowhere.
TEST(ObvRequest, SymbolicLinksInTheQuoteDirectoryAreNotFollowed) {
  const ServerFiles files;
  // The secret is a well-formed quote file with five bars, so following a link to it would give a
  // complete page and not an error.
  writeBytes(files.root() / "secret.txt",
             testing::quoteText(
                 5, [](int) { return 4242.0; }, [](int) { return 1; }));
  // A relative target is resolved from the link's own directory: quotes/../secret.txt is
  // root/secret.txt.
  testing::fs::create_symlink("../secret.txt", files.quotes() / "600001.txt");
  testing::fs::create_symlink(files.root() / "secret.txt", files.quotes() / "600002.txt");
  testing::fs::create_symlink("600000.txt", files.quotes() / "600003.txt");
  testing::fs::create_symlink("missing.txt", files.quotes() / "600004.txt");
  // Reading this device never reaches an end, so a handler that followed the link and read to the
  // end would hang.
  testing::fs::create_symlink("/dev/zero", files.quotes() / "600005.txt");
  testing::fs::create_symlink(files.dir(), files.quotes() / "600006.txt");
  for (const char* code : {"600001", "600002", "600003", "600004", "600005", "600006"}) {
    const Reply reply = handleRequest(files.config(), "GET", "/obv.asp", {{"dm", code}});
    EXPECT_EQ(reply.status, 404) << code;
    // For 600003 this proves little, as its target holds other prices; there the status is the
    // real check.
    EXPECT_EQ(reply.body.find("4242.00"), std::string::npos) << code;
  }
  // The file the links point at is served under its own name.
  testing::fs::rename(files.root() / "secret.txt", files.quotes() / "600007.txt");
  const Reply reply = handleRequest(files.config(), "GET", "/obv.asp", {{"dm", "600007"}});
  EXPECT_EQ(reply.status, 200);
  // Shows that the mark does appear when the file is served, which gives its absence in the loop
  // above a meaning.
  EXPECT_NE(reply.body.find("收盘 4242.00"), std::string::npos);
}

// --- The query text ---------------------------------------------------------------------------

TEST(QueryText, KeepsEveryItemInOrderAndDecodesThem) {
  EXPECT_EQ(parseQuery("dm=600000"), (QueryItems{{"dm", "600000"}}));
  // Duplicates must survive parsing, otherwise the handler could not tell that a code was given
  // twice.
  EXPECT_EQ(parseQuery("dm=600000&dm=600000"), (QueryItems{{"dm", "600000"}, {"dm", "600000"}}));
  // %36 is '6' and %30 is '0'. In a query a plus means a blank, unlike in a path.
  EXPECT_EQ(parseQuery("dm=%36%30%30%30%30%30&x=a+b"),
            (QueryItems{{"dm", "600000"}, {"x", "a b"}}));
  EXPECT_EQ(parseQuery("dm=..%2Fetc"), (QueryItems{{"dm", "../etc"}}));
  // Only the first '=' separates key from value.
  EXPECT_EQ(parseQuery("dm=a=b"), (QueryItems{{"dm", "a=b"}}));
  // "dm" without '=' gets an empty value, the empty piece between the two '&' is dropped, "=1" has
  // an empty key, and nothing follows the last '&'.
  EXPECT_EQ(parseQuery("dm&&=1&"), (QueryItems{{"dm", ""}, {"", "1"}}));
  EXPECT_EQ(parseQuery("%64m=1"), (QueryItems{{"dm", "1"}}));
  EXPECT_EQ(parseQuery(""), QueryItems{});
}

TEST(QueryText, MalformedEscapesStayAsWritten) {
  EXPECT_EQ(parseQuery("dm=%"), (QueryItems{{"dm", "%"}}));
  EXPECT_EQ(parseQuery("dm=%3"), (QueryItems{{"dm", "%3"}}));
  EXPECT_EQ(parseQuery("dm=%zz1"), (QueryItems{{"dm", "%zz1"}}));
  // The first '%' is followed by "%3", which is not two hex digits, so it stays; scanning goes on
  // at "%36", which gives '6'. The resulting "%6" is not decoded again.
  EXPECT_EQ(parseQuery("dm=%%36"), (QueryItems{{"dm", "%6"}}));
  // %00 is a well-formed escape and yields a real NUL, so the value is six bytes long; the
  // explicit length keeps that NUL in the expected string.
  EXPECT_EQ(parseQuery("dm=60000%00"), (QueryItems{{"dm", std::string("60000\0", 6)}}));
}

// --- Other paths and methods ------------------------------------------------------------------

TEST(OtherRequests, UnknownPathsAre404) {
  const ServerFiles files;
  // Paths are matched whole and with case, so a trailing slash, capitals or a missing first slash
  // is enough for 404. The query holds a valid code, which leaves the path as the only reason.
  for (const char* path :
       {"/", "/index.html", "/600000.txt", "/quotes/600000.txt", "/root/dm.txt", "/dm.txt/",
        "/DM.TXT", "/obv.asp/600000", "dm.txt", "/../root/dm.txt", ""}) {
    const Reply reply = handleRequest(files.config(), "GET", path, {{"dm", "600000"}});
    EXPECT_EQ(reply.status, 404) << path;
    EXPECT_EQ(reply.contentType, "text/html; charset=utf-8") << path;
  }
}

TEST(OtherRequests, OtherMethodsAre405) {
  const ServerFiles files;
  // Method names are case-sensitive in HTTP, so "get" is refused like any other unknown method.
  for (const char* method : {"POST", "PUT", "DELETE", "OPTIONS", "PATCH", "get", ""}) {
    for (const char* path : {"/dm.txt", "/obv.asp"}) {
      const Reply reply = handleRequest(files.config(), method, path, {{"dm", "600000"}});
      EXPECT_EQ(reply.status, 405) << method << " " << path;
      // HTTP requires a 405 answer to list the methods that the resource does allow.
      EXPECT_EQ(headerOf(reply, "Allow"), "GET, HEAD");
    }
  }
}

}  // namespace
}  // namespace server
