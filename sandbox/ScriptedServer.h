#pragma once
// A loopback HTTP(S) server whose answers a test scripts, path by path.
//
//   sandbox::ScriptedServer server;                      // listens on 127.0.0.1, a free port
//   server.enqueue("/v2/bandwidth", {.status = 503});    // next request to that path
//   server.setDefault("/v2/bandwidth", {.body = R"({"errno":0})"});
//   server.setHandler("/v2/upgrade", [](const auto& req) { return sandbox::Answer{...}; });
//   ... server.requests("/v2/bandwidth")[0].target      // "/v2/bandwidth?peerid=..." as sent
//
// An answer may wait before it is sent, or close the connection without answering. A wait ends
// early when the client closes its connection or the server stops (the connection is then closed
// without an answer), so a client that gave up holds no worker and a stop never waits for one. A
// path with nothing scripted answers 404. Every request is logged as received, its body as it
// came (a multipart form's too, its parts ranges of it). A body is kept up to 64 MiB (decoded,
// whatever its framing and encoding); a larger one is answered 413 and logged without it, one with
// neither a length nor chunks 411, one whose Content-Length is no decimal number (or two that
// differ) 400, each at once where the head tells it, before any "100 Continue". A request's head
// and body may each pause up to 60 s between their bytes (kReadSeconds); one that cannot be read
// (cut short, late, undecodable or its compressed stream not ended, a malformed form, a head that
// does not read) is answered 400 with the reason.
//
// A test that looks at what the client shows while a request is out holds that path's answers
// until it has looked, rather than racing a delay:
//
//   server.hold("/v2/bandwidth");                        // answers to it wait
//   ... start the query; server.waitForRequests(...); check the "querying" state ...
//   server.release("/v2/bandwidth");                     // they go out, chosen now
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sandbox/RecordedRequest.h"
#include "sandbox/SandboxClock.h"
#include "sandbox/SharedBytes.h"
#include "sandbox/WorkerPool.h"

typedef struct x509_st X509;
typedef struct evp_pkey_st EVP_PKEY;

namespace httplib {
class Server;
class ContentReader;
struct Request;
struct Response;
}  // namespace httplib

namespace sandbox {

struct BodyRead;

// A body sent piece by piece (chunked) as it becomes available: a test pushes pieces and ends
// the body when it likes (or never: a stall), or the stream makes them itself at a set rate. The
// server side waits for each piece, and gives up when the client leaves or the server stops.
class BodyStream {
 public:
  BodyStream() = default;
  // `totalBytes` of filler at `bytesPerSecond` (real time), in pieces of at most 64 KiB.
  static std::shared_ptr<BodyStream> atRate(std::uint64_t totalBytes, std::uint64_t bytesPerSecond);
  // A body made as it is sent: `make` appends the next piece to its argument and answers whether
  // more follow (false: the body ends after this piece). It runs on the thread that sends the
  // answer, one call at a time.
  static std::shared_ptr<BodyStream> madeBy(std::function<bool(std::string&)> make);

  void push(std::string bytes);
  // The body ends after the pieces pushed so far.
  void finish();
  // The connection is closed after the pieces pushed so far, without the body's end.
  void abort();

  // Bytes the server has written to the client.
  std::uint64_t bytesSent() const;
  // Whether the client closed the connection before the body's end.
  bool clientLeft() const;
  // Waits (real time, bounded) until the server has written `count` bytes, or until the client
  // has left.
  bool waitForBytesSent(std::uint64_t count, double seconds = 10) const;
  bool waitForClientLeft(double seconds = 10) const;

  // The server's side. The next piece, waiting at most `seconds`: a piece; empty with `ended`
  // set when the body has ended (`aborted` when by abort()); empty otherwise (try again).
  std::string next(double seconds, bool& ended, bool& aborted);
  void noteSent(std::size_t length);
  void noteClientLeft();

