// The member facade's sign-ins through outside accounts: WeChat, Weibo and QQ authorise the user
// in their own applications and hand a credential back through a URL; the core's gateway task
// exchanges it for a member session, which the facade then hands over to the member service.
// And the token sign-in of an identity the operator's services vouched for.

#include "member/ConsoleLine.h"
#include "member/ZjMemberIosAdapter.h"
#include "member/core/ZjMember.h"
#include "platform/core/LogSecrets.h"
#include "platform/core/NSBundle.h"
#include "platform/core/NSFileManager.h"
#include "platform/core/NSNotificationCenter.h"
#include "platform/core/ThreadChecks.h"
#include "platform/services/TencentOAuth.h"
#include "platform/services/WXApi.h"
#include "platform/services/WeiboSDK.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIViewController.h"
#include "platform/core/NSURL.h"

using zjmember::consoleLine;

namespace {

constexpr char kWeiXinHandleUrlNotification[] = "ZJIOSSDKWeiXinHandleUrlNotification";
constexpr char kWeiXinAuthScope[] = "snsapi_message,snsapi_userinfo,snsapi_friend,snsapi_contact";
constexpr char kWeiXinAuthState[] = "zj_sdk_weixin_authlogin_state";

// Statistics types of the session hand-over after a gateway sign-in.
constexpr int kStatisticsWeiXin = 1;
constexpr int kStatisticsWeiBo = 2;
constexpr int kStatisticsQQ = 4;

// Result codes of the outside account roads.
constexpr int kWeiXinDenied = 101;
constexpr int kWeiXinCancelled = 102;
constexpr int kWeiXinUnknown = 103;
constexpr int kWeiBoDenied = 111;
constexpr int kWeiBoCancelled = 112;
constexpr int kWeiBoUnknown = 113;
constexpr int kQQCancelled = 181;
constexpr int kQQFailed = 182;
constexpr int kQQNoNetwork = 183;

bool hasText(const std::optional<std::string>& text) { return text && !text->empty(); }

}  // namespace

void ZjMemberIosAdapter::registerOutsideMethods(platform::MethodTable<ZjMemberIosAdapter>& t) {
  t.method(WXApiDelegate::onResp, &ZjMemberIosAdapter::onResp);
  t.method(LoginInnerDelegate::weixinLoginResult, &ZjMemberIosAdapter::weixinLoginResult);
  t.method(WeiboSDKDelegate::didReceiveWeiboResponse, &ZjMemberIosAdapter::didReceiveWeiboResponse);
  t.method(LoginInnerDelegate::weiboLoginResult, &ZjMemberIosAdapter::weiboLoginResult);
  t.method(TencentSessionDelegate::tencentDidLogin, &ZjMemberIosAdapter::tencentDidLogin);
  t.method(TencentSessionDelegate::tencentDidNotLogin, &ZjMemberIosAdapter::tencentDidNotLogin);
  t.method(TencentSessionDelegate::tencentDidNotNetWork, &ZjMemberIosAdapter::tencentDidNotNetWork);
  t.method(LoginInnerDelegate::QQLoginResult, &ZjMemberIosAdapter::QQLoginResult);
  t.method("onLoginResultWithCode:", &ZjMemberIosAdapter::onLoginResultWithCode);
  t.method("freeQQOAuthLogin", &ZjMemberIosAdapter::freeQQOAuthLogin);
  t.method("weixinLoginWithController:", &ZjMemberIosAdapter::weixinLoginWithController);
  t.method("weiboLogin", &ZjMemberIosAdapter::weiboLogin);
}

void ZjMemberIosAdapter::onLoginResultWithCode(int code) {
  platform::assertMainThread();
  for (const auto& observer : observers()) observer->onLoginResult(code);
}

void ZjMemberIosAdapter::handOverGatewaySession(int statisticsType) {
  // The user id and session id from one copy of the record: a later gateway answer may be
  // writing it on the worker meanwhile.
  const auto user = record();
  if (!user) return;
  // A hand-over the core refuses (a sign-in under way) reports nothing.
  (void)member_->loginByThirdSession(user->getUserID(), user->getSessionID(), 0,
                                     static_cast<int32_t>(businessType_), statisticsType);
}

// ---- WeChat

