/*
 * Runs a single thread that polls a wake pipe, a listening socket and the accepted connections,
 * and answers requests with scripted bytes looked up by path. Incoming bytes collect in a
 * Connection until a full request is there; serve() then logs it, wakes waiting tests and sends
 * the reply. The test's thread and the server's share the replies, the request log and the
 * counters in State under one mutex, while the connections belong to the loop alone. The
 * destructor must stop and join the thread before the descriptors close.
 */
#include "tests/support/RawHttpServer.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace nativetest {

using namespace std::chrono_literals;

namespace {

// Bounds both waits, so an event that never comes gives false instead of hanging the test.
constexpr auto kWaitLimit = 20s;

struct Connection {
  int fd = -1;
  std::string input;
  bool stalled = false;
  int served = 0;  // requests answered on it
  bool dropped = false;
};

void sendAll(int fd, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL matters here: writing to a connection its client has closed would otherwise
    // raise SIGPIPE, which by default ends the whole test process.
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;  // the client went: its end is noticed on the next read
    sent += static_cast<size_t>(n);
  }
}

// The length of the body that follows a request head (0 without a Content-Length).
size_t contentLength(const std::string& head) {
  for (const char* name : {"\r\nContent-Length:", "\r\ncontent-length:"}) {
    const size_t at = head.find(name);
    // strtoul skips the blanks after the colon and stops at the carriage return, so the value
    // needs no trimming.
    if (at != std::string::npos) return std::strtoul(head.c_str() + at + std::char_traits<char>::length(name), nullptr, 10);
  }
  return 0;
}

std::string pathOf(const std::string& head) {
  const size_t start = head.find(' ');
  if (start == std::string::npos) return {};
  const size_t end = head.find_first_of(" ?", start + 1);
  // For "GET /a?x=1 HTTP/1.1" start is 3 and end is 6, so two characters from index 4 are taken:
  // "/a".
  return head.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
}

}  // namespace

struct RawHttpServer::State {
  int listenFd = -1;
  int wakeRead = -1, wakeWrite = -1;
  int port = 0;
  std::thread thread;
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::map<std::string, RawReply> replies;  // guarded by mutex
  std::vector<std::string> requests;         // guarded by mutex
  int accepted = 0, open = 0;                // guarded by mutex

  // Returns a copy, so setReply() may replace the entry while the old bytes are still being sent
  // without the lock.
  RawReply replyFor(const std::string& path) {
    std::lock_guard<std::mutex> guard(mutex);
    auto it = replies.find(path);
    if (it != replies.end()) return it->second;
    return RawReply{"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", false};
  }

  // Answers the complete requests in the connection's input.
  void serve(Connection& c) {
    for (;;) {
      const size_t end = c.input.find("\r\n\r\n");
      if (end == std::string::npos) return;
      const std::string head = c.input.substr(0, end + 4);
      // The head includes its blank line, so total covers the whole request. A partial one stays
      // in the input until more bytes arrive; anything beyond total is the next request, taken on
      // the next turn.
      const size_t total = head.size() + contentLength(head);
      if (c.input.size() < total) return;
      {
        // The lock ends with this block because replyFor() takes the same non-recursive mutex.
        // Logging comes before answering, so waitForRequests() can return before the reply has
        // been sent.
        std::lock_guard<std::mutex> guard(mutex);
        requests.push_back(c.input.substr(0, total));
      }
      c.input.erase(0, total);
      changed.notify_all();
      const RawReply reply = replyFor(pathOf(head));
      // The first request on a connection finds served at 0 and is answered; a second finds 1 and
      // is dropped. serve() only sets the flag, and loop() closes the descriptor.
      if (reply.dropWhenReused && c.served > 0) {
        c.dropped = true;
        return;
      }
      ++c.served;
      sendAll(c.fd, reply.bytes);
      if (reply.stall) {
        c.stalled = true;
        c.input.clear();
        return;
      }
    }
  }

