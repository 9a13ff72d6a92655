// The definition of recv() below takes the place of the C library's for the whole program
// (the HTTP library is linked dynamically and calls recv through the dynamic linker, which
// finds the program's own definition first). Fortified headers would declare recv as an inline
// wrapper of their own, which cannot be defined again.
#undef _FORTIFY_SOURCE
#include "server/receive_tap.h"

#include <sys/socket.h>

#include <atomic>
#include <mutex>
#include <unordered_map>

namespace server {
namespace {

// The streams of tapped sockets. A socket is tapped, read and untapped on one thread (the
// library's thread that owns the connection), so a read never meets its stream being deleted;
// the slots are atomic only so that every thread sees the others' sockets as untapped. Sockets
// numbered past the slots (a process with more than 65536 descriptors) go to a map.
constexpr int kSlots = 1 << 16;
std::atomic<HeadStream*> slots[kSlots];

struct FarTaps {
  std::mutex mutex;
  std::unordered_map<int, HeadStream*> streams;
};
FarTaps& farTaps() {
  static FarTaps* const all = new FarTaps;  // never destroyed: recv may be called during exit
  return *all;
}

void passReceived(int fd, const void* bytes, std::size_t count) {
  const std::string_view received(static_cast<const char*>(bytes), count);
  if (fd >= 0 && fd < kSlots) {
    if (HeadStream* stream = slots[fd].load(std::memory_order_acquire)) stream->receive(received);
    return;
  }
  FarTaps& far = farTaps();
  const std::lock_guard lock(far.mutex);
  if (const auto found = far.streams.find(fd); found != far.streams.end()) {
    found->second->receive(received);
  }
}

void setTap(int fd, HeadStream* stream) {
  if (fd >= 0 && fd < kSlots) {
    slots[fd].store(stream, std::memory_order_release);
    return;
  }
  FarTaps& far = farTaps();
  const std::lock_guard lock(far.mutex);
  if (stream != nullptr) {
    far.streams[fd] = stream;
  } else {
    far.streams.erase(fd);
  }
}

}  // namespace

void tapReceived(int fd, HeadStream& stream) { setTap(fd, &stream); }

void untapReceived(int fd) { setTap(fd, nullptr); }

}  // namespace server

// The parameters carry the names of the C library's declaration.
extern "C" ssize_t recv(int fd, void* buf, size_t n, int flags) {
  const ssize_t received = ::recvfrom(fd, buf, n, flags, nullptr, nullptr);
  if (received > 0 && (flags & MSG_PEEK) == 0) {
    server::passReceived(fd, buf, static_cast<std::size_t>(received));
  }
  return received;
}
