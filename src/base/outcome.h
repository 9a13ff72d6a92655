#pragma once

#include <concepts>
#include <string>
#include <utility>

namespace base {

// The status of an outcome whose failures are not told apart.
enum class OutcomeStatus { Ok, Failed };

// Success, or a failure with its reason in words for the user (UTF-8; empty where the status
// says all there is). Where callers branch on the kind of failure, `Status` is an enum of the
// kinds, with Ok for success. Made only by success() and failure(): there is no default.
template <class Status = OutcomeStatus>
class BasicOutcome {
 public:
  static BasicOutcome success() { return BasicOutcome(Status::Ok, {}); }
  static BasicOutcome failure(std::string reason) {
    static_assert(std::same_as<Status, OutcomeStatus>, "this kind of failure needs its status");
    return BasicOutcome(Status::Failed, std::move(reason));
  }
  // `status` is one of the failures, not Ok.
  static BasicOutcome failure(Status status, std::string reason) {
    return BasicOutcome(status, std::move(reason));
  }

  bool ok() const { return m_status == Status::Ok; }
  Status status() const { return m_status; }
  const std::string& reason() const { return m_reason; }

 private:
  BasicOutcome(Status status, std::string reason) : m_status(status), m_reason(std::move(reason)) {}

  Status m_status;
  std::string m_reason;
};

using Outcome = BasicOutcome<>;

// An outcome with a value: what the call made, on success. A failure holds a default value,
// unless the function that made it says it hands something back there (the storage it was
// given, say).
template <class T, class Status = OutcomeStatus>
class Result : public BasicOutcome<Status> {
 public:
  static Result success(T value) {
    return Result(BasicOutcome<Status>::success(), std::move(value));
  }
  static Result failure(std::string reason, T value = T()) {
    return Result(BasicOutcome<Status>::failure(std::move(reason)), std::move(value));
  }
  static Result failure(Status status, std::string reason, T value = T()) {
    return Result(BasicOutcome<Status>::failure(status, std::move(reason)), std::move(value));
  }

  T& value() & { return m_value; }
  const T& value() const& { return m_value; }
  T&& value() && { return std::move(m_value); }

 private:
  Result(BasicOutcome<Status> outcome, T value)
      : BasicOutcome<Status>(std::move(outcome)), m_value(std::move(value)) {}

  T m_value;
};

}  // namespace base