  void loop() {
    std::vector<Connection> connections;
    for (;;) {
      std::vector<pollfd> fds{{wakeRead, POLLIN, 0}, {listenFd, POLLIN, 0}};
      for (auto& c : connections) fds.push_back({c.fd, POLLIN, 0});
      if (::poll(fds.data(), fds.size(), -1) < 0) continue;
      // The byte is never read out of the pipe, since its arrival alone ends the loop.
      if (fds[0].revents != 0) break;
      if (fds[1].revents & POLLIN) {
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
          connections.push_back({fd, {}, false, 0, false});
          std::lock_guard<std::mutex> guard(mutex);
          ++accepted;
          ++open;
        }
      }
      // Connections in the same order as their poll entries (new ones come after).
      std::vector<Connection> kept;
      // The bound is the number of connections polled, not the present size. With three polled and
      // one just accepted, fds holds five entries: indexes 0 to 2 are handled here and index 3 is
      // carried over below.
      for (size_t i = 0; i < fds.size() - 2; ++i) {
        Connection& c = connections[i];
        // Any event counts, not just POLLIN: a hang-up or error makes recv return 0 or less, which
        // closes the connection.
        if (fds[i + 2].revents != 0) {
          char buffer[16384];
          const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
          if (n <= 0) {
            ::close(c.fd);
            {
              std::lock_guard<std::mutex> guard(mutex);
              --open;
            }
            changed.notify_all();
            continue;
          }
          // A stalled connection is still read, its bytes thrown away, so that the client's close
          // is noticed.
          if (!c.stalled) {
            c.input.append(buffer, static_cast<size_t>(n));
            serve(c);
          }
          if (c.dropped) {
            ::close(c.fd);
            {
              std::lock_guard<std::mutex> guard(mutex);
              --open;
            }
            changed.notify_all();
            continue;
          }
        }
        kept.push_back(std::move(c));
      }
      for (size_t i = fds.size() - 2; i < connections.size(); ++i) kept.push_back(std::move(connections[i]));
      connections = std::move(kept);
    }
    for (auto& c : connections) ::close(c.fd);
    std::lock_guard<std::mutex> guard(mutex);
    open = 0;
  }
};

RawHttpServer::RawHttpServer() : state_(std::make_unique<State>()) {
  State& s = *state_;
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("raw server: no pipe");
  s.wakeRead = pipeFds[0];
  s.wakeWrite = pipeFds[1];
  s.listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port, which getsockname then reads back.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (s.listenFd < 0 || ::bind(s.listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(s.listenFd, 128) != 0 || ::getsockname(s.listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("raw server: cannot listen on 127.0.0.1");
  }
  s.port = ntohs(address.sin_port);
  // Started last, so the descriptors and port are set before the thread runs and need no lock.
  s.thread = std::thread([&s] { s.loop(); });
}

RawHttpServer::~RawHttpServer() {
  const char byte = 0;
  (void)!::write(state_->wakeWrite, &byte, 1);
  // The loop polls these descriptors until it ends, so closing them must wait for the join.
  state_->thread.join();
  ::close(state_->listenFd);
  ::close(state_->wakeRead);
  ::close(state_->wakeWrite);
}

int RawHttpServer::port() const { return state_->port; }

std::string RawHttpServer::baseURL() const { return "http://127.0.0.1:" + std::to_string(state_->port); }

void RawHttpServer::setReply(const std::string& path, RawReply reply) {
  std::lock_guard<std::mutex> guard(state_->mutex);
  state_->replies[path] = std::move(reply);
}

std::vector<std::string> RawHttpServer::requests() const {
  std::lock_guard<std::mutex> guard(state_->mutex);
  return state_->requests;
}

int RawHttpServer::acceptedConnections() const {
  std::lock_guard<std::mutex> guard(state_->mutex);
  return state_->accepted;
}

int RawHttpServer::openConnections() const {
  std::lock_guard<std::mutex> guard(state_->mutex);
  return state_->open;
}

bool RawHttpServer::waitForRequests(size_t count) const {
  std::unique_lock<std::mutex> lock(state_->mutex);
  // The condition is tested before sleeping, so a count already reached returns true at once.
  return state_->changed.wait_for(lock, kWaitLimit, [&] { return state_->requests.size() >= count; });
}

bool RawHttpServer::waitForOpenConnectionsAtMost(int count) const {
  std::unique_lock<std::mutex> lock(state_->mutex);
  return state_->changed.wait_for(lock, kWaitLimit, [&] { return state_->open <= count; });
}

RawReply okReply(const std::string& body) {
  return RawReply{"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body, false};
}

RawReply stallingReply() {
  return RawReply{"HTTP/1.1 200 OK\r\nContent-Length: 1048576\r\n\r\n" + std::string(1024, 'x'), true};
}

int openDescriptorCount() {
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  int count = 0;
  while (dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] != '.') ++count;
  }
  ::closedir(dir);
  // With descriptors 0, 1 and 2 open, the listing shows four, including the one opendir holds, and
  // the answer is 3.
  return count - 1;  // the directory's own descriptor
}

}  // namespace nativetest
