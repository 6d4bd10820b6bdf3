/*
 * Drives the speed-up as a chain in which the answer to one request decides the next. Answers and
 * failures enter through the apiManager callbacks and are told apart by the class of the manager
 * that reports them. The order matters: a portal reply sets server_, without which the line's
 * managers are not made, and a bandwidth reply fills infoModel_, without which startUpgrade
 * refuses. needUpgrade_ carries a wish to speed up across the trial query, and netChanged_ with
 * keepAliveRetryCount_ makes keepalive failures tolerable after a network change. Models reach the
 * screen through sendViewModel, which also moves state_.
 */
#include "portal/JVCoreService.h"

#include "foundation/ZJReachabilityHelper.h"
#include "passport/JVUserService.h"
#include "passport/LoginHelper.h"
#include "platform/Foundation.h"
#include "platform/home/SharedObject.h"
#include "platform/core/ThreadChecks.h"
#include "portal/JVErrorManager.h"
#include "portal/JVPortalParameters.h"
#include "service/ReportManager.h"
#include "portal/VZBandWidthOperateRequest.h"
#include "service/VZTools.h"
#include "service/api/JVBandWidthAPIManager.h"
#include "service/api/JVKeepAliveAPIManager.h"
#include "service/api/JVPortalInfoAPIManager.h"
#include "service/api/JVQueryTryInfoAPIMnager.h"
#include "service/api/JVRecoverAPIManager.h"
#include "service/api/JVUpgradeAPIManger.h"
#include "service/NSMutableDictionary+SafeSetObject.h"

namespace {

// In seconds. The timer first fires a whole interval after its start, so onUpgradeReply sends the
// first keepalive itself.
constexpr double kHeartBeatInterval = 300;
constexpr const char* kNoNetworkLabel = "当前无网络，请连接到Wifi环境";
constexpr const char* kCannotSpeedUpLabel = "当前宽带不能加速";
constexpr const char* kSubAccountLabel = "抱歉，子账号无法使用";
constexpr const char* kQueryAgainTitle = "重新查询";

// A text member, or a number's text; nullopt for anything else.
std::optional<std::string> text(const Id& reply, const char* key) {
  // A reply that is no dictionary and a missing key both end as nullopt, because the casts then
  // give null.
  auto d = cast<NSDictionary>(reply);
  Id v = d ? d->objectForKey(key) : nullptr;
  if (auto s = cast<NSString>(v)) return s->str();
  // An account sent as the number 123 is read as "123", so callers need not care which form the
  // portal used.
  if (auto n = cast<NSNumber>(v)) return n->stringValue();
  return std::nullopt;
}

// The server's message for the user: a reply's "richmessage", or an error's "richMsg"; an empty
// text counts as absent, as the reply parser has it.
std::optional<std::string> nonEmpty(std::optional<std::string> value) {
  if (value && value->empty()) return std::nullopt;
  return value;
}

// Takes only a text member, unlike text(): a number gives nullopt, as do a null error and one
// without user info.
std::optional<std::string> errorText(const std::shared_ptr<NSError>& error, const char* key) {
  auto info = error ? error->userInfo() : nullptr;
  auto s = info ? cast<NSString>(info->objectForKey(key)) : nullptr;
  if (!s) return std::nullopt;
  return s->str();
}

std::string mobileNetworkLabel() {
  // The status bar's generation; the third when it shows none, as the first main screen has it.
  return "当前网络为" + VZTools::getMobileNetType().value_or("3G") + "网络，请连接到Wifi环境";
}

// Asks about the present member at each call, whereas currentAccountIsSubaccount_ is a latch that
// stays set until it is cleared at sign-out.
bool isSubAccount() { return JVUserService::sharedService()->member()->isSubAccount(); }

// Fills the slot on first use and gives null while no server is known, which callers must check. A
// filled slot keeps the server it was built with: changing server_ alone does not redirect it, so
// forgetLineManagers has to empty the slots first.
template <class M>
std::shared_ptr<M> lineManager(std::shared_ptr<M>& slot, const std::shared_ptr<ZJServer>& server,
                               const std::shared_ptr<ZJAPIManagerDelegate>& delegate) {
  if (!slot && server) {
    slot = std::make_shared<M>(server);
    slot->setDelegate(delegate);
  }
  return slot;
}

}  // namespace