 private:
  mutable std::mutex m_;
  mutable std::condition_variable cv_;
  std::deque<std::string> pieces_;
  bool finished_ = false, aborted_ = false, clientLeft_ = false;
  std::uint64_t sent_ = 0;
  // A stream at a set rate: what is left to make, and when making started.
  std::uint64_t rateLeft_ = 0, rate_ = 0, rateMade_ = 0;
  double rateStart_ = -1;
  // A stream made as it is sent (set before it is sent, then read by the sending thread alone).
  std::function<bool(std::string&)> make_;
  bool made_ = false;
};

class ScriptedServer {
 public:
  using Handler = std::function<Answer(const RecordedRequest&)>;
  enum class Scheme { Http, Https };

  explicit ScriptedServer(Scheme scheme = Scheme::Http);
  // HTTPS with another certificate and key (e.g. a TestCA::issueServerIdentity), which must
  // outlive the server.
  ScriptedServer(X509* cert, EVP_PKEY* key);
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>" (or https).
  std::string baseURL() const;

  // Answers, in the order they are consulted: queued answers first, then a handler, then the default.
  void enqueue(const std::string& path, Answer answer);
  // An answer for the next request that `matches` takes (whatever its path); such answers are
  // consulted first, in the order queued.
  using Matcher = std::function<bool(const RecordedRequest&)>;
  void enqueueWhen(Matcher matches, Answer answer);
  void setDefault(const std::string& path, Answer answer);
  void setHandler(const std::string& path, Handler handler);
  // A fallback for every path without a script of its own.
  void setFallback(Handler handler);
  // Holds the answers to `path` (only to the requests `which` accepts, when given): each such
  // request is logged as it arrives, then waits until release(path), the client leaving or the
  // server stopping, and is answered as usual when released (its answer is chosen then).
  void hold(const std::string& path, std::function<bool(const RecordedRequest&)> which = {});
  // Ends the hold of `path`: its waiting requests are answered, later ones are not held. A
  // released request is no longer held from the release on (not counted, not listed), even
  // before its answer has gone out.
  void release(const std::string& path);
  // Requests of `path` waiting in a hold now.
  std::size_t heldCount(const std::string& path) const;
  // Waits (real time, bounded) until `count` requests of `path` wait in a hold.
  bool waitForHeld(const std::string& path, std::size_t count, double seconds = 10) const;
  // Waits (real time, bounded) until at most `count` requests of `path` wait in a hold (the
  // others released, or their clients gone).
  bool waitForHeldAtMost(const std::string& path, std::size_t count, double seconds = 10) const;
  // The same for the requests `which` takes, whatever their path, as one hold named `name` (a
  // hold of their path comes first); heldCount(path) counts them too. A name held again keeps
  // what waits held and takes the new choice. Releasing answers how many requests it let go:
  // those heldRequests() lists (one whose client has left is not answered); like release(),
  // it takes them out of what is held at once.
  void holdWhen(const std::string& name, Matcher which);
  std::size_t releaseWhen(const std::string& name);
  // A request waiting in a hold, as logged, with the hold it waits in: where several holds take
  // a request, it waits in one (a hold of its path, else the first named one by name), and only
  // that hold's release lets it go.
  struct HeldRequest : RecordedRequest {
    bool named = false;  // a hold made by holdWhen (true) or by hold (false)
    std::string hold;    // its name, or the held path
  };
  // The requests waiting in a hold now (of any kind), in the order they arrived; one whose client
  // has left is not among them, even before its hold has seen it go.
  std::vector<HeldRequest> heldRequests() const;

  // How a refusal of a request is answered (411, 413, 400 for one that cannot be read, the HTTP
  // library's own 400 for a head that does not read): its status and reason make the answer. A
  // plain text of the reason unless set (the control path answers {"error": reason}).
  using RefusalAnswer = std::function<Answer(int status, const std::string& reason)>;
  void setRefusalAnswer(RefusalAnswer make);

