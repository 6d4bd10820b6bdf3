/*
 * Turns a message dictionary into a JSON POST and reports how it ended. One shared client holds
 * the service URL, the application key and the delegate; URL and key are read when a post starts,
 * so they must be set before it, while the delegate is read when the post ends. Failures found
 * before sending and the HTTP result both run through finish, which logs the outcome and then
 * calls the delegate.
 */
#include "platform/services/UserFeedback.h"

#include "platform/home/SharedObject.h"
#include "platform/core/Dispatch.h"
#include "platform/core/NSJSONSerialization.h"
#include "platform/core/StandInJournal.h"
#include "platform/core/ThreadChecks.h"
#include "platform/net/HTTPSession.h"

namespace {
// Kept outside the client object, so the log can be switched before the shared instance exists.
platform::SharedValue<bool>& logSwitch() {
  static auto& slot = platform::SharedValue<bool>::make(false);
  return slot;
}

std::string errorText(const NSError& error) { return error.domain() + " " + std::to_string(error.code()); }
}  // namespace

UserFeedback::UserFeedback(Passkey) : session_(std::make_shared<HTTPSessionManager>()) {
  // Any content type in the answer; only its status counts.
  session_->responseSerializer = std::make_shared<HTTPResponseSerializer>();
  // The answer's body is never read, so 65536 bytes is ample.
  session_->maxResponseBytes = 64 * 1024;
}

std::shared_ptr<UserFeedback> UserFeedback::sharedInstance() {
  static auto& slot = platform::SharedObject<UserFeedback>::make([] { return std::make_shared<UserFeedback>(Passkey()); });
  return slot.get();
}

void UserFeedback::setLogEnabled(bool enabled) {
  logSwitch().with([enabled](bool& on) { on = enabled; });
}
bool UserFeedback::logEnabled() { return logSwitch().copy(); }

void UserFeedback::setServiceURL(const std::string& url) {
  platform::assertMainThread();
  serviceURL_ = url;
}

void UserFeedback::setAppkeyDelegate(const std::string& appKey, UserFeedbackDelegate* delegate) {
  platform::assertMainThread();
  appKey_ = appKey;
  delegate_ = delegate;
}

// The switch is read for each line; turning it off stops new lines but keeps those already stored.
void UserFeedback::log(const std::string& line) {
  if (logEnabled()) log_.push_back(line);
}

// Logs first, so a delegate that reads logLines in its callback already sees this outcome.
void UserFeedback::finish(const std::shared_ptr<NSError>& error) {
  log(error ? "feedback: post failed (" + errorText(*error) + ")" : "feedback: message accepted");
  if (delegate_) delegate_->postFinishedWithError(error);
}

void UserFeedback::post(const std::shared_ptr<NSDictionary>& message) {
  platform::assertMainThread();
  platform::noteStandInCall("UserFeedback post:");
  log("feedback: posting a message");
  // Both callbacks hold this strong reference, so the client lives until the outcome is delivered.
  auto me = selfAs<UserFeedback>();
  // Queued instead of called directly, so an early failure also reaches the delegate after post
  // has returned.
  auto failSoon = [me](long long code, const std::string& why) {
    auto info = NSDictionary::make({{"NSLocalizedDescription", NSString::make(why)}});
    auto error = NSError::make(kUserFeedbackErrorDomain, code, info);
    platform::DispatchQueue::main().async([me, error] { me->finish(error); });
  };
  if (appKey_.empty()) return failSoon(1, "no application key registered");
  // A null message is sent as an empty dictionary under "feedback", not treated as an error.
  auto body = NSDictionary::make({{"appkey", NSString::make(appKey_)},
                                  {"feedback", message ? Id(message) : Id(NSDictionary::make({}))}});
  auto data = NSJSONSerialization::dataWithJSONObjectOptionsError(body, 0);
  if (!data) return failSoon(2, "the message is no JSON dictionary");

  auto request = std::make_shared<NSURLRequest>();
  request->URL = serviceURL_;
  request->HTTPMethod = "POST";
  request->timeoutInterval = 30;
  request->setValueForHTTPHeaderField("application/json", "Content-Type");
  request->HTTPBody = data->toString();
  session_->dataTaskWithRequestCompletionHandler(
      request, [me](const std::shared_ptr<NSHTTPURLResponse>&, const Id&, const std::shared_ptr<NSError>& error) {
        me->finish(error);
      });
}