// The static local makes the initialiser run once. Observers are joined here and not in the
// constructor, because an object has no shared_ptr to itself until make_shared has returned.
std::shared_ptr<JVCoreService> JVCoreService::sharedService() {
  static auto& slot = platform::SharedObject<JVCoreService>::make([] {
    auto service = std::make_shared<JVCoreService>(Passkey());
    service->reachability_ = ZJReachabilityHelper::sharedInstance();
    service->reachability_->addObserver(service);
    LoginHelper::sharedInstance()->addObserver(service);
    return service;
  });
  return slot.get();
}

// Public because make_shared must reach it. The Passkey argument keeps creation inside the class,
// and its explicit constructor rules out passing a bare {}.
JVCoreService::JVCoreService(Passkey) {}

// The timer's block holds the service only weakly, so the service can go while the timer is still
// scheduled; invalidating it ends the firing.
JVCoreService::~JVCoreService() {
  if (timer_) timer_->invalidate();
}

// The reachability and login callbacks are no overrides of the listed delegate base; they are
// found by message name through this table, so a callback dropped from it would no longer be found
// that way.
void JVCoreService::registerMethods(platform::MethodTable<JVCoreService>& t) {
  t.method(kZJHttpRequestFailedSelector, &JVCoreService::apiManagerHttpRequestFailedWithError);
  t.method(ZJReachabilityHelperDelegate::onCurrentReachabilityStatusChanged,
           &JVCoreService::onCurrentReachabilityStatusChanged);
  t.method(ZJReachabilityHelperDelegate::onOriginalWifiSSIDChangedWithNewWifiSSID,
           &JVCoreService::onOriginalWifiSSIDChangedWithNewWifiSSID);
  t.method(LoginHelperDelegate::onRequestUserInfo, &JVCoreService::onRequestUserInfo);
  t.method(LoginHelperDelegate::onLogout, &JVCoreService::onLogout);
  t.method(LoginHelperDelegate::onLoginToDorvikAccountWithResult, &JVCoreService::onLoginToDorvikAccountWithResult);
}

std::shared_ptr<JVCoreService> JVCoreService::sharedSelf() {
  return selfAs<JVCoreService>();
}

// ---------------------------------------------------------------- fields made on first use

std::shared_ptr<BandWidthInfoModel> JVCoreService::infoModel() {
  if (!infoModel_) infoModel_ = std::make_shared<BandWidthInfoModel>();
  return infoModel_;
}

std::shared_ptr<JVPortalInfoAPIManager> JVCoreService::portalInfoApi() {
  if (!portalInfoApi_) {
    // Built without a server, since this query is what finds one. That is why forgetLineManagers
    // leaves this manager alone.
    portalInfoApi_ = std::make_shared<JVPortalInfoAPIManager>();
    portalInfoApi_->setDelegate(sharedSelf());
  }
  return portalInfoApi_;
}

std::shared_ptr<JVBandWidthAPIManager> JVCoreService::bandWidthApi() { return lineManager(bandWidthApi_, server_, sharedSelf()); }
std::shared_ptr<JVQueryTryInfoAPIMnager> JVCoreService::tryInfoApi() { return lineManager(tryInfoApi_, server_, sharedSelf()); }
std::shared_ptr<JVUpgradeAPIManger> JVCoreService::upgradeApi() { return lineManager(upgradeApi_, server_, sharedSelf()); }
std::shared_ptr<JVKeepAliveAPIManager> JVCoreService::keepAliveApi() { return lineManager(keepAliveApi_, server_, sharedSelf()); }
std::shared_ptr<JVRecoverAPIManager> JVCoreService::recoverApi() { return lineManager(recoverApi_, server_, sharedSelf()); }

// The waiting retry is cancelled first, while keepAliveApi_ still points at the manager that holds
// it; after the resets it could no longer be reached.
void JVCoreService::forgetLineManagers() {
  // Requests under way finish on their own and still report here.
  cancelKeepAliveRetry();
  bandWidthApi_.reset();
  tryInfoApi_.reset();
  upgradeApi_.reset();
  keepAliveApi_.reset();
  recoverApi_.reset();
}

void JVCoreService::cancelKeepAliveRetry() {
  if (keepAliveApi_) keepAliveApi_->cancelWaitingRetry();
}

// ---------------------------------------------------------------- view models

