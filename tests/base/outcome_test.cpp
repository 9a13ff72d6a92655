// Outcomes and results: success, or a failure with its kind and its reason for the user; a
// result's value on success, and what a failure hands back.
#include "base/outcome.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace base {
namespace {

// Stands in for a caller's own status type. A success reports its Ok, so a failure needs one of
// the other values.
enum class Opening { Ok, Missing, Refused };

// An empty reason does not turn a failure into a success: ok() has to follow the status, not the
// text.
TEST(Outcome, SuccessAndFailure) {
  struct Case {
    const char* name;
    Outcome outcome;
    bool ok;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"success", Outcome::success(), true, ""},
      {"failure", Outcome::failure("无法写入 set.ini：No space left on device"), false,
       "无法写入 set.ini：No space left on device"},
      {"failure without a reason", Outcome::failure(""), false, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.outcome.ok(), c.ok) << c.name;
    EXPECT_EQ(c.outcome.status(), c.ok ? OutcomeStatus::Ok : OutcomeStatus::Failed) << c.name;
    EXPECT_EQ(c.outcome.reason(), c.reason) << c.name;
  }
}

// A failure made without a third argument holds an empty string as its value, while one made with
// it hands that argument back, here "storage". The value can thus be read in either state.
TEST(Outcome, ResultsKeepTheirStatusReasonAndValue) {
  using Read = Result<std::string, Opening>;
  struct Case {
    const char* name;
    std::function<Read()> make;
    bool ok;
    Opening status;
    std::string reason, value;
  };
  const std::vector<Case> cases = {
      {"success", [] { return Read::success("bytes"); }, true, Opening::Ok, "", "bytes"},
      {"failure", [] { return Read::failure(Opening::Refused, "Permission denied"); }, false,
       Opening::Refused, "Permission denied", ""},
      {"failure without a reason", [] { return Read::failure(Opening::Missing, ""); }, false,
       Opening::Missing, "", ""},
      {"failure handing back", [] { return Read::failure(Opening::Missing, "", "storage"); }, false,
       Opening::Missing, "", "storage"},
  };
  for (const Case& c : cases) {
    const Read read = c.make();
    EXPECT_EQ(read.ok(), c.ok) << c.name;
    EXPECT_EQ(read.status(), c.status) << c.name;
    EXPECT_EQ(read.reason(), c.reason) << c.name;
    EXPECT_EQ(read.value(), c.value) << c.name;
    // Seen as the plain outcome it also is.
    const BasicOutcome<Opening>& outcome = read;
    // The reference binds to the result itself, so code that only needs the status and reason can
    // take a result of any value type.
    EXPECT_EQ(outcome.ok(), c.ok) << c.name;
  }

  // With no status type named, Result falls back to OutcomeStatus.
  const Result<int> failed = Result<int>::failure("服务器地址无效", 7);
  EXPECT_EQ(failed.status(), OutcomeStatus::Failed);
  EXPECT_EQ(failed.value(), 7);
}

// The window's code keeps its reasons in its own text type, unconverted.
TEST(Outcome, ReasonsOfAnotherTextType) {
  using Text = std::u16string;
  // Half of a surrogate pair has no valid UTF-8 form, so a detour through UTF-8 would alter it and
  // the comparison below would fail.
  const std::u16string halfPair(1, u'\xD800');
  const auto outcome = BasicOutcome<OutcomeStatus, Text>::failure(u"无法写入 " + halfPair);
  EXPECT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.reason(), u"无法写入 " + halfPair);
  // The extra parentheses keep the preprocessor from splitting the macro argument at the comma
  // between the template arguments.
  EXPECT_TRUE((BasicOutcome<OutcomeStatus, Text>::success().reason().empty()));
  const auto result = Result<int, Opening, Text>::failure(Opening::Refused, u"拒绝", -1);
  EXPECT_EQ(result.status(), Opening::Refused);
  EXPECT_EQ(result.reason(), u"拒绝");
  EXPECT_EQ(result.value(), -1);
}

// A unique_ptr cannot be copied, so this compiles only if value() gives a reference to assign
// through and moves from an expiring result.
TEST(Outcome, ValuesMoveOutOfAResult) {
  auto result = Result<std::unique_ptr<int>>::success(std::make_unique<int>(5));
  result.value() = std::make_unique<int>(6);
  const std::unique_ptr<int> taken = std::move(result).value();
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(*taken, 6);
}

}  // namespace
}  // namespace base
