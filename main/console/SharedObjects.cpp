#include "main/console/SharedObjects.h"

#include <algorithm>
#include <mutex>
#include <set>

#include "foundation/SecKeyWrapper.h"
#include "foundation/ZJReachabilityHelper.h"
#include "foundation/ZJUIDeviceHardwareItem.h"
#include "interface/ZJDebugMan.h"
#include "interface/ZJFilterViewScheduler.h"
#include "interface/ZJModalViewHelper.h"
#include "main/AppDelegate.h"
#include "main/LocationTracker.h"
#include "main/RemindMemberRenewManager.h"
#include "member/ZjMemberIosAdapter.h"
#include "member/ZjMemberRegistorIosAdapter.h"
#include "passport/JVUserService.h"
#include "passport/LoginHelper.h"
#include "platform/ui/UIApplication.h"
#include "portal/JVCoreService.h"
#include "portal/VZBandWidthOperateRequest.h"
#include "promotions/ActivityManager.h"
#include "promotions/AdvertisementView.h"
#include "purchase/pay/ZjPayAdapter.h"
#include "service/ReportManager.h"
#include "service/api/ZJDefaultServer.h"
#include "service/api/ZJMediaServer.h"
#include "service/api/ZJPortalServer.h"
#include "service/api/ZJRequestGenerator.h"
#include "service/log/ZJFileWritter.h"
#include "service/log/ZJSystemLogger.h"
#include "service/logupload/ZJLogWriteToServer.h"

