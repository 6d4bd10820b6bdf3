/*
 * Takes the error and the manager of a failed request, first reports statistics chosen by the
 * manager's class, then builds a view model chosen by the error code. The two steps don't depend
 * on each other: a code without a model is still reported, and a manager of neither known class
 * still gets its model. Models come from RootViewModel::modelWithState and are then adjusted, so a
 * label, tip or disabled button set here has to follow that call.
 */
#include "portal/JVErrorManager.h"

#include "service/NSMutableDictionary+SafeSetObject.h"
#include "service/NSString+Categories.h"
#include "service/ReportManager.h"
#include "service/api/JVRecoverAPIManager.h"
#include "service/api/JVUpgradeAPIManger.h"

namespace {

// A text member of the error's user information; a member of another kind counts as absent.
std::optional<std::string> infoText(const std::shared_ptr<NSError>& error, const char* key) {
  // A null error, missing user information and a non-text member all end as no value, which lets
  // callers fall back with value_or. An empty text is still a value.
  auto info = error ? error->userInfo() : nullptr;
  auto text = info ? cast<NSString>(info->objectForKey(key)) : nullptr;
  if (!text) return std::nullopt;
  return text->str();
}

// A reply member as a statistics attribute: a text, or a number's text.
Id attribute(const Id& reply, const char* key) {
  // A reply that is no dictionary gives null, the same as a missing member. Numbers become text so
  // that the statistics see one kind of value.
  auto d = cast<NSDictionary>(reply);
  Id v = d ? d->objectForKey(key) : nullptr;
  if (cast<NSString>(v)) return v;
  if (auto n = cast<NSNumber>(v)) return NSString::make(n->stringValue());
  return nullptr;
}

std::shared_ptr<NSDictionary> resultOf(const std::string& text) {
  return NSDictionary::make({{"result", NSString::make(text)}});
}

// Code 503 gives "fail:503".
std::string failure(long long code) { return "fail:" + std::to_string(code); }

void reportStatistics(long long code, const std::shared_ptr<ZJBaseAPIManager>& manager) {
  auto stats = ReportManager::sharedInstance();
  // The manager's class picks the events; a manager of neither class reports nothing.
  if (cast<JVUpgradeAPIManger>(manager)) {
    // This branch returns before event 140, so 812 is not counted among the failed upgrades.
    if (code == 812) {
      auto attributes = NSMutableDictionary::make();
      NSMutableDictionarySafeSetObject::safeSetObjectForKey(*attributes, attribute(manager->originData(), "province"),
                                                            "provice_id");
      NSMutableDictionarySafeSetObject::safeSetObjectForKey(*attributes, attribute(manager->originData(), "sp"),
                                                            "service_provider_id");
      stats->reportWithUserData(106, attributes);
      stats->beginEventWithUserData(105, nullptr);
      return;
    }
    stats->report(140);
    if (code == 722) {
      stats->report(111);
    } else {
      stats->reportWithUserData(103, resultOf(failure(code)));
    }
  } else if (cast<JVRecoverAPIManager>(manager)) {
    stats->reportWithUserData(102, resultOf(code == 812 ? std::string("success") : failure(code)));
  }
}

}  // namespace

bool JVErrorManager::dealUniversalError(const std::shared_ptr<NSError>& error) {
  return error && (error->code() == -2000 || error->code() == -2001);
}

std::shared_ptr<RootViewModel> JVErrorManager::dealUpgradeErrorWithApiManger(
    const std::shared_ptr<NSError>& error, const std::shared_ptr<ZJBaseAPIManager>& manager) {
  // A null error reads as code 0: an upgrade then reports "fail:0", and no case below matches, so
  // the model stays null.
  const long long code = error ? error->code() : 0;
  reportStatistics(code, manager);

  const std::optional<std::string> richMsg = infoText(error, "richMsg");
  std::shared_ptr<RootViewModel> model;
  switch (code) {
    case 500: case 503: case 707: case 712: case 713: case 714: case 716: case 724:
    case 804: case 805: case 809:
      model = RootViewModel::modelWithState(RootViewModelStateFailed);
      model->setLabelString(richMsg.value_or("抱歉，服务器请求出错，请重试"));
      break;
    case 508:
      model = RootViewModel::modelWithState(RootViewModelStateFailed);
      model->setLabelString(richMsg.value_or("您的试用次数已经用完"));
      // The failed state leaves the button enabled, so it is switched off after the model is made.
      model->setButtonEnabled(false);
      break;
    case 518: case 715: case 717: case 718: case 720:
      // The ready state brings its own label with the line's rates; only the tip tells the user
      // what went wrong.
      model = RootViewModel::modelWithState(RootViewModelStateReady);
      model->setTip(onlyNeedTipMessageErrorErrCode(richMsg, static_cast<PortalErrorCode>(code)));
      model->setButtonEnabled(false);
      break;
    case 520:
      model = RootViewModel::modelWithState(RootViewModelStateFailed);
      model->setLabelString(richMsg.value_or("当前宽带不支持提速"));
      break;
    default:
      break;
  }
  return model;
}

std::optional<std::string> JVErrorManager::onlyNeedTipMessageErrorErrCode(const std::optional<std::string>& message,
                                                                          PortalErrorCode errCode) {
  const char* text = nullptr;
  switch (errCode) {
    case 518: text = "当前账号无效，无法提速"; break;
    case 715: text = "账号异常，请重新登录"; break;
    case 717: text = "账号在其他地方登录，请重新登录"; break;
    case 718: text = "账号登录异常，请重新登录"; break;
    case 720: text = "当前账号已在其他宽带提速"; break;
    default: return std::nullopt;
  }
  // The code was checked first, so a server text can't get through for an unlisted code. For 715
  // with an empty message the code's own text is returned.
  if (NSStringCategories::notEmpty(message)) return message;
  return text;
}
