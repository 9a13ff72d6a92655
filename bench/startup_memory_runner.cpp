// Start-up and peak memory of the main window, beside their floor, under a real display
// (bench/measure_everyday.sh runs it on Xvfb with openbox):
//
//   startup_memory_runner PROBE FLOOR SAMPLE_DIR [RUNS]
//
// PROBE is bench/startup_probe (the program as quorvel runs it), FLOOR bench/empty_window_probe
// (an empty Qt window with the same fonts). Each run starts a fresh process and takes the time
// from just before it is started to the moment it reports its first drawn chart, and the
// process's peak resident memory (getrusage's ru_maxrss) when it has ended. The probe is run
// in a copy of SAMPLE_DIR (the sample program directory, opening its 999999.txt), in a copy
// whose 999999.txt is the 100001-line file, and on the sample copy with that file given on its
// command line; the floor beside them, in turn. Exits non-zero when a start failed or a target
// was missed.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "long_quote_file.h"

namespace fs = std::filesystem;

namespace {

constexpr int kReportTimeoutMs = 20000;
// Start to the first drawn chart on the sample data, and peak memory with the 100001-line file
// above the floor's.
constexpr double kStartTargetMs = 150;
constexpr double kMemoryTargetMb = 40;

long long monotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

struct Sample {
  double startMs = 0;
  double peakMb = 0;
};

// Starts `program` with `arguments`, waits for its "first_chart_ns" line and its end.
std::optional<Sample> runOnce(const std::string& program,
                              const std::vector<std::string>& arguments) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  const long long started = monotonicNs();
  const pid_t child = fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(out[1]);

  std::string text;
  long long reported = 0;
  const long long deadline = started + kReportTimeoutMs * 1'000'000LL;
  for (;;) {
    const long long left = (deadline - monotonicNs()) / 1'000'000;
    if (left <= 0) break;
    pollfd wait{out[0], POLLIN, 0};
    if (poll(&wait, 1, static_cast<int>(left)) <= 0) break;
    char buffer[256];
    const ssize_t count = read(out[0], buffer, sizeof buffer);
    if (count <= 0) break;
    text.append(buffer, static_cast<std::size_t>(count));
    const std::size_t at = text.find("first_chart_ns ");
    if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
      reported = std::atoll(text.c_str() + at + 15);
      break;
    }
  }
  close(out[0]);
  if (reported == 0) kill(child, SIGKILL);
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child || reported == 0) return std::nullopt;
  return Sample{static_cast<double>(reported - started) / 1e6,
                static_cast<double>(usage.ru_maxrss) / 1024.0};
}

// A program directory for the probe: the sample files of `samples` and a copy of the probe.
std::string makeProgramDir(const fs::path& samples, const fs::path& dir, const fs::path& probe,
                           bool longQuoteFile) {
  fs::create_directories(dir);
  for (const fs::directory_entry& entry : fs::directory_iterator(samples)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = entry.path().filename().string();
    const bool data = name.ends_with(".txt") || name == "moban.jpg" || name == "quorvel.ini";
    if (data) fs::copy_file(entry.path(), dir / name, fs::copy_options::overwrite_existing);
  }
  if (longQuoteFile) {
    std::ofstream file(dir / "999999.txt", std::ios::binary | std::ios::trunc);
    const std::string text = bench::longQuoteFileText();
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  const fs::path copy = dir / probe.filename();
  fs::copy_file(probe, copy, fs::copy_options::overwrite_existing);
  return copy.string();
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Series {
  const char* name;
  std::string program;
  std::vector<std::string> arguments;
  std::vector<double> startMs, peakMb;
  int failed = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fputs("usage: startup_memory_runner PROBE FLOOR SAMPLE_DIR [RUNS]\n", stderr);
    return 2;
  }
  const fs::path probe = fs::absolute(argv[1]);
  const fs::path floor = fs::absolute(argv[2]);
  const fs::path samples = fs::absolute(argv[3]);
  const int runs = argc > 4 ? std::max(1, std::atoi(argv[4])) : 15;

  std::string pattern = (fs::temp_directory_path() / "quorvel-startup-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return 1;
  const fs::path root = pattern;
  std::vector<Series> series;
  series.push_back({"floor: empty window", floor.string(), {}, {}, {}, 0});
  series.push_back({"quorvel, sample data",
                    makeProgramDir(samples, root / "samples", probe, false),
                    {},
                    {},
                    {},
                    0});
  series.push_back({"quorvel, 100001-line 999999.txt",
                    makeProgramDir(samples, root / "long", probe, true),
                    {},
                    {},
                    {},
                    0});
  Series withFile{"quorvel FILE, the 100001-line file", series[1].program, {}, {}, {}, 0};
  withFile.arguments.push_back((root / "long" / "999999.txt").string());
  series.push_back(withFile);

  // One start of each in turn, so that all see the same machine.
  for (int run = 0; run < runs + 1; ++run) {
    for (Series& s : series) {
      const std::optional<Sample> sample = runOnce(s.program, s.arguments);
      if (run == 0) continue;  // the first start of each warms the file cache
      if (!sample) {
        ++s.failed;
        continue;
      }
      s.startMs.push_back(sample->startMs);
      s.peakMb.push_back(sample->peakMb);
    }
  }
  fs::remove_all(root);

  std::printf("%-34s %12s %12s %12s %8s\n", "start to first drawn chart", "median ms", "min ms",
              "peak MB", "failed");
  for (const Series& s : series)
    std::printf("%-34s %12.1f %12.1f %12.1f %8d\n", s.name, median(s.startMs),
                s.startMs.empty() ? 0.0 : *std::min_element(s.startMs.begin(), s.startMs.end()),
                median(s.peakMb), s.failed);
  const double floorMb = median(series[0].peakMb);
  const double sampleMs = median(series[1].startMs);
  const double longMb = std::max(median(series[2].peakMb), median(series[3].peakMb));
  const bool startMet = sampleMs <= kStartTargetMs;
  const bool memoryMet = longMb - floorMb <= kMemoryTargetMb;
  std::printf("start on the sample data: %.1f ms, target <= %.0f ms: %s (floor %.1f ms)\n",
              sampleMs, kStartTargetMs, startMet ? "met" : "NOT MET", median(series[0].startMs));
  std::printf(
      "peak memory with the 100001-line file: %.1f MB, %.1f MB above the floor's %.1f MB, "
      "target <= %.0f MB above: %s\n",
      longMb, longMb - floorMb, floorMb, kMemoryTargetMb, memoryMet ? "met" : "NOT MET");
  bool failed = false;
  for (const Series& s : series) failed = failed || s.failed > 0;
  return failed || !startMet || !memoryMet ? 1 : 0;
}
