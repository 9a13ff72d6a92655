#pragma once

// Qt's QTRY_* macros report a timeout to QTest's own log and return, which a GoogleTest run
// never sees: the test would pass. These versions wait the same way (events processed, the
// condition polled) and fail the GoogleTest test when the time runs out.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>

namespace quorvel_testing {

// Runs the event loop until `condition` holds or `timeoutMs` have passed. The loop runs
// without pauses (QTest::qWait), so work that goes one event-loop turn at a time keeps its pace.
template <typename Condition>
bool waitUntil(Condition condition, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.elapsed() >= timeoutMs) return condition();
    QTest::qWait(5);
  }
  return true;
}

}  // namespace quorvel_testing

#undef QTRY_VERIFY_WITH_TIMEOUT
#define QTRY_VERIFY_WITH_TIMEOUT(expr, timeout)                                                 \
  ASSERT_TRUE(::quorvel_testing::waitUntil([&]() { return static_cast<bool>(expr); }, timeout)) \
      << "waited " << (timeout) << " ms for: " #expr

#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, 5000)

#undef QTRY_COMPARE_WITH_TIMEOUT
#define QTRY_COMPARE_WITH_TIMEOUT(actual, expected, timeout)                         \
  do {                                                                               \
    ::quorvel_testing::waitUntil([&]() { return (actual) == (expected); }, timeout); \
    ASSERT_EQ(actual, expected) << "after waiting " << (timeout) << " ms";           \
  } while (false)

#undef QTRY_COMPARE
#define QTRY_COMPARE(actual, expected) QTRY_COMPARE_WITH_TIMEOUT(actual, expected, 5000)