void ZjMemberIosAdapter::registWeiXinWithAppIDDescription(const std::optional<std::string>& appId,
                                                          const std::optional<std::string>& description) {
  platform::assertMainThread();
  if (!hasText(appId)) {
    consoleLine("注册失败....");
    return;
  }
  _weixinAppid = *appId;
  // False only for an empty id, refused above.
  (void)WXApi::registerAppWithDescription(*appId, description.value_or(""));
}

bool ZjMemberIosAdapter::isWeixinAppSupportApi() const { return isWeixinAppInstalled(); }

bool ZjMemberIosAdapter::weixinLoginWithController(const std::shared_ptr<UIViewController>& controller) {
  platform::assertMainThread();
  if (member_ == nullptr) return false;
  auto req = std::make_shared<SendAuthReq>();
  req->scope = kWeiXinAuthScope;
  req->state = kWeiXinAuthState;
  // False only without a registration (made at start): then no answer comes, as when the user leaves WeChat.
  (void)WXApi::sendAuthReqViewControllerDelegate(req, controller, self());
  return true;
}

void ZjMemberIosAdapter::onResp(Id resp) {
  platform::assertMainThread();
  if (auto pay = cast<PayResp>(resp)) {
    NSNotificationCenter::defaultCenter()->postNotificationNameObject(kWeiXinHandleUrlNotification, pay);
    return;
  }
  // A sign-in answer after the core was given up has nowhere to go.
  if (member_ == nullptr) return;
  if (auto auth = cast<SendAuthResp>(resp)) {
    if (auth->errCode == 0) {
      // Refused by a core that is busy: nothing is reported.
      (void)member_->weiXinLogin(_weixinAppid.value_or(""), auth->code);
    } else {
      onLoginResultWithCode(auth->errCode == -4 ? kWeiXinDenied : kWeiXinCancelled);
    }
    return;
  }
  consoleLine("onresp fail ");
  onLoginResultWithCode(kWeiXinUnknown);
}

void ZjMemberIosAdapter::weixinLoginResult(int code) {
  platform::assertMainThread();
  if (code != 0) {
    consoleLine("weixin login out result is:" + std::to_string(code));
    onLoginResultWithCode(code);
    return;
  }
  if (member_ == nullptr) return;
  handOverGatewaySession(kStatisticsWeiXin);
}

// ---- Weibo

void ZjMemberIosAdapter::registWeiBoWithAppKeyRedirectUrlEnableDebugMode(const std::optional<std::string>& appKey,
                                                                         const std::optional<std::string>& redirectUrl,
                                                                         bool enableDebugMode) {
  platform::assertMainThread();
  const std::string certificate = NSBundle::mainBundle()->resourcePath() + "/WeiboSDK.bundle/others/mfp.cer";
  consoleLine(NSFileManager::defaultManager()->fileExistsAtPath(certificate) ? "file is exist" : "file is no exist");
  _weiboAppkey = appKey.value_or("");
  _weiboRedirectUrl = redirectUrl.value_or("");
  WeiboSDK::enableDebugMode(enableDebugMode);
  // False only for an empty key, which leaves the Weibo sign-in without a key (it then sends nothing).
  (void)WeiboSDK::registerApp(_weiboAppkey);
}

bool ZjMemberIosAdapter::weiboLogin() {
  platform::assertMainThread();
  if (member_ == nullptr) return false;
  auto request = WBAuthorizeRequest::request();
  request->redirectURI = _weiboRedirectUrl;
  request->scope = "all";
  request->userInfo = NSDictionary::make({
      {"SSO_From", platform::str("SendMessageToWeiboViewController")},
      {"Other_Info_1", platform::num(123)},
      {"Other_Info_2", NSArray::make({platform::str("obj1"), platform::str("obj2")})},
      {"Other_Info_3", NSDictionary::make({{"key1", platform::str("obj1")}, {"key2", platform::str("obj2")}})},
  });
  // False only for a null request.
  (void)WeiboSDK::sendRequest(request);
  return true;
}

