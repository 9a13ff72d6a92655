// The definition of recv() below takes the place of the C library's for the whole program
// (the HTTP library is linked dynamically and calls recv through the dynamic linker, which
// finds the program's own definition first). Fortified headers would declare recv as an inline
// wrapper of their own, which cannot be defined again.
#undef _FORTIFY_SOURCE
#include "server/receive_tap.h"

#include <sys/socket.h>

#include <mutex>
#include <shared_mutex>
#include <unordered_map>

namespace server {
namespace {

struct Taps {
  std::shared_mutex mutex;
  std::unordered_map<int, HeadStream*> streams;
};

Taps& taps() {
  static Taps* const all = new Taps;  // never destroyed: recv may be called during exit
  return *all;
}

void passReceived(int fd, const void* bytes, std::size_t count) {
  Taps& all = taps();
  // Held while the stream reads, so that untapping (before the socket is closed and its
  // stream deleted) waits for it.
  const std::shared_lock lock(all.mutex);
  const auto found = all.streams.find(fd);
  if (found != all.streams.end()) {
    found->second->receive(std::string_view(static_cast<const char*>(bytes), count));
  }
}

}  // namespace

void tapReceived(int fd, HeadStream& stream) {
  Taps& all = taps();
  const std::unique_lock lock(all.mutex);
  all.streams[fd] = &stream;
}

void untapReceived(int fd) {
  Taps& all = taps();
  const std::unique_lock lock(all.mutex);
  all.streams.erase(fd);
}

}  // namespace server

extern "C" ssize_t recv(int fd, void* buffer, size_t length, int flags) {
  const ssize_t received = ::recvfrom(fd, buffer, length, flags, nullptr, nullptr);
  if (received > 0 && (flags & MSG_PEEK) == 0) {
    server::passReceived(fd, buffer, static_cast<std::size_t>(received));
  }
  return received;
}
