#pragma once
// The user-feedback service client: the application registers once with its application key and
// a delegate, then posts messages (a dictionary of texts and dictionaries); each post's outcome
// reaches the delegate as postFinishedWithError on the main queue, with an error or without one.
//
// A post sends {"appkey": <key>, "feedback": <message>} as JSON in a POST to the service URL
// (the caller names it). Any answer but a 2xx, or none, is an error. Nothing is retried.
//
// The client's log (off unless switched on) records that a message was posted and how the post
// ended, never what the message holds. Main thread only.
//
//   UserFeedback::setLogEnabled(true);
//   auto client = UserFeedback::sharedInstance();
//   client->setServiceURL(url);
//   client->setAppkeyDelegate(appKey, page.get());   // the page clears it when it goes
//   client->post(message);                           // later: page->postFinishedWithError(nullptr)
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Values.h"

class HTTPSessionManager;

// The error domain of a post the client could not start (no application key, a message that is
// no JSON dictionary); transfer and status errors keep the HTTP client's domains.
inline constexpr const char* kUserFeedbackErrorDomain = "com.velnoria.error.feedback";

class UserFeedbackDelegate {
 public:
  virtual ~UserFeedbackDelegate() = default;
  // Null when the service took the message.
  virtual void postFinishedWithError(const std::shared_ptr<NSError>& error) = 0;
};

class UserFeedback : public NSObject {
  VELNORIA_OBJECT(UserFeedback, NSObject)
 public:
  struct Passkey {
    explicit Passkey() = default;
  };
  explicit UserFeedback(Passkey);

  static std::shared_ptr<UserFeedback> sharedInstance();

  // The client's log switch (off at start).
  static void setLogEnabled(bool enabled);
  static bool logEnabled();

  // The service's address the messages go to (scheme, host, port and path).
  void setServiceURL(const std::string& url);
  const std::string& serviceURL() const { return serviceURL_; }

  // The application key and the delegate. The delegate is not kept: it clears itself (null)
  // before it goes.
  void setAppkeyDelegate(const std::string& appKey, UserFeedbackDelegate* delegate);
  const std::string& appKey() const { return appKey_; }
  UserFeedbackDelegate* delegate() const { return delegate_; }

  // Sends the message; the outcome reaches the delegate (the one registered when it arrives) on
  // a later turn of the main queue, exactly once.
  void post(const std::shared_ptr<NSDictionary>& message);

  // The client's log, oldest line first (empty while the log is off).
  std::vector<std::string> logLines() const { return log_; }

 private:
  void log(const std::string& line);
  void finish(const std::shared_ptr<NSError>& error);
  std::string serviceURL_;
  std::string appKey_;
  UserFeedbackDelegate* delegate_ = nullptr;
  std::shared_ptr<HTTPSessionManager> session_;
  std::vector<std::string> log_;
};
