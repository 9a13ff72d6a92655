#pragma once

#include <concepts>
#include <string>
#include <utility>

namespace base {

// The status of an outcome whose failures are not told apart.
enum class OutcomeStatus { Ok, Failed };

// Success, or a failure with its reason in words for the user (empty where the status says all
// there is). Where callers branch on the kind of failure, `Status` is an enum of the kinds, with
// Ok for success. The reason is UTF-8 unless `Text` says otherwise: the window's code keeps
// QString there (info/qt_outcome.h), so that a reason is shown exactly as it was made. Made
// only by success() and failure(): there is no default.
template <class Status = OutcomeStatus, class Text = std::string>
class BasicOutcome {
 public:
  static BasicOutcome success() { return BasicOutcome(Status::Ok, Text()); }
  static BasicOutcome failure(Text reason) {
    static_assert(std::same_as<Status, OutcomeStatus>, "this kind of failure needs its status");
    return BasicOutcome(Status::Failed, std::move(reason));
  }
  // `status` is one of the failures, not Ok.
  static BasicOutcome failure(Status status, Text reason) {
    return BasicOutcome(status, std::move(reason));
  }

  bool ok() const { return m_status == Status::Ok; }
  Status status() const { return m_status; }
  const Text& reason() const { return m_reason; }

 private:
  BasicOutcome(Status status, Text reason) : m_status(status), m_reason(std::move(reason)) {}

  Status m_status;
  Text m_reason;
};

using Outcome = BasicOutcome<>;

// An outcome with a value: what the call made, on success. A failure holds a default value,
// unless the function that made it says it hands something back there (the storage it was
// given, say).
template <class T, class Status = OutcomeStatus, class Text = std::string>
class Result : public BasicOutcome<Status, Text> {
  using Plain = BasicOutcome<Status, Text>;

 public:
  static Result success(T made) { return Result(Plain::success(), std::move(made)); }
  static Result failure(Text reason, T made = T()) {
    return Result(Plain::failure(std::move(reason)), std::move(made));
  }
  static Result failure(Status status, Text reason, T made = T()) {
    return Result(Plain::failure(status, std::move(reason)), std::move(made));
  }

  T& value() & { return m_value; }
  const T& value() const& { return m_value; }
  T&& value() && { return std::move(m_value); }

 private:
  Result(Plain outcome, T made) : Plain(std::move(outcome)), m_value(std::move(made)) {}

  T m_value;
};

}  // namespace base
