/*
 * Draws and lays out a navigation bar from its top item, and runs a controller whose children form
 * the stack behind that bar. Pushes, pops and stack replacements change the children first and
 * then call transition(), which ends a running transition, syncs the bar, swaps the views and
 * leaves a Pending record. finishTransition() closes that record, from a scheduled task or from a
 * custom context's completion, and revertTransition() undoes a cancelled one. In the bar, layout,
 * touch areas and drawing share the same placement helpers, so they agree on frames. A back tap
 * reaches the controller as an ordinary pop.
 */
#include "platform/ui/UINavigationController.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/home/SharedObject.h"
#include "platform/core/ThreadChecks.h"
#include "platform/device/UIDevice.h"
#include "platform/ui/CGContext.h"
#include "platform/ui/NSValue.h"
#include "platform/ui/ScreenChanges.h"
#include "platform/ui/TextDrawing.h"
#include "platform/ui/UIGestureRecognizer.h"
#include "platform/ui/UIScreen.h"
#include "platform/ui/UIScrollView.h"

// ---- bar

std::shared_ptr<UIColor> UIBarDefaultColor(UIBarStyle style, bool translucent) {
  // The style picks only the grey level. A black translucent style still gives an opaque colour
  // unless `translucent` is set as well.
  const bool dark = style == UIBarStyleBlack || style == UIBarStyleBlackTranslucent;
  return UIColor::colorWithWhiteAlpha(dark ? 0.11 : 0.97, translucent ? 0.9 : 1);
}

// Does nothing outside a drawing context. The state is saved and restored so that the fill colour
// does not leak into what the caller draws next.
void UIBarFillBackground(const CGRect& rect, const std::shared_ptr<UIColor>& tint, UIBarStyle style, bool translucent) {
  auto ctx = UIGraphicsGetCurrentContext();
  if (!ctx) return;
  ctx->saveGState();
  ctx->setFillColorWithColor(tint ? tint : UIBarDefaultColor(style, translucent));
  ctx->fillRect(rect);
  ctx->restoreGState();
}

// The shared bar whose settings new bars start from. It is built with the bool constructor, which
// copies nothing; the default constructor calls appearance() itself and would come back here while
// the bar is still being made.
std::shared_ptr<UINavigationBar> UINavigationBar::appearance() {
  static auto& slot =
      platform::SharedObject<UINavigationBar>::make([] { return std::shared_ptr<UINavigationBar>(new UINavigationBar(true)); });
  return slot.get();
}

UINavigationBar::UINavigationBar(bool) {}

// Copies the appearance bar's settings once, at construction, so setting a different colour or
// image there later does not reach bars that already exist.
UINavigationBar::UINavigationBar() {
  const auto& a = *appearance();
  barTintColor_ = a.barTintColor_;
  titleTextAttributes_ = a.titleTextAttributes_;
  backgroundImages_[0] = a.backgroundImages_[0];
  backgroundImages_[1] = a.backgroundImages_[1];
  shadowImage_ = a.shadowImage_;
  translucent_ = a.translucent_;
  barStyle_ = a.barStyle_;
  if (a.ownTintColor()) setTintColor(a.ownTintColor());
  if (a.backgroundColor()) setBackgroundColor(a.backgroundColor());
  setFrame(CGRectMake(0, kStatusBarHeight, UIScreen::mainScreen()->bounds().size.width, kHeight));
}

std::shared_ptr<UIImage> UINavigationBar::backgroundImageForBarMetrics(UIBarMetrics metrics) const {
  // Slot 1 belongs to the compact metrics and slot 0 serves every other value, in the getter and
  // the setter alike.
  return backgroundImages_[metrics == UIBarMetricsCompact ? 1 : 0];
}

void UINavigationBar::setBackgroundImageForBarMetrics(std::shared_ptr<UIImage> image, UIBarMetrics metrics) {
  backgroundImages_[metrics == UIBarMetricsCompact ? 1 : 0] = std::move(image);
}

std::shared_ptr<UINavigationItem> UINavigationBar::backItem() const {
  // With items A, B and C the top is C and this gives B; a single item has nothing to go back to.
  return items_.size() >= 2 ? items_[items_.size() - 2] : nullptr;
}

void UINavigationBar::setItems(std::vector<std::shared_ptr<UINavigationItem>> items) {
  // Nulls are dropped before the list is stored, because the code below follows the top and back
  // items without checking each entry.
  std::erase(items, nullptr);
  items_ = std::move(items);
  auto me = selfAs<UINavigationBar>();
  if (auto top = topItem()) top->setBar(me);
  refreshItemViews();
}

// Left items of the top item's own displace the back button. So when placeBarItems() gets a back
// width above 0, its list of left items is empty.
bool UINavigationBar::showsBackButton() const {
  auto top = topItem();
  return top && items_.size() >= 2 && !top->hidesBackButton() && top->storedLeftBarButtonItems().empty();
}

std::string UINavigationBar::backButtonTitle() const {
  // The title comes from the item beneath the top one: first its back button item's title, then
  // its own title, then "Back".
  auto back = backItem();
  if (!back) return {};
  if (auto b = back->backBarButtonItem(); b && !b->title().empty()) return b->title();
  return back->title().empty() ? "Back" : back->title();
}

