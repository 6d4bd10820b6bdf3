/*
 * Keeps a process-wide, locked table of scene makers by storyboard name and builds view
 * controllers from it. A name must be registered before it is looked up, as an unknown one gives
 * null. A controller is made, given its storyboard and then woken, in that order. Controls can be
 * wired to start a segue of a source controller by identifier.
 */
#include "platform/ui/UIStoryboard.h"

#include <mutex>

namespace {
// Allocated on first use and never freed, so it also works during static initialisation and at
// exit.
std::mutex& registryLock() {
  static auto* m = new std::mutex();
  return *m;
}
// Callers hold registryLock() while they use the map.
std::map<std::string, UIStoryboard::Scenes>& registry() {
  static auto* r = new std::map<std::string, UIStoryboard::Scenes>();
  return *r;
}

void awakeTree(const std::shared_ptr<UIView>& view) {
  auto subviews = view->subviews();  // as they are now: an awakening view may change them
  // Calls back into UINibAwakeObject, so the walk goes depth first, each view before its own
  // subviews.
  for (const auto& sub : subviews) UINibAwakeObject(sub);
}
}  // namespace

void UIStoryboard::registerStoryboardNamed(const std::string& name, Scenes scenes) {
  std::lock_guard<std::mutex> g(registryLock());
  // An empty set of makers removes the name; otherwise the new set replaces the old one whole,
  // without merging.
  if (scenes.makers.empty()) registry().erase(name);
  else registry()[name] = std::move(scenes);
}

std::shared_ptr<UIStoryboard> UIStoryboard::storyboardWithNameBundle(const std::string& name,
                                                                     const std::shared_ptr<NSBundle>&) {
  std::lock_guard<std::mutex> g(registryLock());
  auto it = registry().find(name);
  if (it == registry().end()) return nullptr;
  return std::make_shared<UIStoryboard>(name, it->second);
}

std::shared_ptr<UIViewController> UIStoryboard::instantiateInitialViewController() {
  if (scenes_.initialIdentifier.empty()) return nullptr;
  return instantiateViewControllerWithIdentifier(scenes_.initialIdentifier);
}

std::shared_ptr<UIViewController> UIStoryboard::instantiateViewControllerWithIdentifier(const std::string& identifier) {
  auto it = scenes_.makers.find(identifier);
  if (it == scenes_.makers.end() || !it->second) return nullptr;
  auto vc = it->second();
  if (!vc) return nullptr;
  // Set before waking, so that awakeFromNib can already reach the storyboard.
  vc->setStoryboard(selfAs<UIStoryboard>());
  UINibAwakeObject(vc);
  return vc;
}

void UIStoryboardSegue::initWithIdentifierSourceDestination(std::string identifier,
                                                            std::shared_ptr<UIViewController> source,
                                                            std::shared_ptr<UIViewController> destination) {
  identifier_ = std::move(identifier);
  source_ = std::move(source);
  destination_ = std::move(destination);
}

void UIStoryboardConnectControlToSegue(const std::shared_ptr<UIControl>& control,
                                       const std::shared_ptr<UIViewController>& source, const std::string& identifier) {
  if (!control) return;
  // The source often owns the control through its view, and a strong capture would then keep both
  // alive. Once the source is gone, the event does nothing.
  std::weak_ptr<UIViewController> weakSource = source;
  control->addBlockForControlEvents(
      [weakSource, identifier](UIControl& sender) {
        if (auto s = weakSource.lock()) s->performSegueWithIdentifierSender(identifier, sender.self());
      },
      UIControlEventTouchUpInside);
}

void UINibAwakeObject(const Id& object) {
  if (!object) return;
  // Objects without the method are skipped, but a view's subviews are still visited.
  if (object->respondsToSelector("awakeFromNib")) object->performSelector("awakeFromNib");
  if (auto view = cast<UIView>(object)) awakeTree(view);
}
