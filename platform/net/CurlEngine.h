#pragma once
// The transport beneath the platform's HTTP client: libcurl's multi interface driven by one
// background thread. Transfers are submitted from any thread; their completion callback runs on
// the engine's thread (the session layer hops to the main queue). Connections are reused across
// transfers, and TLS sessions and DNS answers are kept in the engine's share handle, so a new
// connection to a host resumes its last TLS session. TLS peers are verified against the system's
// CAs plus the CA file that the VELNORIA_CA_FILE setting names (platform/tls/TrustStore.h).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform::net {

struct FormPart {
  std::string name;
  std::string data;
  std::string filename;  // empty: a plain field
  std::string contentType;
  std::string filePath;  // non-empty: the part's bytes are read from this file
};

struct TransferRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  bool multipart = false;
  std::vector<FormPart> parts;
  double timeoutSeconds = 60;
  std::size_t maxResponseBytes = 32 * 1024 * 1024;
  // False: a redirect is the transfer's answer (the page engine follows them one hop at a time).
  bool followRedirects = true;
  // Set: every piece of the body is handed to it as it arrives, on the engine's thread, and the
  // result's body stays empty. maxResponseBytes still bounds the bytes received in all.
  std::function<void(const char* bytes, std::size_t length)> onBodyPiece;
  // True for a request with an effect on the server: it is sent at most once. libcurl sends a
  // request again on a new connection when the reused connection it went out on closed before
  // any answer; such a transfer fails instead (CURLE_GOT_NOTHING), so the caller learns that
  // the request may or may not have been handled. Other requests are sent again as libcurl does.
  bool sendAtMostOnce = false;
  // True when the submitting thread blocks until the transfer ends (a synchronous request), so
  // that a program that waits for the threads' work knows what that thread waits for.
  bool blocksCaller = false;
};

struct TransferResult {
  int curlCode = 0;  // CURLcode
  std::string curlError;  // libcurl's text for a failed transfer (empty on success or cancel)
  long status = 0;
  std::string effectiveURL;
  std::multimap<std::string, std::string> headers;  // names as received
  std::string body;
  std::uint64_t bodyBytes = 0;  // received in all (handed on piece by piece, or in `body`)
  bool cancelled = false;
  bool tooLarge = false;
};

class CurlEngine {
 public:
  // The engine lives for the process. When the process ends by exit (the end of main), its thread
  // stops at its next turn, before OpenSSL's exit handler frees OpenSSL's state
  // (platform/tls/LibcurlUse.h): it never calls libcurl again, the transfers still running are
  // abandoned, and one submitted later fails at once.
  using Done = std::function<void(TransferResult)>;
  using Progress = std::function<void(int64_t done, int64_t total)>;
  static CurlEngine& instance();

  // Starts a transfer; `done` is called exactly once (also when it is cancelled, and when the
  // transfer cannot start: then with CURLE_FAILED_INIT and libcurl's reason). Tests make a start
  // fail through the fault hook (platform/home/InjectedFaults.h): site HttpStart, asked with
  // "curl_easy_init" and then "curl_multi_add_handle".
  std::uint64_t submit(TransferRequest request, Done done, Progress progress = nullptr);
  void cancel(std::uint64_t id);
  // A program that owns the application's clock (the console) times the transfers out itself,
  // by that clock or by how long it waited for them: while set, a transfer submitted gets no time
  // limit from libcurl (a synchronous send waits as long as it runs), and the program ends it
  // with timeOut. Off by default: libcurl ends a transfer at its time-out, in real time.
  void setTimeoutsKeptByCaller(bool kept);
  bool timeoutsKeptByCaller() const;
  // Called with the time of the platform's clock at which a transfer starts, on the thread that
  // submits it, before it goes out (a program that owns the application's clock hands it to the
  // server first); empty: nothing.
  void setOnTransferStart(std::function<void(double startedOnClock)> started);
  // Ends a transfer as one that timed out (CURLE_OPERATION_TIMEDOUT, `done` called as for any
  // end); a transfer that has ended already is left alone.
  void timeOut(std::uint64_t id);
  // The number of transfers not yet finished. A transfer counts until its `done` has returned, so
  // when this reads 0 every completion has been handed on (queued); it may still read 1 for a
  // moment after a completion that `done` posted elsewhere has already run.
  std::size_t activeCount();
  // The transfers not yet finished, for a program that waits for answers (the console), in the
  // order submitted.
  struct InFlight {
    std::uint64_t id = 0;  // as submit answered it
    std::string method, url;
    double timeoutSeconds = 0;
    double startedAt = 0;  // seconds on the monotonic clock
    double startedOnClock = 0;  // seconds on the platform's clock (platform::Clock::current())
    bool streamed = false;  // its body is handed on piece by piece (a download, a long poll)
    bool blocksCaller = false;  // a thread waits for it (TransferRequest::blocksCaller)
  };
  std::vector<InFlight> inFlight();

 private:
  CurlEngine();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::net