bool UINavigationBar::tapBackButton() {
  if (!showsBackButton() || !canReceiveTouches()) return false;
  auto nav = nav_.lock();
  if (!nav) return false;
  // The pop's result is not looked at: true means that the controller was asked to pop, not that
  // something left the stack.
  nav->popViewControllerAnimated(true);
  return true;
}

void UINavigationBar::itemDidChange(UINavigationItem* item) {
  // Only the top item has views in the bar, so a change in an item further down needs no work
  // until that item becomes the top.
  if (topItem().get() == item) refreshItemViews();
}

void UINavigationBar::refreshItemViews() {
  // A custom view that has moved to another parent since the last refresh stays there; only those
  // still directly in this bar are taken out. This runs before the check for a top item, so a bar
  // left without items loses its old views too.
  for (auto& v : itemViews_)
    if (isDirectSubview(v)) v->removeFromSuperview();
  itemViews_.clear();
  auto top = topItem();
  if (!top) return;
  for (const auto& i : top->storedLeftBarButtonItems())
    if (i->customView()) itemViews_.push_back(i->customView());
  for (const auto& i : top->storedRightBarButtonItems())
    if (i->customView()) itemViews_.push_back(i->customView());
  if (top->titleView()) itemViews_.push_back(top->titleView());
  for (auto& v : itemViews_) addSubview(v);
  setNeedsLayout();
}

namespace {
constexpr CGFloat kBarMargin = 8;
constexpr CGFloat kBarItemTextSize = 17;
constexpr CGFloat kBackChevronWidth = 13;

// What an item without a view of its own shows: its title, else a system item's word.
std::string barItemText(const UIBarButtonItem& item) {
  // An item with both a title and an image is drawn as the image, yet it still gives its title
  // here, which touchableParts() passes on.
  if (!item.title().empty()) return item.title();
  if (item.image()) return {};
  switch (item.systemItem()) {
    case UIBarButtonSystemItemDone: return "Done";
    case UIBarButtonSystemItemCancel: return "Cancel";
    case UIBarButtonSystemItemEdit: return "Edit";
    case UIBarButtonSystemItemSave: return "Save";
    case UIBarButtonSystemItemAdd: return "+";
    default: return {};
  }
}

std::shared_ptr<UIFont> barItemFont(const UIBarButtonItem& item) {
  return item.style() == UIBarButtonItemStyleDone || item.systemItem() == UIBarButtonSystemItemDone
             ? UIFont::boldSystemFontOfSize(kBarItemTextSize)
             : UIFont::systemFontOfSize(kBarItemTextSize);
}

// The order of choice (custom view, image, text) has to match drawOwnContent(), or an item would
// be drawn in a frame measured for something else. Views and images keep their own height, while
// text takes the whole height of the bar.
CGSize barItemSize(const UIBarButtonItem& item, CGFloat barHeight) {
  if (auto v = item.customView()) return v->frame().size;
  if (auto image = item.image()) return image->size();
  return {std::ceil(barItemFont(item)->widthOfText(barItemText(item))), barHeight};
}

struct BarSlot {
  std::shared_ptr<UIBarButtonItem> item;
  CGRect frame;
};

// Where the top item's bar button items go: left ones from the left edge, right ones from the
// right edge, each `kBarMargin` apart and centred vertically. `backWidth` is the width of the
// back button when it shows (it takes the left side).
std::vector<BarSlot> placeBarItems(const UINavigationItem& top, CGSize bar, CGFloat backWidth, CGFloat* leftEnd,
                                   CGFloat* rightStart) {
  std::vector<BarSlot> out;
  const CGFloat mid = bar.height / 2;
  // With a back button 60 wide, x starts at 8 + 60 + 8 = 76, and `*leftEnd` becomes 68, the
  // button's right edge. With neither a back button nor left items, x is 8 and `*leftEnd` is 0.
  CGFloat x = kBarMargin + (backWidth > 0 ? backWidth + kBarMargin : 0);
  for (const auto& i : top.storedLeftBarButtonItems()) {
    const CGSize s = barItemSize(*i, bar.height);
    out.push_back({i, CGRectMake(x, mid - s.height / 2, s.width, s.height)});
    x += s.width + kBarMargin;
  }
  *leftEnd = x - kBarMargin;
  // The first right item is the outermost. In a bar 320 wide, items 40 and 30 wide start at 272
  // and 234, and `*rightStart` becomes 234; without right items it is the bar's full width.
  x = bar.width - kBarMargin;
  for (const auto& i : top.storedRightBarButtonItems()) {
    const CGSize s = barItemSize(*i, bar.height);
    x -= s.width;
    out.push_back({i, CGRectMake(x, mid - s.height / 2, s.width, s.height)});
    x -= kBarMargin;
  }
  *rightStart = x + kBarMargin;
  return out;
}

std::shared_ptr<UIFont> backFont() { return UIFont::systemFontOfSize(kBarItemTextSize); }

// The width of the back button (a chevron and the back title) when the bar shows one, else 0.
CGFloat backButtonWidth(const UINavigationBar& bar) {
  // A back title 40.2 wide gives 13 + 6 + 41 = 60. drawOwnContent() takes the same 13 and 6 off
  // again to find the room for the text, so the gap has to change in both places.
  return bar.showsBackButton() ? kBackChevronWidth + 6 + std::ceil(backFont()->widthOfText(bar.backButtonTitle())) : 0;
}
}  // namespace