void JVCoreService::sendViewModel(const std::shared_ptr<RootViewModel>& model) {
  platform::assertMainThread();
  // A model dropped here changes nothing, not even state_. Code that needs the state to move for a
  // sub-account too must set state_ itself.
  if (currentAccountIsSubaccount_ || !model) return;
  state_ = model->state();
  // A trial counts as begun only while the line is sped up, so a model of another state ends it.
  // onLogout relies on this flag.
  if (state_ != RootViewModelStateUpgraded) trailBegin_ = false;
  if (auto d = delegate()) d->coreServiceShouldUpdateUIWithViewModel(sharedSelf(), model);
}

// The change runs before the model is sent, so the delegate gets it complete.
void JVCoreService::send(RootViewModelState state, const std::function<void(RootViewModel&)>& change) {
  auto model = RootViewModel::modelWithState(state);
  if (change) change(*model);
  sendViewModel(model);
}

// ---------------------------------------------------------------- commands

void JVCoreService::getPortalInfo() { queryPortal(); }

// The result tells callers whether to show the querying model. With false, a failed model has
// already been sent and a querying one would cover it.
bool JVCoreService::queryPortal() {
  platform::assertMainThread();
  switch (reachability_->currentReachabilityStatus()) {
    case NotReachable:
      send(RootViewModelStateFailed, [](RootViewModel& m) { m.setLabelString(kNoNetworkLabel); });
      return false;
    case ReachableViaWWAN:
      send(RootViewModelStateFailed, [](RootViewModel& m) { m.setLabelString(mobileNetworkLabel()); });
      return false;
    default:
      state_ = RootViewModelStateQuerying;
      // The old heartbeat belongs to the speed-up that this query starts over from; left running,
      // it would go on sending keepalives meanwhile.
      closeHeartBeat();
      portalInfoApi()->loadDataWithParams(nullptr);
      return true;
  }
}

void JVCoreService::getBandWidth() {
  platform::assertMainThread();
  if (auto api = bandWidthApi()) api->loadDataWithParams(JVPortalParameters::bandWidth());
}

void JVCoreService::getTryInfo() {
  platform::assertMainThread();
  if (auto api = tryInfoApi()) api->loadDataWithParams(JVPortalParameters::tryInfo());
}

void JVCoreService::keepAlive() {
  platform::assertMainThread();
  if (auto api = keepAliveApi()) api->loadDataWithParams(JVPortalParameters::keepAlive(dialAccount_));
}

void JVCoreService::upgradeBand() { startUpgrade(); }

// Decides in order: sub-account, line, member or trials left, trial count unknown, trials used up.
// The refusals clear needUpgrade_, but it stays set while a request is out, so that a trial reply
// knows to come back here. True means a request was handed to a manager, not that the speed-up
// succeeded.
bool JVCoreService::startUpgrade() {
  platform::assertMainThread();
  needUpgrade_ = true;
  // A fresh attempt forgets an earlier 812 answer; otherwise onRequestUserInfo and onLogout would
  // go on treating the line as sped up elsewhere.
  alreadyUpgradeOnOtherDevice_ = false;
  if (isSubAccount()) {
    needUpgrade_ = false;
    send(RootViewModelStateReady, [](RootViewModel& m) {
      m.setMoreInfoType(1);
      m.setLabelString(kSubAccountLabel);
      m.setButtonEnabled(false);
    });
    return false;
  }
  if (!infoModel()->canUpgrade) {  // also before any bandwidth reply
    needUpgrade_ = false;
    return false;
  }
  if (JVUserService::isJVVip() || trailTimes_ != 0) {
    auto api = upgradeApi();
    if (!api) return false;
    auto params = JVPortalParameters::upgrade(dialAccount_);
    // Remembers the user and session actually sent, because recover may run after sign-out and
    // must name the same ones. A missing or non-numeric id is kept as 0.
    auto sentId = cast<NSNumber>(params->objectForKey("userid"));
    currentUid_ = sentId ? sentId->unsignedLongLongValue() : 0;
    currentSessionid_ = platform::stringValue(params->objectForKey("sessionid"));
    api->loadDataWithParams(params);
    return true;
  }
  // For a non-member with trailTimes_ 0 and no trial reply yet, the query goes out. A reply of 2
  // sets trailTimes_ to 2 and the second pass upgrades; a reply of 0 reaches the refusal below,
  // because isQueryTrailInfo_ is now true, so the query does not repeat.
  if (!isQueryTrailInfo_) {
    // The trial reply asks again.
    auto api = tryInfoApi();
    if (!api) return false;
    api->loadDataWithParams(JVPortalParameters::tryInfo());
    return true;
  }
  needUpgrade_ = false;
  send(RootViewModelStateReady, [](RootViewModel& m) {
    m.setTip("今天的试用次数已经用完");
    m.setButtonEnabled(false);
  });
  return false;
}

