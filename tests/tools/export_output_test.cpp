// Where `quorvel-export --svg OUT` writes: a regular file is replaced whole (its mode kept), a
// device, FIFO or socket is written into as it is, a link leads to what it names, "-" is the
// standard output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"
#include "tools/export_command.h"
#include "tools/export_run.h"

namespace tools {
namespace {

namespace fs = std::filesystem;

using testing::ExportRun;
using testing::runWith;

std::string readWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The file type and device number of `path` itself (a link is not followed).
struct Node {
  mode_t type = 0;
  dev_t device = 0;
  bool operator==(const Node&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const Node& node) {
    return out << "type " << std::oct << node.type << std::dec << " device " << major(node.device)
               << "," << minor(node.device);
  }
};

std::optional<Node> nodeOf(const fs::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return std::nullopt;
  return Node{static_cast<mode_t>(status.st_mode & S_IFMT), status.st_rdev};
}

mode_t permissionsOf(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

// Reads everything written into `fd` until its writers are gone, on a thread of its own so
// that a writer filling the pipe's buffer is not stopped; gives up after 20 s without a byte.
class PipeReader {
 public:
  explicit PipeReader(int fd) : m_fd(fd), m_thread([this] { run(); }) {}
  ~PipeReader() {
    if (m_thread.joinable()) m_thread.join();
    ::close(m_fd);
  }
  PipeReader(const PipeReader&) = delete;
  PipeReader& operator=(const PipeReader&) = delete;

  // What came, once the last writer has closed (or the wait has run out).
  std::string bytes() {
    if (m_thread.joinable()) m_thread.join();
    return m_bytes;
  }
  bool timedOut() const { return m_timedOut; }

 private:
  void run() {
    char buffer[65536];
    for (;;) {
      pollfd ready{m_fd, POLLIN, 0};
      const int count = ::poll(&ready, 1, 20000);
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0) {
        m_timedOut = true;
        return;
      }
      const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
      if (got > 0) {
        m_bytes.append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
        return;
      }
    }
  }

  int m_fd;
  std::string m_bytes;
  bool m_timedOut = false;
  std::thread m_thread;
};

class ExportOutputTest : public ::testing::Test {
 protected:
  testing_support::TempDir dir;
  std::string quoteFile;
  std::string reference;  // the SVG as written to a new regular file

  void SetUp() override {
    std::string bars;
    for (int day = 1; day <= 28; ++day) {
      for (int month = 1; month <= 7; ++month) {
        const double close = 10 + (day * 7 + month * 3) % 11 * 0.25;
        bars += "2019-" + std::string(month < 10 ? "0" : "") + std::to_string(month) + "-" +
                (day < 10 ? "0" : "") + std::to_string(day) + "\t" + std::to_string(close) + "\t" +
                std::to_string(close + 0.5) + "\t" + std::to_string(close - 0.5) + "\t" +
                std::to_string(close) + "\t" + std::to_string(1000 + day * month) + "\r\n";
      }
    }
    quoteFile = dir.file("600000.txt", bars);
    const std::string path = dir.path("reference.svg");
    const ExportRun run = runWith({"--svg", path, quoteFile});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    reference = readWhole(path);
    ASSERT_GT(reference.size(), 10000u);
    ASSERT_NE(reference.find("<svg"), std::string::npos) << reference.substr(0, 80);
  }

