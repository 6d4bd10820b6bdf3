/*
 * Builds the navigation-bar buttons and layout factors that the application's screens share. The
 * public add methods are thin fronts: they choose a side and a kind of content, then hand over to
 * addTextItem or addImageItem, which size a button, pad it, wire its tap and pass it to setItem
 * for the bar. Taps travel by selector name, so the strings used here have to match those in
 * registerMethods. The title attributes are one set for the whole process, while each screen keeps
 * its own layout factors after first use.
 */
#include "screenbase/JVViewController.h"

#include "platform/home/SharedObject.h"

void JVViewController::loadView() {
  // The name has to be set before the base class loads the view, which goes by it. A nib name
  // chosen earlier wins, and without a nib for the class the name stays empty.
  if (nibName().empty() && UINib::nibWithNameBundle(className(), NSBundle::mainBundle()))
    setNibNameBundle(className(), NSBundle::mainBundle());
  UIViewController::loadView();
}

float JVViewController::computeFitWidthRatio() {
  const CGFloat w = UIScreen::mainScreen()->bounds().size.width;
  // The limit itself counts as small: 320 points give 0.85, 375 give 1.
  return w <= 320 ? 0.85f : 1.0f;
}

float JVViewController::computeFitHeightRatio() {
  const CGFloat h = UIScreen::mainScreen()->bounds().size.height;
  // The tests run from the smallest height up and each excludes its limit: 480 gives 0.72, 568
  // gives 0.85 and 667 gives 1.
  if (h < 568) return 0.72f;
  if (h < 667) return 0.85f;
  return 1.0f;
}

float JVViewController::fitHeightRatio() {
  // The computed factors are all above 0, so 0 can safely mark a value not yet computed. A later
  // change of the screen's bounds does not alter the kept one.
  if (fitHeightRatio_ <= 0) fitHeightRatio_ = computeFitHeightRatio();
  return fitHeightRatio_;
}

float JVViewController::fitWidthRatio() {
  if (fitWidthRatio_ <= 0) fitWidthRatio_ = computeFitWidthRatio();
  return fitWidthRatio_;
}

NSAttributedString::Attributes JVViewController::navigationTitleAttributes() {
  // Built on first need and shared by every screen.
  static auto& shared = platform::SharedValue<NSAttributedString::Attributes>::make();
  return shared.with([](NSAttributedString::Attributes& a) {
    // Both keys are filled in together, so addTextItem can read either with at(), which throws on
    // a missing key.
    if (a.empty()) {
      a[NSFontAttributeName] = UIFont::systemFontOfSize(16);
      a[NSForegroundColorAttributeName] = UIColor::whiteColor();
    }
    // Returned by value: a caller that changes its copy leaves the shared set as it was.
    return a;
  });
}

void JVViewController::addNavigationBackButton() {
  addLeftNavigationItemWithImageTargetSelector("navigaion_back_normal", self(), "popViewController");
}