// Only the request depends on a known server; the heartbeat, the stored stop time, the state and
// the timed event are dealt with either way.
void JVCoreService::recover() {
  platform::assertMainThread();
  if (auto api = recoverApi())
    api->loadDataWithParams(JVPortalParameters::recover(currentUid_, currentSessionid_, dialAccount_));
  closeHeartBeat();
  // Repeats what closeHeartBeat does with a running timer, so that a stop time is stored even when
  // no heartbeat ran.
  recordStopUpgrade();
  state_ = RootViewModelStateReady;
  ReportManager::sharedInstance()->endEvent(105);
}

void JVCoreService::closeHeartBeat() {
  platform::assertMainThread();
  // Comes before the timer check because a retry can be waiting without a timer, as after the
  // single keepalive sent for code 812.
  cancelKeepAliveRetry();
  // Without a timer the stored stop time stays untouched, so calling this again does not lengthen
  // the measured duration.
  if (!timer_) return;
  recordStopUpgrade();
  timer_->invalidate();
  timer_.reset();
}

// Replaces a running timer, so two upgrade replies do not leave two heartbeats. The service owns
// the timer, and a strong reference in the block would keep both alive in a cycle.
void JVCoreService::startHeartBeat() {
  if (timer_) timer_->invalidate();
  std::weak_ptr<JVCoreService> weak = sharedSelf();
  timer_ = NSTimer::scheduledTimerWithTimeIntervalRepeatsBlock(kHeartBeatInterval, true, [weak](NSTimer&) {
    if (auto self = weak.lock()) self->keepAlive();
  });
}

void JVCoreService::reset() {}

void JVCoreService::recordStartUpgrade() {
  auto defaults = NSUserDefaults::standardUserDefaults();
  defaults->setObjectForKey(NSDate::date(), kUpgradeBeginKey);
  defaults->synchronize();
}

void JVCoreService::recordStopUpgrade() {
  auto defaults = NSUserDefaults::standardUserDefaults();
  defaults->setObjectForKey(NSDate::date(), kUpgradeStopKey);
  defaults->synchronize();
}

// Reading consumes the entries: with a stop 300 seconds after the begin, the first call gives 300
// and a second one 0.
double JVCoreService::lastUpgradeDuration() {
  auto defaults = NSUserDefaults::standardUserDefaults();
  auto begin = cast<NSDate>(defaults->objectForKey(kUpgradeBeginKey));
  auto stop = cast<NSDate>(defaults->objectForKey(kUpgradeStopKey));
  defaults->removeObjectForKey(kUpgradeBeginKey);
  defaults->removeObjectForKey(kUpgradeStopKey);
  defaults->synchronize();
  return begin && stop ? stop->timeIntervalSinceDate(*begin) : 0;
}

// ---------------------------------------------------------------- replies

void JVCoreService::refillInfoModel(const Id& reply) {
  // Emptied before the check, so a reply that is no dictionary leaves no old facts behind; the
  // next infoModel() call makes an empty model.
  infoModel_.reset();
  if (auto d = cast<NSDictionary>(reply)) infoModel()->fillLineFromReply(*d);
}

void JVCoreService::apiManagerFinishWithOriginData(const std::shared_ptr<ZJBaseAPIManager>& manager, const Id& data) {
  platform::assertMainThread();
  if (cast<JVPortalInfoAPIManager>(manager)) {
    onPortalReply(manager, data);
  } else if (cast<JVBandWidthAPIManager>(manager)) {
    onBandWidthReply(data);
  } else if (cast<JVQueryTryInfoAPIMnager>(manager)) {
    auto d = cast<NSDictionary>(data);
    // A reply that is no dictionary counts as no trials and no duration, but still as an answer,
    // so startUpgrade refuses instead of asking again.
    trailTimes_ = d ? platform::integerValue(d->objectForKey("number_of_try")) : 0;
    trailDuration_ = d ? platform::integerValue(d->objectForKey("try_duration")) : 0;
    isQueryTrailInfo_ = true;
    // Set only when a speed-up waits for this count; after a plain getTryInfo the numbers are just
    // stored.
    if (needUpgrade_) upgradeBand();
  } else if (cast<JVUpgradeAPIManger>(manager)) {
    onUpgradeReply(data);
  } else if (cast<JVKeepAliveAPIManager>(manager)) {
    // Sets the state without sending a model, so the screen is left as it is. A successful
    // keepalive also ends the tolerance that a network change gave to failures.
    state_ = RootViewModelStateUpgraded;
    keepAliveRetryCount_ = 0;
    netChanged_ = false;
  } else if (cast<JVRecoverAPIManager>(manager)) {
    ReportManager::sharedInstance()->reportWithUserData(102, NSDictionary::make({{"result", NSString::make("success")}}));
    send(RootViewModelStateReady);
  }
}

