#pragma once
// The base of every screen of the application: a standard back button, ready-made navigation-bar
// buttons (text, attributed text or image, on the left or the right) and the two layout factors
// by which hand-placed frames are scaled to the smaller screens.
//
//   class AboutViewController : public JVViewController { ... };
//   void AboutViewController::viewDidLoad() {
//     addNavigationBackButton();
//     label->setFrame(CGRectMake(20, 100 * fitHeightRatio(), 280 * fitWidthRatio(), 40));
//   }
//
// Main thread only.
#include <memory>
#include <string>

#include "platform/ui/UIKit.h"

class JVViewController : public UIViewController {
  VELNORIA_OBJECT(JVViewController, UIViewController)
 public:
  JVViewController() = default;

  // The screen's view comes from the interface description registered under the screen's class
  // name (UINib::registerNibNamed) when there is one and no other nib was named; otherwise as
  // the platform makes it.
  void loadView() override;

  // The layout factors of the main screen's size: width 0.85 on screens 320 points wide or
  // narrower, else 1; height 0.72 below 568 points, 0.85 below 667, else 1.
  static float computeFitWidthRatio();
  static float computeFitHeightRatio();

  // Computed on the first call (0 means not yet), then kept.
  float fitHeightRatio();
  float fitWidthRatio();

  // The left item becomes the image button "navigaion_back_normal" that pops this screen.
  void addNavigationBackButton();
  // Pops the navigation controller's top screen, animated.
  void popViewController();

  // Text buttons sized to the title (system font 16, white; light grey when disabled). With an
  // action the tap goes to target and action; with neither it goes to leftNavigationItemClicked
  // / rightNavigationItemClicked of this screen; with only a target it goes nowhere. The left
  // one is a custom button, the right one the platform's system-type button.
  void addLeftNavigationItemWithTitleTargetSelector(const std::string& title, const Id& target,
                                                    const std::string& selector);
  void addRightNavigationItemWithTitleTargetSelector(const std::string& title, const Id& target,
                                                     const std::string& selector);
  void addLeftNavigationItemWithAttributeTextTargetSelector(const std::shared_ptr<NSAttributedString>& text,
                                                            const Id& target, const std::string& selector);
  void addRightNavigationItemWithAttributeTextTargetSelector(const std::shared_ptr<NSAttributedString>& text,
                                                             const Id& target, const std::string& selector);
  // Image buttons: an image, or the name of one; the target and action are added as given.
  void addLeftNavigationItemWithImageTargetSelector(const std::shared_ptr<UIImage>& image, const Id& target,
                                                    const std::string& selector);
  void addLeftNavigationItemWithImageTargetSelector(const std::string& imageName, const Id& target,
                                                    const std::string& selector);
  void addRightNavigationItemWithImageTargetSelector(const std::shared_ptr<UIImage>& image, const Id& target,
                                                     const std::string& selector);
  void addRightNavigationItemWithImageTargetSelector(const std::string& imageName, const Id& target,
                                                     const std::string& selector);

  // Hooks for the taps of text buttons made without target and action; empty here.
  virtual void leftNavigationItemClicked() {}
  virtual void rightNavigationItemClicked() {}

  // The attributes of the text buttons' titles, shared by every screen: system font 16, white.
  static NSAttributedString::Attributes navigationTitleAttributes();

  static void registerMethods(platform::MethodTable<JVViewController>& t) {
    t.method("popViewController", &JVViewController::popViewController);
    t.method("leftNavigationItemClicked", &JVViewController::leftNavigationItemClicked);
    t.method("rightNavigationItemClicked", &JVViewController::rightNavigationItemClicked);
  }

 private:
  enum class Side { Left, Right };
  void addTextItem(Side side, const std::string* title, const std::shared_ptr<NSAttributedString>& attributed,
                   const Id& target, const std::string& selector);
  void addImageItem(Side side, const std::shared_ptr<UIImage>& image, const Id& target, const std::string& selector);
  void setItem(Side side, const std::shared_ptr<UIButton>& button);

  float fitHeightRatio_ = 0;
  float fitWidthRatio_ = 0;
};