// The back button is the part with a null item, and it comes first. Custom views are left out
// because they are subviews of the bar, and space items because they show nothing; disabled items
// are still listed. The frames come from the same placement as the drawing.
std::vector<UINavigationBar::TouchablePart> UINavigationBar::touchableParts() const {
  std::vector<TouchablePart> out;
  auto top = topItem();
  if (!top) return out;
  const CGSize bar = bounds().size;
  const CGFloat back = backButtonWidth(*this);
  if (back > 0) out.push_back({nullptr, backButtonTitle(), CGRectMake(kBarMargin, 0, back, bar.height)});
  CGFloat leftEnd = 0, rightStart = 0;
  for (const auto& slot : placeBarItems(*top, bar, back, &leftEnd, &rightStart))
    if (!slot.item->customView() && !slot.item->isFlexibleSpace() && !slot.item->isFixedSpace())
      out.push_back({slot.item, barItemText(*slot.item), slot.frame});
  return out;
}

void UINavigationBar::layoutSubviews() {
  auto top = topItem();
  if (!top) return;
  const CGSize bar = bounds().size;
  const CGFloat back = backButtonWidth(*this);
  CGFloat leftEnd = 0, rightStart = 0;
  for (const auto& slot : placeBarItems(*top, bar, back, &leftEnd, &rightStart))
    if (auto v = slot.item->customView()) v->setFrame(slot.frame);
  // A title view keeps its size and sits in the middle of the bar whatever the items beside it
  // take up, unlike a drawn title, which moves aside for them.
  if (auto t = top->titleView()) {
    CGSize s = t->frame().size;
    t->setFrame(CGRectMake(bar.width / 2 - s.width / 2, bar.height / 2 - s.height / 2, s.width, s.height));
  }
}

void UINavigationBar::registerMethods(platform::MethodTable<UINavigationBar>& t) {
  t.method("setTitleTextAttributes:", &UINavigationBar::setTitleTextAttributesMessage);
}

