#include "server/access_log.h"

#include <ctime>

namespace server {

std::string formatAccessLine(std::string_view time, std::string_view clientAddress, int clientPort,
                             std::string_view method, std::string_view target, int status,
                             std::size_t bytes) {
  std::string line;
  line.reserve(64 + target.size());
  line += time;
  line += ' ';
  line += clientAddress.empty() ? std::string_view("-") : clientAddress;
  line += ':';
  line += std::to_string(clientPort);
  line += ' ';
  line += method.empty() ? std::string_view("-") : method;
  line += ' ';
  if (target.empty()) line += '-';
  for (const char c : target) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte > 0x20 && byte < 0x7f && byte != '\\') {
      line += c;
    } else {
      constexpr char kHex[] = "0123456789ABCDEF";
      line += "\\x";
      line += kHex[byte >> 4];
      line += kHex[byte & 0xf];
    }
  }
  line += ' ';
  line += std::to_string(status);
  line += ' ';
  line += std::to_string(bytes);
  return line;
}

std::string accessLineTimeNow() {
  thread_local std::time_t second = -1;
  thread_local std::string text;
  const std::time_t now = std::time(nullptr);
  if (now != second) {
    std::tm parts{};
    localtime_r(&now, &parts);
    char buffer[32];
    text.assign(buffer, std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &parts));
    second = now;
  }
  return text;
}

void AccessLog::record(std::string_view clientAddress, int clientPort, std::string_view method,
                       std::string_view target, int status, std::size_t bytes) {
  const std::string line = formatAccessLine(accessLineTimeNow(), clientAddress, clientPort, method,
                                            target, status, bytes);
  const std::lock_guard lock(m_mutex);
  if (m_sink) m_sink(line);
}

}  // namespace server
