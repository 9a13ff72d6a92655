#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/date.h"
#include "server/request_handler.h"
#include "support/temp_dir.h"

namespace server::testing {

namespace fs = std::filesystem;

inline std::string readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The code table fixture: GB18030 with CR LF, rows 600000 浦发银行 and 000001 平安银行.
inline std::string codeTableFixture() {
  return readBytes(fs::path(QUORVEL_TEST_DATA) / "server_dm_gb18030_crlf.txt");
}

// Daily quote lines from 2020-01-01 on, one a day: open, high, low, close and volume follow
// `close(i)` and `volume(i)` of bar i.
template <class Close, class Volume>
std::string quoteText(int bars, Close close, Volume volume) {
  std::string text = "      日期\t    开盘\t    最高\t    最低\t    收盘\t    成交量\r\n";
  const double start = *base::serialDay(2020, 1, 1);
  for (int i = 0; i < bars; ++i) {
    const double c = close(i);
    // Appended piece by piece (GCC 12 warns falsely about "literal" + std::string).
    for (const std::string& field :
         {base::formatDate(start + i), std::to_string(c - 0.5), std::to_string(c + 1),
          std::to_string(c - 1), std::to_string(c), std::to_string(volume(i))}) {
      text += "   ";
      text += field;
    }
    text += "\r\n";
  }
  return text;
}

inline std::string dateOfBar(int i) { return base::formatDate(*base::serialDay(2020, 1, 1) + i); }

// A fresh directory laid out as the server sees it, removed with everything in it:
//   DIR/root/dm.txt              the code table fixture
//   DIR/root/quotes/600000.txt   300 daily bars
// plus whatever a test adds. Files outside root/quotes stand for what must never be served.
class ServerFiles {
 public:
  ServerFiles() {
    writeBytes(root() / "dm.txt", codeTableFixture());
    writeBytes(quotes() / "600000.txt",
               quoteText(
                   300, [](int i) { return 10.0 + (i % 7); }, [](int i) { return 1000 + i; }));
  }
  fs::path dir() const { return m_dir.path(); }
  fs::path root() const { return dir() / "root"; }
  fs::path quotes() const { return dir() / "root" / "quotes"; }
  ServerConfig config() const { return {root().string(), quotes().string()}; }

 private:
  testing_support::TempDir m_dir;
};

}  // namespace server::testing