  // The entries of the directory apart from the fixture's files.
  std::vector<std::string> leftOver() const {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir.path())) {
      const std::string name = entry.path().filename();
      if (name != "600000.txt" && name != "reference.svg") names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

// Device nodes made here, never the real ones in /dev: the SVG is written into the device,
// which stays the device it was.
TEST_F(ExportOutputTest, ADeviceNodeIsWrittenIntoAsItIs) {
  if (::geteuid() != 0) GTEST_SKIP() << "making device nodes (mknod) needs root";
  const struct Case {
    const char* name;
    unsigned minor;  // of major 1, the memory devices
    int exitCode;
    std::string reason;
  } cases[] = {
      {"null", 3, 0, ""},
      {"zero", 5, 0, ""},
      {"full", 7, 1, std::strerror(ENOSPC)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path node = dir.path() / c.name;
    ASSERT_EQ(::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, c.minor)), 0)
        << std::strerror(errno);
    const std::optional<Node> before = nodeOf(node);
    ASSERT_TRUE(before);

    const ExportRun run = runWith({"--svg", node.string(), quoteFile});

    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.exitCode == 0 ? "" : node.string() + ": " + c.reason + "\n");
    EXPECT_EQ(nodeOf(node), before) << "still the device, not a file in its place";
    // A link to the device is followed to it, and stays a link.
    const fs::path link = dir.path() / (std::string(c.name) + "-link.svg");
    fs::create_symlink(c.name, link);
    EXPECT_EQ(runWith({"--svg", link.string(), quoteFile}).exitCode, c.exitCode);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(nodeOf(node), before);
  }
  const std::vector<std::string> expected = {"full",          "full-link.svg", "null",
                                             "null-link.svg", "zero",          "zero-link.svg"};
  EXPECT_EQ(leftOver(), expected) << "no temporary file stays";
}

// What OUT is, and how the SVG must arrive.
enum class Arrives { ReplacedFile, ThroughPipe, Refused };

// A pipe of the test: OUT names its write end as /dev/stdout does when the output goes into a
// pipe (a link to /proc/self/fd/1, itself a link to the pipe).
enum class PipeName { None, OwnFd, LinkToOwnFd };

TEST_F(ExportOutputTest, EveryKindOfOutputGetsTheWholePictureOrAReason) {
  // A FIFO with a reader, as `quorvel-export --svg FIFO FILE & cat FIFO` has one; the export
  // opens it as the shell's `>` would, waiting for a reader.
  const fs::path fifo = dir.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A socket in the file system cannot be opened as a file: the shell's `>` fails the same way.
  const fs::path socketPath = dir.path() / "socket";
  const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listening, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socketPath.string().size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socketPath.c_str());
  ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  // A file only its owner may read, and a link to it.
  const fs::path secret = dir.path() / "secret.svg";
  std::ofstream(secret) << "old";
  fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
  fs::create_directory(dir.path() / "charts");
  fs::create_symlink("../secret.svg", dir.path() / "charts" / "latest.svg");
  // The longest name a directory entry can have but one, and a link whose target is not there.
  const std::string longName = std::string(250, 'k') + ".svg";
  fs::create_symlink("made-through-link.svg", dir.path() / "dangling.svg");
  const mode_t mask = ::umask(0);
  ::umask(mask);

