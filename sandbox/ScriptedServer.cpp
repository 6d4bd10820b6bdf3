#include "sandbox/ScriptedServer.h"

#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <optional>
#include <set>
#include <stdexcept>

#include "masking/Secrets.h"
#include "sandbox/ConnectionSockets.h"
#include "sandbox/RequestBody.h"
#include "sandbox/ShownText.h"
#include "sandbox/TestCA.h"

// The library's own serving of an accepted connection (the TLS handshake of an HTTPS one, its
// requests, its shutdown and close): a private virtual of its servers, which the servers below
// override to note the connection's socket around it, reaching the library's own by its symbol.
bool libraryServesConnection(httplib::Server* server, socket_t sock) asm(
    "_ZN7httplib6Server24process_and_close_socketEi");
bool librarySecurelyServesConnection(httplib::SSLServer* server, socket_t sock) asm(
    "_ZN7httplib9SSLServer24process_and_close_socketEi");

namespace sandbox {
namespace {

// Servers of the library whose connections' sockets are known while they are served
// (sandbox/ConnectionSockets.h): the library names a connection's socket to nothing of ours but
// this, its serving of the connection, which runs on the worker that serves it.
class KnownSocketsServer final : public httplib::Server {
  bool process_and_close_socket(socket_t sock) override {
    const ServedConnection served(sock);
    return libraryServesConnection(this, sock);
  }
};

class KnownSocketsSecureServer final : public httplib::SSLServer {
 public:
  KnownSocketsSecureServer(X509* cert, EVP_PKEY* key) : httplib::SSLServer(cert, key) {}

 private:
  bool process_and_close_socket(socket_t sock) override {
    const ServedConnection served(sock);
    return librarySecurelyServesConnection(this, sock);
  }
};

// The methods whose requests come with their bodies unread, for handle() to read.
bool takesABody(const std::string& method) {
  return method == "POST" || method == "PUT" || method == "DELETE" || method == "PATCH";
}

// A request as logged, from its head.
RecordedRequest recordedHead(const httplib::Request& req) {
  RecordedRequest r;
  r.method = req.method;
  r.target = req.target;
  r.path = req.path;
  for (auto& [k, v] : req.headers) r.headers.emplace(k, v);
  r.remote = req.remote_addr + ":" + std::to_string(req.remote_port);
  return r;
}

// The start of an answer's body as the log keeps it: text as it is, anything else by its kind.
std::string answerStart(const Answer& a) {
  if (a.stream) return "(" + a.contentType + ", sent piece by piece)";
  const std::string& body = a.sharedBody ? *a.sharedBody : a.body;
  if (!textType(a.contentType)) return "(" + a.contentType + ", " + std::to_string(body.size()) + " bytes)";
  // As sent, so that a look masks its secrets by their shapes before it shows it (ShownText.h);
  // the start ends between characters (a byte that is not UTF-8 counts as one).
  std::size_t end = 0;
  while (end < body.size()) {
    const std::size_t length = std::max<std::size_t>(1, masking::utf8CharacterLength(body, end));
    if (end + length > RecordedRequest::kAnswerStartBytes) break;
    end += length;
  }
  return body.substr(0, end);
}

// The head of an answer, which the HTTP library writes before it asks a content provider for the
// body, without telling whether it could (it writes nothing to a client that has closed its side).
// Whether it went is told by the bytes the connection's socket has taken, counted while the handler
// runs, before anything of the answer is written, and again by the provider: a client may read the
// head and close its side before the provider looks, and it was answered all the same.
class AnswerHead {
 public:
  AnswerHead(int localPort, int peerPort) : fd_(connectionSocket(localPort, peerPort)) {
    if (fd_ >= 0) before_ = bytesTaken(fd_);
  }
  // The connection's socket (-1: not found).
  int connection() const { return fd_; }
  // Whether the head went, asked by the provider: the socket took more since than the one byte a
  // shutdown's FIN counts. Without those counts, whether the connection still takes bytes.
  bool went(httplib::DataSink& sink) const {
    const std::optional<std::uint64_t> now = before_ ? bytesTaken(fd_) : std::nullopt;
    return now ? *now > *before_ + 1 : sink.is_writable();
  }

