// The member facade's Xiaomi sign-in: the Xiaomi library authorises the user and hands over a
// code; the operator's open-auth service binds it to a member identity and answers with a token
// for the token sign-in (command 43, "xm") at once, or with a binding page, whose last redirect
// carries that token once the user has bound the account.

#include "member/ConsoleLine.h"
#include "member/IOSSDKXiaoMiOauthViewController.h"
#include "member/ZjMemberIosAdapter.h"
#include "member/core/ZjMember.h"
#include "member/core/ZjMemberSettings.h"
#include "platform/core/LogSecrets.h"
#include "platform/core/ThreadChecks.h"
#include "platform/services/MiPassport.h"
#include "platform/ui/UIViewController.h"

using zjmember::consoleLine;

namespace {

constexpr int kXiaoMiUnknown = 150;
constexpr int kXiaoMiCancelled = 169;
constexpr int kXiaoMiTokenExpired = 170;

bool holds(const std::shared_ptr<NSDictionary>& info, const char* key) {
  return info && info->objectForKey(key) != nullptr;
}

}  // namespace

void ZjMemberIosAdapter::registerXiaoMiMethods(platform::MethodTable<ZjMemberIosAdapter>& t) {
  t.method(MPSessionDelegate::passportDidGetCode, &ZjMemberIosAdapter::passportDidGetCode);
  t.method(MPSessionDelegate::passportDidCancel, &ZjMemberIosAdapter::passportDidCancel);
  t.method(MPSessionDelegate::passportAccessTokenInvalidOrExpired,
           &ZjMemberIosAdapter::passportAccessTokenInvalidOrExpired);
  t.method(MPSessionDelegate::passportFailedWithError, &ZjMemberIosAdapter::passportFailedWithError);
  t.method(LoginInnerDelegate::xiaomiBindOauthAuthInfo, &ZjMemberIosAdapter::xiaomiBindOauthAuthInfo);
  t.method("onLoginResultCallBack:", &ZjMemberIosAdapter::onLoginResultCallBack);
}

bool ZjMemberIosAdapter::xiaomiLoginXmFrom(const std::shared_ptr<UIViewController>& controller,
                                           const std::optional<std::string>& from) {
  platform::assertMainThread();
  if (member_ == nullptr) {
    consoleLine("登录模块没有初始化");
    return false;
  }
  _xiaomiViewController = controller;
  _xiaomiFrom = from.value_or("");
  _passport = MiPassport::initWithAppIdRedirectUrlAndDelegate(zjmember::settings::value(zjmember::settings::kXiaoMiAppId),
                                                             zjmember::settings::openAuthBaseURL() + "platform", self());
  _passport->applyPassCodeWithPermissions(std::nullopt);
  return true;
}

void ZjMemberIosAdapter::passportDidGetCode(Id, Id code) {
  platform::assertMainThread();
  // A code after the core was given up has nowhere to go.
  if (member_ == nullptr) return;
  // Refused by a core that is busy: nothing is reported.
  (void)member_->xiaoMiBindOauth(_xiaomiFrom, platform::stringValue(code));
}

void ZjMemberIosAdapter::passportDidCancel(Id) { onLoginResultCallBack(kXiaoMiCancelled); }

void ZjMemberIosAdapter::passportAccessTokenInvalidOrExpired(Id, Id) { onLoginResultCallBack(kXiaoMiTokenExpired); }

void ZjMemberIosAdapter::passportFailedWithError(Id, Id) { onLoginResultCallBack(kXiaoMiUnknown); }

int ZjMemberIosAdapter::xiaomiErrorCode(int code) {
  if (code >= -17 && code <= -1) return 150 - code;
  if (code == -18) return 168;
  return kXiaoMiUnknown;
}

bool ZjMemberIosAdapter::xiaomiTokenLogin(const std::shared_ptr<NSDictionary>& info) {
  if (!holds(info, "sign") || !holds(info, "third_id") || !holds(info, "mi_token")) return false;
  // False only without a core or a field; the fields were checked above.
  (void)loginByThirdTokenThirdIDThirdTokenThirdSig("xm", platform::stringValue(info->objectForKey("third_id")),
                                                   platform::stringValue(info->objectForKey("mi_token")),
                                                   platform::stringValue(info->objectForKey("sign")));
  return true;
}

void ZjMemberIosAdapter::xiaomiBindOauthAuthInfo(int code, Id authInfo) {
  platform::assertMainThread();
  if (code != 0) {
    onLoginResultCallBack(xiaomiErrorCode(code));
    return;
  }
  auto info = cast<NSDictionary>(authInfo);
  if (holds(info, "sign") && holds(info, "third_id") && holds(info, "mi_token")) {
    consoleLine("小米联合登录，直接登录");
    // False only without the three fields, checked just above.
    (void)xiaomiTokenLogin(info);
    return;
  }
  if (!holds(info, "url")) return;
  const std::string url = platform::stringValue(info->objectForKey("url"));
  // The page's query may carry the binding's ticket: masked.
  const std::size_t query = url.find('?');
  consoleLine("小米联合登录，授权后再登录:" +
              (query == std::string::npos ? url : url.substr(0, query + 1) + platform::log::maskedSecret(url.substr(query + 1))));
  if (!_xiaomiViewController) {
    // Nothing to show the binding page from: the sign-in cannot go on.
    onLoginResultCallBack(kXiaoMiUnknown);
    return;
  }
  auto page = std::make_shared<IOSSDKXiaoMiOauthViewController>(url, [](const std::shared_ptr<NSDictionary>& back) {
    ZjMemberIosAdapter::instance()->xiaomiOauthPageResult(back);
  });
  _xiaomiViewController->presentViewControllerAnimatedCompletion(page, true, nullptr);
}

void ZjMemberIosAdapter::xiaomiOauthPageResult(const std::shared_ptr<NSDictionary>& info) {
  platform::assertMainThread();
  if (xiaomiTokenLogin(info)) return;
  if (holds(info, "result")) {
    onLoginResultCallBack(static_cast<int>(platform::integerValue(info->objectForKey("result"))));
    return;
  }
  consoleLine("backInfoDic is:" + platform::log::loggableText(info));
  onLoginResultCallBack(kXiaoMiUnknown);
}
