#pragma once

// Runs a piece of a test in a forked child: its peak memory is measured there alone, and a
// hang or a crash ends only the child, which the test then reports.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

namespace testing_support {

// Under AddressSanitizer the heap has redzones, a quarantine and shadow memory: resident sizes
// then say nothing about the program's own use, and memory bounds are not checked.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kPeakMemoryMeaningful = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kPeakMemoryMeaningful = false;
#else
inline constexpr bool kPeakMemoryMeaningful = true;
#endif
#else
inline constexpr bool kPeakMemoryMeaningful = true;
#endif

struct ChildRun {
  bool finished = false;   // the body returned (no crash, no watchdog)
  std::string failure;     // why not, when not finished
  std::string output;      // what the body returned
  long peakGrowthKiB = 0;  // VmHWM at the end minus VmRSS at the start of the body
};

// A field of /proc/self/status in KiB ("VmRSS:", "VmHWM:"), -1 when missing.
inline long procStatusKiB(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::strlen(key)));
  return -1;
}

// Sets the peak resident size (VmHWM) back to the current one.
inline bool resetPeakMemory() {
  const int fd = ::open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::write(fd, "5", 1) == 1;
  ::close(fd);
  return ok;
}

// In the child: VmRSS when the body started, and the peak growth since then.
inline long childBaselineKiB = 0;
inline long peakGrowthSoFarKiB() { return procStatusKiB("VmHWM:") - childBaselineKiB; }

// Runs `body` in a child that SIGALRM ends after `watchdogSeconds`. The child resets its peak
// memory just before `body` and reads it just after; `body`'s text comes back through a pipe.
inline ChildRun runInChild(const std::function<std::string()>& body, unsigned watchdogSeconds) {
  ChildRun run;
  int fds[2];
  if (::pipe(fds) != 0) {
    run.failure = std::string("pipe: ") + std::strerror(errno);
    return run;
  }
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) {
    run.failure = std::string("fork: ") + std::strerror(errno);
    ::close(fds[0]);
    ::close(fds[1]);
    return run;
  }
  if (child == 0) {
    ::close(fds[0]);
    ::signal(SIGALRM, SIG_DFL);
    ::alarm(watchdogSeconds);
    std::string text;
    if (!resetPeakMemory()) {
      text = "!clear_refs refused";
    } else {
      childBaselineKiB = procStatusKiB("VmRSS:");
      std::string output = body();
      text = std::to_string(peakGrowthSoFarKiB()) + "\n" + output;
    }
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
      const ssize_t written = ::write(fds[1], p, left);
      if (written <= 0) break;
      p += written;
      left -= static_cast<std::size_t>(written);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t count = ::read(fds[0], buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    text.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) {
    run.failure = WTERMSIG(status) == SIGALRM
                      ? "no result within " + std::to_string(watchdogSeconds) + " s (watchdog)"
                      : "ended by signal " + std::to_string(WTERMSIG(status));
    return run;
  }
  if (text.starts_with("!")) {
    run.failure = text.substr(1);
    return run;
  }
  const std::size_t lineEnd = text.find('\n');
  if (lineEnd == std::string::npos) {
    run.failure = "no report from the child";
    return run;
  }
  run.finished = true;
  run.peakGrowthKiB = std::stol(text.substr(0, lineEnd));
  run.output = text.substr(lineEnd + 1);
  return run;
}

}  // namespace testing_support