void UINavigationBar::drawOwnContent(const CGRect& rect) {
  // The bar's background: its image (one without pixels leaves the bar see-through), else its
  // tint, else the platform's light or dark bar; under it the shadow line (its own image when
  // the bar has a background image, else a thin dark line).
  auto ctx = UIGraphicsGetCurrentContext();
  const CGRect b = bounds();
  if (auto image = backgroundImageForBarMetrics(UIBarMetricsDefault)) {
    image->drawInRect(rect);
    if (shadowImage_) image = shadowImage_;
    else image = nullptr;
    if (image && ctx) image->drawInRect(CGRectMake(0, b.size.height, b.size.width, image->size().height));
  } else {
    UIBarFillBackground(rect, barTintColor(), barStyle_, translucent_);
    if (ctx) {
      ctx->saveGState();
      ctx->setFillColor(0, 0, 0, 0.3);
      ctx->fillRect(CGRectMake(0, b.size.height, b.size.width, 0.5));
      ctx->restoreGState();
    }
  }
  auto top = topItem();
  if (!ctx || !top) return;
  const CGSize bar = bounds().size;
  auto tint = tintColor();
  platform::ui::TextDrawingOptions one;
  one.lineBreakMode = NSLineBreakByTruncatingTail;
  const CGFloat back = backButtonWidth(*this);
  if (back > 0) {
    // A chevron, then the back title.
    const std::string title = backButtonTitle();
    const CGFloat mid = bar.height / 2;
    ctx->saveGState();
    ctx->setStrokeColorWithColor(tint);
    ctx->setLineWidth(3);
    ctx->setLineCap(kCGLineCapRound);
    ctx->setLineJoin(kCGLineJoinRound);
    ctx->beginPath();
    // In a bar 44 high the stroke runs from (18, 12) to the tip at (10, 22) and on to (18, 32).
    // The 3 and the 2 keep it inside the chevron's width, which starts at the margin.
    ctx->moveToPoint({kBarMargin + kBackChevronWidth - 3, mid - 10});
    ctx->addLineToPoint({kBarMargin + 2, mid});
    ctx->addLineToPoint({kBarMargin + kBackChevronWidth - 3, mid + 10});
    ctx->strokePath();
    ctx->restoreGState();
    platform::ui::drawText(platform::ui::styledCharacters(title, backFont(), tint),
                           CGRectMake(kBarMargin + kBackChevronWidth + 6, 0, back - kBackChevronWidth - 6, bar.height), 1, one);
  }
  CGFloat leftEnd = 0, rightStart = bar.width;
  for (const auto& slot : placeBarItems(*top, bar, back, &leftEnd, &rightStart)) {
    const auto& item = *slot.item;
    if (item.customView()) continue;  // a subview: it draws itself
    auto color = item.tintColor() ? item.tintColor() : tint;
    // A disabled item's colour keeps its own alpha as a factor: a tint with alpha 0.5 is drawn
    // with 0.175. An image does not use this colour, so it is faded through the context's alpha
    // instead.
    if (!item.isEnabled()) color = color->colorWithAlphaComponent(color->alphaComponent() * 0.35);
    if (auto image = item.image()) {
      ctx->saveGState();
      if (!item.isEnabled()) ctx->setAlpha(ctx->alpha() * 0.35);
      image->drawInRect(slot.frame);
      ctx->restoreGState();
    } else {
      platform::ui::drawText(platform::ui::styledCharacters(barItemText(item), barItemFont(item), color), slot.frame, 1,
                             one);
    }
  }
  if (top->titleView() || top->title().empty()) return;
  // The title, in the attributes' font and colour, centred on the bar when it fits between the
  // items, else in the room between them.
  auto font = UIFont::boldSystemFontOfSize(kBarItemTextSize);
  auto color = barStyle_ == UIBarStyleDefault ? UIColor::blackColor() : UIColor::whiteColor();
  // An attribute of another type than expected is passed over, and the default font or colour
  // stays.
  if (auto f = titleTextAttributes_.find(NSFontAttributeName); f != titleTextAttributes_.end())
    if (auto given = cast<UIFont>(f->second)) font = given;
  if (auto c = titleTextAttributes_.find(NSForegroundColorAttributeName); c != titleTextAttributes_.end())
    if (auto given = cast<UIColor>(c->second)) color = given;
  // With the left side ending at 68 and the right side starting at 234, the room runs from 76 to
  // 226, which is 150 wide. A wider title is cut to that width, and a negative room counts as 0.
  const CGFloat room0 = leftEnd + kBarMargin, room1 = rightStart - kBarMargin;
  const CGFloat width = std::min(std::ceil(font->widthOfText(top->title())), std::max<CGFloat>(0, room1 - room0));
  CGFloat x = (bar.width - width) / 2;
  // In that room of a bar 320 wide, a title 100 wide stays centred at 110, while one 140 wide
  // would start at 90 and is moved to 86. The inner max keeps the upper bound from falling below
  // the lower one when the items leave no room, which std::clamp does not allow.
  x = std::clamp(x, room0, std::max(room0, room1 - width));
  platform::ui::TextDrawingOptions title = one;
  title.alignment = NSTextAlignmentCenter;
  // The shadow's offset is read only when a shadow colour entry is present; otherwise the drawing
  // options keep their default.
  if (auto s = titleTextAttributes_.find(UITextAttributeTextShadowColor); s != titleTextAttributes_.end()) {
    title.shadowColor = cast<UIColor>(s->second);
    if (auto o = titleTextAttributes_.find(UITextAttributeTextShadowOffset); o != titleTextAttributes_.end())
      if (auto v = cast<NSValue>(o->second)) title.shadowOffset = v->CGSizeValue();
  }
  platform::ui::drawText(platform::ui::styledCharacters(top->title(), font, color), CGRectMake(x, 0, width, bar.height),
                         1, title);
}

void UINavigationBar::describeDetails(std::string& out) const {
  auto top = topItem();
  if (!top) return;
  if (!top->title().empty()) out += "; title = " + UIDescriptionQuote(top->title());
  if (showsBackButton()) out += "; back = " + UIDescriptionQuote(backButtonTitle());
  auto list = [](const std::vector<std::shared_ptr<UIBarButtonItem>>& items) {
    std::string s;
    for (const auto& i : items) {
      if (!s.empty()) s += ", ";
      s += i->customView() ? std::string(i->customView()->className()) : UIDescriptionQuote(i->title());
      if (!i->isEnabled()) s += " (disabled)";
    }
    return "[" + s + "]";
  };
  if (!top->storedLeftBarButtonItems().empty()) out += "; left = " + list(top->storedLeftBarButtonItems());
  if (!top->storedRightBarButtonItems().empty()) out += "; right = " + list(top->storedRightBarButtonItems());
}

// ---- controller

namespace {
// Custom transitions came with system 7.
bool systemHasCustomTransitions() {
  // Reads the leading digits as a number, so "10.2" counts as 10 and passes, where comparing text
  // would put it before "7". A version that starts with no number gives 0 and fails.
  return std::strtol(UIDevice::currentDevice()->systemVersion().c_str(), nullptr, 10) >= 7;
}
}  // namespace

std::shared_ptr<UINavigationController> UINavigationController::initWithRootViewController(
    const std::shared_ptr<UIViewController>& root) {
  auto nav = std::make_shared<UINavigationController>();
  nav->initWithRootViewControllerOnInstance(root);
  return nav;
}

// The root goes in as an unanimated push, with the same checks and callbacks as a later one. A
// null root leaves the stack empty.
void UINavigationController::initWithRootViewControllerOnInstance(const std::shared_ptr<UIViewController>& root) {
  if (root) pushViewControllerAnimated(root, false);
}

