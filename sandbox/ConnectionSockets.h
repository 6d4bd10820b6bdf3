#pragma once
// The server side's sockets of a listener's connections on 127.0.0.1, found by their ports: the
// HTTP library hands a handler the client's address but not the socket it answers on. They are
// looked for among the descriptors the process has open (/proc/self/fd), whatever their number.
#include <cstdint>
#include <optional>

namespace sandbox {

// The server-side socket of the connection from remote port `peerPort` to local port
// `localPort`; -1 when there is none.
int connectionSocket(int localPort, int peerPort);
// Shuts the connection down: the client sees it close without an answer. The server closes the
// descriptor itself afterwards (shutdown does not close it). False when its socket was not found.
bool dropConnection(int localPort, int peerPort);
// Shuts down every connection accepted on local port `localPort`, in one walk of the descriptors
// however many connections the server has seen.
void dropEveryConnection(int localPort);
// Whether the client has closed its side of the connection (or it broke).
bool peerClosed(int fd);
// The bytes the connection's socket has taken to send since it opened: those its client has
// acknowledged and those still queued (a FIN of a shutdown counts one). Only writes to the socket
// change it, never what its client does, so read before and after a write it tells whether that
// write handed the socket its bytes even when the client has closed since. nullopt when it cannot
// be read.
std::optional<std::uint64_t> bytesTaken(int fd);

}  // namespace sandbox
