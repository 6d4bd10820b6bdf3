/*
 * Carries out the segues by building or finding the controllers they need and handing them to the
 * platform's transitions. The four that make a controller look it up by the segue's identifier,
 * then pass it with the source to showNew, which checks both, runs the caller's block and starts
 * the transition. The pop and dismiss segues go straight to the source, and the embedding segue
 * swaps a placeholder view for the destination's view.
 */
#include "interface/ZJStoryboardSegues.h"

#include "platform/core/ThreadChecks.h"

namespace ZJStoryboardSegues {

std::shared_ptr<UIViewController> controllerFromStoryboard(const std::string& identifier) {
  auto storyboard = UIStoryboard::storyboardWithNameBundle(identifier, NSBundle::mainBundle());
  return storyboard ? storyboard->instantiateInitialViewController() : nullptr;
}

std::shared_ptr<UIViewController> controllerFromXib(const std::string& identifier) {
  // The last path component is the class and the whole identifier is the nib: "screens/LoginView"
  // gives class "LoginView" and nib "screens/LoginView". An identifier without a slash serves as
  // both, and one that ends in a slash leaves an empty class name and gives null.
  const auto slash = identifier.rfind('/');
  const std::string className = slash == std::string::npos ? identifier : identifier.substr(slash + 1);
  if (className.empty() || !UINib::nibWithNameBundle(identifier, NSBundle::mainBundle())) return nullptr;
  auto vc = cast<UIViewController>(platform::Runtime::createInstanceOfClassNamed(className));
  // The nib is assigned after creation because the object is made from its class name alone, so it
  // must be set before anything asks the controller for its view.
  if (vc) vc->setNibNameBundle(identifier, NSBundle::mainBundle());
  return vc;
}

}  // namespace ZJStoryboardSegues

namespace {
// Storyboards and nibs make segues by class name, so the classes are known from the start.
[[maybe_unused]] const bool kClassesDefined = [] {
  PushStoryboardSegue::staticClass();
  PushXibSegue::staticClass();
  ModalStoryboardSegue::staticClass();
  ModalXibSegue::staticClass();
  PopSegue::staticClass();
  DismissSegue::staticClass();
  EmbedControllerSegue::staticClass();
  return true;
}();

// Pushes or presents the new controller once `prePerform` has run.
void showNew(const std::shared_ptr<UIViewController>& source, const std::shared_ptr<UIViewController>& vc,
             const ZJSeguePrePerform& segue, const std::function<void()>& transition) {
  platform::assertMainThread();
  // The transition blocks use the source without a check of their own, so this test must stay
  // ahead of them.
  if (!source || !vc) return;
  if (segue.prePerform()) segue.prePerform()(source, vc);
  transition();
}
}  // namespace

void PushStoryboardSegue::perform() {
  auto source = sourceViewController();
  auto vc = ZJStoryboardSegues::controllerFromStoryboard(identifier());
  // The block captures the locals by reference, which holds because showNew calls it before
  // returning and does not store it.
  showNew(source, vc, *this, [&] {
    if (auto nav = source->navigationController()) nav->pushViewControllerAnimated(vc, true);
  });
}

void PushXibSegue::perform() {
  auto source = sourceViewController();
  auto vc = ZJStoryboardSegues::controllerFromXib(identifier());
  showNew(source, vc, *this, [&] {
    if (auto nav = source->navigationController()) nav->pushViewControllerAnimated(vc, true);
  });
}

void ModalStoryboardSegue::perform() {
  auto source = sourceViewController();
  auto vc = ZJStoryboardSegues::controllerFromStoryboard(identifier());
  showNew(source, vc, *this, [&] {
    if (auto nav = source->navigationController()) nav->presentViewControllerAnimatedCompletion(vc, true, nullptr);
  });
}

void ModalXibSegue::perform() {
  auto source = sourceViewController();
  auto vc = ZJStoryboardSegues::controllerFromXib(identifier());
  showNew(source, vc, *this, [&] { source->presentViewControllerAnimatedCompletion(vc, true, nullptr); });
}

void PopSegue::perform() {
  if (auto source = sourceViewController())
    if (auto nav = source->navigationController()) nav->popViewControllerAnimated(true);
}

void DismissSegue::perform() {
  if (auto source = sourceViewController()) source->dismissViewControllerAnimatedCompletion(true, nullptr);
}

void EmbedControllerSegue::perform() {
  platform::assertMainThread();
  auto source = sourceViewController();
  auto destination = destinationViewController();
  if (!destination) return;
  auto loader = loader_.lock();
  // The frame is reused unchanged because the loader and the new view share a superview, so both
  // are measured in the same coordinates. Without a loader the view is given no superview here.
  destination->view()->setFrame(loader ? loader->frame() : CGRectZero);
  if (source) source->addChildViewController(destination);
  if (loader) {
    // The superview must be read before the loader is removed, since removal ends that link.
    if (auto superview = loader->superview()) superview->addSubview(destination->view());
    loader->removeFromSuperview();
  }
}