std::shared_ptr<UINavigationBar> UINavigationController::navigationBar() {
  if (!bar_) bar_ = std::make_shared<UINavigationBar>();
  // Linking is kept apart from creating, so a bar that is already there is linked too, once. The
  // flag has to be set before syncBar(), which does nothing while it is false. `barHidden_`
  // carries over a choice made before the bar existed.
  if (!barLinked_) {
    barLinked_ = true;
    bar_->setNavigationController(selfAs<UINavigationController>());
    bar_->setHidden(barHidden_);
    syncBar();
  }
  return bar_;
}

CGRect UINavigationController::contentFrameFor(const std::shared_ptr<UIViewController>& vc) {
  const CGRect b = UIViewController::view()->bounds();
  if (!vc || !bar_ || barHidden_ || bar_->isHidden()) return b;
  // The content reaches under the bar only if the controller extends to the top edge and the bar
  // is translucent, or the controller accepts opaque bars.
  const bool underBar = (vc->edgesForExtendedLayout() & UIRectEdgeTop) &&
                        (bar_->isTranslucent() || vc->extendedLayoutIncludesOpaqueBars());
  if (underBar) return b;
  // A bar ending at y 64 over bounds of 320 by 480 leaves a frame at y 64 that is 416 high. A bar
  // moved wholly above the view takes nothing.
  const CGFloat top = std::max<CGFloat>(0, CGRectGetMaxY(bar_->frame()));
  return CGRectMake(b.origin.x, b.origin.y + top, b.size.width, std::max<CGFloat>(0, b.size.height - top));
}

void UINavigationController::adjustScrollInsets(UIViewController& vc) {
  if (vc.scrollInsetsAdjusted_ || !vc.automaticallyAdjustsScrollViewInsets() || !vc.isViewLoaded()) return;
  if (!bar_ || barHidden_ || bar_->isHidden() || !bar_->isTranslucent() || !(vc.edgesForExtendedLayout() & UIRectEdgeTop))
    return;
  // Set before the scroll view is looked for, so each controller gets one try and the inset is not
  // added twice. The returns above leave it unset, so a controller first shown with the bar hidden
  // can still be adjusted later.
  vc.scrollInsetsAdjusted_ = true;
  auto v = vc.view();
  auto scroll = std::dynamic_pointer_cast<UIScrollView>(v);
  // Only the controller's view itself or its first subview counts; a scroll view deeper down is
  // left alone.
  if (!scroll && !v->subviews().empty()) scroll = std::dynamic_pointer_cast<UIScrollView>(v->subviews().front());
  if (!scroll) return;
  // The content starts below the bar and scrolls under it.
  const CGFloat top = std::max<CGFloat>(0, CGRectGetMaxY(bar_->frame()));
  UIEdgeInsets inset = scroll->contentInset();
  inset.top += top;
  scroll->setContentInset(inset);
  const CGPoint offset = scroll->contentOffset();
  // With a bar ending at 64, content at rest at 0 moves to -64 and so begins below the bar.
  // Content that is already scrolled keeps its place.
  if (offset.y == 0) scroll->setContentOffset(CGPointMake(offset.x, -top));
}

void UINavigationController::loadView() {
  setView(std::make_shared<UIView>(UIScreen::mainScreen()->bounds()));
  auto bar = navigationBar();
  CGRect b = UIViewController::view()->bounds();
  bar->setFrame(CGRectMake(0, UINavigationBar::kStatusBarHeight, b.size.width, UINavigationBar::kHeight));
  UIViewController::view()->addSubview(bar);
  // Pushes made before the view was loaded have put no view in place, since transition() skips
  // that work then. The current top is placed here, after the bar, so that showTopView() finds the
  // bar and goes below it.
  if (auto top = topViewController()) {
    showTopView(top);
    adjustScrollInsets(*top);
  }
}

void UINavigationController::showTopView(const std::shared_ptr<UIViewController>& vc) {
  auto root = UIViewController::view();
  auto v = vc->view();
  const auto& views = root->subviews();
  const bool barShown = bar_ && bar_->superview() == root;
  // Already in place: the view right below the bar, or the last one without a bar.
  auto at = std::find(views.begin(), views.end(), v);
  // With the bar shown, v has to come directly before it; without the bar, v has to be last. The
  // frame is left untouched in that case, and in any other the view is framed anew and moved.
  if (at != views.end() && (at + 1 == views.end() ? !barShown : barShown && *(at + 1) == bar_)) return;
  v->setFrame(contentFrameFor(vc));
  if (barShown) root->insertSubviewBelowSubview(v, bar_);
  else root->addSubview(v);
}

// Takes the outgoing views out of this controller's view and gives back the touches that
// transition() turned off. The current top is spared, as it may be an outgoing controller that
// came back, and so is a view that now has another superview. The record is emptied, so clearing
// it twice does no harm.
void UINavigationController::clearOutgoing(Outgoing& outgoing) {
  auto top = topViewController();
  for (const auto& c : outgoing.controllers)
    if (c != top && c->isViewLoaded() && isViewLoaded() && c->view()->superview() == UIViewController::view())
      c->view()->removeFromSuperview();
  for (const auto& [v, enabled] : outgoing.quieted) v->setUserInteractionEnabled(enabled);
  outgoing = {};
}

std::shared_ptr<UIViewController> UINavigationController::topViewController() const {
  const auto& c = childViewControllers();
  return c.empty() ? nullptr : c.back();
}