 private:
  int fd_;
  std::optional<std::uint64_t> before_;
};

}  // namespace

ScriptedServer::ScriptedServer(Scheme scheme) : scheme_(scheme) {
  if (scheme == Scheme::Https) {
    auto& ca = TestCA::instance();
    server_ = std::make_unique<KnownSocketsSecureServer>(ca.serverCert(), ca.serverKey());
  } else {
    server_ = std::make_unique<KnownSocketsServer>();
  }
  start();
}

ScriptedServer::ScriptedServer(X509* cert, EVP_PKEY* key) : scheme_(Scheme::Https) {
  server_ = std::make_unique<KnownSocketsSecureServer>(cert, key);
  start();
}

void ScriptedServer::start() {
  server_->set_keep_alive_timeout(2);
  // A connection is accepted once its client's first bytes have come (TCP_DEFER_ACCEPT), so the
  // 2 s above are only ever the wait for a kept connection's next request: a client too slow to
  // send its first one at once (a program under callgrind on a loaded machine) is still answered.
  server_->set_socket_options([](socket_t sock) {
    httplib::default_socket_options(sock);
    const int seconds = kReadSeconds;
    ::setsockopt(sock, IPPROTO_TCP, TCP_DEFER_ACCEPT, &seconds, sizeof seconds);
  });
  // The rest of a request, its head and its body, may come as slowly: the library's own 5 s would
  // refuse a body that a client on a loaded machine sends a moment later than its head.
  server_->set_read_timeout(kReadSeconds);
  // The library answers a request whose head it cannot read 400 before any handler: with the
  // reason, as every refusal. (A handler of ours has matched the requests it took.)
  server_->set_error_handler(httplib::Server::HandlerWithResponse([this](const httplib::Request& req,
                                                                          httplib::Response& res) {
    // A body refused on its head before a "100 Continue" (expectContinue) has its answer already,
    // one that closes the connection.
    if (res.status != 400 || !req.matches.empty() || res.has_header("Connection"))
      return httplib::Server::HandlerResponse::Unhandled;
    // The client's address is read only once the whole head has come.
    const Answer a = refusalAnswer(
        400, req.remote_port < 0 ? "the request's head could not be read: its request line or a header line is "
                                   "malformed or too long, or it did not come whole within " +
                                       std::to_string(kReadSeconds) + " s"
                                 : "the server answers no " + req.method + " request");
    res.set_content(a.body, a.contentType);
    return httplib::Server::HandlerResponse::Handled;
  }));
  // A body that its head alone refuses is refused before the library sends a client that awaits
  // it "100 Continue" (and the client its body).
  server_->set_expect_100_continue_handler(
      [this](const httplib::Request& req, httplib::Response& res) { return expectContinue(req, res); });
  // Answers go out at once: without it a kept-alive connection waits on delayed acknowledgements.
  server_->set_tcp_nodelay(true);
  // Bodies are bounded by handle() as it reads them, whatever their framing and encoding: the
  // library's own limit applies only to a body's declared length, before decoding.
  server_->set_payload_max_length(std::numeric_limits<std::size_t>::max());
  pool_ = std::make_shared<WorkerPool>(workerIdleSeconds());
  server_->new_task_queue = [pool = pool_] { return WorkerPool::newTaskQueue(pool); };
  auto h = [this](const httplib::Request& req, httplib::Response& res) { handle(req, res, nullptr); };
  // A request with a body comes with it unread, and handle() reads it: read by the library, a
  // form body of more than 8 KiB would be refused (a limit compiled into the library).
  auto withBody = [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& body) {
    handle(req, res, &body);
  };
  for (const char* pattern : {".*"}) {
    server_->Get(pattern, h);
    server_->Post(pattern, withBody);
    server_->Put(pattern, withBody);
    server_->Delete(pattern, withBody);
    server_->Patch(pattern, withBody);
  }
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("scripted server: cannot bind 127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // Until its loop runs, the server cannot be stopped: wait for it (bounded).
  for (int i = 0; i < 5000 && !server_->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

ScriptedServer::~ScriptedServer() { stop(); }

void ScriptedServer::stop() {
  {
    std::lock_guard<std::mutex> g(m_);
    if (stopping_) return;
    stopping_ = true;
  }
  cv_.notify_all();
  server_->stop();
  // Idle keep-alive connections would hold their workers until the keep-alive time-out: end
  // them now, so that a server stops at once, however long it has run.
  dropEveryConnection(port_);
  if (thread_.joinable()) thread_.join();
}

void ScriptedServer::setRefusalAnswer(RefusalAnswer make) {
  std::lock_guard<std::mutex> g(m_);
  refusalAnswer_ = std::move(make);
}

Answer ScriptedServer::refusalAnswer(int status, const std::string& reason) const {
  RefusalAnswer make;
  {
    std::lock_guard<std::mutex> g(m_);
    make = refusalAnswer_;
  }
  if (!make) return reply(status, reason, "text/plain");
  Answer a = make(status, reason);
  a.status = status;
  return a;
}

void ScriptedServer::setBodyLimit(std::uint64_t bytes) { bodyLimit_ = std::max<std::uint64_t>(1, bytes); }

ScriptedServer::Workers ScriptedServer::workers() const { return pool_->counts(); }

bool ScriptedServer::waitForWorkersAtMost(std::size_t count, double seconds) const {
  return pool_->waitForAtMost(count, seconds);
}

void ScriptedServer::setWorkerIdleSeconds(double seconds) { pool_->setIdleSeconds(seconds); }

std::string ScriptedServer::baseURL() const {
  return std::string(scheme_ == Scheme::Https ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

void ScriptedServer::enqueue(const std::string& path, Answer a) {
  std::lock_guard<std::mutex> g(m_);
  queued_[path].push_back(std::move(a));
}

void ScriptedServer::enqueueWhen(Matcher matches, Answer a) {
  std::lock_guard<std::mutex> g(m_);
  matched_.emplace_back(std::move(matches), std::move(a));
}

void ScriptedServer::setDefault(const std::string& path, Answer a) {
  std::lock_guard<std::mutex> g(m_);
  defaults_[path] = std::move(a);
}

void ScriptedServer::setHandler(const std::string& path, Handler h) {
  std::lock_guard<std::mutex> g(m_);
  handlers_[path] = std::move(h);
}

void ScriptedServer::setFallback(Handler h) {
  std::lock_guard<std::mutex> g(m_);
  fallback_ = std::move(h);
}

Answer ScriptedServer::answerFor(const RecordedRequest& r) {
  {
    std::lock_guard<std::mutex> g(m_);
    for (auto it = matched_.begin(); it != matched_.end(); ++it) {
      if (!it->first(r)) continue;
      Answer a = std::move(it->second);
      matched_.erase(it);
      return a;
    }
    auto q = queued_.find(r.path);
    if (q != queued_.end() && !q->second.empty()) {
      Answer a = std::move(q->second.front());
      q->second.pop_front();
      return a;
    }
  }
  return usualAnswerFor(r);
}

Answer ScriptedServer::usualAnswerFor(const RecordedRequest& r) {
  Handler handler;
  {
    std::lock_guard<std::mutex> g(m_);
    if (auto h = handlers_.find(r.path); h != handlers_.end()) handler = h->second;
    else if (auto d = defaults_.find(r.path); d != defaults_.end()) return d->second;
    else handler = fallback_;
  }
  if (handler) return handler(r);  // outside the lock: a handler may script the server
  Answer notFound;
  notFound.status = 404;
  notFound.contentType = "text/plain";
  notFound.body = "no script for " + r.path;
  return notFound;
}

bool ScriptedServer::waitBeforeAnswer(double seconds, int peerPort) {
  return waitUntil(seconds, connectionSocket(port_, peerPort), [] { return false; });
}

bool ScriptedServer::waitUntil(double seconds, int fd, const std::function<bool()>& done) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = seconds > 1e6 ? Clock::time_point::max()
                                      : Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                           std::chrono::duration<double>(seconds));
  std::unique_lock<std::mutex> lk(m_);
  while (!stopping_) {
    // A client that left is let go even when the wait ends now: a release does not answer it.
    if (fd >= 0 && peerClosed(fd)) return false;
    if (done()) return true;
    const auto now = Clock::now();
    if (now >= deadline) return true;
    // The client's leaving is looked for a few times a second; a stop or a release wakes the
    // wait at once.
    cv_.wait_until(lk, std::min(deadline, now + std::chrono::milliseconds(50)));
  }
  return false;
}

void ScriptedServer::hold(const std::string& path, std::function<bool(const RecordedRequest&)> which) {
  std::lock_guard<std::mutex> g(m_);
  Hold& h = holds_[path];
  if (h.number == 0) h.number = ++holdsMade_;  // a path held again keeps what waits held
  h.which = std::move(which);
}

void ScriptedServer::release(const std::string& path) {
  {
    std::lock_guard<std::mutex> g(m_);
    auto it = holds_.find(path);
    if (it == holds_.end()) return;
    letGo(false, path, it->second.number);
    holds_.erase(it);
  }
  cv_.notify_all();
}

std::size_t ScriptedServer::heldCount(const std::string& path) const {
  std::lock_guard<std::mutex> g(m_);
  auto it = heldNow_.find(path);
  return it == heldNow_.end() ? 0 : it->second;
}

bool ScriptedServer::waitForHeld(const std::string& path, std::size_t count, double seconds) const {
  std::unique_lock<std::mutex> lk(m_);
  return cv_.wait_for(lk, std::chrono::duration<double>(seconds), [&] {
    auto it = heldNow_.find(path);
    return it != heldNow_.end() && it->second >= count;
  });
}

bool ScriptedServer::waitForHeldAtMost(const std::string& path, std::size_t count, double seconds) const {
  std::unique_lock<std::mutex> lk(m_);
  return cv_.wait_for(lk, std::chrono::duration<double>(seconds), [&] {
    auto it = heldNow_.find(path);
    return it == heldNow_.end() || it->second <= count;
  });
}

void ScriptedServer::holdWhen(const std::string& name, Matcher which) {
  std::lock_guard<std::mutex> g(m_);
  Hold& h = namedHolds_[name];
  if (h.number == 0) h.number = ++holdsMade_;
  h.which = std::move(which);
}

std::size_t ScriptedServer::releaseWhen(const std::string& name) {
  std::size_t waiting = 0;
  {
    std::lock_guard<std::mutex> g(m_);
    auto it = namedHolds_.find(name);
    if (it == namedHolds_.end()) return 0;
    waiting = letGo(true, name, it->second.number);
    namedHolds_.erase(it);
  }
  cv_.notify_all();
  return waiting;
}

std::size_t ScriptedServer::letGo(bool named, const std::string& key, std::uint64_t number) {
  // A released request is no longer held from here on: a look at what is held (the console's,
  // which then waits for its answer) must not find it there while its worker has yet to wake.
  std::size_t waiting = 0;
  for (auto it = heldSerials_.begin(); it != heldSerials_.end();) {
    const HeldBy& by = it->second;
    if (by.named != named || by.key != key || by.number != number) {
      ++it;
      continue;
    }
    waiting += stillWaiting(by);
    --heldNow_[by.path];
    it = heldSerials_.erase(it);
  }
  return waiting;
}

std::vector<ScriptedServer::HeldRequest> ScriptedServer::heldRequests() const {
  std::lock_guard<std::mutex> g(m_);
  std::vector<HeldRequest> out;
  for (const auto& [serial, by] : heldSerials_) {
    if (!stillWaiting(by)) continue;
    auto it = std::lower_bound(serials_.begin(), serials_.end(), serial);
    if (it == serials_.end() || *it != serial) continue;
    HeldRequest& held = out.emplace_back();
    static_cast<RecordedRequest&>(held) = log_[static_cast<std::size_t>(it - serials_.begin())];
    held.named = by.named;
    held.hold = by.key;
  }
  return out;
}

bool ScriptedServer::stillWaiting(const HeldBy& hold) {
  // Its socket stays the connection's while the request waits (the entry goes first). A client
  // that left is seen here at once, before its hold's wait looks again.
  return hold.connection < 0 || !peerClosed(hold.connection);
}

ScriptedServer::HeldBy ScriptedServer::holdFor(const RecordedRequest& r) {
  std::optional<Hold> byPath;
  std::vector<std::pair<std::string, Hold>> named;
  {
    std::lock_guard<std::mutex> g(m_);
    if (auto it = holds_.find(r.path); it != holds_.end()) byPath = it->second;
    named.assign(namedHolds_.begin(), namedHolds_.end());
  }
  // Outside the lock: the test's choice may read the request at leisure.
  if (byPath && (!byPath->which || byPath->which(r))) return {false, r.path, byPath->number, -1, r.path};
  for (const auto& [name, hold] : named)
    if (hold.which && hold.which(r)) return {true, name, hold.number, -1, r.path};
  return {};
}

bool ScriptedServer::waitWhileHeld(const RecordedRequest& r, const HeldBy& hold, std::uint64_t serial, int peerPort) {
  // The socket stays this connection's while its handler runs.
  const int connection = connectionSocket(port_, peerPort);
  const auto& holds = hold.named ? namedHolds_ : holds_;
  auto inForce = [&] {
    auto it = holds.find(hold.key);
    return it != holds.end() && it->second.number == hold.number;
  };
  {
    std::lock_guard<std::mutex> g(m_);
    // Released since it was chosen: it was never listed, and goes on at once (unless the server stops).
    if (!inForce()) {
      if (stopping_) noteAnswerLocked(serial, -1, "");
      return !stopping_;
    }
    ++heldNow_[r.path];
    HeldBy& entry = heldSerials_[serial];
    entry = hold;
    entry.connection = connection;
  }
  cv_.notify_all();
  // No time limit of its own: a hold ends by release, by the client leaving or by a stop.
  const bool released =
      waitUntil(std::numeric_limits<double>::infinity(), connection, [&] { return !inForce(); });
  {
    std::lock_guard<std::mutex> g(m_);
    // A client gone or a stop: the connection closes without an answer, as the log says by the
    // time the request is counted out of the hold.
    if (!released) noteAnswerLocked(serial, -1, "");
    // A release took it out already; a client gone or a stop leaves it to this wait.
    if (heldSerials_.erase(serial) != 0) --heldNow_[r.path];
  }
  cv_.notify_all();
  return released;
}

int ScriptedServer::expectContinue(const httplib::Request& req, httplib::Response& res) {
  if (!takesABody(req.method)) return 100;
  const BodyRead read = refusalOfHead(req, bodyLimit_.load());
  if (read.outcome == BodyRead::Outcome::Read) return 100;
  // Logged and answered as handle() would, without the continue: the library writes the answer
  // in its place.
  RecordedRequest r = recordedHead(req);
  const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");
  refuse(read, log(r), req.remote_port, res);
  return res.status;
}

void ScriptedServer::handle(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader* body) {
  RecordedRequest r = recordedHead(req);
  BodyRead read = readBody(req, body, bodyLimit_.load(), r);
  if (read.outcome == BodyRead::Outcome::Unreadable) {
    // A stop ends the reading of every body still coming: that is no fault of its client.
    std::lock_guard<std::mutex> g(m_);
    if (stopping_) read.refusal = "the server stopped while the request's body came";
  }
  // Answers go out as they are, whatever the client accepts: the HTTP library would compress a
  // JSON or text answer with brotli at its highest quality, which cost more than everything else
  // a request costs the sandbox. The request is the library's own, handed over for this call.
  const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");
  const std::uint64_t serial = log(r);
  if (read.outcome != BodyRead::Outcome::Read) return refuse(read, serial, req.remote_port, res);
  if (const HeldBy hold = holdFor(r); hold.number != 0 && !waitWhileHeld(r, hold, serial, req.remote_port)) {
    closeWithoutAnswer(connectionSocket(port_, req.remote_port), res);  // logged so by the hold's wait
    return;
  }
  answer(r, serial, req.remote_port, res);
}

std::uint64_t ScriptedServer::log(RecordedRequest& r) {
  const SandboxClock* clock = clock_.load();
  r.receivedAt = clock ? clock->exactNow()
                       : std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  r.kept = std::make_shared<KeptLook>();
  // The log's entry is made before the log is locked (its body and parts are the request's own,
  // shared, not copied), so that the lock is held only while it is added.
  RecordedRequest entry = r;
  {
    std::lock_guard<std::mutex> g(m_);
    r.serial = entry.serial = ++nextSerial_;
    log_.push_back(std::move(entry));
    serials_.push_back(r.serial);
  }
  cv_.notify_all();
  return r.serial;
}

void ScriptedServer::refuse(const BodyRead& read, std::uint64_t serial, int peerPort, httplib::Response& res) {
  // 400, 411 or 413, logged without a body (the library would answer a reader that stopped with
  // 400); or a body that could not be read, whose status the library has chosen: 400 for one cut
  // short, late, undecodable or a malformed form.
  const int status = read.status != 0 ? read.status : res.status >= 400 ? res.status : 400;
  Answer a = refusalAnswer(status, read.refusal);
  res.status = a.status;
  noteAnswer(serial, a.status, answerStart(a));
  const auto body = std::make_shared<const std::string>(std::move(a.body));
  // A refusal that could not go keeps its reason in the log.
  if (!read.closeAfterAnswer) return sendBody(body, a.contentType, serial, peerPort, false, res, {}, read.refusal);
  // What is left of the body is not read: the connection closes once the answer has gone (the
  // library would read on, taking the rest for the next request).
  res.set_header("Connection", "close");
  sendBody(body, a.contentType, serial, peerPort, false, res, [this, peerPort] { dropConnection(port_, peerPort); },
           read.refusal);
}

void ScriptedServer::closeWithoutAnswer(int connection, httplib::Response& res) {
  // Shut down, the connection takes nothing of what the library writes after the handler.
  if (connection >= 0) {
    ::shutdown(connection, SHUT_RDWR);
    return;
  }
  // Its socket not found, the library closes it itself, after the head of an answer whose body it
  // never writes (a provider that fails ends the connection): the client sees the connection
  // close inside an answer, never a whole one.
  res.set_content_provider(1, "text/plain", [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
}

void ScriptedServer::answer(const RecordedRequest& r, std::uint64_t serial, int peerPort, httplib::Response& res) {
  Answer a = answerFor(r);
  if (a.delaySeconds > 0 && !waitBeforeAnswer(a.delaySeconds, peerPort)) a.dropConnection = true;
  else if (a.usualAnswer) a = usualAnswerFor(r);
  if (a.dropConnection) {
    const int connection = connectionSocket(port_, peerPort);
    // Noted before the connection closes: its client, seeing it close, may look at the log at once.
    if (connection >= 0) noteAnswer(serial, -1, "");
    else noteAnswer(serial, 0, "drop failed: socket not found");
    closeWithoutAnswer(connection, res);
    return;
  }
  // Noted before it goes, so that a client that has read it finds it in the log; an answer that
  // could not be written is noted again then.
  noteAnswer(serial, a.status, answerStart(a));
  res.status = a.status;
  for (auto& [k, v] : a.headers) res.set_header(k, v);
  for (auto& c : a.setCookies) res.set_header("Set-Cookie", c);
  if (a.stream) streamBody(a, serial, peerPort, res);
  else
    sendBody(a.sharedBody ? std::move(a.sharedBody) : std::make_shared<const std::string>(std::move(a.body)),
             a.contentType, serial, peerPort, r.method == "HEAD", res);
}

void ScriptedServer::sendBody(std::shared_ptr<const std::string> body, const std::string& contentType,
                              std::uint64_t serial, int peerPort, bool head, httplib::Response& res,
                              std::function<void()> then, std::string whyUnwritten) {
  // The library tells whether an answer was written only to a content provider's releaser, after
  // the write; the provider says whether it wrote the body whole (the library asks for none once
  // the server stops, and calls that a success).
  auto whole = std::make_shared<bool>(false);
  auto written = [this, serial, head, whole, then = std::move(then), why = std::move(whyUnwritten)](bool ok) {
    // A client that closed its side before the answer gets none of it: the library writes nothing
    // to it. The head of an answer to HEAD is all that goes, and no provider hears of it.
    if (!(ok && *whole) && !head) noteAnswer(serial, -1, why);
    if (then) then();
  };
  if (body->empty()) {
    // Without a length, the length header set as the library sets it for an empty body: a provider
    // of length 0 would be asked for bytes until it ended the body. The head is the whole answer.
    res.set_header("Content-Length", "0");
    std::optional<AnswerHead> answerHead;  // an answer to HEAD asks no provider
    if (!head) answerHead.emplace(port_, peerPort);
    res.set_content_provider(
        contentType,
        [whole, answerHead](std::size_t, httplib::DataSink& sink) {
          sink.done();
          return *whole = answerHead && answerHead->went(sink);
        },
        std::move(written));
    return;
  }
  // Read from where it lies: the library's set_content would copy it.
  res.set_content_provider(
      body->size(), contentType,
      [body, whole](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        if (!sink.write(body->data() + offset, length)) return false;
        *whole = offset + length == body->size();
        return true;
      },
      std::move(written));
}

void ScriptedServer::noteAnswer(std::uint64_t serial, int status, const std::string& start) {
  std::lock_guard<std::mutex> g(m_);
  noteAnswerLocked(serial, status, start);
}

void ScriptedServer::noteAnswerLocked(std::uint64_t serial, int status, const std::string& start) {
  // Entries are added in serial order; a cleared log no longer holds older ones.
  auto it = std::lower_bound(serials_.begin(), serials_.end(), serial);
  if (it == serials_.end() || *it != serial) return;
  RecordedRequest& logged = log_[static_cast<std::size_t>(it - serials_.begin())];
  logged.answerStatus = status;
  logged.answerStart = start;
}

void ScriptedServer::streamBody(const Answer& a, std::uint64_t serial, int peerPort, httplib::Response& res) {
  // Called again after every piece, until the body ends or the provider gives up (false closes
  // the connection without the body's end).
  res.set_chunked_content_provider(
      a.contentType, [this, stream = a.stream, serial, peerPort, head = AnswerHead(port_, peerPort),
                      first = true](size_t, httplib::DataSink& sink) mutable {
        const int fd = head.connection();
        if (first) {
          first = false;
          // First called once the head has been written, or not, to a client that had closed its
          // side: then nothing of the answer went out.
          if (!head.went(sink)) {
            noteAnswer(serial, -1, "");
            stream->noteClientLeft();
            return false;
          }
        }
        for (;;) {
          {
            std::lock_guard<std::mutex> g(m_);
            if (stopping_) return false;
          }
          if (fd >= 0 && peerClosed(fd)) {
            stream->noteClientLeft();
            return false;
          }
          bool ended = false, aborted = false;
          std::string piece = stream->next(0.05, ended, aborted);
          if (!piece.empty()) {
            // A long piece (a request log's line of a body of megabytes) goes out in slices: each
            // write copies what it is handed into a chunk of its own.
            constexpr std::size_t kSlice = 1 << 20;
            for (std::size_t at = 0; at < piece.size(); at += kSlice) {
              if (!sink.write(piece.data() + at, std::min(kSlice, piece.size() - at))) {
                stream->noteClientLeft();
                return false;
              }
            }
            stream->noteSent(piece.size());
            return true;
          }
          if (ended) {
            if (aborted) {
              dropConnection(port_, peerPort);
              return false;
            }
            sink.done();
            return true;
          }
        }
      });
}

// ---------------------------------------------------------------- BodyStream

namespace {
double steadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace

std::shared_ptr<BodyStream> BodyStream::atRate(std::uint64_t totalBytes, std::uint64_t bytesPerSecond) {
  auto s = std::make_shared<BodyStream>();
  s->rateLeft_ = totalBytes;
  s->rate_ = std::max<std::uint64_t>(1, bytesPerSecond);
  return s;
}

void BodyStream::push(std::string bytes) {
  {
    std::lock_guard<std::mutex> g(m_);
    if (bytes.empty() || finished_) return;
    pieces_.push_back(std::move(bytes));
  }
  cv_.notify_all();
}

void BodyStream::finish() {
  {
    std::lock_guard<std::mutex> g(m_);
    finished_ = true;
  }
  cv_.notify_all();
}

void BodyStream::abort() {
  {
    std::lock_guard<std::mutex> g(m_);
    finished_ = aborted_ = true;
  }
  cv_.notify_all();
}

std::uint64_t BodyStream::bytesSent() const {
  std::lock_guard<std::mutex> g(m_);
  return sent_;
}

bool BodyStream::clientLeft() const {
  std::lock_guard<std::mutex> g(m_);
  return clientLeft_;
}

bool BodyStream::waitForBytesSent(std::uint64_t count, double seconds) const {
  std::unique_lock<std::mutex> lk(m_);
  cv_.wait_for(lk, std::chrono::duration<double>(seconds), [&] { return sent_ >= count || clientLeft_; });
  return sent_ >= count;
}

bool BodyStream::waitForClientLeft(double seconds) const {
  std::unique_lock<std::mutex> lk(m_);
  return cv_.wait_for(lk, std::chrono::duration<double>(seconds), [&] { return clientLeft_; });
}

std::shared_ptr<BodyStream> BodyStream::madeBy(std::function<bool(std::string&)> make) {
  auto s = std::make_shared<BodyStream>();
  s->make_ = std::move(make);
  return s;
}

std::string BodyStream::next(double seconds, bool& ended, bool& aborted) {
  if (make_) {
    // Made by the sending thread, the one caller: outside the lock, which a test's reads take.
    std::string piece;
    if (!made_) made_ = !make_(piece);
    ended = made_ && piece.empty();
    return piece;
  }
  std::unique_lock<std::mutex> lk(m_);
  if (rate_ > 0) {
    // Filler at the set rate: what is due by now and not yet made, at most 64 KiB at a time.
    if (rateStart_ < 0) rateStart_ = steadySeconds();
    if (rateLeft_ == 0) {
      ended = true;
      return {};
    }
    const auto due = static_cast<std::uint64_t>((steadySeconds() - rateStart_) * static_cast<double>(rate_));
    std::uint64_t n = std::min<std::uint64_t>({due > rateMade_ ? due - rateMade_ : 0, rateLeft_, 64 * 1024});
    if (n == 0) {
      cv_.wait_for(lk, std::chrono::duration<double>(std::min(seconds, 0.01)));
      return {};
    }
    rateMade_ += n;
    rateLeft_ -= n;
    return std::string(n, 'v');
  }
  cv_.wait_for(lk, std::chrono::duration<double>(seconds), [&] { return !pieces_.empty() || finished_; });
  if (!pieces_.empty()) {
    std::string piece = std::move(pieces_.front());
    pieces_.pop_front();
    return piece;
  }
  ended = finished_;
  aborted = aborted_;
  return {};
}

void BodyStream::noteSent(std::size_t length) {
  {
    std::lock_guard<std::mutex> g(m_);
    sent_ += length;
  }
  cv_.notify_all();
}

void BodyStream::noteClientLeft() {
  {
    std::lock_guard<std::mutex> g(m_);
    clientLeft_ = true;
  }
  cv_.notify_all();
}

std::vector<RecordedRequest> ScriptedServer::requests() const {
  std::lock_guard<std::mutex> g(m_);
  return {log_.begin(), log_.end()};
}

void ScriptedServer::requestsAfter(std::uint64_t after, std::size_t most, std::vector<RecordedRequest>& out) const {
  std::lock_guard<std::mutex> g(m_);
  auto i = static_cast<std::size_t>(std::upper_bound(serials_.begin(), serials_.end(), after) - serials_.begin());
  const std::size_t count = std::min(most, log_.size() - std::min(i, log_.size()));
  // Entries already there are written over: their texts keep their room.
  out.resize(count);
  for (std::size_t k = 0; k < count; ++k, ++i) {
    const RecordedRequest& logged = log_[i];
    RecordedRequest& r = out[k];
    r.method = logged.method;
    r.target = logged.target;
    r.path = logged.path;
    r.contentType = logged.contentType;
    r.body = logged.body;
    r.serial = logged.serial;
    r.receivedAt = logged.receivedAt;
    r.kept = logged.kept;
    r.answerStatus = logged.answerStatus;
    r.answerStart = logged.answerStart;
  }
}

ScriptedServer::Counted ScriptedServer::countRequestsAfter(std::uint64_t after, std::size_t most,
                                                          const Matcher& matches) const {
  std::lock_guard<std::mutex> g(m_);
  Counted counted;
  counted.last = after;
  auto i = static_cast<std::size_t>(std::upper_bound(serials_.begin(), serials_.end(), after) - serials_.begin());
  for (; i < log_.size() && counted.read < most; ++i, ++counted.read) {
    counted.taken += matches(log_[i]) ? 1 : 0;
    counted.last = log_[i].serial;
  }
  return counted;
}

std::optional<SharedBytes> ScriptedServer::bodyOf(std::uint64_t serial) const {
  std::lock_guard<std::mutex> g(m_);
  const auto at = std::lower_bound(serials_.begin(), serials_.end(), serial);
  if (at == serials_.end() || *at != serial) return std::nullopt;
  return log_[static_cast<std::size_t>(at - serials_.begin())].body;
}

std::vector<RecordedRequest> ScriptedServer::requests(const std::string& path) const {
  std::lock_guard<std::mutex> g(m_);
  std::vector<RecordedRequest> out;
  for (auto& r : log_)
    if (r.path == path) out.push_back(r);
  return out;
}

std::size_t ScriptedServer::requestCount(const std::string& path) const { return requests(path).size(); }

std::size_t ScriptedServer::connectionCount() const {
  std::lock_guard<std::mutex> g(m_);
  std::set<std::string> remotes;
  for (auto& r : log_) remotes.insert(r.remote);
  return remotes.size();
}

bool ScriptedServer::waitForRequests(const std::string& path, std::size_t count, double seconds) const {
  std::unique_lock<std::mutex> lk(m_);
  return cv_.wait_for(lk, std::chrono::duration<double>(seconds), [&] {
    std::size_t n = 0;
    for (auto& r : log_) n += r.path == path;
    return n >= count;
  });
}

void ScriptedServer::forgetKeptLooks() {
  std::lock_guard<std::mutex> g(m_);
  for (RecordedRequest& logged : log_) logged.kept = std::make_shared<KeptLook>();
}

void ScriptedServer::clearLog() {
  std::lock_guard<std::mutex> g(m_);
  log_.clear();
  serials_.clear();
}

}  // namespace sandbox

#if defined(VELNORIA_TSAN)
// cpp-httplib is a shared library built without ThreadSanitizer: the guarded first use of its
// function-local statics (parsing regexes) is invisible to the sanitizer, which then reports the
// reads of those statics by a second server thread as races. Checks of the library's own calls
// are left out; our handlers, which it calls, stay checked.
extern "C" const char* __tsan_default_suppressions() { return "called_from_lib:libcpp-httplib.so\n"; }
#endif
