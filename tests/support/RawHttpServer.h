#pragma once
// A loopback HTTP server of the native layer's tests and benchmark, on 127.0.0.1 and a free
// port, that answers each request with scripted raw bytes: response lines a library server would
// not write (repeated headers, odd values), or a response that stalls halfway through its body
// and holds the connection open without tying up a thread. One thread serves every connection; a
// connection is closed as soon as its client closes it, so a test can wait for them all to be
// gone.
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace nativetest {

struct RawReply {
  std::string bytes;   // sent as they are, once the request's head has arrived
  bool stall = false;  // then send nothing more and keep the connection open until the client goes
  // A request that is not the first on its connection is logged, then the connection is closed
  // without an answer (as a server does whose keep-alive time ran out as the request came).
  bool dropWhenReused = false;
};

class RawHttpServer {
 public:
  RawHttpServer();
  ~RawHttpServer();
  RawHttpServer(const RawHttpServer&) = delete;
  RawHttpServer& operator=(const RawHttpServer&) = delete;

  int port() const;
  std::string baseURL() const;  // "http://127.0.0.1:<port>"

  // The reply to requests for a path (the target without its query). A path without one gets
  // a 404.
  void setReply(const std::string& path, RawReply reply);

  // The requests received so far (head and body), in order.
  std::vector<std::string> requests() const;
  int acceptedConnections() const;
  int openConnections() const;
  // Bounded waits (real time).
  bool waitForRequests(size_t count) const;
  bool waitForOpenConnectionsAtMost(int count) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// A reply of status 200 with the body and its length.
RawReply okReply(const std::string& body);
// Headers announcing a body of a megabyte, then its first kilobyte, then nothing.
RawReply stallingReply();

// The number of open file descriptors of this process.
int openDescriptorCount();

}  // namespace nativetest