std::shared_ptr<UIViewController> UINavigationController::visibleViewController() const {
  if (auto p = presentedViewController()) return p;
  return topViewController();
}

std::vector<std::shared_ptr<UIViewController>> UINavigationController::childViewControllersForAppearance() const {
  if (auto top = topViewController()) return {top};
  return {};
}

void UINavigationController::syncBar() {
  // Before the bar is linked there is nothing to do: navigationBar() syncs when it links. The
  // items go in stack order, the top last, which is the order backItem() counts on.
  if (!bar_ || !barLinked_) return;
  std::vector<std::shared_ptr<UINavigationItem>> items;
  for (const auto& vc : childViewControllers()) items.push_back(vc->navigationItem());
  bar_->setItems(std::move(items));
}

void UINavigationController::pushViewControllerAnimated(const std::shared_ptr<UIViewController>& vc, bool animated) {
  platform::assertMainThread();
  // A controller that another navigation controller has popped but not yet let go (its
  // transition has not ended) finishes leaving it first.
  if (auto other = vc ? std::dynamic_pointer_cast<UINavigationController>(vc->parentViewController()) : nullptr;
      other && other.get() != this) {
    // Only a controller missing from the other stack is on its way out. One that is still in it
    // finishes nothing here and is refused below as a child of that controller.
    const auto& theirs = other->childViewControllers();
    if (std::find(theirs.begin(), theirs.end(), vc) == theirs.end()) other->finishTransition();
  }
  const auto& c = childViewControllers();
  std::string why;
  if (!vc) why = "nothing to push";
  else if (std::dynamic_pointer_cast<UINavigationController>(vc)) why = "it is a navigation controller";
  else if (std::find(c.begin(), c.end(), vc) != c.end()) why = "it is in the stack already";
  else if (auto parent = vc->parentViewController()) why = "it is a child of " + std::string(parent->className());
  else if (vc->presentingViewController()) why = "it is presented";
  // A refused push returns before any callback, so neither the stack nor the controller has
  // changed.
  if (!why.empty()) {
    platform::ui::tellRefusal("UINavigationController", std::string("push ") + (vc ? vc->className() : "nil") + " on " +
                                                           className() + " (" + why + ")");
    return;
  }
  auto me = selfAs<UINavigationController>();
  auto from = topViewController();
  // The child is in the stack and has its parent before transition() runs, because the bar's items
  // and the content frame are worked out from the new stack. The "did" call follows as soon as
  // transition() returns, which may be before an animated push has ended.
  vc->willMoveToParentViewController(this);
  mutableChildren().push_back(vc);
  vc->setParent(me);
  transition(from, vc, animated, {}, UINavigationControllerOperationPush);
  vc->didMoveToParentViewController(this);
}

std::shared_ptr<UIViewController> UINavigationController::popViewControllerAnimated(bool animated) {
  platform::assertMainThread();
  auto& c = mutableChildren();
  // The root is never popped, and an empty stack gives null as well.
  if (c.size() <= 1) return nullptr;
  auto from = c.back();
  // The popped controller leaves the list now but keeps its parent until finishTransition(). In
  // between it has a parent whose stack does not hold it, the state that
  // pushViewControllerAnimated() looks for.
  c.pop_back();
  from->willMoveToParentViewController(nullptr);
  transition(from, c.back(), animated, {from}, UINavigationControllerOperationPop);
  return from;
}

std::vector<std::shared_ptr<UIViewController>> UINavigationController::popToViewControllerAnimated(
    const std::shared_ptr<UIViewController>& vc, bool animated) {
  platform::assertMainThread();
  auto& c = mutableChildren();
  auto it = std::find(c.begin(), c.end(), vc);
  // A controller that is not in the stack, or is the top already, pops nothing and starts no
  // transition.
  if (it == c.end() || it + 1 == c.end()) return {};
  // Copied before the erase. From A, B, C, D back to B this holds C and D in stack order, so its
  // last entry is the old top, the one whose view leaves.
  std::vector<std::shared_ptr<UIViewController>> popped(it + 1, c.end());
  c.erase(it + 1, c.end());
  for (auto& p : popped) p->willMoveToParentViewController(nullptr);
  transition(popped.back(), vc, animated, popped, UINavigationControllerOperationPop);
  return popped;
}

std::vector<std::shared_ptr<UIViewController>> UINavigationController::popToRootViewControllerAnimated(bool animated) {
  const auto& c = childViewControllers();
  if (c.empty()) return {};
  // The platform's own step, not a subclass's popToViewController.
  return UINavigationController::popToViewControllerAnimated(c.front(), animated);
}

void UINavigationController::setViewControllersAnimated(const std::vector<std::shared_ptr<UIViewController>>& vcs,
                                                        bool animated) {
  auto from = topViewController();
  auto leaving = replaceChildren(vcs);
  // The operation None keeps the delegate's custom animator out of it. If the top stays the same,
  // the bar is still synced but no views are swapped.
  transition(from, topViewController(), animated, std::move(leaving), UINavigationControllerOperationNone);
}

