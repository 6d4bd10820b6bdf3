/*
 * Turns a console message, given as an object, a message string and loosely typed arguments, into
 * a direct call of a C++ member. The helpers at the top read arguments and box results, and the
 * binding templates wrap them around a member pointer or lambda to form one table row. The table
 * is built on first use and then only read. A send walks the receiver's class chain for a row and
 * falls back to calling by name when the walk yields none, so the capability check and the send
 * share one lookup.
 */
#include "main/console/SendBindings.h"

#include <algorithm>
#include <optional>
#include <type_traits>
#include <utility>

#include "foundation/SecKeyWrapper.h"
#include "foundation/ZJUIDeviceHardwareItem.h"
#include "interface/ZJModalViewHelper.h"
#include "member/ZjMemberRegistorIosAdapter.h"
#include "portal/VZBandWidthOperateRequest.h"
#include "promotions/ActivityManager.h"
#include "promotions/AdvertisementView.h"
#include "service/ReportManager.h"
#include "service/api/ZJDefaultServer.h"
#include "service/api/ZJMediaServer.h"
#include "service/api/ZJPortalServer.h"
#include "service/api/ZJRequestGenerator.h"
#include "service/log/ZJFileWritter.h"
#include "service/log/ZJSystemLogger.h"

namespace velnoria {
namespace {

using Args = std::vector<Id>;

// ---- how arguments are read: a missing or nil argument reads as "", 0 or NO.

std::string text(const Args& args, std::size_t i) {
  // The index test must come before args[i], since a console call may pass fewer arguments than
  // the message has colons. Unboxing is reached only with a non-nil object.
  return i < args.size() && args[i] ? platform::detail::unboxString(args[i]) : std::string();
}
long long integer(const Args& args, std::size_t i) {
  return i < args.size() && args[i] ? platform::detail::unboxInteger(args[i]) : 0;
}
bool flag(const Args& args, std::size_t i) { return i < args.size() && args[i] && platform::detail::unboxBool(args[i]); }
// Hands the argument on still boxed, so a nil argument and a missing one both arrive as nullptr.
Id object(const Args& args, std::size_t i) { return i < args.size() ? args[i] : nullptr; }

// ---- how answers are given

Id answer(bool v) { return NSNumber::make(v); }
// An empty text still goes through NSString::make; in the overload below, only an optional without
// a value becomes nil.
Id answer(const std::string& v) { return NSString::make(v); }
Id answer(const std::optional<std::string>& v) { return v ? NSString::make(*v) : nullptr; }
// For members that return objects. The result shares ownership with the pointer passed in, a null
// pointer stays nil, and the static cast compiles only when T derives from NSObject.
template <class T>
Id answer(const std::shared_ptr<T>& v) {
  return std::static_pointer_cast<NSObject>(v);
}
// Has its own name because an integer given to answer() would convert to the bool overload: a sort
// value of 7 would be boxed as true. Bindings whose number matters call this instead.
Id count(long long v) { return NSNumber::make(v); }

// A binding for objects of class C: `call(C&, args)` gives the answer.
template <class C, class F>
SendBinding bind(const platform::ClassInfo& cls, const char* message, F call) {
  // Only the address of cls is kept, and lookup compares that address, so cls must be the class's
  // one lasting ClassInfo. The callable is copied into the closure, so nothing here refers to the
  // caller's locals.
  return {&cls, message, [call](NSObject& receiver, const Args& args) -> Id {
            // The cast tests C, which may be a base of the class named by cls, as with the servers
            // at the end of the table.
            auto* typed = dynamic_cast<C*>(&receiver);
            return typed ? call(*typed, args) : nullptr;
          }};
}
template <class C, class F>
SendBinding bind(const char* message, F call) {
  return bind<C>(C::staticClass(), message, call);
}

// Calls fn, a member of C or a static operation of C, with the arguments read: its answer, or nil
// when it gives none.
template <class C, class F, class... A>
Id callOn(C& receiver, F fn, A&&... args) {
  // Wrapping the call lets its result type be inspected before it is made. The arguments are
  // forwarded from inside, so run() may be executed only once.
  auto run = [&] {
    // A static operation has an ordinary function pointer type, so it is called without the
    // receiver, which then serves only to select the binding.
    if constexpr (std::is_member_function_pointer_v<F>) return (receiver.*fn)(std::forward<A>(args)...);
    else return fn(std::forward<A>(args)...);
  };
  // decltype does not execute the call. The branch has to be chosen at compile time because a void
  // result cannot be passed to answer().
  if constexpr (std::is_void_v<decltype(run())>) {
    run();
    return nullptr;
  } else {
    return answer(run());
  }
}

// A binding of a member (or static operation) of C without arguments.
template <class C, class F>
SendBinding member(const char* message, F fn) {
  return bind<C>(message, [fn](C& receiver, const Args&) { return callOn(receiver, fn); });
}
// A binding of a member (or static operation) of C that takes one text.
template <class C, class F>
SendBinding withText(const char* message, F fn) {
  // Further arguments are ignored, and a missing first one reaches the member as an empty string.
  return bind<C>(message, [fn](C& receiver, const Args& a) { return callOn(receiver, fn, text(a, 0)); });
}

// Row order matters only if a class and message pair appears twice, as lookup takes the first
// match. A member can be listed by plain address only when its name is not overloaded; filePath is
// therefore cast to the form without parameters.
std::vector<SendBinding> makeBindings() {
  std::vector<SendBinding> t = {
      member<VZBandWidthOperateRequest>("getPortalInfo", &VZBandWidthOperateRequest::getPortalInfo),
      member<VZBandWidthOperateRequest>("getBandWidth", &VZBandWidthOperateRequest::getBandWidth),
      member<VZBandWidthOperateRequest>("queryTryInfo", &VZBandWidthOperateRequest::queryTryInfo),
      member<VZBandWidthOperateRequest>("update", &VZBandWidthOperateRequest::update),
      member<VZBandWidthOperateRequest>("keepAlive", &VZBandWidthOperateRequest::keepAlive),
      member<VZBandWidthOperateRequest>("recover", &VZBandWidthOperateRequest::recover),

      member<ActivityManager>("questActivityInfo", &ActivityManager::questActivityInfo),
      member<ActivityManager>("getShichankaAct", &ActivityManager::getShichankaAct),
      member<ActivityManager>("getHighestPriorityAct", &ActivityManager::getHighestPriorityAct),

      member<ActivityInfoMode>("promoteID", &ActivityInfoMode::promoteID),
      member<ActivityInfoMode>("promoteTitle", &ActivityInfoMode::promoteTitle),
      member<ActivityInfoMode>("promoteButtonText", &ActivityInfoMode::promoteButtonText),
      member<ActivityInfoMode>("promoteImageUrl", &ActivityInfoMode::promoteImageUrl),
      member<ActivityInfoMode>("promoteLink", &ActivityInfoMode::promoteLink),
      member<ActivityInfoMode>("promoteType", &ActivityInfoMode::promoteType),
      member<ActivityInfoMode>("promoteStartDate", &ActivityInfoMode::promoteStartDate),
      member<ActivityInfoMode>("promoteEndDate", &ActivityInfoMode::promoteEndDate),
      member<ActivityInfoMode>("promoteFrequency", &ActivityInfoMode::promoteFrequency),
      bind<ActivityInfoMode>("userType", [](ActivityInfoMode& a, const Args&) { return count(a.userType()); }),
      bind<ActivityInfoMode>("sort", [](ActivityInfoMode& a, const Args&) { return count(a.sort()); }),

      member<AdvertisementView>("activity", &AdvertisementView::activity),
      member<AdvertisementView>("isShow", &AdvertisementView::isShow),
      member<AdvertisementView>("isFirstInstall", &AdvertisementView::isFirstInstall),

      withText<ZjMemberRegistorIosAdapter>("checkBind:", &ZjMemberRegistorIosAdapter::checkBind),
      withText<ZjMemberRegistorIosAdapter>("checkPassword:", &ZjMemberRegistorIosAdapter::checkPassword),
      member<ZjMemberRegistorIosAdapter>("checkIsNeedVerifyCode", &ZjMemberRegistorIosAdapter::checkIsNeedVerifyCode),
      bind<ZjMemberRegistorIosAdapter>("sendSms:type:",
                                       [](ZjMemberRegistorIosAdapter& r, const Args& a) {
                                         // Arguments follow the order of the colons:
                                         // "sendSms:type:" with a single argument sends that text
                                         // with type 0.
                                         return answer(r.sendSmsType(text(a, 0), integer(a, 1)));
                                       }),
      bind<ZjMemberRegistorIosAdapter>("registeWithPhone:phoneCode:",
                                       [](ZjMemberRegistorIosAdapter& r, const Args& a) {
                                         return answer(r.registeWithPhonePhoneCode(text(a, 0), text(a, 1)));
                                       }),
      withText<ZjMemberRegistorIosAdapter>("registeByDeviceId:", &ZjMemberRegistorIosAdapter::registeByDeviceIdPkgOrderId),
      member<ZjMemberRegistorIosAdapter>("cancel", &ZjMemberRegistorIosAdapter::cancel),
      bind<ZjMemberRegistorIosAdapter>("getVerifyCode",
                                       [](ZjMemberRegistorIosAdapter& r, const Args&) { return answer(r.getVerifyCode()); }),

      bind<ReportManager>("report:",
                          [](ReportManager& r, const Args& a) {
                            // A missing argument becomes the event whose value is 0.
                            return answer(r.report(static_cast<ReportEventId>(integer(a, 0))));
                          }),
      withText<ReportManager>("beginLogPageView:", &ReportManager::beginLogPageView),
      withText<ReportManager>("endLogPageView:", &ReportManager::endLogPageView),

      member<ZJSystemLogger>("allLogFiles", &ZJSystemLogger::allLogFiles),
      bind<ZJSystemLogger>("setEnable:",
                           [](ZJSystemLogger&, const Args& a) -> Id {
                             // Static call, so the setting is not tied to the receiver. Sent
                             // without an argument, the message passes false.
                             ZJSystemLogger::setEnable(flag(a, 0));
                             return nullptr;
                           }),
      bind<ZJSystemLogger>("write:",
                           [](ZJSystemLogger&, const Args& a) -> Id {
                             ZJSystemLogger::write(object(a, 0));
                             return nullptr;
                           }),
      member<ZJSystemLogger>("removeAllLogFiles", &ZJSystemLogger::removeAllLogFiles),
      member<ZJSystemLogger>("activeDevelopUI", &ZJSystemLogger::activeDevelopUI),

      member<ZJFileWritter>("folderPath", &ZJFileWritter::folderPath),
      member<ZJFileWritter>("fileName", &ZJFileWritter::fileName),
      member<ZJFileWritter>("filePath", static_cast<std::string (ZJFileWritter::*)()>(&ZJFileWritter::filePath)),
      member<ZJFileWritter>("allLogFiles", &ZJFileWritter::allLogFiles),
      withText<ZJFileWritter>("writeTextToFile:", &ZJFileWritter::writeTextToFile),
      member<ZJFileWritter>("deleteAllFiles", &ZJFileWritter::deleteAllFiles),

      member<ZJRequestGenerator>("httpSesstionManager", &ZJRequestGenerator::httpSesstionManager),
      bind<ZJModalViewHelper>("extraDataCount",
                              [](ZJModalViewHelper& h, const Args&) { return count(static_cast<long long>(h.extraDataCount())); }),
      member<ZJModalViewHelper>("doPresentDismissLogic", &ZJModalViewHelper::doPresentDismissLogic),

      member<ZJUIDeviceHardwareItemManager>("items", &ZJUIDeviceHardwareItemManager::items),
      withText<ZJUIDeviceHardwareItemManager>("itemOfHardwareTypeString:",
                                              &ZJUIDeviceHardwareItemManager::itemOfHardwareTypeString),
      withText<SecKeyWrapper>("removePeerPublicKey:", &SecKeyWrapper::removePeerPublicKey),
  };
  // Each server answers with its own class's name in `send OBJECT ?`.
  for (const platform::ClassInfo* server :
       {&ZJPortalServer::staticClass(), &ZJDefaultServer::staticClass(), &ZJMediaServer::staticClass()}) {
    // Here the lookup class and the cast type differ: the row is filed under the concrete server,
    // while the call goes through ZJServer. Three messages for three classes add nine rows.
    t.push_back(bind<ZJServer>(*server, "url", [](ZJServer& s, const Args&) { return answer(s.url()); }));
    t.push_back(bind<ZJServer>(*server, "onlineURL", [](ZJServer& s, const Args&) { return answer(s.onlineURL()); }));
    t.push_back(bind<ZJServer>(*server, "offlineURL", [](ZJServer& s, const Args&) { return answer(s.offlineURL()); }));
  }
  return t;
}

}  // namespace

const std::vector<SendBinding>& sendBindings() {
  // Initialised once, on the first call, even with several threads. The vector must not change
  // afterwards, because sendBindingFor hands out pointers to its elements.
  static const std::vector<SendBinding> kBindings = makeBindings();
  return kBindings;
}

const SendBinding* sendBindingFor(const NSObject& object, const std::string& message) {
  const auto& bindings = sendBindings();
  // Starts at the object's runtime class and climbs. With a binding on A and an object of subclass
  // B, the first pass finds nothing for B and the second matches A; if B has its own method of
  // that name, the first pass ends the search with null.
  for (const platform::ClassInfo* cls = &object.objcClass(); cls; cls = cls->superclass()) {
    // A class that answers the message by name itself takes it before its superclasses' bindings.
    if (cls->ownInstanceMethod(message)) return nullptr;
    // Class and message must both match exactly, colons included: "report" does not find
    // "report:". Inheritance comes from the outer loop alone.
    const auto it = std::find_if(bindings.begin(), bindings.end(),
                                 [&](const SendBinding& b) { return b.receiverClass == cls && b.message == message; });
    if (it != bindings.end()) return &*it;
  }
  return nullptr;
}

// Superclasses are not searched, so messages inherited through a base class's binding are absent
// from the result.
std::vector<std::string> boundMessagesOf(const platform::ClassInfo& cls) {
  std::vector<std::string> names;
  for (const auto& b : sendBindings())
    if (b.receiverClass == &cls) names.push_back(b.message);
  // Sorting must come first, since std::unique drops only neighbouring duplicates.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

bool answersMessage(const NSObject& object, const std::string& message) {
  // The second test is also needed when the lookup gave null because a nearer class has its own
  // method.
  return sendBindingFor(object, message) || object.methodSignatureForSelector(message);
}

Id sendMessage(const Id& object, const std::string& message, const std::vector<Id>& args) {
  // A nil receiver answers nil, as in Objective-C, and the check must precede the dereference in
  // the lookup.
  if (!object) return nullptr;
  if (const SendBinding* binding = sendBindingFor(*object, message)) return binding->call(*object, args);
  // Reached both when no row fits and when a class's own method takes precedence over a
  // superclass's row.
  return object->performSelector(message, args);
}

}  // namespace velnoria