namespace velnoria {
namespace {

Id text(const std::optional<std::string>& v) { return v ? NSString::make(*v) : nullptr; }

// Adds an operation the console answers for objects of class C (unless the class has its own).
template <class C>
void answer(const char* selector, std::function<Id(C&, const std::vector<Id>&)> fn) {
  C::staticClass().addInstanceMethod(
      selector, std::make_shared<const platform::ImpFunction>([fn](NSObject* self, const std::vector<Id>& args) -> Id {
        auto* receiver = dynamic_cast<C*>(self);
        return receiver ? fn(*receiver, args) : nullptr;
      }));
}

std::string textArg(const std::vector<Id>& args, std::size_t i) {
  return i < args.size() && args[i] ? platform::detail::unboxString(args[i]) : std::string();
}
long long integerArg(const std::vector<Id>& args, std::size_t i) {
  return i < args.size() && args[i] ? platform::detail::unboxInteger(args[i]) : 0;
}

// The operations of classes that answer no message by name of their own, bound once.
void bindConsoleMessages() {
  static std::once_flag once;
  std::call_once(once, [] {
    {
      platform::MethodTable<VZBandWidthOperateRequest> t(VZBandWidthOperateRequest::staticClass());
      t.method("getPortalInfo", &VZBandWidthOperateRequest::getPortalInfo);
      t.method("getBandWidth", &VZBandWidthOperateRequest::getBandWidth);
      t.method("queryTryInfo", &VZBandWidthOperateRequest::queryTryInfo);
      t.method("update", &VZBandWidthOperateRequest::update);
      t.method("keepAlive", &VZBandWidthOperateRequest::keepAlive);
      t.method("recover", &VZBandWidthOperateRequest::recover);
    }
    {
      platform::MethodTable<ActivityManager> t(ActivityManager::staticClass());
      t.method("questActivityInfo", &ActivityManager::questActivityInfo);
      t.method("getShichankaAct", &ActivityManager::getShichankaAct);
      t.method("getHighestPriorityAct", &ActivityManager::getHighestPriorityAct);
    }
    answer<ActivityInfoMode>("promoteID", [](ActivityInfoMode& a, const auto&) { return text(a.promoteID()); });
    answer<ActivityInfoMode>("promoteTitle", [](ActivityInfoMode& a, const auto&) { return text(a.promoteTitle()); });
    answer<ActivityInfoMode>("promoteButtonText",
                             [](ActivityInfoMode& a, const auto&) { return text(a.promoteButtonText()); });
    answer<ActivityInfoMode>("promoteImageUrl", [](ActivityInfoMode& a, const auto&) { return text(a.promoteImageUrl()); });
    answer<ActivityInfoMode>("promoteLink", [](ActivityInfoMode& a, const auto&) { return text(a.promoteLink()); });
    answer<ActivityInfoMode>("promoteType", [](ActivityInfoMode& a, const auto&) { return text(a.promoteType()); });
    answer<ActivityInfoMode>("promoteStartDate",
                             [](ActivityInfoMode& a, const auto&) { return text(a.promoteStartDate()); });
    answer<ActivityInfoMode>("promoteEndDate", [](ActivityInfoMode& a, const auto&) { return text(a.promoteEndDate()); });
    answer<ActivityInfoMode>("promoteFrequency",
                             [](ActivityInfoMode& a, const auto&) { return text(a.promoteFrequency()); });
    answer<ActivityInfoMode>("userType", [](ActivityInfoMode& a, const auto&) { return NSNumber::make(static_cast<long long>(a.userType())); });
    answer<ActivityInfoMode>("sort", [](ActivityInfoMode& a, const auto&) { return NSNumber::make(static_cast<long long>(a.sort())); });
    answer<AdvertisementView>("activity", [](AdvertisementView& v, const auto&) -> Id { return v.activity(); });
    answer<AdvertisementView>("isShow", [](AdvertisementView& v, const auto&) { return NSNumber::make(v.isShow()); });
    answer<AdvertisementView>("isFirstInstall",
                              [](AdvertisementView& v, const auto&) { return NSNumber::make(v.isFirstInstall()); });
    {
      platform::MethodTable<ZjMemberRegistorIosAdapter> t(ZjMemberRegistorIosAdapter::staticClass());
      t.method("checkBind:", &ZjMemberRegistorIosAdapter::checkBind);
      t.method("checkPassword:", &ZjMemberRegistorIosAdapter::checkPassword);
      t.method("checkIsNeedVerifyCode", &ZjMemberRegistorIosAdapter::checkIsNeedVerifyCode);
      t.method("sendSms:type:", &ZjMemberRegistorIosAdapter::sendSmsType);
      t.method("registeWithPhone:phoneCode:", &ZjMemberRegistorIosAdapter::registeWithPhonePhoneCode);
      t.method("registeByDeviceId:", &ZjMemberRegistorIosAdapter::registeByDeviceIdPkgOrderId);
      t.method("cancel", &ZjMemberRegistorIosAdapter::cancel);
    }
    answer<ZjMemberRegistorIosAdapter>("getVerifyCode",
                                       [](ZjMemberRegistorIosAdapter& r, const auto&) { return NSNumber::make(r.getVerifyCode()); });
    for (platform::ClassInfo* server :
         {&ZJPortalServer::staticClass(), &ZJDefaultServer::staticClass(), &ZJMediaServer::staticClass()}) {
      platform::MethodTable<ZJServer> t(*server);
      t.method("url", &ZJServer::url);
      t.method("onlineURL", &ZJServer::onlineURL);
      t.method("offlineURL", &ZJServer::offlineURL);
    }
    answer<ReportManager>("report:", [](ReportManager& r, const std::vector<Id>& args) {
      return NSNumber::make(r.report(static_cast<ReportEventId>(integerArg(args, 0))));
    });
    answer<ReportManager>("beginLogPageView:", [](ReportManager& r, const std::vector<Id>& args) -> Id {
      r.beginLogPageView(textArg(args, 0));
      return nullptr;
    });
    answer<ReportManager>("endLogPageView:", [](ReportManager& r, const std::vector<Id>& args) -> Id {
      r.endLogPageView(textArg(args, 0));
      return nullptr;
    });
    answer<ZJSystemLogger>("allLogFiles", [](ZJSystemLogger&, const auto&) -> Id { return ZJSystemLogger::allLogFiles(); });
    answer<ZJSystemLogger>("setEnable:", [](ZJSystemLogger&, const std::vector<Id>& args) -> Id {
      ZJSystemLogger::setEnable(!args.empty() && args[0] && platform::detail::unboxBool(args[0]));
      return nullptr;
    });
    answer<ZJSystemLogger>("write:", [](ZJSystemLogger&, const std::vector<Id>& args) -> Id {
      ZJSystemLogger::write(args.empty() ? nullptr : args[0]);
      return nullptr;
    });
    answer<ZJSystemLogger>("removeAllLogFiles", [](ZJSystemLogger&, const auto&) -> Id {
      ZJSystemLogger::removeAllLogFiles();
      return nullptr;
    });
    answer<ZJSystemLogger>("activeDevelopUI", [](ZJSystemLogger&, const auto&) -> Id {
      ZJSystemLogger::activeDevelopUI();
      return nullptr;
    });
    {
      platform::MethodTable<ZJFileWritter> t(ZJFileWritter::staticClass());
      t.method("folderPath", &ZJFileWritter::folderPath);
      t.method("fileName", &ZJFileWritter::fileName);
      t.method("filePath", static_cast<std::string (ZJFileWritter::*)()>(&ZJFileWritter::filePath));
    }
    answer<ZJFileWritter>("allLogFiles", [](ZJFileWritter&, const auto&) -> Id { return ZJFileWritter::allLogFiles(); });
    answer<ZJFileWritter>("writeTextToFile:", [](ZJFileWritter&, const std::vector<Id>& args) -> Id {
      ZJFileWritter::writeTextToFile(textArg(args, 0));
      return nullptr;
    });
    answer<ZJFileWritter>("deleteAllFiles", [](ZJFileWritter&, const auto&) -> Id {
      ZJFileWritter::deleteAllFiles();
      return nullptr;
    });
    answer<ZJRequestGenerator>("httpSesstionManager",
                               [](ZJRequestGenerator& g, const auto&) -> Id { return g.httpSesstionManager(); });
    answer<ZJModalViewHelper>("extraDataCount", [](ZJModalViewHelper& h, const auto&) {
      return NSNumber::make(static_cast<long long>(h.extraDataCount()));
    });
    answer<ZJModalViewHelper>("doPresentDismissLogic", [](ZJModalViewHelper& h, const auto&) -> Id {
      h.doPresentDismissLogic();
      return nullptr;
    });
    {
      platform::MethodTable<ZJUIDeviceHardwareItemManager> t(ZJUIDeviceHardwareItemManager::staticClass());
      t.method("items", &ZJUIDeviceHardwareItemManager::items);
      t.method("itemOfHardwareTypeString:", &ZJUIDeviceHardwareItemManager::itemOfHardwareTypeString);
    }
    answer<SecKeyWrapper>("removePeerPublicKey:", [](SecKeyWrapper& k, const std::vector<Id>& args) -> Id {
      k.removePeerPublicKey(textArg(args, 0));
      return nullptr;
    });
  });
}

Id rootViewController() {
  auto delegate = cast<AppDelegate>(UIApplication::sharedApplication()->delegate());
  return delegate ? delegate->rootVC() : nullptr;
}

}  // namespace

const std::vector<SharedObjectEntry>& sharedObjects() {
  static const std::vector<SharedObjectEntry> kObjects = {
      {"app", "UIApplication", [] { return Id(UIApplication::sharedApplication()); }},
      {"delegate", "AppDelegate", [] { return UIApplication::sharedApplication()->delegate(); }},
      {"root", "RootViewController", rootViewController},
      {"member", "ZjMemberIosAdapter", [] { return Id(ZjMemberIosAdapter::instance()); }},
      {"register", "ZjMemberRegistorIosAdapter", [] { return Id(ZjMemberRegistorIosAdapter::instance()); }},
      {"pay", "ZjPayAdapter", [] { return Id(ZjPayAdapter::instance()); }},
      {"login", "LoginHelper", [] { return Id(LoginHelper::sharedInstance()); }},
      {"user", "JVUserService", [] { return Id(JVUserService::sharedService()); }},
      {"core", "JVCoreService", [] { return Id(JVCoreService::sharedService()); }},
      {"portal", "VZBandWidthOperateRequest", [] { return Id(VZBandWidthOperateRequest::sharedInstance()); }},
      {"portalServer", "ZJPortalServer", [] { return Id(ZJPortalServer::sharedServer()); }},
      {"defaultServer", "ZJDefaultServer", [] { return Id(ZJDefaultServer::sharedServer()); }},
      {"mediaServer", "ZJMediaServer", [] { return Id(ZJMediaServer::sharedServer()); }},
      {"requests", "ZJRequestGenerator", [] { return Id(ZJRequestGenerator::sharedInstance()); }},
      {"reachability", "ZJReachabilityHelper", [] { return Id(ZJReachabilityHelper::sharedInstance()); }},
      {"report", "ReportManager", [] { return Id(ReportManager::sharedInstance()); }},
      {"activity", "ActivityManager", [] { return Id(ActivityManager::sharedInstance()); }},
      {"popup", "AdvertisementView", [] { return Id(AdvertisementView::sharedInstance()); }},
      {"renew", "RemindMemberRenewManager", [] { return Id(RemindMemberRenewManager::sharedInstance()); }},
      {"location", "LocationTracker", [] { return Id(LocationTracker::sharedInstance()); }},
      {"logger", "ZJSystemLogger", [] { return Id(ZJSystemLogger::instance()); }},
      {"logUpload", "ZJLogWriteToServer", [] { return Id(ZJLogWriteToServer::instance()); }},
      {"fileWriter", "ZJFileWritter", [] { return Id(ZJFileWritter::instance()); }},
      {"modal", "ZJModalViewHelper", [] { return Id(ZJModalViewHelper::sharedInstance()); }},
      {"filter", "ZJFilterViewScheduler", [] { return Id(ZJFilterViewScheduler::sharedInstance()); }},
      {"debug", "ZJDebugMan", [] { return Id(ZJDebugMan::sharedInstance()); }},
      {"hardware", "ZJUIDeviceHardwareItemManager", [] { return Id(ZJUIDeviceHardwareItemManager::sharedInstance()); }},
      {"keys", "SecKeyWrapper", [] { return Id(SecKeyWrapper::sharedWrapper()); }},
  };
  return kObjects;
}

Id reachSharedObject(const std::string& path, std::string& error) {
  bindConsoleMessages();
  std::vector<std::string> steps;
  for (std::size_t start = 0;;) {
    const auto dot = path.find('.', start);
    steps.push_back(path.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  Id object;
  for (const auto& entry : sharedObjects())
    if (entry.name == steps[0] || entry.className == steps[0]) object = entry.get();
  if (!object) {
    bool known = false;
    for (const auto& entry : sharedObjects()) known = known || entry.name == steps[0] || entry.className == steps[0];
    error = known ? steps[0] + " does not exist now" : "no shared object named \"" + steps[0] + "\" (send ? lists them)";
    return nullptr;
  }
  std::string reached = steps[0];
  for (std::size_t i = 1; i < steps.size(); ++i) {
    if (steps[i].empty() || steps[i].find(':') != std::string::npos || !object->methodSignatureForSelector(steps[i])) {
      error = reached + " does not answer \"" + steps[i] + "\" (send " + reached + " ? lists what it answers)";
      return nullptr;
    }
    object = object->performSelector(steps[i]);
    reached += "." + steps[i];
    if (!object) {
      error = reached + " is nil";
      return nullptr;
    }
  }
  return object;
}

std::vector<std::string> messagesOf(const Id& object) {
  bindConsoleMessages();
  std::vector<std::string> lines;
  std::set<std::string> seen;
  for (platform::ClassInfo* cls = &object->objcClass(); cls && cls != &NSObject::staticClass(); cls = cls->superclass()) {
    std::string line;
    for (const auto& name : cls->ownInstanceMethodNames()) {
      if (!seen.insert(name).second) continue;
      line += (line.empty() ? "" : " ") + name;
    }
    if (!line.empty()) lines.push_back(cls->name() + ": " + line);
  }
  return lines;
}

}  // namespace velnoria
