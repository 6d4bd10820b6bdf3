#include "sandbox/ConnectionSockets.h"

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <climits>
#include <cstddef>
#include <mutex>
#include <set>
#include <tuple>

namespace sandbox {
namespace {

// The connections being served in the process: (local port, peer port, socket), in that order.
class Connections {
 public:
  void add(int local, int peer, int fd) {
    std::lock_guard<std::mutex> g(m_);
    served_.emplace(local, peer, fd);
  }
  void remove(int local, int peer, int fd) {
    std::lock_guard<std::mutex> g(m_);
    served_.erase({local, peer, fd});
  }
  int find(int local, int peer) const {
    std::lock_guard<std::mutex> g(m_);
    const auto at = served_.lower_bound({local, peer, INT_MIN});
    return at != served_.end() && std::get<0>(*at) == local && std::get<1>(*at) == peer ? std::get<2>(*at) : -1;
  }
  // Hands `each` every connection served on local port `local`, under the table's lock: none is
  // taken out meanwhile.
  template <typename Each>
  void eachOn(int local, Each each) const {
    std::lock_guard<std::mutex> g(m_);
    for (auto at = served_.lower_bound({local, INT_MIN, INT_MIN});
         at != served_.end() && std::get<0>(*at) == local; ++at)
      each(std::get<1>(*at), std::get<2>(*at));
  }

 private:
  mutable std::mutex m_;
  std::set<std::tuple<int, int, int>> served_;
};

Connections& connections() {
  static Connections* const table = new Connections;  // never destroyed: servers may stop at exit
  return *table;
}

// The local and peer ports of an IPv4 socket; false when it has no peer (or is none).
bool portsOf(int fd, int& local, int& peer) {
  sockaddr_in localAddress{}, peerAddress{};
  socklen_t ll = sizeof localAddress, pl = sizeof peerAddress;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&localAddress), &ll) != 0 || localAddress.sin_family != AF_INET ||
      ::getpeername(fd, reinterpret_cast<sockaddr*>(&peerAddress), &pl) != 0)
    return false;
  local = ntohs(localAddress.sin_port);
  peer = ntohs(peerAddress.sin_port);
  return true;
}

}  // namespace

ServedConnection::ServedConnection(int fd) : fd_(fd) {
  noted_ = portsOf(fd, local_, peer_);
  if (noted_) connections().add(local_, peer_, fd_);
}

// Once served: the library has closed the socket by then, so its number may already be another
// descriptor's (dropEveryConnection checks what it finds).
ServedConnection::~ServedConnection() {
  if (noted_) connections().remove(local_, peer_, fd_);
}

int connectionSocket(int localPort, int peerPort) {
  if (peerPort <= 0) return -1;
  return connections().find(localPort, peerPort);
}

bool dropConnection(int localPort, int peerPort) {
  const int fd = connectionSocket(localPort, peerPort);
  if (fd < 0) return false;
  ::shutdown(fd, SHUT_RDWR);  // a connection its client has reset already is down (ENOTCONN)
  return true;
}

void dropEveryConnection(int localPort) {
  connections().eachOn(localPort, [localPort](int peerPort, int fd) {
    // A connection whose serving has just ended may have left its number to another descriptor:
    // only a socket of this connection's ports is shut down.
    int local = 0, peer = 0;
    if (portsOf(fd, local, peer) && local == localPort && peer == peerPort) ::shutdown(fd, SHUT_RDWR);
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
