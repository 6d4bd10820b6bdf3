#pragma once
// The server side's sockets of a listener's connections on 127.0.0.1, found by their ports: the
// HTTP library hands a handler the client's address but not the socket it answers on. The
// scripted server notes each connection's socket as the library starts to serve it
// (ServedConnection), in a table of the process's connections by their ports, and takes it out
// once served: a lookup costs the same however many descriptors the process holds, and a socket
// is found whatever its number.
#include <cstdint>
#include <optional>

namespace sandbox {

// A connection's socket in the table for as long as this lives: made as the library starts to
// serve the connection, ended once it has served it. A socket without a peer is not noted.
class ServedConnection {
 public:
  explicit ServedConnection(int fd);
  ~ServedConnection();
  ServedConnection(const ServedConnection&) = delete;
  ServedConnection& operator=(const ServedConnection&) = delete;

 private:
  int fd_, local_ = 0, peer_ = 0;
  bool noted_ = false;
};

// The server-side socket of the connection from remote port `peerPort` to local port
// `localPort`, while it is served; -1 when there is none.
int connectionSocket(int localPort, int peerPort);
// Shuts the connection down: the client sees it close without an answer. The server closes the
// descriptor itself afterwards (shutdown does not close it). False when its socket was not found.
bool dropConnection(int localPort, int peerPort);
// Shuts down every connection served on local port `localPort`, looking at those alone however
// many connections the server has seen.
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
