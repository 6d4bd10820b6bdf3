#include "sandbox/ConnectionSockets.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdlib>

namespace sandbox {
namespace {

// Hands `each` the IPv4 TCP sockets the process has open whose local port is `localPort`, with
// their peer's port (0 for one with no peer: a listener), until it answers true. The open
// descriptors are read from /proc/self/fd, so a socket is found whatever its number.
template <typename Each>
void eachSocketOn(int localPort, Each each) {
  DIR* open = ::opendir("/proc/self/fd");
  if (!open) return;
  const int own = ::dirfd(open);
  while (const dirent* entry = ::readdir(open)) {
    char* end = nullptr;
    const long number = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || number < 0 || number == own) continue;
    const int fd = static_cast<int>(number);
    sockaddr_in local{}, peer{};
    socklen_t ll = sizeof local, pl = sizeof peer;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &ll) != 0 || local.sin_family != AF_INET) continue;
    if (ntohs(local.sin_port) != localPort) continue;
    const int peerPort = ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &pl) == 0 ? ntohs(peer.sin_port) : 0;
    if (each(fd, peerPort)) break;
  }
  ::closedir(open);
}

}  // namespace

int connectionSocket(int localPort, int peerPort) {
  int found = -1;
  if (peerPort <= 0) return found;
  eachSocketOn(localPort, [&](int fd, int port) {
    if (port != peerPort) return false;
    found = fd;
    return true;
  });
  return found;
}

bool dropConnection(int localPort, int peerPort) {
  const int fd = connectionSocket(localPort, peerPort);
  if (fd < 0) return false;
  ::shutdown(fd, SHUT_RDWR);  // a connection its client has reset already is down (ENOTCONN)
  return true;
}

void dropEveryConnection(int localPort) {
  eachSocketOn(localPort, [](int fd, int peerPort) {
    if (peerPort > 0) ::shutdown(fd, SHUT_RDWR);  // not the listener
    return false;
  });
}

bool peerClosed(int fd) {
  pollfd p{fd, POLLRDHUP, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

std::optional<std::uint64_t> bytesTaken(int fd) {
  // The acknowledged bytes (TCP_INFO) and the queued ones (SIOCOUTQ: not yet sent or not yet
  // acknowledged) are read apart, and an acknowledgement may move bytes from one to the other in
  // between: the queue is read on either side, and alike it says that none came, so the sum is
  // exact (the count itself changes only by a write, which no other thread makes meanwhile).
  for (int tries = 0; tries < 100; ++tries) {
    int queued = 0, queuedAfter = 0;
    tcp_info info{};
    socklen_t length = sizeof info;
    if (::ioctl(fd, SIOCOUTQ, &queued) != 0 || ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 ||
        length < offsetof(tcp_info, tcpi_bytes_acked) + sizeof info.tcpi_bytes_acked ||
        ::ioctl(fd, SIOCOUTQ, &queuedAfter) != 0 || queued < 0)
      return std::nullopt;
    if (queued == queuedAfter) return info.tcpi_bytes_acked + static_cast<std::uint64_t>(queued);
  }
  return std::nullopt;
}

}  // namespace sandbox
