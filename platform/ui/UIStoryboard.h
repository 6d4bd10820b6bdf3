#pragma once
// Storyboards and segues.
//
// A storyboard is a set of scenes by name: the code that carries a storyboard registers, under
// its name, a maker for each scene's controller (by the scene's identifier) and which scene is
// the initial one. A controller made from a storyboard knows it, and its segues are given to it
// by its maker (UIViewController::addSegueTemplate); the control that fires a segue is connected
// by UIStoryboardConnectControlToSegue. Controllers and the objects a nib makes are told
// "awakeFromNib" by name once they are made.
//
// A segue (UIStoryboardSegue) is made by its class name through the runtime, holds its
// identifier, source and destination, and shows the destination in its perform.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/core/Values.h"
#include "platform/ui/UIControl.h"
#include "platform/ui/UIViewController.h"

class NSBundle;

class UIStoryboard : public NSObject {
  VELNORIA_OBJECT(UIStoryboard, NSObject)
 public:
  using SceneMaker = std::function<std::shared_ptr<UIViewController>()>;
  struct Scenes {
    std::string initialIdentifier;  // empty: no initial scene
    std::map<std::string, SceneMaker> makers;
  };
  // Registers (or, with no scenes, removes) the storyboard of that name.
  static void registerStoryboardNamed(const std::string& name, Scenes scenes);
  // storyboardWithName:bundle:: null when no storyboard of that name is registered.
  static std::shared_ptr<UIStoryboard> storyboardWithNameBundle(const std::string& name,
                                                               const std::shared_ptr<NSBundle>& bundle);

  UIStoryboard(std::string name, Scenes scenes) : name_(std::move(name)), scenes_(std::move(scenes)) {}
  const std::string& name() const { return name_; }
  // A new controller of the initial scene (null without one), told "awakeFromNib".
  std::shared_ptr<UIViewController> instantiateInitialViewController();
  // A new controller of the scene (null for an unknown identifier), told "awakeFromNib".
  std::shared_ptr<UIViewController> instantiateViewControllerWithIdentifier(const std::string& identifier);

 private:
  std::string name_;
  Scenes scenes_;
};

class UIStoryboardSegue : public NSObject {
  VELNORIA_OBJECT(UIStoryboardSegue, NSObject)
 public:
  UIStoryboardSegue() = default;
  // initWithIdentifier:source:destination:.
  UIStoryboardSegue(std::string identifier, std::shared_ptr<UIViewController> source,
                    std::shared_ptr<UIViewController> destination)
      : identifier_(std::move(identifier)), source_(std::move(source)), destination_(std::move(destination)) {}
  // The same for a segue made by class name.
  void initWithIdentifierSourceDestination(std::string identifier, std::shared_ptr<UIViewController> source,
                                           std::shared_ptr<UIViewController> destination);

  const std::string& identifier() const { return identifier_; }
  std::shared_ptr<UIViewController> sourceViewController() const { return source_; }
  std::shared_ptr<UIViewController> destinationViewController() const { return destination_; }

  // Shows the destination; the base does nothing.
  virtual void perform() {}

 private:
  std::string identifier_;
  std::shared_ptr<UIViewController> source_;
  std::shared_ptr<UIViewController> destination_;
};

// Connects the control's touch-up-inside event to the source controller's segue, as a storyboard
// or nib connects a button to a segue: the event performs the segue with the control as sender.
// The source is not kept.
void UIStoryboardConnectControlToSegue(const std::shared_ptr<UIControl>& control,
                                       const std::shared_ptr<UIViewController>& source, const std::string& identifier);

// Sends "awakeFromNib" by name to an object a nib or storyboard made (and, for a view, to every
// view below it), when it answers the message.
void UINibAwakeObject(const Id& object);
