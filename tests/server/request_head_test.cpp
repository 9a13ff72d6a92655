/*
 * Checks how a request target is limited in size and split into authority, path and query. An
 * empty result from the target check means accepted; otherwise it carries the status to answer
 * with. The path cases pin down the order of work: the authority is dropped, the query is cut off,
 * and only then is the path percent-decoded, once.
 */
#include "server/request_head.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace server {
namespace {

TEST(RequestHead, TargetsTooLongOrOfTooManyItemsAreRefused) {
  EXPECT_FALSE(checkRequestTarget("/obv.asp?dm=600000"));
  // The slash counts too: 1 + (kMaxTargetBytes - 1) is exactly the limit and passes, while one
  // more byte gives 414.
  EXPECT_FALSE(checkRequestTarget("/" + std::string(kMaxTargetBytes - 1, 'a')));
  const auto tooLong = checkRequestTarget("/" + std::string(kMaxTargetBytes, 'a'));
  ASSERT_TRUE(tooLong);
  EXPECT_EQ(tooLong->status, 414);

  std::string query = "/obv.asp?dm=600000";
  // Counting starts at 1 because dm is already the first item, so the query ends with exactly
  // kMaxQueryItems.
  for (std::size_t i = 1; i < kMaxQueryItems; ++i) query += "&p" + std::to_string(i) + "=1";
  EXPECT_FALSE(checkRequestTarget(query)) << "exactly the most items";
  EXPECT_FALSE(checkRequestTarget(query + "&&&")) << "empty items do not count";
  const auto tooMany = checkRequestTarget(query + "&x");
  ASSERT_TRUE(tooMany);
  EXPECT_EQ(tooMany->status, 400);
}

TEST(RequestHead, ThePathIsDecodedOnceAndThePlusStays) {
  EXPECT_EQ(targetPath("/dm.txt"), "/dm.txt");
  EXPECT_EQ(targetPath("/obv.asp?dm=600000"), "/obv.asp");
  EXPECT_EQ(targetPath("/%64m.txt"), "/dm.txt");
  EXPECT_EQ(targetPath("/a+b%2Bc"), "/a+b+c");
  // %25 decodes to a percent sign, leaving the text %2e%2e; a second decoding would turn it into
  // "..".
  EXPECT_EQ(targetPath("/%252e%252e/x"), "/%2e%2e/x");
  // The length is given because the literal holds a NUL: 7 bytes, the NUL, then 5 make 13.
  EXPECT_EQ(targetPath("/dm.txt%00.html"), std::string("/dm.txt\0.html", 13));
  EXPECT_EQ(targetPath("/bad%zz%4"), "/bad%zz%4");
  // An encoded question mark does not start a query, as the split looks only at the raw target.
  EXPECT_EQ(targetPath("/obv.asp%3Fdm=600000"), "/obv.asp?dm=600000");
  EXPECT_EQ(targetQuery("/obv.asp?dm=600000?x"), "dm=600000?x");
  EXPECT_EQ(targetQuery("/dm.txt"), "");
}

// An absolute-form target (RFC 9112 3.2.2: a server must accept it) is served like its path.
TEST(RequestHead, AnAbsoluteFormTargetIsReadAsThePathAfterItsAuthority) {
  EXPECT_EQ(targetPath("http://127.0.0.1:8618/dm.txt"), "/dm.txt");
  EXPECT_EQ(targetPath("HTTPS://q.example/obv.asp?dm=600000"), "/obv.asp");
  EXPECT_EQ(targetQuery("http://q.example/obv.asp?dm=600000"), "dm=600000");
  EXPECT_EQ(targetPath("http://q.example"), "/");
  EXPECT_EQ(targetPath("http://q.example?dm=1"), "/");
  EXPECT_EQ(targetQuery("http://q.example?dm=1"), "dm=1");
  EXPECT_EQ(targetPath("http://127.0.0.1/../secret.txt"), "/../secret.txt");
  EXPECT_EQ(targetPath("http://[::1]:8618/%64m.txt"), "/dm.txt");
  // Other schemes are no authority: the target stays a path of its own.
  EXPECT_EQ(targetPath("file:///etc/passwd"), "file:///etc/passwd");
  EXPECT_EQ(targetPath("/a?b=http://c/d"), "/a");
  const auto absolute = splitAbsoluteTarget("http://u@h:1/p?q");
  ASSERT_TRUE(absolute);
  EXPECT_EQ(absolute->authority, "u@h:1");
  EXPECT_EQ(absolute->rest, "/p?q");
  EXPECT_FALSE(splitAbsoluteTarget("/dm.txt"));
  EXPECT_FALSE(splitAbsoluteTarget("ftp://h/p"));
}

}  // namespace
}  // namespace server
