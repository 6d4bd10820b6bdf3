#include "member/ZjMemberIosAdapter.h"

#include <cstdio>

#include "platform/SharedObject.h"
#include "platform/core/NSURL.h"
#include "platform/services/WXApi.h"
#include "platform/services/WeiboSDK.h"
#include "platform/ui/UIApplication.h"

std::shared_ptr<ZjMemberIosAdapter> ZjMemberIosAdapter::instance() {
  static auto& slot = platform::SharedObject<ZjMemberIosAdapter>::make([] { return std::make_shared<ZjMemberIosAdapter>(Passkey()); });
  return slot.get();
}

ZjMemberIosAdapter::ZjMemberIosAdapter(Passkey) : observers_(std::make_shared<ZJObserverHoster>()) {}

std::optional<ZjMemberUserRecord> ZjMemberIosAdapter::record() const {
  std::lock_guard<std::mutex> g(m_);
  return record_;
}

std::int32_t ZjMemberIosAdapter::status() const {
  auto r = record();
  return r && r->signedIn ? 2 : 0;
}

bool ZjMemberIosAdapter::isLogined() const { return status() == 2; }

std::uint64_t ZjMemberIosAdapter::userId() const {
  auto r = record();
  return r ? r->userId : 0;
}

std::optional<std::string> ZjMemberIosAdapter::sessionId() const {
  auto r = record();
  if (!r) return std::nullopt;
  return r->sessionId;
}

bool ZjMemberIosAdapter::isSubAccount() const {
  auto r = record();
  return r && r->isSubAccount;
}

MemberVipStatus ZjMemberIosAdapter::isVip() const {
  auto r = record();
  return r ? r->isVip : 0;
}

MemberVipType ZjMemberIosAdapter::vipType() const {
  auto r = record();
  return r ? r->vipType : 0;
}

std::int64_t ZjMemberIosAdapter::vipLevel() const {
  auto r = record();
  return r ? r->vipLevel : 0;
}

std::int64_t ZjMemberIosAdapter::isYear() const {
  auto r = record();
  return r ? r->isYear : 0;
}

std::optional<std::string> ZjMemberIosAdapter::expireDate() const {
  auto r = record();
  if (!r) return std::nullopt;
  return r->expireDate;
}

MemberVipStatus ZjMemberIosAdapter::otherIsVip() const {
  auto r = record();
  return r ? r->otherIsVip : 0;
}

std::int64_t ZjMemberIosAdapter::otherVipLevel() const {
  auto r = record();
  return r ? r->otherVipLevel : 0;
}

std::int64_t ZjMemberIosAdapter::otherIsYear() const {
  auto r = record();
  return r ? r->otherIsYear : 0;
}

std::optional<std::string> ZjMemberIosAdapter::otherExpireDate() const {
  auto r = record();
  if (!r) return std::nullopt;
  return r->otherExpireDate;
}

std::optional<std::string> ZjMemberIosAdapter::pictureUrl() const {
  auto r = record();
  if (!r) return std::nullopt;
  return r->pictureUrl;
}

bool ZjMemberIosAdapter::isHaveAutoLoginInfo() {
  auto r = record();
  return r && r->haveAutoLoginInfo;
}

bool ZjMemberIosAdapter::canUseDeviceInfoLogin() {
  auto r = record();
  return r && r->haveDeviceInfoLogin;
}

bool ZjMemberIosAdapter::loginByUserId(std::uint64_t userId) {
  std::lock_guard<std::mutex> g(m_);
  if (!record_) return false;
  requests_.push_back("loginByUserId: " + std::to_string(userId));
  return true;
}

bool ZjMemberIosAdapter::loginByDeviceInfo() {
  std::lock_guard<std::mutex> g(m_);
  if (!record_) return false;
  requests_.push_back("loginByDeviceInfo");
  return true;
}

bool ZjMemberIosAdapter::isWeixinAppInstalled() const {
  return UIApplication::sharedApplication()->canOpenURL(NSURL::URLWithString("weixin://"));
}

void ZjMemberIosAdapter::registWeiXinWithAppIDDescription(const std::optional<std::string>& appId,
                                                          const std::optional<std::string>& description) {
  (void)description;
  if (!appId || appId->empty()) {
    std::printf("registWeiXinWithAppID: no WeChat application id\n");
    return;
  }
  {
    std::lock_guard<std::mutex> g(m_);
    weixinAppId_ = appId;
  }
  (void)WXApi::registerAppWithDescription(*appId, description.value_or(""));
}

std::optional<std::string> ZjMemberIosAdapter::weixinAppId() const {
  std::lock_guard<std::mutex> g(m_);
  return weixinAppId_;
}

bool ZjMemberIosAdapter::handleOpenURLWithSourceApplication(const std::shared_ptr<NSURL>& url,
                                                            const std::optional<std::string>& sourceApplication) {
  (void)sourceApplication;
  // The client libraries take their own answers, with this facade as their delegate.
  auto me = self();
  if (WXApi::handleOpenURLDelegate(url, me)) return true;
  if (WeiboSDK::handleOpenURLDelegate(url, me)) return true;
  return url && url->host() && *url->host() == "safepay";
}

void ZjMemberIosAdapter::addObserver(const Id& observer) {
  std::lock_guard<std::mutex> g(m_);
  observers_->addObserver(observer);
}

void ZjMemberIosAdapter::removeObserver(const NSObject* observer) {
  std::lock_guard<std::mutex> g(m_);
  observers_->removeObserver(observer);
}

std::shared_ptr<NSArray> ZjMemberIosAdapter::observers() const {
  std::lock_guard<std::mutex> g(m_);
  return observers_->observers();
}

void ZjMemberIosAdapter::setUserRecordForTesting(std::optional<ZjMemberUserRecord> record) {
  std::lock_guard<std::mutex> g(m_);
  record_ = std::move(record);
  requests_.clear();
}

std::vector<std::string> ZjMemberIosAdapter::requestsForTesting() const {
  std::lock_guard<std::mutex> g(m_);
  return requests_;
}
