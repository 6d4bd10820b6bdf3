#pragma once
// A request as a scripted server logs it and the answer a script gives it: the types a handler,
// the body reader and every look at the log share, below the server itself (ScriptedServer.h).
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sandbox/SharedBytes.h"

namespace sandbox {

class BodyStream;

struct Answer {
  int status = 200;
  std::string contentType = "application/json";
  std::string body;
  double delaySeconds = 0;       // real time before the answer goes out
  bool dropConnection = false;   // close the connection without an answer
  // After the delay, the path's handler or default answers instead (a queued delay of the usual
  // answer).
  bool usualAnswer = false;
  std::map<std::string, std::string> headers;
  std::vector<std::string> setCookies;  // one "Set-Cookie" header line each
  // Set: the body is this stream's (ScriptedServer.h), sent piece by piece (`body` is not used).
  std::shared_ptr<BodyStream> stream;
  // Set: the body is these bytes, kept elsewhere and sent from there, not copied (`body` is not
  // used): a logged body handed out.
  std::shared_ptr<const std::string> sharedBody;
};

// An answer with this status, body and content type.
inline Answer reply(int status, std::string body, std::string contentType = "application/json") {
  Answer a;
  a.status = status;
  a.body = std::move(body);
  a.contentType = std::move(contentType);
  return a;
}

// A part of a multipart form: the name, file name and type its headers give, and its content, a
// range of the request's body as it came, which the part keeps (`body`) for as long as it is kept,
// alone too.
struct RecordedPart {
  std::string name, filename, contentType;
  std::string_view content;
  SharedBytes body;
};

// What a look at the log makes of a logged request's body once, kept with the request for the
// looks after it (the control path's log keeps its body's fields there, encoded as its lines
// carry them): the copies that a look reads share it with the log's entry.
class KeptLook {
 public:
  // The text, made by `make` at the first call (one call makes it while the others wait).
  template <typename Make>
  const std::string& text(Make make) {
    // A mutex rather than std::call_once, which takes a lock of the whole process and wakes its
    // waiters at every first call: a first look makes a hundred thousand of them.
    if (!made_.load(std::memory_order_acquire)) {
      std::lock_guard<std::mutex> g(making_);
      if (!made_.load(std::memory_order_relaxed)) {
        make(text_);
        made_.store(true, std::memory_order_release);
      }
    }
    return text_;
  }

 private:
  std::atomic<bool> made_{false};
  std::mutex making_;
  std::string text_;
};

struct RecordedRequest {
  std::string method;
  std::string target;  // the request target exactly as sent, query bytes included
  std::string path;    // the target's path, decoded
  std::multimap<std::string, std::string> headers;
  std::string contentType;  // the type of its body as sent (its "Content-Type" header)
  // Its body as it came (decoded from its transfer and content encodings), a multipart form's too:
  // kept once, shared by every copy of the request.
  SharedBytes body;
  std::vector<RecordedPart> parts;  // multipart form parts, in order: ranges of the body
  std::string remote;               // "address:port" of the client's connection
  std::uint64_t serial = 0;         // its number in the server's log: 1, 2, ... in arrival order
  // When it came, on the server's clock (setClock: the sandbox's, the application's time as last
  // handed over), in seconds since 1970.
  double receivedAt = 0;
  // Made once by a look at the log, for the looks after it (null: nothing is kept).
  std::shared_ptr<KeptLook> kept;
  // The answer as it went out: its status (0 while none has gone, -1 for a connection closed
  // without one) and the start of its body as sent (at most kAnswerStartBytes of it, ending
  // between characters), which a look shows with its secrets masked (ShownText.h).
  static constexpr std::size_t kAnswerStartBytes = 200;
  int answerStatus = 0;
  std::string answerStart;
  std::string header(const std::string& name) const;
  // The query's value for a key (decoded); empty when absent.
  std::string param(const std::string& key) const;
  // Every key and value of the query, decoded, in the order sent (repeated keys included).
  std::vector<std::pair<std::string, std::string>> queryItems() const;
  // The same for a form body ("application/x-www-form-urlencoded").
  std::vector<std::pair<std::string, std::string>> formItems() const;
  // Each of them handed to `each` as it is decoded (a view of the body where a key or value holds
  // nothing to decode: a long form is not copied).
  void eachFormItem(const std::function<void(std::string_view key, std::string_view value)>& each) const;
  std::string formParam(const std::string& key) const;
};

// Whether a body of this type is a multipart form ("multipart/form-data; boundary=...", in any case).
bool isFormType(std::string_view contentType);
// Whether a body of this type is sent as a plain form ("application/x-www-form-urlencoded", in any
// case, with parameters or without).
bool isUrlEncodedFormType(std::string_view contentType);

}  // namespace sandbox
