/*
 * Turns a console path into a live object and lists the messages an object answers. A fixed table
 * pairs each short name and class name with a getter, and the getter runs at lookup time, so the
 * table itself holds no object. The first step of a path is looked up in that table, and each
 * later step is sent as a message to the object the previous one gave. Listing messages starts
 * from such an object and climbs its class chain, adding the console's bindings at each level.
 */
#include "main/console/SharedObjects.h"

#include <algorithm>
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
#include "main/console/SendBindings.h"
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

Id rootViewController() {
  // The result is null when the cast yields no AppDelegate, and a lookup of "root" then reports
  // that it does not exist now.
  auto delegate = cast<AppDelegate>(UIApplication::sharedApplication()->delegate());
  return delegate ? delegate->rootVC() : nullptr;
}

}  // namespace

const std::vector<SharedObjectEntry>& sharedObjects() {
  // Built once, on the first call. The getters capture nothing because the field is a plain
  // function pointer, and they must return exactly Id to convert to it, hence the explicit Id(...)
  // wrapping.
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
  std::vector<std::string> steps;
  // "popup.activity" has its dot at 5, giving "popup", then restarts at 6 and takes "activity" to
  // the end. An empty path still gives one empty step, so steps[0] exists; a trailing dot gives an
  // empty last step, refused below.
  for (std::size_t start = 0;;) {
    const auto dot = path.find('.', start);
    steps.push_back(path.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  Id object;
  // The scan goes on after a match, so a later entry repeating a name or class name would win over
  // the earlier one. Both kinds of name share one namespace and need to stay distinct.
  for (const auto& entry : sharedObjects())
    if (entry.name == steps[0] || entry.className == steps[0]) object = entry.get();
  if (!object) {
    // Looks again by name alone, to tell an entry whose getter returned null from a name that is
    // not in the table.
    bool known = false;
    for (const auto& entry : sharedObjects()) known = known || entry.name == steps[0] || entry.className == steps[0];
    error = known ? steps[0] + " does not exist now" : "no shared object named \"" + steps[0] + "\" (send ? lists them)";
    return nullptr;
  }
  std::string reached = steps[0];
  for (std::size_t i = 1; i < steps.size(); ++i) {
    // A colon marks a message that takes arguments, which a path cannot supply. The object is
    // non-null here, as the checks before the loop and after each send ensure.
    if (steps[i].empty() || steps[i].find(':') != std::string::npos || !answersMessage(*object, steps[i])) {
      error = reached + " does not answer \"" + steps[i] + "\" (send " + reached + " ? lists what it answers)";
      return nullptr;
    }
    object = sendMessage(object, steps[i]);
    // Extended before the null check, so a nil result is reported with the step that gave it, as
    // in "popup.activity is nil", while a refused step is named apart from the path reached so
    // far.
    reached += "." + steps[i];
    if (!object) {
      error = reached + " is nil";
      return nullptr;
    }
  }
  return object;
}

// The object must not be null, since it is dereferenced at once.
std::vector<std::string> messagesOf(const Id& object) {
  std::vector<std::string> lines;
  std::set<std::string> seen;
  // Stops short of NSObject, so what every object inherits from it is not listed; an object of
  // NSObject itself gives no lines.
  for (platform::ClassInfo* cls = &object->objcClass(); cls && cls != &NSObject::staticClass(); cls = cls->superclass()) {
    // The set sorts the names and merges a method that is also bound for the same class.
    std::set<std::string> names;
    for (const auto& name : cls->ownInstanceMethodNames()) names.insert(name);
    for (const auto& name : boundMessagesOf(*cls)) names.insert(name);
    std::string line;
    for (const auto& name : names) {
      // The walk goes from the object's class upwards, so an overridden message appears once,
      // under the most derived class that has it.
      if (!seen.insert(name).second) continue;
      line += (line.empty() ? "" : " ") + name;
    }
    // A class that adds no new name gets no line.
    if (!line.empty()) lines.push_back(cls->name() + ": " + line);
  }
  return lines;
}

}  // namespace velnoria