void JVCoreService::onPortalReply(const std::shared_ptr<ZJBaseAPIManager>& manager, const Id& data) {
  auto d = cast<NSDictionary>(data);
  auto url = d ? VZBandWidthOperateRequest::interfaceURL(d->objectForKey("interface_ip"), d->objectForKey("interface_port"))
               : std::nullopt;
  if (!url) {
    // An address that is no address: a failed portal reply.
    onFailedReply(manager, VZBandWidthOperateRequest::badServerResponse());
    return;
  }
  // Another line's portal: its requests go there from now on.
  if (!server_ || server_->onlineURL() != *url) forgetLineManagers();
  // Replaced even when the address is unchanged. The managers then stay, still holding the earlier
  // server object with the same address.
  server_ = std::make_shared<ZJServer>(*url, *url);
  getBandWidth();
}

void JVCoreService::onBandWidthReply(const Id& data) {
  auto d = cast<NSDictionary>(data);
  if (!d) return;  // the parser lets only objects through
  infoModel_.reset();
  if (d->objectForKey("dial_account")) {
    // An account that is neither text nor number leaves the former dialAccount_ in place;
    // keepalive, upgrade and recover requests all carry it.
    if (auto account = text(d, "dial_account")) dialAccount_ = *account;
  }
  // The reset above makes this a fresh model, so a field missing from this reply cannot keep a
  // value from the last one.
  auto info = infoModel();
  info->fillLineFromReply(*d);
  auto model = RootViewModel::modelWithState(info->canUpgrade ? RootViewModelStateReady : RootViewModelStateFailed);
  if (!info->canUpgrade) model->setLabelString(nonEmpty(text(d, "richmessage")).value_or(kCannotSpeedUpLabel));
  model->setInfoModel(info);
  sendViewModel(model);
  ReportManager::sharedInstance()->reportWithUserData(101, BandWidthInfoModel::rateStatisticsAttributes(*d));
}

// The heartbeat starts only here, once the portal has accepted the upgrade. The begin time is
// stored first, for lastUpgradeDuration to pair with a later stop.
void JVCoreService::onUpgradeReply(const Id& data) {
  recordStartUpgrade();
  keepAlive();
  startHeartBeat();
  auto attributes = NSMutableDictionary::make();
  // Null for a missing value, which is why the entries go in through the safe setter.
  auto attribute = [&](const char* key) -> Id {
    auto value = text(data, key);
    return value ? NSString::make(*value) : nullptr;
  };
  NSMutableDictionarySafeSetObject::safeSetObjectForKey(*attributes, attribute("province"), "provice_id");
  NSMutableDictionarySafeSetObject::safeSetObjectForKey(*attributes, attribute("sp"), "service_provider_id");
  auto stats = ReportManager::sharedInstance();
  stats->reportWithUserData(106, attributes);
  stats->beginEventWithUserData(105, nullptr);
  needUpgrade_ = false;
  const bool trial = !JVUserService::isJVVip();
  send(RootViewModelStateUpgraded, [trial](RootViewModel& m) { m.setIsTrialBegin(trial); });
  trailBegin_ = trial;
}

// ---------------------------------------------------------------- failures

void JVCoreService::apiManagerFailedWithError(const std::shared_ptr<ZJBaseAPIManager>& manager,
                                              const std::shared_ptr<NSError>& error) {
  platform::assertMainThread();
  onFailedReply(manager, error);
}

