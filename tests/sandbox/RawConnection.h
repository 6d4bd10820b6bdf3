#pragma once
// A client connection of the plainest kind to a loopback server: bytes go out as written, with
// nothing in between (no library fills in a header or waits on its own clock), and what comes back
// is read from the socket itself. Many can be open at once without a thread each.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace sandboxtest {

class RawConnection {
 public:
  // Connects to 127.0.0.1:`port` (failed(): it could not).
  explicit RawConnection(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) leave();
  }
  ~RawConnection() { leave(); }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool failed() const { return fd_ < 0; }
  int socket() const { return fd_; }

  // Sends all of `bytes`; false (and the connection closed) when it could not.
  bool send(std::string_view bytes) {
    while (fd_ >= 0 && !bytes.empty()) {
      const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent <= 0) leave();
      else bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return fd_ >= 0;
  }
  // The client gives up: its connection closes.
  void leave() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  // The client closes its side after what it sent, and still reads.
  void halfClose() {
    if (fd_ >= 0) ::shutdown(fd_, SHUT_WR);
  }
  // Whether no byte (nor the connection's end) comes for `milliseconds`: a real wait on the socket,
  // which ends at once when the server writes or closes.
  bool quietFor(int milliseconds) {
    pollfd p{fd_, POLLIN, 0};
    return fd_ >= 0 && ::poll(&p, 1, milliseconds) == 0;
  }
  // What comes until `end` has come (empty: until the server closes the connection), waiting at
  // most `seconds` for each piece.
  std::string read(std::string_view end = {}, double seconds = 10) {
    std::string got;
    while (fd_ >= 0 && (end.empty() || got.find(end) == std::string::npos) && readMore(got, seconds)) {
    }
    return got;
  }
  // One answer: its head and the body its Content-Length gives (the connection may stay open for
  // the next request), or what comes until the connection closes when it gives none.
  std::string readAnswer(double seconds = 10) {
    std::string got = read("\r\n\r\n", seconds);
    const std::size_t headEnd = got.find("\r\n\r\n");
    const std::size_t length = got.find("\r\nContent-Length: ");
    if (headEnd == std::string::npos) return got;
    if (length == std::string::npos || length > headEnd) return got + read({}, seconds);
    const std::size_t whole = headEnd + 4 + std::stoul(got.substr(length + 18));
    while (got.size() < whole && readMore(got, seconds)) {
    }
    return got;
  }

 private:
  // Appends what comes next; false when nothing came within `seconds` or the connection ended.
  bool readMore(std::string& got, double seconds) {
    pollfd p{fd_, POLLIN, 0};
    if (fd_ < 0 || ::poll(&p, 1, static_cast<int>(seconds * 1000)) <= 0) return false;
    char buffer[4096];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    got.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  int fd_ = -1;
};

}  // namespace sandboxtest
