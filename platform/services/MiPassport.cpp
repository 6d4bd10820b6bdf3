/*
 * Keeps a process-wide weak slot for the passport made last and lets four static operations answer
 * that object's pending request. applyPassCodeWithPermissions() sets asked_; an answer finds the
 * object through asking(), builds its arguments and sends them through tell(), which ends the
 * request. The request and the answers assert the main thread.
 */
#include "platform/services/MiPassport.h"

#include "platform/home/SharedObject.h"
#include "platform/core/StandInJournal.h"
#include "platform/core/ThreadChecks.h"
#include "platform/services/OutsideAccounts.h"

namespace {

// Weak, so the slot does not keep a passport alive: after its last owner lets go, lock() gives
// null and the answers return false.
platform::SharedValue<std::weak_ptr<MiPassport>>& livePassport() {
  static auto& slot = platform::SharedValue<std::weak_ptr<MiPassport>>::make();
  return slot;
}

constexpr char kErrorDomain[] = "MiPassportErrorDomain";

}  // namespace

std::shared_ptr<MiPassport> MiPassport::initWithAppIdRedirectUrlAndDelegate(const std::string& appId,
                                                                           const std::string& redirectUrl,
                                                                           const Id& delegate) {
  auto passport = std::make_shared<MiPassport>(Passkey(), appId, redirectUrl, delegate);
  // Displaces an earlier passport even if its request is still open; the answers then return false
  // until the new one asks.
  livePassport().with([&](std::weak_ptr<MiPassport>& w) { w = passport; });
  return passport;
}

MiPassport::MiPassport(Passkey, std::string appId, std::string redirectUrl, const Id& delegate)
    : appId_(std::move(appId)), redirectUrl_(std::move(redirectUrl)), delegate_(delegate) {}

void MiPassport::applyPassCodeWithPermissions(const std::optional<std::vector<std::string>>& permissions) {
  platform::assertMainThread();
  std::string line = "MiPassport applyPassCode appId: " + appId_ + " redirectUrl: " + redirectUrl_;
  if (permissions)
    for (const auto& p : *permissions) line += " " + p;
  platform::noteStandInCall(line);
  // A second request before an answer replaces the permissions but does not queue: one answer ends
  // both.
  permissions_ = permissions;
  asked_ = true;
}

std::shared_ptr<MiPassport> MiPassport::asking() {
  auto passport = livePassport().copy().lock();
  return passport && passport->asked_ ? passport : nullptr;
}

void MiPassport::tell(const char* selector, const std::vector<Id>& args) {
  // Cleared before the delegate runs, because a delegate that asks again inside its callback sets
  // the flag anew, and clearing it afterwards would drop that new request.
  asked_ = false;
  Id delegate = delegate_.lock();
  if (delegate && delegate->respondsToSelector(selector)) delegate->performSelector(selector, args);
}

bool MiPassport::authorise(const std::string& account) {
  platform::assertMainThread();
  auto passport = asking();
  if (!passport) return false;
  // Made after the check for a pending request, so a call without one uses up no serial. A refused
  // name leaves the request open for another try.
  const auto code = outsideCredential("micode", account);
  if (!code) return false;
  passport->tell(MPSessionDelegate::passportDidGetCode, {passport, platform::str(*code)});
  return true;
}

bool MiPassport::cancel() {
  platform::assertMainThread();
  auto passport = asking();
  if (!passport) return false;
  passport->tell(MPSessionDelegate::passportDidCancel, {passport});
  return true;
}

bool MiPassport::expireToken() {
  platform::assertMainThread();
  auto passport = asking();
  if (!passport) return false;
  passport->tell(MPSessionDelegate::passportAccessTokenInvalidOrExpired,
                 {passport, NSError::make(kErrorDomain, 401, nullptr)});
  return true;
}

bool MiPassport::fail() {
  platform::assertMainThread();
  auto passport = asking();
  if (!passport) return false;
  passport->tell(MPSessionDelegate::passportFailedWithError, {passport, NSError::make(kErrorDomain, -1, nullptr)});
  return true;
}