// Takes the first rule that fits: tolerance after a network change, errors common to all requests,
// a model made by JVErrorManager, and last the rules of the single manager.
void JVCoreService::onFailedReply(const std::shared_ptr<ZJBaseAPIManager>& manager,
                                  const std::shared_ptr<NSError>& error) {
  const bool isKeepAlive = cast<JVKeepAliveAPIManager>(manager) != nullptr;
  const bool isRecover = cast<JVRecoverAPIManager>(manager) != nullptr;
  const long long code = error ? error->code() : 0;
  const auto richMsg = errorText(error, "richMsg");

  // After a network change a failed keepalive is let pass three times; the fourth speeds up again.
  if (netChanged_ && isKeepAlive) {
    // With the count at 0, 1 and 2 the failure is swallowed; at 3 the test fails, the count
    // returns to 0 and the upgrade starts again. HTTP failures raise the same count.
    if (keepAliveRetryCount_++ < 3) return;
    keepAliveRetryCount_ = 0;
    upgradeBand();
    send(RootViewModelStateUpgrading);
    return;
  }
  if (JVErrorManager::dealUniversalError(error)) {
    // Set directly as well, because the send below leaves state_ alone for a sub-account.
    state_ = RootViewModelStateReady;
    send(RootViewModelStateReady, [&](RootViewModel& m) { m.setTip(errorText(error, "msg")); });
    return;
  }
  auto model = JVErrorManager::dealUpgradeErrorWithApiManger(error, manager);
  // A failed recover skips the ready-made model and ends as a plain Ready at the bottom, just as a
  // successful one does.
  if (model && !isRecover) {
    if (code == 520) {
      // For this code the line's facts are read from the body of the failed reply, and the model
      // carries them to the screen.
      refillInfoModel(manager->originData());
      model->setInfoModel(infoModel());
      model->setMoreInfoType(1);
    }
    sendViewModel(model);
    if (isKeepAlive) closeHeartBeat();
    return;
  }

  if (cast<JVPortalInfoAPIManager>(manager) || cast<JVBandWidthAPIManager>(manager)) {
    send(RootViewModelStateFailed, [&](RootViewModel& m) {
      m.setLabelString(richMsg.value_or(kCannotSpeedUpLabel));
      m.setButtonTitle(kQueryAgainTitle);
      m.setMoreInfoType(1);
    });
  } else if (cast<JVQueryTryInfoAPIMnager>(manager)) {
    // A trial query that no speed-up waits for fails without a word to the user.
    if (!needUpgrade_) return;
    needUpgrade_ = false;
    send(RootViewModelStateReady, [&](RootViewModel& m) {
      if (code == 508) {
        m.setLabelString("试用次数不足");
        m.setButtonEnabled(false);
      } else {
        m.setLabelString("加速失败，请稍后重试");
      }
    });
  } else if (cast<JVUpgradeAPIManger>(manager)) {
    // The line counts as sped up, though not by this device: one keepalive goes out, but no
    // heartbeat starts and no begin time is stored. The flag set below keeps sign-in from
    // upgrading again and sign-out from sending recover.
    if (code == 812) {
      send(RootViewModelStateUpgraded, [&](RootViewModel& m) {
        m.setLabelString(richMsg.value_or("您的宽带已在其他端为您加速"));
        m.setButtonTitle("已提速");
        m.setButtonEnabled(false);
      });
      keepAlive();
      alreadyUpgradeOnOtherDevice_ = true;
    } else {
      send(RootViewModelStateReady, [&](RootViewModel& m) { m.setLabelString(richMsg); });
    }
    needUpgrade_ = false;
  } else if (isKeepAlive) {
    if (code == 513 || code == 704) {
      if (JVUserService::isJVVip()) {
        send(RootViewModelStateUpgrading);
        // Allows one new upgrade, then skips one: the first such failure upgrades and sets the
        // count to 1, the second only resets it to 0.
        if (re_upgradeCount_ < 1) {
          upgradeBand();
          ++re_upgradeCount_;
        } else {
          re_upgradeCount_ = 0;
        }
      } else {
        // Made without modelWithState, so state_ takes whatever state a new RootViewModel starts
        // with.
        auto over = std::make_shared<RootViewModel>();
        over->setIsTrialOver(true);
        sendViewModel(over);
        re_upgradeCount_ = 0;
      }
    } else if (code == 708) {
      send(RootViewModelStateReady, [](RootViewModel& m) { m.setTip("您的账号在其他设备上登录，请重新登录"); });
    } else {
      send(RootViewModelStateReady,
           [&](RootViewModel& m) { m.setTip(richMsg ? richMsg : errorText(error, "msg")); });
    }
    // Ends the heartbeat in each of the cases above. If a new upgrade was sent, its reply starts
    // another.
    closeHeartBeat();
  } else if (isRecover) {
    send(RootViewModelStateReady);
  }
}

