#pragma once
// A loopback HTTP/1.1 listener of the plainest kind, for a service whose request targets the
// scripted server's HTTP library refuses: a query that holds a second "?" (the jump service's
// address parameter carries a whole address, query included, as it is). One request per
// connection, answered and closed; requests are served one after the other on the listener's
// thread, each read within a few seconds and bounded in size. Every request is logged as
// received.
//
//   sandbox::RawListener jump([](const sandbox::RecordedRequest& r) { return sandbox::reply(302, ""); });
//   jump.baseURL();                      // "http://127.0.0.1:<port>"
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sandbox/RecordedRequest.h"

namespace sandbox {

class RawListener {
 public:
  using Handler = std::function<Answer(const RecordedRequest&)>;
  // Requests and their heads larger than this are refused with 400.
  static constexpr std::size_t kMaxRequestBytes = 64 * 1024;

  explicit RawListener(Handler handler);
  ~RawListener();
  RawListener(const RawListener&) = delete;
  RawListener& operator=(const RawListener&) = delete;

  int port() const { return port_; }
  std::string baseURL() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<RecordedRequest> requests() const;
  std::vector<RecordedRequest> requests(const std::string& path) const;
  // Ends the listener's thread; no request is served afterwards.
  void stop();

 private:
  void run();
  void serve(int fd, const std::string& remote);

  Handler handler_;
  int listenFd_ = -1;
  int wakeFds_[2] = {-1, -1};
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex m_;
  std::vector<RecordedRequest> log_;
  bool stopped_ = false;
};

}  // namespace sandbox
