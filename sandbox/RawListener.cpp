/*
 * Accepts loopback connections one at a time, reads a request head from each, logs it, and writes
 * back what the handler returns. The constructor binds the socket and starts run(), which polls
 * the socket together with a wake pipe and passes each connection to serve(). stop() writes to the
 * pipe and joins the thread, and the destructor does this before it closes the descriptors run()
 * polls. m_ guards the log and the stopped flag and is not held while the handler runs, so a
 * handler may call requests().
 */
#include "sandbox/RawListener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include <httplib.h>

namespace sandbox {
namespace {

constexpr int kReadTimeoutMs = 5000;

std::string reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    default: return "Status";
  }
}

void writeAll(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // send() may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a peer that has
    // gone into an error return instead of a SIGPIPE that would end the process.
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

// Reads the request's head (through its empty line), waiting at most a few seconds in all;
// false when it does not come whole or grows past the bound.
bool readHead(int fd, std::string& head) {
  // One deadline for the whole head, so a client sending a byte at a time does not renew it: after
  // 4800 ms the next poll waits at most 200 ms.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadTimeoutMs);
  char buffer[4096];
  while (head.find("\r\n\r\n") == std::string::npos) {
    // Checked before each read, so a head can pass the bound by up to one buffer: at exactly 65536
    // bytes another 4096 may still be added.
    if (head.size() > RawListener::kMaxRequestBytes) return false;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) return false;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    head.append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

RawListener::RawListener(Handler handler) : handler_(std::move(handler)) {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0 || ::pipe2(wakeFds_, O_CLOEXEC) != 0) throw std::runtime_error("raw listener: no socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port, which getsockname() reads back below.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listenFd_, 16) != 0 ||
      ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("raw listener: cannot listen on 127.0.0.1");
  port_ = ntohs(address.sin_port);
  // Started last, because run() needs the listening socket and the pipe.
  thread_ = std::thread([this] { run(); });
}

RawListener::~RawListener() {
  stop();
  ::close(listenFd_);
  ::close(wakeFds_[0]);
  ::close(wakeFds_[1]);
}

void RawListener::stop() {
  {
    std::lock_guard<std::mutex> g(m_);
    if (stopped_) return;
    stopped_ = true;
  }
  const char wake = 1;
  (void)!::write(wakeFds_[1], &wake, 1);
  // Joined without the lock, since serve() takes m_ to log a request that may still be in
  // progress.
  if (thread_.joinable()) thread_.join();
}

std::vector<RecordedRequest> RawListener::requests() const {
  std::lock_guard<std::mutex> g(m_);
  return log_;
}

std::vector<RecordedRequest> RawListener::requests(const std::string& path) const {
  std::vector<RecordedRequest> out;
  for (auto& r : requests())
    if (r.path == path) out.push_back(r);
  return out;
}

void RawListener::run() {
  for (;;) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    // The pipe is looked at first, so after stop() a connection still waiting is not accepted.
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    const int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    if (fd < 0) continue;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
    serve(fd, std::string(text) + ":" + std::to_string(ntohs(peer.sin_port)));
    ::close(fd);
  }
}

void RawListener::serve(int fd, const std::string& remote) {
  std::string head;
  Answer answer;
  const bool whole = readHead(fd, head);
  RecordedRequest r;
  const std::size_t lineEnd = head.find("\r\n");
  const std::string line = whole ? head.substr(0, lineEnd) : "";
  // The target lies between the first and the last space. "GET /jump?to=x?y=1 HTTP/1.1" has them
  // at 3 and 18, which gives the 14 characters "/jump?to=x?y=1" and the path "/jump".
  const std::size_t s1 = line.find(' '), s2 = line.rfind(' ');
  // A line with one space, or with none, is refused too; refused requests are not logged.
  if (!whole || s1 == std::string::npos || s2 == s1) {
    answer = reply(400, "bad request", "text/plain");
  } else {
    r.method = line.substr(0, s1);
    r.target = line.substr(s1 + 1, s2 - s1 - 1);
    r.path = httplib::detail::decode_url(r.target.substr(0, r.target.find('?')), false);
    r.remote = remote;
    std::size_t at = lineEnd + 2;
    for (;;) {
      const std::size_t end = head.find("\r\n", at);
      // An empty line, where the next line break stands right at the start, ends the headers.
      if (end == std::string::npos || end == at) break;
      const std::string field = head.substr(at, end - at);
      const std::size_t colon = field.find(':');
      if (colon != std::string::npos) {
        std::string value = field.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        r.headers.emplace(field.substr(0, colon), value);
      }
      at = end + 2;
    }
    {
      std::lock_guard<std::mutex> g(m_);
      log_.push_back(r);
    }
    answer = handler_(r);
  }
  // Only the status, headers, cookies, content type and body of the Answer are used here, not its
  // delay or stream.
  std::string out = "HTTP/1.1 " + std::to_string(answer.status) + " " + reason(answer.status) + "\r\n";
  for (const auto& [k, v] : answer.headers) out += k + ": " + v + "\r\n";
  for (const auto& c : answer.setCookies) out += "Set-Cookie: " + c + "\r\n";
  out += "Content-Type: " + answer.contentType + "\r\n";
  out += "Content-Length: " + std::to_string(answer.body.size()) + "\r\nConnection: close\r\n\r\n";
  out += answer.body;
  writeAll(fd, out);
  ::shutdown(fd, SHUT_WR);
}

}  // namespace sandbox
