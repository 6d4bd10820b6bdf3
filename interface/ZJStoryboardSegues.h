#pragma once
// Segues to screens that live in another storyboard or nib, named by the segue's identifier, and
// the segue that embeds a child controller at the place of a placeholder (ZJEmbedControllerLoader).
// Storyboards and nibs make them by class name; every transition animates.
//
//   PushStoryboardSegue   the initial controller of the storyboard named by the identifier, pushed
//                         by the source's navigation controller
//   PushXibSegue          an object of the class named by the identifier's last path component,
//                         made with the nib named by the whole identifier, pushed likewise
//   ModalStoryboardSegue  as PushStoryboardSegue, presented by the source's navigation controller
//   ModalXibSegue         as PushXibSegue, presented by the source itself
//   PopSegue              the source's navigation controller pops its top controller
//   DismissSegue          the source is dismissed
//   EmbedControllerSegue  the destination becomes the source's child, its view in the loader's
//                         place
//
// The four that make a new controller ignore the segue's destination and run `prePerform` (when
// set) with the source and the new controller before the transition. An identifier that names no
// storyboard with an initial controller, or no class or nib, performs nothing; without a
// navigation controller the push and the storyboard present do nothing.
#include <functional>
#include <memory>

#include "platform/ui/UIKit.h"

// The block the four segues that make a controller run before their transition.
class ZJSeguePrePerform {
 public:
  using Block = std::function<void(const std::shared_ptr<UIViewController>& source,
                                   const std::shared_ptr<UIViewController>& newController)>;
  const Block& prePerform() const { return prePerform_; }
  void setPrePerform(Block b) { prePerform_ = std::move(b); }

 protected:
  ~ZJSeguePrePerform() = default;

 private:
  Block prePerform_;
};

class PushStoryboardSegue : public UIStoryboardSegue, public ZJSeguePrePerform {
  VELNORIA_OBJECT(PushStoryboardSegue, UIStoryboardSegue)
 public:
  void perform() override;
};

class PushXibSegue : public UIStoryboardSegue, public ZJSeguePrePerform {
  VELNORIA_OBJECT(PushXibSegue, UIStoryboardSegue)
 public:
  void perform() override;
};

class ModalStoryboardSegue : public UIStoryboardSegue, public ZJSeguePrePerform {
  VELNORIA_OBJECT(ModalStoryboardSegue, UIStoryboardSegue)
 public:
  void perform() override;
};

class ModalXibSegue : public UIStoryboardSegue, public ZJSeguePrePerform {
  VELNORIA_OBJECT(ModalXibSegue, UIStoryboardSegue)
 public:
  void perform() override;
};

class PopSegue : public UIStoryboardSegue {
  VELNORIA_OBJECT(PopSegue, UIStoryboardSegue)
 public:
  void perform() override;
};

class DismissSegue : public UIStoryboardSegue {
  VELNORIA_OBJECT(DismissSegue, UIStoryboardSegue)
 public:
  void perform() override;
};

class EmbedControllerSegue : public UIStoryboardSegue {
  VELNORIA_OBJECT(EmbedControllerSegue, UIStoryboardSegue)
 public:
  // The placeholder that marks where the child goes (not kept).
  std::shared_ptr<UIView> loader() const { return loader_.lock(); }
  void setLoader(const std::shared_ptr<UIView>& loader) { loader_ = loader; }
  // The destination's view takes the loader's frame (zero without a loader), the destination
  // becomes the source's child, its view joins the loader's superview and the loader leaves it.
  void perform() override;

 private:
  std::weak_ptr<UIView> loader_;
};

namespace ZJStoryboardSegues {
// The controller of the initial scene of the storyboard named `identifier`; null when none.
std::shared_ptr<UIViewController> controllerFromStoryboard(const std::string& identifier);
// An object of the class named by the identifier's last path component, made with the nib
// named by the whole identifier; null when the class or the nib does not exist.
std::shared_ptr<UIViewController> controllerFromXib(const std::string& identifier);
}  // namespace ZJStoryboardSegues