  // What the server keeps of a body: 64 MiB of decoded bytes unless set (a test's smaller limit).
  static constexpr std::uint64_t kBodyLimit = 64 * 1024 * 1024;
  void setBodyLimit(std::uint64_t bytes);

  // The server's worker threads (sandbox/WorkerPool.h): one starts whenever a connection finds
  // none idle; past the kept idle ones (8), a worker ends once it has been idle for the idle time.
  using Workers = WorkerPool::Counts;
  Workers workers() const;
  // Waits (real time, bounded) until at most `count` workers are live.
  bool waitForWorkersAtMost(std::size_t count, double seconds = 10) const;
  // The idle time of a worker past the kept ones (workerIdleSeconds() until set).
  void setWorkerIdleSeconds(double seconds);

  // The clock that dates each request as it comes (the real clock without one); it must outlive
  // the server.
  void setClock(const SandboxClock* clock) { clock_ = clock; }

  std::vector<RecordedRequest> requests() const;
  // Up to `most` logged requests numbered above `after`, in order, as a look at the log reads
  // them: without their headers, parts and client address (their bodies shared, not copied), into
  // `batch`, whose entries are written over (a look reads batch after batch, and their texts keep
  // their room from one to the next).
  void requestsAfter(std::uint64_t after, std::size_t most, std::vector<RecordedRequest>& batch) const;
  // How many of the logged requests numbered above `after`, `most` of them at most, `matches`
  // takes: read where the log keeps them, none copied, under the log's lock (`matches` calls no
  // part of the server). A look at the log counts what it lists so, a batch at a time, first.
  struct Counted {
    std::size_t read = 0;     // the requests read
    std::size_t taken = 0;    // those `matches` took
    std::uint64_t last = 0;   // the number of the last one read (`after` when none)
  };
  Counted countRequestsAfter(std::uint64_t after, std::size_t most, const Matcher& matches) const;
  // The body of the logged request of that number as it came (its decoded bytes, the log's own,
  // shared); nullopt when no request of the log has that number.
  std::optional<SharedBytes> bodyOf(std::uint64_t serial) const;
  std::vector<RecordedRequest> requests(const std::string& path) const;
  std::size_t requestCount(const std::string& path) const;
  // Distinct client connections seen so far.
  std::size_t connectionCount() const;
  // Waits (real time, bounded) until `count` requests to `path` have arrived.
  bool waitForRequests(const std::string& path, std::size_t count, double seconds = 10) const;
  void clearLog();
  // Drops what looks at the log kept of its requests (KeptLook): the next look reads the log as
  // if no look had read it before (a benchmark's first look).
  void forgetKeptLooks();
  void stop();