void ZjMemberIosAdapter::didReceiveWeiboResponse(Id response) {
  platform::assertMainThread();
  // A Weibo answer after the core was given up has nowhere to go.
  if (member_ == nullptr) return;
  auto auth = cast<WBAuthorizeResponse>(response);
  int code = kWeiBoUnknown;
  if (auth && auth->statusCode == 0) {
    consoleLine("refreshToken is:" + platform::log::maskedSecret(auth->refreshToken.value_or("")));
    if (!auth->refreshToken) consoleLine("refreshToken is nil userInfo is:" + platform::log::loggableText(auth->userInfo));
    std::string refreshToken = auth->refreshToken.value_or("");
    if (refreshToken.empty() && auth->userInfo)
      refreshToken = platform::stringValue(auth->userInfo->objectForKey("refresh_token"));
    // Without a registration there is no key to send: the gateway would refuse it.
    if (!_weiboAppkey.empty()) {
      // Refused by a core that is busy: nothing is reported.
      (void)member_->weiBoLogin(_weiboAppkey, auth->userID.value_or(""), auth->accessToken.value_or(""),
                                refreshToken);
      return;
    }
  } else if (auth && auth->statusCode == -3) {
    code = kWeiBoDenied;
  } else if (auth && auth->statusCode == -4) {
    code = kWeiBoCancelled;
  }
  onLoginResultWithCode(code);
}

void ZjMemberIosAdapter::weiboLoginResult(int code) {
  platform::assertMainThread();
  if (code != 0) {
    consoleLine("weibo login out result is:" + std::to_string(code));
    onLoginResultWithCode(code);
    return;
  }
  if (member_ == nullptr) {
    consoleLine("登录模块没有初始化");
    return;
  }
  handOverGatewaySession(kStatisticsWeiBo);
}

// ---- QQ

bool ZjMemberIosAdapter::QQLoginWithAppId(const std::optional<std::string>& appId) {
  platform::assertMainThread();
  if (member_ == nullptr) {
    consoleLine("登录模块没有初始化");
    return false;
  }
  if (_qqOAuthLogin) _qqOAuthLogin->setSessionDelegate(nullptr);
  _qqOAuthLogin = TencentOAuth::initWithAppIdAndDelegate(appId.value_or(""), self());
  // Always true: the request is recorded and QQ answers through the session delegate.
  (void)_qqOAuthLogin->authorizeInSafari({"get_user_info", "get_simple_userinfo", "add_share", "check_page_fans",
                                          "get_info", "get_other_info", "get_vip_info", "get_vip_rich_info"},
                                         false);
  return true;
}

void ZjMemberIosAdapter::tencentDidLogin() {
  platform::assertMainThread();
  const auto oauth = _qqOAuthLogin;
  // A QQ answer after the core was given up has nowhere to go.
  if (member_ == nullptr || !oauth) {
    freeQQOAuthLogin();
    return;
  }
  if (!oauth->appId().empty() && !oauth->openId().empty() && !oauth->accessToken().empty()) {
    // Refused by a core that is busy: nothing is reported.
    (void)member_->qqLogin(oauth->appId(), oauth->openId(), oauth->accessToken());
  } else {
    onLoginResultWithCode(kQQFailed);
  }
  freeQQOAuthLogin();
}

void ZjMemberIosAdapter::tencentDidNotLogin(bool cancelled) {
  platform::assertMainThread();
  if (member_ != nullptr) onLoginResultWithCode(cancelled ? kQQCancelled : kQQFailed);
  freeQQOAuthLogin();
}

void ZjMemberIosAdapter::tencentDidNotNetWork() {
  platform::assertMainThread();
  if (member_ != nullptr) onLoginResultWithCode(kQQNoNetwork);
  freeQQOAuthLogin();
}

void ZjMemberIosAdapter::QQLoginResult(int code) {
  platform::assertMainThread();
  if (code != 0) {
    consoleLine("qq login fail result is:" + std::to_string(code));
    onLoginResultWithCode(code);
    return;
  }
  if (member_ == nullptr) return;
  handOverGatewaySession(kStatisticsQQ);
}

void ZjMemberIosAdapter::freeQQOAuthLogin() {
  if (!_qqOAuthLogin) return;
  _qqOAuthLogin->setSessionDelegate(nullptr);
  _qqOAuthLogin = nullptr;
}

// ---- token sign-in

bool ZjMemberIosAdapter::loginByThirdTokenThirdIDThirdTokenThirdSig(const std::optional<std::string>& thirdType,
                                                                   const std::optional<std::string>& thirdID,
                                                                   const std::optional<std::string>& thirdToken,
                                                                   const std::optional<std::string>& thirdSig) {
  platform::assertMainThread();
  if (member_ == nullptr || !thirdType || !thirdID || !thirdToken || !thirdSig) return false;
  // Refused by a core that is busy: YES all the same, and nothing is reported.
  (void)member_->loginByThirdToken(*thirdType, *thirdID, *thirdToken, *thirdSig);
  return true;
}
