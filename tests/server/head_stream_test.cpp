#include "server/head_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace server {
namespace {

using namespace std::string_literals;

std::string get(std::string_view target, std::string_view fields = {}) {
  return "GET " + std::string(target) + " HTTP/1.1\r\nHost: a\r\n" + std::string(fields) + "\r\n";
}

// The statuses of the heads in `bytes` (0: accepted), taken in order for the targets the
// library would parse, fed in pieces of `piece` bytes.
std::vector<int> statuses(std::string_view bytes, const std::vector<std::string>& targets,
                          std::size_t piece) {
  HeadStream stream(kMaxHeadBytes);
  for (std::size_t at = 0; at < bytes.size(); at += piece) stream.receive(bytes.substr(at, piece));
  std::vector<int> result;
  for (const std::string& target : targets) {
    const HeadVerdict verdict = stream.verdictFor(target);
    result.push_back(verdict.refusal ? verdict.refusal->status : 0);
  }
  EXPECT_EQ(stream.waiting(), 0u);
  return result;
}

struct StreamCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> targets;  // of the heads the library parses, in order
  std::vector<int> statuses;
};

// However the bytes come (all at once, in pieces, one at a time), the heads are cut where the
// library cuts them, and nothing after a refused head or a head with a body is a head.
TEST(HeadStream, CutsHeadsWhereTheLibraryDoesAndStopsAfterARefusalOrABody) {
  const std::string hidden = get("/hidden");
  const std::vector<StreamCase> cases{
      {"One", get("/dm.txt"), {"/dm.txt"}, {0}},
      {"Pipelined", get("/a") + get("/b") + get("/c"), {"/a", "/b", "/c"}, {0, 0, 0}},
      {"EmptyLinesBefore", "\r\n\n\r\n" + get("/a"), {"/a"}, {0}},
      {"LineFeeds",
       "GET /a HTTP/1.1\nHost: a\n\nGET /b HTTP/1.1\nHost: a\n\n",
       {"/a", "/b"},
       {0, 0}},
      {"FoldedLengthHidesRequests",
       "GET /a HTTP/1.1\nHost:a\nContent-Length:\n " + std::to_string(hidden.size()) + "\n\n" +
           hidden,
       {"/a"},
       {400}},
      {"NulLineHidesRequests",
       "GET /a HTTP/1.1\nHost:a\n\0Content-Length: "s + std::to_string(hidden.size()) + "\n\n" +
           hidden,
       {"/a"},
       {400}},
      {"BodyIsNoHead", get("/a", "Content-Length: 5\r\n") + hidden, {"/a"}, {0}},
      {"ChunkedBodyIsNoHead",
       get("/a", "Transfer-Encoding: chunked\r\n") + "0\r\n\r\n" + hidden,
       {"/a"},
       {0}},
      {"NothingAfterARefusal",
       get("/a") + get("/b", "X: 1\r\n 2\r\n") + hidden,
       {"/a", "/b"},
       {0, 400}},
      {"AnotherTarget", get("/a"), {"/b"}, {400}},
      {"NotSeen", "", {"/a"}, {500}},
      {"HalfAHead", get("/a") + "GET /b HTTP/1.1\r\nHo", {"/a"}, {0}},
      {"TooLarge", "GET /a HTTP/1.1\r\n" + std::string(kMaxHeadBytes, 'x'), {"/a"}, {431}},
  };
  for (const StreamCase& c : cases) {
    for (const std::size_t piece : {c.bytes.size() + 1, std::size_t{7}, std::size_t{1}}) {
      EXPECT_EQ(statuses(c.bytes, c.targets, piece), c.statuses)
          << c.name << " in pieces of " << piece;
    }
  }
}

TEST(HeadStream, KeepsNoMoreThanOneHeadOfTheBytesItIsGiven) {
  HeadStream stream(kMaxHeadBytes);
  // A body of a megabyte behind a head that announces it is not kept.
  stream.receive(get("/a", "Content-Length: 1048576\r\n"));
  for (int i = 0; i < 1024; ++i) stream.receive(std::string(1024, 'G'));
  EXPECT_EQ(stream.waiting(), 1u);
  const HeadVerdict verdict = stream.verdictFor("/a");
  EXPECT_FALSE(verdict.refusal);
  EXPECT_EQ(verdict.body, BodyFraming::Length);
  stream.receive(get("/b"));
  EXPECT_EQ(stream.waiting(), 0u) << "a request after the body was read as a head";
}

}  // namespace
}  // namespace server
