/*
 * Sizes a navigation bar and routes its background to a blur view. The size queries and setFrame
 * go through checkBarSize, where a stored width of 0 means following the superview. Tint and alpha
 * live in the blur view when there is one and in the background colour otherwise, so getters and
 * setters branch on the same test. The constructor makes the blur view, didMoveToSuperview adds it
 * to the bar, and layoutSubviews keeps it stretched and rearmost.
 */
#include "interface/ZJNavigationBar.h"

#include <algorithm>
#include <cmath>

#include "foundation/UIColor+X.h"
#include "foundation/UIDevice+X.h"
#include "foundation/UIView+X.h"
#include "interface/ZJDrawRectHook.h"
#include "interface/ZJNavigationController.h"

namespace {
// The superview's width as seen after its rotation: |w a + h c| of its frame size and transform.
double rotatedWidthOf(const std::shared_ptr<UIView>& superview) {
  if (!superview) return 0;
  // For a 320 by 480 superview the identity transform (a 1, c 0) gives 320 and a quarter turn (a
  // 0, c -1) gives 480; the absolute value drops the sign that a turn brings in.
  const CGSize size = UIViewX::size(*superview);
  const CGAffineTransform t = superview->transform();
  return std::fabs(size.width * t.a + size.height * t.c);
}
}  // namespace

void ZJNavigationBar::registerMethods(platform::MethodTable<ZJNavigationBar>& t) {
  t.method("ZJNavigationBarDrawRect:", &ZJNavigationBar::ZJNavigationBarDrawRect);
  t.method("ZJNavigationBarOrininalDrawRect:", &ZJNavigationBar::ZJNavigationBarOrininalDrawRect);
  // The class's first use.
  ZJDrawRectHook::replaceDrawRect(t.cls(), "ZJNavigationBarDrawRect:", "ZJNavigationBarOrininalDrawRect:");
}

ZJNavigationBar::ZJNavigationBar() {
  auto param = ZJNavigationControllerCreateParam::current();
  barSize_ = param ? param->barSize() : CGSizeZero;
  // Setting the image does not reveal it: the image view is created hidden, and setBkAlpha is what
  // shows it.
  if (param && param->imgBK()) bkImageView()->setImage(param->imgBK());
  bkView_ = std::make_shared<ZJBlurView>();
  bkView_->setUserInteractionEnabled(false);
}

std::shared_ptr<UIImageView> ZJNavigationBar::bkImageView() {
  if (!bkImageView_) {
    bkImageView_ = std::make_shared<UIImageView>(CGRectZero);
    bkImageView_->setUserInteractionEnabled(false);
    bkImageView_->setHidden(true);
    addSubview(bkImageView_);
    sendSubviewToBack(bkImageView_);
  }
  return bkImageView_;
}

void ZJNavigationBar::setItemsGap(double gap) {
  itemsGap_ = gap;
  setNeedsLayout();
}

void ZJNavigationBar::setBkView(std::shared_ptr<ZJBlurView> view) {
  // Only the old view is taken out here; the new one is just stored, as adding it is the work of
  // didMoveToSuperview.
  if (bkView_ && isDirectSubview(bkView_)) bkView_->removeFromSuperview();
  bkView_ = std::move(view);
}

void ZJNavigationBar::setBarSize(CGSize size) {
  barSize_ = size;
  setNeedsLayout();
  setNeedsDisplay();
}

void ZJNavigationBar::setInsetsForBarItems(UIEdgeInsets insets) {
  insetsForBarItems_ = insets;
  setNeedsLayout();
}

std::shared_ptr<UIColor> ZJNavigationBar::barTintColor() const {
  return bkView_ ? bkView_->blurTintColor() : backgroundColor();
}

void ZJNavigationBar::setBarTintColor(std::shared_ptr<UIColor> color) {
  if (bkView_) {
    setBackgroundColor(UIColor::clearColor());
    bkView_->setBlurTintColor(std::move(color));
  } else {
    setBackgroundColor(std::move(color));
  }
}

double ZJNavigationBar::bkAlpha() const {
  if (bkView_) return bkView_->alpha();
  auto bg = backgroundColor();
  // The same -1 that setBkAlpha treats as "leave the background alone", so a value read here can
  // be handed back without inventing a colour.
  if (!bg) return -1;
  return UIColorX::alpha(*bg);
}

void ZJNavigationBar::setBkAlpha(double alpha) {
  if (alpha == -1) {
    if (bkImageView_) {
      bkImageView_->setAlpha(1);
      bkImageView_->setHidden(false);
    }
    return;
  }
  if (bkView_) {
    bkView_->setAlpha(alpha);
  } else {
    auto bg = backgroundColor();
    if (!bg) bg = UIColor::clearColor();
    setBackgroundColor(UIColor::colorWithRedGreenBlueAlpha(UIColorX::red(*bg), UIColorX::green(*bg), UIColorX::blue(*bg), alpha));
  }
  if (bkImageView_) {
    bkImageView_->setAlpha(alpha);
    bkImageView_->setHidden(alpha == 0);
  }
}

CGSize ZJNavigationBar::checkBarSize(bool useFrame) const {
  double width = barSize_.width;
  // With a bar size of (0, 44), a superview 320 wide and a current frame 375 wide, the result is
  // 375 by 44 with useFrame and 320 by 44 without.
  if (width == 0) {
    width = rotatedWidthOf(superview());
    if (useFrame) width = std::max(width, frame().size.width);
  }
  return CGSizeMake(width, barSize_.height);
}

CGSize ZJNavigationBar::sizeThatFits(CGSize) const { return checkBarSize(true); }

void ZJNavigationBar::setFrame(const CGRect& frame) {
  const CGSize size = checkBarSize(false);
  // The requested origin and height are dropped: for a bar size of (0, 44) in a superview 320
  // wide, a request of (10, 20, 300, 60) becomes (0, 0, 320, 44).
  UINavigationBar::setFrame(CGRectMake(0, 0, std::max(size.width, frame.size.width), barSize_.height));
}

void ZJNavigationBar::didMoveToSuperview() {
  UINavigationBar::didMoveToSuperview();
  auto parent = superview();
  if (!parent) return;
  CGRect f = frame();
  f.size.width = rotatedWidthOf(parent);
  setFrame(f);
  if (bkView_) {
    addSubview(bkView_);
    sendSubviewToBack(bkView_);
  }
}

void ZJNavigationBar::layoutSubviews() {
  UINavigationBar::layoutSubviews();
  if (!bkView_ || bounds() == CGRectZero) return;
  CGRect f = bounds();
  if (UIDeviceX::iosVersion() >= 7) {
    const CGRect status = UIApplication::sharedApplication()->statusBarFrame();
    // The smaller side is the status bar's thickness even when its frame is reported sideways. A
    // reach of 20 turns bounds of (0, 0, 320, 44) into (0, -20, 320, 64), leaving the bottom edge
    // in place.
    const double reach = status == CGRectZero ? 20 : std::min(status.size.width, status.size.height);
    f.origin.y -= reach;
    f.size.height += reach;
  }
  bkView_->setFrame(f);
  sendSubviewToBack(bkView_);
}