 private:
  void start();
  // One request, step by step: it is recorded with its body (`body` reads it; none for a method
  // without one) and logged, refused when its body was, waits while a hold keeps it, then is
  // answered.
  void handle(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader* body);
  // Whether a client that awaits "100 Continue" before its body gets it (100), or the refusal
  // that its request's head alone makes of the body, logged and set in `res` (its status).
  int expectContinue(const httplib::Request& req, httplib::Response& res);
  // Dates and numbers `r` and adds it to the log; answers its number.
  std::uint64_t log(RecordedRequest& r);
  // Answers a request whose body was refused (400, 411, 413) or could not be read (400).
  void refuse(const BodyRead& read, std::uint64_t serial, int peerPort, httplib::Response& res);
  // The answer to a refusal, as setRefusalAnswer makes it.
  Answer refusalAnswer(int status, const std::string& reason) const;
  // Closes the connection (its socket, -1: not found) without an answer; one whose socket was not
  // found the library closes after an answer's head, the answer's body never written.
  void closeWithoutAnswer(int connection, httplib::Response& res);
  // Chooses the answer (after its delay) and sends it, or drops the connection.
  void answer(const RecordedRequest& r, std::uint64_t serial, int peerPort, httplib::Response& res);
  Answer answerFor(const RecordedRequest& r);
  // Notes the answer in the request's log entry.
  void noteAnswer(std::uint64_t serial, int status, const std::string& start);
  void noteAnswerLocked(std::uint64_t serial, int status, const std::string& start);  // called under m_
  Answer usualAnswerFor(const RecordedRequest& r);
  bool waitBeforeAnswer(double seconds, int peerPort);
  // The hold a request waits in: one of a path's (`named` false) or a named one, by its number
  // (0: none).
  struct HeldBy {
    bool named = false;
    std::string key;
    std::uint64_t number = 0;
    int connection = -1;  // the waiting request's socket (-1: not found)
    std::string path;     // the waiting request's path (heldNow_ counts by it)
  };
  // Whether `r` is to wait in a hold, and in which.
  HeldBy holdFor(const RecordedRequest& r);
  bool waitWhileHeld(const RecordedRequest& r, const HeldBy& hold, std::uint64_t serial, int peerPort);
  // Whether a request in heldSerials_ still waits: its client has not left (called under m_).
  static bool stillWaiting(const HeldBy& hold);
  // Takes the requests waiting in the hold of `key` (named or a path's) numbered `number` out of
  // what is held, at once, before their workers wake; answers how many of them still wait (called
  // under m_).
  std::size_t letGo(bool named, const std::string& key, std::uint64_t number);
  // Waits until `done` holds (true), `seconds` pass (true), the client leaves the connection
  // (its socket, -1: not watched) or the server stops (false); `done` is checked under m_.
  bool waitUntil(double seconds, int connection, const std::function<bool()>& done);
  // Sends `body` (read where it lies, not copied) as the answer to the request numbered `serial`
  // from the client's port `peerPort`, and notes that request closed without an answer when the
  // answer could not be written whole (`head`: an answer to HEAD, whose head alone goes, is taken
  // as written), with `whyUnwritten` as its answer's start (a refusal's reason). `then` runs once
  // the write has ended either way.
  void sendBody(std::shared_ptr<const std::string> body, const std::string& contentType, std::uint64_t serial,
                int peerPort, bool head, httplib::Response& res, std::function<void()> then = {},
                std::string whyUnwritten = {});
  // Sends the answer's stream piece by piece; the request is noted closed without an answer when
  // not even the answer's head could be written.
  void streamBody(const Answer& a, std::uint64_t serial, int peerPort, httplib::Response& res);

  std::unique_ptr<httplib::Server> server_;
  std::shared_ptr<WorkerPool> pool_;
  std::atomic<std::uint64_t> bodyLimit_{kBodyLimit};
  std::atomic<const SandboxClock*> clock_{nullptr};
  std::thread thread_;
  int port_ = 0;
  Scheme scheme_;
  mutable std::mutex m_;
  mutable std::condition_variable cv_;
  bool stopping_ = false;
  std::map<std::string, std::deque<Answer>> queued_;
  std::deque<std::pair<Matcher, Answer>> matched_;
  std::vector<std::uint64_t> serials_;  // beside log_: each entry's number
  std::uint64_t nextSerial_ = 0;
  std::map<std::string, Answer> defaults_;
  std::map<std::string, Handler> handlers_;
  Handler fallback_;
  RefusalAnswer refusalAnswer_;
  // Grows a piece at a time: an entry added never moves the others (a vector grown past its room
  // would move them all, in fresh memory, while the log is locked).
  std::deque<RecordedRequest> log_;
  struct Hold {
    std::uint64_t number = 0;
    std::function<bool(const RecordedRequest&)> which;
  };
  std::map<std::string, Hold> holds_;       // by path
  std::map<std::string, Hold> namedHolds_;  // by name
  std::map<std::string, std::size_t> heldNow_;
  std::map<std::uint64_t, HeldBy> heldSerials_;  // the requests waiting in a hold, by serial
  std::uint64_t holdsMade_ = 0;
};

}  // namespace sandbox