void JVViewController::popViewController() {
  // A screen outside a navigation controller ignores the call.
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void JVViewController::setItem(Side side, const std::shared_ptr<UIButton>& button) {
  // The bar takes items, not plain views, so the button is wrapped; the new item replaces the one
  // on that side.
  auto item = UIBarButtonItem::initWithCustomView(button);
  if (side == Side::Left) {
    navigationItem()->setLeftBarButtonItem(item);
  } else {
    navigationItem()->setRightBarButtonItem(item);
  }
}

// A non-null title selects plain text, even when it is empty; a null one selects the attributed
// text, which may itself be null and then measures as zero.
void JVViewController::addTextItem(Side side, const std::string* title,
                                   const std::shared_ptr<NSAttributedString>& attributed, const Id& target,
                                   const std::string& selector) {
  // Limits the measuring only: longer text wraps at 200 points and makes the button taller instead
  // of wider.
  const CGSize bound = CGSizeMake(200, 200);
  const auto attributes = navigationTitleAttributes();
  const CGRect measured =
      title ? NSStringDrawing::boundingRectWithSizeOptionsAttributes(*title, bound, NSStringDrawingUsesLineFragmentOrigin,
                                                                     attributes)
            : (attributed ? attributed->boundingRectWithSizeOptions(bound, NSStringDrawingUsesLineFragmentOrigin)
                          : CGRectZero);
  auto button = side == Side::Left ? std::make_shared<UIButton>() : UIButton::buttonWithType(UIButtonTypeSystem);
  // The extra 20 points are exactly what the inset below takes away, so the text keeps its
  // measured width. Text 40 wide gives a button of 60, with the text at 0 to 40 on the left side
  // or 20 to 60 on the right.
  button->setFrame(CGRectMake(0, 0, measured.size.width + 20, measured.size.height));
  // The text sits toward the screen's edge.
  button->setTitleEdgeInsets(side == Side::Left ? UIEdgeInsetsMake(0, 0, 0, 20) : UIEdgeInsetsMake(0, 20, 0, 0));
  if (title) {
    button->setTitleForState(*title, UIControlStateNormal);
    // The same font as in the measuring above; another one could cut the title off.
    button->titleLabel()->setFont(cast<UIFont>(attributes.at(NSFontAttributeName)));
    button->setTitleColorForState(cast<UIColor>(attributes.at(NSForegroundColorAttributeName)), UIControlStateNormal);
    button->setTitleColorForState(UIColor::lightGrayColor(), UIControlStateDisabled);
  } else {
    // Attributed text brings its own font and colours, so none are set here.
    button->setAttributedTitleForState(attributed, UIControlStateNormal);
  }
  if (!selector.empty()) {
    button->addTargetActionForControlEvents(target, selector, UIControlEventTouchUpInside);
  } else if (!target) {
    // These names lead through registerMethods to virtual methods, so a subclass receives the tap
    // by overriding the hook.
    button->addTargetActionForControlEvents(self(),
                                            side == Side::Left ? "leftNavigationItemClicked" : "rightNavigationItemClicked",
                                            UIControlEventTouchUpInside);
  }
  setItem(side, button);
}

// Pads like addTextItem, but has no fallback to the hooks: without a selector the button gets no
// action. A null image counts as size zero, leaving a button 20 wide and 0 high.
void JVViewController::addImageItem(Side side, const std::shared_ptr<UIImage>& image, const Id& target,
                                    const std::string& selector) {
  auto button = std::make_shared<UIButton>();
  const CGSize size = image ? image->size() : CGSizeZero;
  button->setFrame(CGRectMake(0, 0, size.width + 20, size.height));
  button->setImageForState(image, UIControlStateNormal);
  button->setImageEdgeInsets(side == Side::Left ? UIEdgeInsetsMake(0, 0, 0, 20) : UIEdgeInsetsMake(0, 20, 0, 0));
  // Added as given, even when empty: a nil target goes up the responder chain.
  if (!selector.empty()) button->addTargetActionForControlEvents(target, selector, UIControlEventTouchUpInside);
  setItem(side, button);
}

void JVViewController::addLeftNavigationItemWithTitleTargetSelector(const std::string& title, const Id& target,
                                                                    const std::string& selector) {
  addTextItem(Side::Left, &title, nullptr, target, selector);
}

void JVViewController::addRightNavigationItemWithTitleTargetSelector(const std::string& title, const Id& target,
                                                                     const std::string& selector) {
  addTextItem(Side::Right, &title, nullptr, target, selector);
}

void JVViewController::addLeftNavigationItemWithAttributeTextTargetSelector(
    const std::shared_ptr<NSAttributedString>& text, const Id& target, const std::string& selector) {
  addTextItem(Side::Left, nullptr, text, target, selector);
}

void JVViewController::addRightNavigationItemWithAttributeTextTargetSelector(
    const std::shared_ptr<NSAttributedString>& text, const Id& target, const std::string& selector) {
  addTextItem(Side::Right, nullptr, text, target, selector);
}

void JVViewController::addLeftNavigationItemWithImageTargetSelector(const std::shared_ptr<UIImage>& image,
                                                                    const Id& target, const std::string& selector) {
  addImageItem(Side::Left, image, target, selector);
}

void JVViewController::addLeftNavigationItemWithImageTargetSelector(const std::string& imageName, const Id& target,
                                                                    const std::string& selector) {
  // The name is looked up here, once, so both forms share the same path from an image onward.
  addImageItem(Side::Left, UIImage::imageNamed(imageName), target, selector);
}

void JVViewController::addRightNavigationItemWithImageTargetSelector(const std::shared_ptr<UIImage>& image,
                                                                     const Id& target, const std::string& selector) {
  addImageItem(Side::Right, image, target, selector);
}

void JVViewController::addRightNavigationItemWithImageTargetSelector(const std::string& imageName, const Id& target,
                                                                     const std::string& selector) {
  addImageItem(Side::Right, UIImage::imageNamed(imageName), target, selector);
}