void UINavigationController::setNavigationBarHiddenAnimated(bool hidden, bool) {
  // Kept even when there is no bar yet; navigationBar() applies it on linking. It has to be set
  // before the frame below is worked out, since contentFrameFor() reads it.
  barHidden_ = hidden;
  if (bar_) bar_->setHidden(hidden);
  // The top view takes the room the bar leaves, or gives it back.
  if (auto top = topViewController(); top && isViewLoaded() && top->isViewLoaded() &&
                                      top->view()->superview() == UIViewController::view())
    top->view()->setFrame(contentFrameFor(top));
}

// Expects the children to be in their new state already; `leaving` are the controllers that lose
// their parent when this ends. It only starts the change: the closing calls come from
// finishTransition(), or from revertTransition() if a custom transition is cancelled.
void UINavigationController::transition(const std::shared_ptr<UIViewController>& from,
                                        const std::shared_ptr<UIViewController>& to, bool animated,
                                        std::vector<std::shared_ptr<UIViewController>> leaving,
                                        UINavigationControllerOperation operation) {
  auto me = selfAs<UINavigationController>();
  // A transition still running ends now; the views it leaves go when this one ends.
  Outgoing carried;
  finishTransition(&carried);
  // Whoever watches the screen hears of the change once it is made, on every way out below.
  struct TellChanged {
    UINavigationController& nav;
    ~TellChanged() { nav.tellNavigationChanged(); }
  } tellChanged{*this};
  // Done before the delegate's "will show" call, so the delegate finds the bar with the new items.
  syncBar();
  auto delegate = delegate_.lock();
  if (delegate && to) delegate->navigationControllerWillShowViewControllerAnimated(*this, to, animated);

  auto p = std::make_unique<Pending>();
  p->from = from;
  p->to = to;
  p->leaving = std::move(leaving);
  p->operation = operation;
  p->animated = animated;
  p->outgoing = std::move(carried);
  // `from` may be among the carried ones already, when it was the new top of the transition just
  // ended; it is listed once.
  if (from && from != to &&
      std::find(p->outgoing.controllers.begin(), p->outgoing.controllers.end(), from) == p->outgoing.controllers.end())
    p->outgoing.controllers.push_back(from);
  // A custom transition: an animated push or pop on screen that the delegate takes over.
  if (delegate && animated && operation != UINavigationControllerOperationNone && from && to && from != to &&
      isViewLoaded() && UIViewController::view()->window() && systemHasCustomTransitions()) {
    // A null animator means that the delegate declines, and the standard path below is taken. The
    // interaction controller is asked for only when there is an animator.
    p->animator = delegate->navigationControllerAnimationControllerForOperationFromViewControllerToViewController(
        *this, operation, from, to);
    if (p->animator)
      p->interactive = delegate->navigationControllerInteractionControllerForAnimationController(*this, p->animator);
  }
  if (isViewLoaded() && from != to) {
    // The new top's view loads, then the screens hear that they go and come, and only then is
    // the new top laid out: what their "will" calls change (the bar shown or hidden) is what its
    // frame and its scroll view's inset are made for, from the first frame it is drawn in.
    if (to) to->view();
    p->visible = isVisible();
    if (p->visible) {
      // The returned moves are kept so that finishTransition() closes what was begun here. Off
      // screen neither controller gets a "will" call.
      if (from) p->fromMove = from->beginAppearance(false, animated);
      if (to) p->toMove = to->beginAppearance(true, animated);
    }
    // Without a custom transition the new top's view goes in front at once, over the views of a
    // transition this one ended early; a custom one places it.
    if (to && !p->animator) {
      showTopView(to);
      adjustScrollInsets(*to);
    }
  }
  // The popped controllers' views stay until the end and take no touch meanwhile.
  if (isViewLoaded()) {
    const auto root = UIViewController::view();
    const auto& stack = childViewControllers();
    for (const auto& c : p->outgoing.controllers) {
      // After a push the old top is still in the stack, so it is skipped here and only popped or
      // replaced controllers are silenced.
      if (!c->isViewLoaded() || c->view()->superview() != root || std::find(stack.begin(), stack.end(), c) != stack.end())
        continue;
      auto v = c->view();
      // The earlier setting is stored rather than assumed, so a view that took no touches before
      // is not switched on afterwards.
      p->outgoing.quieted.emplace_back(v, v->isUserInteractionEnabled());
      v->setUserInteractionEnabled(false);
    }
  }
  std::weak_ptr<UINavigationController> weak = me;
  // Stored before either path starts, because finishTransition() and the context's completion do
  // nothing without a pending record.
  pending_ = std::move(p);
  if (!pending_->animator) {
    // The task holds the controller weakly, so a scheduled end does not keep it alive, and if it
    // is gone the task does nothing.
    pending_->task = afterTransition(animated, [weak] {
      if (auto nav = weak.lock()) nav->finishTransition();
    });
    return;
  }
  UIViewControllerContextTransitioning::Setup setup;
  setup.containerView = UIViewController::view();
  setup.from = from;
  setup.to = to;
  setup.fromInitialFrame = from->isViewLoaded() ? from->view()->frame() : contentFrameFor(from);
  setup.toFinalFrame = contentFrameFor(to);
  setup.animated = true;
  setup.interactive = pending_->interactive != nullptr;
  setup.animator = pending_->animator;
  auto context = std::make_shared<UIViewControllerContextTransitioning>(
      std::move(setup), [weak](UIViewControllerContextTransitioning& ctx, bool didComplete) {
        auto nav = weak.lock();
        // A context that reports after its transition was ended finds no record, or the record of
        // a newer transition, and must not end that one.
        if (!nav || !nav->pending_ || nav->pending_->context.get() != &ctx) return;
        if (didComplete) nav->finishTransition();
        else nav->revertTransition();
      });
  // Set before the start, as the animation may complete inside the call and the completion
  // compares contexts.
  pending_->context = context;
  // Held for the call: the transition may end inside it.
  auto animator = pending_->animator;
  auto interactive = pending_->interactive;
  // With an interaction controller, only that one is started here; the animator is not called
  // directly.
  if (interactive) interactive->startInteractiveTransition(context);
  else animator->animateTransition(context);
}