  const struct Case {
    const char* name;
    fs::path out;
    Arrives arrives;
    fs::path file = {};       // where the replaced file lies (ReplacedFile)
    mode_t mode = 0;          // its permissions afterwards, when they are known
    std::string reason = {};  // the message after "OUT: " (Refused)
    PipeName pipe = PipeName::None;
  } cases[] = {
      {"a new file", dir.path() / "new.svg", Arrives::ReplacedFile, dir.path() / "new.svg",
       0666 & ~mask},
      {"a file of mode 600", secret, Arrives::ReplacedFile, secret, 0600},
      {"a link to a file", dir.path() / "charts" / "latest.svg", Arrives::ReplacedFile, secret,
       0600},
      {"a name of 254 bytes", dir.path() / longName, Arrives::ReplacedFile, dir.path() / longName,
       0666 & ~mask},
      {"a name of 254 bytes again", dir.path() / longName, Arrives::ReplacedFile,
       dir.path() / longName, 0666 & ~mask},
      {"a dangling link", dir.path() / "dangling.svg", Arrives::ReplacedFile,
       dir.path() / "made-through-link.svg", 0666 & ~mask},
      {"a FIFO", fifo, Arrives::ThroughPipe},
      {"/proc/self/fd/N of a pipe", {}, Arrives::ThroughPipe, {}, 0, {}, PipeName::OwnFd},
      {"a link to /proc/self/fd/N, as /dev/stdout",
       dir.path() / "stdout",
       Arrives::ThroughPipe,
       {},
       0,
       {},
       PipeName::LinkToOwnFd},
      {"a socket", socketPath, Arrives::Refused, {}, 0, std::strerror(ENXIO)},
      {"a directory", dir.path() / "charts", Arrives::Refused, {}, 0, std::strerror(EISDIR)},
      {"a file in a missing directory",
       dir.path() / "missing" / "chart.svg",
       Arrives::Refused,
       {},
       0,
       std::strerror(ENOENT)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExportRun run;
    if (c.arrives != Arrives::ThroughPipe) {
      const std::optional<Node> before = nodeOf(c.out);
      const bool wasLink = fs::is_symlink(c.out);
      run = runWith({"--svg", c.out.string(), quoteFile});
      EXPECT_EQ(run.out, "");
      if (c.arrives == Arrives::ReplacedFile) {
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_TRUE(readWhole(c.file) == reference) << "the whole SVG in " << c.file;
        EXPECT_EQ(permissionsOf(c.file), c.mode);
        EXPECT_EQ(fs::is_symlink(c.out), wasLink) << "a link stays a link";
      } else {
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, c.out.string() + ": " + c.reason + "\n");
        EXPECT_EQ(nodeOf(c.out), before) << "left as it was";
      }
      continue;
    }
    fs::path out = c.out;
    int readEnd = -1;
    int writeEnd = -1;
    if (c.pipe == PipeName::None) {
      // The FIFO's reader opens first, without waiting for a writer.
      readEnd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      ASSERT_GE(readEnd, 0) << std::strerror(errno);
    } else {
      int ends[2];
      ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
      readEnd = ends[0];
      writeEnd = ends[1];
      const fs::path ownFd = "/proc/self/fd/" + std::to_string(writeEnd);
      if (c.pipe == PipeName::OwnFd) out = ownFd;
      if (c.pipe == PipeName::LinkToOwnFd) fs::create_symlink(ownFd, out);
    }
    const std::optional<Node> before = nodeOf(out);
    PipeReader reader(readEnd);
    run = runWith({"--svg", out.string(), quoteFile});
    const std::optional<Node> after = nodeOf(out);
    if (writeEnd >= 0) ::close(writeEnd);  // the reader sees the end once the export's is closed
    const std::string arrived = reader.bytes();
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(reader.timedOut());
    EXPECT_EQ(arrived.size(), reference.size());
    EXPECT_TRUE(arrived == reference) << "the whole SVG";
    EXPECT_EQ(after, before) << "the node is left as it was";
    if (c.pipe == PipeName::LinkToOwnFd) fs::remove(out);
  }
  ::close(listening);
  std::vector<std::string> expected = {
      "charts",  "dangling.svg", "fifo",  longName, "made-through-link.svg",
      "new.svg", "secret.svg",   "socket"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(leftOver(), expected) << "no temporary file stays";
}

TEST_F(ExportOutputTest, ADashIsTheStandardOutput) {
  const ExportRun run = runWith({"--svg", "-", quoteFile});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(run.out == reference) << "the whole SVG on the standard output";
  EXPECT_FALSE(fs::exists(dir.path() / "-"));
  EXPECT_FALSE(fs::exists("-")) << "no file named -";

  // A standard output that refuses the bytes is told.
  std::ostringstream refusing;
  refusing.setstate(std::ios::badbit);
  std::ostringstream err;
  EXPECT_EQ(runExport({"--svg", "-", quoteFile}, refusing, err), 1);
  EXPECT_EQ(err.str(), "-: the standard output cannot be written\n");
}

}  // namespace
}  // namespace tools
