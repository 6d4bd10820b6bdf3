#pragma once
// The platform's URL connection: one request whose body its delegate receives piece by piece,
// as it arrives, without the connection collecting it.
//
//   connect = NSURLConnection::connectionWithRequestDelegate(request, self());   // starts at once
//   ... delegate: "connection:didReceiveData:" per piece, then "connectionDidFinishLoading:"
//       or "connection:didFailWithError:"
//   connect->cancel();                                                          // nothing more comes
//
// The delegate is held weakly: a delegate that goes away is simply not told any more (cancel the
// connection in its destructor to end the transfer). It answers the messages it wants by name
// (registerMethods); one it does not answer is skipped.
//
// Delivery: every delegate message goes to one queue, in the order the transfer produced them,
// one at a time. By default that is the queue of the code that starts the connection (the main
// queue for a screen, a serial queue for a worker of its own); setDelegateQueue names another
// before the start. A cancelled connection tells its delegate nothing more, also not what was
// already on its way, provided cancel() runs on the delivery queue (as the platform requires).
//
// Any HTTP status is an answer: its body is data and its end is a finished load; failures are
// the transfer's own (NSURLErrorDomain codes, as the session manager's). The bytes received are
// bounded by maxResponseBytes (-1103 past it), like every body of the HTTP client.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/core/Dispatch.h"
#include "platform/core/Values.h"
#include "platform/net/HTTPSession.h"

// The delegate's messages, every one optional.
struct NSURLConnectionDataDelegate {
  // (connection, NSData): the next piece of the body.
  static constexpr char didReceiveData[] = "connection:didReceiveData:";
  // (connection): the whole body has arrived.
  static constexpr char didFinishLoading[] = "connectionDidFinishLoading:";
  // (connection, NSError): the transfer failed; nothing follows.
  static constexpr char didFailWithError[] = "connection:didFailWithError:";
};

class NSURLConnection : public NSObject {
  VELNORIA_OBJECT(NSURLConnection, NSObject)
  struct Passkey {
    explicit Passkey() = default;
  };

 public:
  // initWithRequest:delegate:startImmediately:
  static std::shared_ptr<NSURLConnection> initWithRequestDelegateStartImmediately(
      const std::shared_ptr<NSURLRequest>& request, const Id& delegate, bool startImmediately);
  // connectionWithRequest:delegate: (started at once).
  static std::shared_ptr<NSURLConnection> connectionWithRequestDelegate(const std::shared_ptr<NSURLRequest>& request,
                                                                        const Id& delegate);

  NSURLConnection(Passkey, std::shared_ptr<NSURLRequest> request, const Id& delegate);

  // The queue that receives the delegate's messages; only before the start counts. The queue
  // must outlive the connection's messages (the main queue and the global queue always do).
  void setDelegateQueue(platform::DispatchQueue* queue);
  // Starts the transfer (once; later calls and a call after cancel() do nothing).
  void start();
  // Ends the transfer; the delegate hears nothing more.
  void cancel();

  std::shared_ptr<NSURLRequest> originalRequest() const { return request_; }
  Id delegate() const { return delegate_.lock(); }
  // The bound of the bytes received, before the start.
  std::size_t maxResponseBytes = 32 * 1024 * 1024;

 private:
  struct Mailbox;
  void deliver(const std::string& selector, const Id& argument);

  std::shared_ptr<NSURLRequest> request_;
  std::weak_ptr<NSObject> delegate_;
  platform::DispatchQueue* queue_ = nullptr;
  std::shared_ptr<Mailbox> mailbox_;
  std::mutex m_;
  bool started_ = false;
  bool cancelled_ = false;
  std::uint64_t engineId_ = 0;
};