void UINavigationController::finishTransition(Outgoing* carry) {
  if (!pending_) return;
  // Taken out of the member first, so a callback below that starts or ends a transition does not
  // meet this record again.
  auto p = std::move(pending_);
  // Otherwise the old task could fire later and cut short the transition that follows.
  if (p->task) p->task->cancel();
  // A custom transition ended early (another one starts) keeps the new state; its context's
  // later completion does nothing.
  if (p->context) p->context->markCompleted();
  auto top = topViewController();
  // A custom transition skipped this at the start, so its new top is adjusted now. For a top that
  // has been adjusted already it does nothing.
  if (top && isViewLoaded()) adjustScrollInsets(*top);
  if (carry) {
    // Ended early: what is no longer on top goes when the next transition ends, which keeps
    // the popped ones from touches again.
    for (const auto& [v, enabled] : p->outgoing.quieted) v->setUserInteractionEnabled(enabled);
    p->outgoing.quieted.clear();
    *carry = std::move(p->outgoing);
    // If C is pushed while B is still arriving over A, the record holds A and B is added, so both
    // views go when C's transition ends.
    if (p->to && p->to != top &&
        std::find(carry->controllers.begin(), carry->controllers.end(), p->to) == carry->controllers.end())
      carry->controllers.push_back(p->to);
    // If B is popped while still arriving over A, the list is A and B, but A is the top again and
    // its view has to stay, which leaves B.
    std::erase(carry->controllers, top);
  } else {
    clearOutgoing(p->outgoing);
  }
  if (p->from) p->from->endAppearance(p->fromMove);
  if (p->to) p->to->endAppearance(p->toMove);
  auto me = self();
  for (auto& l : p->leaving) {
    // A controller that has been given another parent meanwhile is left alone.
    if (l->parentViewController().get() == this) {
      l->setParent(nullptr);
      l->didMoveToParentViewController(nullptr);
    }
  }
  // A transition ended early reports its target as shown too, before the next one makes its own
  // "will show" call.
  if (auto delegate = delegate_.lock(); delegate && p->to)
    delegate->navigationControllerDidShowViewControllerAnimated(*this, p->to, p->animated);
  tellNavigationChanged();
}

void UINavigationController::tellNavigationChanged() {
  if (isViewLoaded()) platform::ui::tellScreenChange(platform::ui::ScreenChangeKind::Navigation, UIViewController::view());
}

// Undoes a cancelled custom transition: the stack first, then the bar, the views and the
// appearance calls, each of which depends on which controller is on top again.
void UINavigationController::revertTransition() {
  if (!pending_) return;
  auto p = std::move(pending_);
  auto me = selfAs<UINavigationController>();
  auto& c = mutableChildren();
  if (p->operation == UINavigationControllerOperationPush) {
    // The new top is removed only while it is still the last child.
    if (!c.empty() && c.back() == p->to) {
      c.pop_back();
      p->to->setParent(nullptr);
      p->to->didMoveToParentViewController(nullptr);
    }
  } else {
    // The popped ones go back in their stored order: A, B with C and D leaving becomes A, B, C, D.
    // Their parent needs no repair, since only finishTransition() would have cleared it.
    for (const auto& l : p->leaving)
      if (std::find(c.begin(), c.end(), l) == c.end()) c.push_back(l);
  }
  syncBar();
  // The new top's view goes, with the views of a transition this one ended early; the old top's
  // comes back in front and takes touches again.
  if (p->to && p->to != p->from) p->outgoing.controllers.push_back(p->to);
  // The stack is restored by now, so the old top counts as the top and keeps its view, while the
  // cancelled one's view is removed.
  clearOutgoing(p->outgoing);
  if (isViewLoaded() && p->from) showTopView(p->from);
  // Both got their "will" calls in transition(), so both now get the opposite pair, begun and
  // ended at once.
  if (p->visible) {
    // The new top goes away again and the old one comes back.
    if (p->to) p->to->beginAppearanceTransition(false, p->animated);
    if (p->from) p->from->beginAppearanceTransition(true, p->animated);
    if (p->to) p->to->endAppearanceTransition();
    if (p->from) p->from->endAppearanceTransition();
  }
  tellNavigationChanged();
}
