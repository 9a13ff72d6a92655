#pragma once

#include "server/head_stream.h"

namespace server {

// The HTTP library reads a connection with recv() and parses what it read in its own buffer,
// where a NUL byte, a folded line or a bare CR is no longer to be seen. So this program's
// recv() passes what it receives on a tapped socket to that socket's HeadStream before the
// library gets it: the stream sees every byte the library reads, in order, and nothing else
// (a peek is not passed on). Sockets not tapped are read as usual.
//
// `stream` must stay alive until untapReceived(fd); both are called on the thread that reads
// `fd`, before its first read and before it is closed.
void tapReceived(int fd, HeadStream& stream);
void untapReceived(int fd);

}  // namespace server