void JVCoreService::apiManagerHttpRequestFailedWithError(const std::shared_ptr<ZJBaseAPIManager>& manager,
                                                         const std::shared_ptr<NSError>& error) {
  platform::assertMainThread();
  const bool isKeepAlive = cast<JVKeepAliveAPIManager>(manager) != nullptr;
  if (isKeepAlive) {
    // Swallows the failure at counts 0, 1 and 2, sharing the count with onFailedReply: two HTTP
    // failures and one failed reply use up all three. The next HTTP failure resets the count and
    // goes on to stop the heartbeat.
    if (netChanged_ && keepAliveRetryCount_ <= 2) {
      ++keepAliveRetryCount_;
      return;
    }
    keepAliveRetryCount_ = 0;
  }
  JVErrorManager::dealUpgradeErrorWithApiManger(error, manager);  // for its statistics
  // A recover that did not get through still shows Ready and not the network error, since
  // recover() has already ended the speed-up on this side.
  if (cast<JVRecoverAPIManager>(manager)) {
    send(RootViewModelStateReady);
    return;
  }
  if (isKeepAlive) closeHeartBeat();
  send(RootViewModelStateFailed, [&](RootViewModel& m) {
    m.setTip(error ? std::optional<std::string>(error->domain()) : std::nullopt);
    m.setButtonTitle(kQueryAgainTitle);
    m.setLabelString("网络异常，请重新查询");
  });
}

// ---------------------------------------------------------------- the network and the user

void JVCoreService::onCurrentReachabilityStatusChanged(std::int32_t status) {
  platform::assertMainThread();
  // Set even when the line is sped up, because that is when the next keepalive failures need the
  // tolerance.
  netChanged_ = true;
  // A sped-up line is not queried again: queryPortal would stop its heartbeat. The next keepalive
  // shows whether the speed-up survived.
  if (state_ == RootViewModelStateUpgraded) return;
  if (status == NotReachable) {
    send(RootViewModelStateFailed, [](RootViewModel& m) { m.setLabelString(kNoNetworkLabel); });
  } else if (status == ReachableViaWWAN || status == ReachableViaWiFi) {
    // The querying model only follows a query that went out: on the mobile network the model
    // asking for Wi-Fi stands.
    if (queryPortal()) send(RootViewModelStateQuerying);
  }
}

void JVCoreService::onOriginalWifiSSIDChangedWithNewWifiSSID(const Id&, const Id&) {}

void JVCoreService::onRequestUserInfo() {
  platform::assertMainThread();
  shouldAutoUpgrade_ = JVUserService::isJVVip();
  if (isSubAccount()) {
    send(RootViewModelStateFailed, [](RootViewModel& m) {
      m.setLabelString(kSubAccountLabel);
      m.setButtonEnabled(false);
    });
    // Set after the send, since sendViewModel would otherwise drop the very model that explains
    // the refusal.
    currentAccountIsSubaccount_ = true;  // no model reaches the screen until a sign-out
    closeHeartBeat();
    return;
  }
  if (!shouldAutoUpgrade_ || alreadyUpgradeOnOtherDevice_) return;
  auto bandWidth = bandWidthApi();
  // Without a successful bandwidth reply canUpgrade is not yet known, and startUpgrade would only
  // refuse.
  if (bandWidth && bandWidth->isSuccess()) {
    closeHeartBeat();
    // The querying model only while a request is under way: a speed-up refused on the spot
    // leaves the model the refusal sent, or the one shown.
    if (startUpgrade()) send(RootViewModelStateQuerying);
    shouldAutoUpgrade_ = false;
  }
}

void JVCoreService::onLogout(const Id&) {
  platform::assertMainThread();
  cancelKeepAliveRetry();  // sent for the user who left
  isQueryTrailInfo_ = false;
  needUpgrade_ = false;
  // Cleared before the send below, which would otherwise be dropped after a sub-account's session.
  currentAccountIsSubaccount_ = false;
  // With a trial begun or the line sped up by another device, sign-out sends neither a model nor a
  // recover request.
  if (!trailBegin_ && !alreadyUpgradeOnOtherDevice_) {
    send(RootViewModelStateReady);
    recover();
  }
  shouldAutoUpgrade_ = false;
}

void JVCoreService::onLoginToDorvikAccountWithResult(const Id&) {}
