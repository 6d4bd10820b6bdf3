/*
 * Hooks segue preparation for UIViewController so that a button in a nib can hand itself to the
 * embed segue it fires. Waking installs the hook first and then sends the touch action, because
 * the segue fired by that action must already meet the replacement. The replacement passes the
 * loader on and then calls the earlier preparation by name, with the installed flag deciding which
 * name that is.
 */
#include "interface/ZJEmbedControllerLoader.h"

#include <atomic>
#include <mutex>

#include "foundation/NSObject+X.h"
#include "interface/ZJStoryboardSegues.h"
#include "platform/core/ThreadChecks.h"

namespace UIViewControllerZJEmbedControllerLoader {

namespace {
constexpr const char* kOriginal = "prepareForSegue:sender:";
constexpr const char* kReplacement = "ZJEmbedControllerLoader_prepareForSegue:sender:";

std::atomic<bool>& installed() {
  static std::atomic<bool> flag{false};
  return flag;
}
}  // namespace

bool isInstalled() { return installed(); }

void install() {
  platform::assertMainThread();
  // A second exchange would swap the two implementations back and so undo the hook.
  static std::once_flag once;
  std::call_once(once, [] {
    auto& cls = UIViewController::staticClass();
    // The replacement must be in the class's table before the exchange can find it by name. The
    // wrapper turns absent arguments into null: a call with just a segue gets a null sender.
    cls.addInstanceMethod(kReplacement, std::make_shared<const platform::ImpFunction>(
                                            [](NSObject* self, const std::vector<Id>& args) -> Id {
                                              auto* vc = dynamic_cast<UIViewController*>(self);
                                              if (!vc) return nullptr;
                                              ZJEmbedControllerLoader_prepareForSegueSender(
                                                  *vc, args.empty() ? nullptr : cast<UIStoryboardSegue>(args[0]),
                                                  args.size() < 2 ? nullptr : args[1]);
                                              return nullptr;
                                            }));
    // The flag is set only on success. After a failed exchange the original name still leads to
    // the controller's own preparation, and the forwarding call uses that name.
    if (NSObjectX::implInstanceMethodHookForClassOriginalMethodNewMethod(cls, kOriginal, kReplacement))
      installed() = true;
  });
}

void ZJEmbedControllerLoader_prepareForSegueSender(UIViewController& receiver,
                                                   const std::shared_ptr<UIStoryboardSegue>& segue, const Id& sender) {
  auto embed = cast<EmbedControllerSegue>(segue);
  auto loader = cast<ZJEmbedControllerLoader>(sender);
  // Both casts must succeed; an ordinary segue, or one with another sender, goes straight on to
  // the controller's preparation.
  if (embed && loader) embed->setLoader(loader);
  // After the exchange the controller's own preparation answers to the replacement's name.
  receiver.performSelector(installed() ? kReplacement : kOriginal, {segue, sender});
}

}  // namespace UIViewControllerZJEmbedControllerLoader

void ZJEmbedControllerLoader::awakeFromNib() {
  UIViewControllerZJEmbedControllerLoader::install();
  sendActionsForControlEvents(UIControlEventTouchUpInside);
}
