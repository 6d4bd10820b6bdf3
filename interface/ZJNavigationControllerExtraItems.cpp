// ZJNavigationController: the per-screen bar settings (its registry of ZJExtraNavigationItem
// records and how they reach the bar and the title label).
#include <algorithm>
#include <cmath>

#include "foundation/UIView+X.h"
#include "interface/ZJNavigationController.h"

namespace {
constexpr double kApplyDuration = 0.3;
}  // namespace

// Looks up without creating. The key is a bare address, which a new screen can reuse, so an entry
// counts only if its weak reference still leads to this very screen.
std::shared_ptr<ZJExtraNavigationItem> ZJNavigationController::recordOf(const std::shared_ptr<UIViewController>& vc) {
  if (!vc) return nullptr;
  auto it = dictExtraItems_.find(vc.get());
  if (it == dictExtraItems_.end()) return nullptr;
  if (it->second.screen.lock() != vc) {
    // Another screen's record, left at the same address by a screen that has gone.
    dictExtraItems_.erase(it);
    return nullptr;
  }
  return it->second.item;
}

// Creates the record on first use, so the result is null for a null screen alone.
std::shared_ptr<ZJExtraNavigationItem> ZJNavigationController::extraItemForViewController(
    const std::shared_ptr<UIViewController>& vc) {
  if (!vc) return nullptr;
  if (auto item = recordOf(vc)) return item;
  auto item = std::make_shared<ZJExtraNavigationItem>();
  // A copy, so that changing this screen's title settings leaves the defaults as they are.
  if (auto defaults = defaultExtraItem_->titleSettings()) item->setTitleSettings(defaults->mutableCopy());
  dictExtraItems_[vc.get()] = {vc, item};
  return item;
}

// Rebuilds the registry from the stack: a screen that is off the stack loses its record, apart
// from the last recorded one.
void ZJNavigationController::refreshExtraItems() {
  std::map<const UIViewController*, ExtraEntry> next;
  for (const auto& vc : viewControllers()) {
    auto item = recordOf(vc);
    // Made without title settings, unlike in extraItemForViewController; applying it then falls
    // back to those of the defaults.
    if (!item) item = std::make_shared<ZJExtraNavigationItem>();
    next[vc.get()] = {vc, item};
  }
  // The last recorded screen keeps its record while it lives, stacked or not.
  if (lastExtraItemKey_ && lastExtraItem_) {
    auto screen = lastExtraItemScreen_.lock();
    if (!screen || screen.get() != lastExtraItemKey_) {
      lastExtraItemKey_ = nullptr;
      lastExtraItemScreen_.reset();
      lastExtraItem_ = nullptr;
    } else if (auto it = next.find(lastExtraItemKey_); it == next.end() || it->second.item != lastExtraItem_) {
      next[lastExtraItemKey_] = {screen, lastExtraItem_};
    }
  }
  dictExtraItems_ = std::move(next);
}

// The top must be noted before the rebuild, which spares the noted record. With an empty stack the
// earlier note stays.
void ZJNavigationController::refreshLastExtraItem() {
  auto top = topViewController();
  if (top) {
    lastExtraItemKey_ = top.get();
    lastExtraItemScreen_ = top;
    lastExtraItem_ = extraItemForViewController(top);
  }
  refreshExtraItems();
}

void ZJNavigationController::checkAndApplyExtraItems() {
  refreshExtraItems();
  applyExtraItemSettings();
}

void ZJNavigationController::applyExtraItemSettings() { applyExtraItemSettingsForControllerIsPush(topViewController(), false); }

void ZJNavigationController::applyExtraItemSettingsForControllerIsPush(const std::shared_ptr<UIViewController>& vc,
                                                                      bool isPush) {
  if (!vc) return;
  auto record = extraItemForViewController(vc);
  auto colour = record->barTintColor() ? record->barTintColor() : defaultExtraItem_->barTintColor();
  // -1 means the screen set no alpha. With a default of 0.8, -1 gives 0.8, while 0 stays 0, so a
  // screen can still ask for a clear background.
  const double alpha =
      record->barBackgroundAlpha() != -1 ? record->barBackgroundAlpha() : defaultExtraItem_->barBackgroundAlpha();
  // Taken from the record alone, with no fallback to the defaults.
  const bool translucent = record->barIsTranslucent();
  auto bar = navigationBar();
  auto zj = zjBar();
  // A shared holder and not the layer itself: the completion copies it before the layer exists,
  // and apply fills it in afterwards.
  auto whiteLayer = std::make_shared<std::shared_ptr<CALayer>>();
  std::weak_ptr<ZJNavigationController> weak = weakSelfAs<ZJNavigationController>();
  auto apply = [weak, vc, bar, zj, colour, alpha, translucent, whiteLayer](bool insideAnimation) {
    bar->setTranslucent(translucent);
    bar->setBarTintColor(colour);
    if (zj) {
      auto blur = zj->bkView();
      // A blur coming back from nothing shows white under it until the animation ends.
      if (blur && insideAnimation && zj->bkAlpha() == 0 && alpha != 0) {
        auto layer = CALayer::layer();
        layer->setBackgroundColor(UIColor::whiteColor());
        layer->setFrame(blur->bounds());
        blur->layer()->insertSublayerAtIndex(layer, 0);
        *whiteLayer = layer;
      }
      // Comes after the test above, which needs the bar's old alpha.
      zj->setBkAlpha(alpha);
    }
    if (auto nav = weak.lock(); nav && nav->extraItemSettingsAppliedProc_) nav->extraItemSettingsAppliedProc_(vc, bar);
  };
  // The flag counts on pushes alone. False is passed because no completion would follow here to
  // take the white layer away.
  if (record->bNoPushAnimation() && isPush) {
    apply(false);
  } else {
    UIView::animateWithDurationAnimationsCompletion(
        kApplyDuration, [&] { apply(true); },
        [whiteLayer](bool) {
          if (*whiteLayer) (*whiteLayer)->removeFromSuperlayer();
        });
  }
  auto settings = record->titleSettings() ? record->titleSettings() : defaultExtraItem_->titleSettings();
  updateTitleSettingsForController(settings, vc);
}

void ZJNavigationController::updateTitleSettingsForController(const std::shared_ptr<ZJNavigationTitleSettings>& settings,
                                                              const std::shared_ptr<UIViewController>& vc) {
  if (!settings) return;
  auto bar = navigationBar();
  if (bar->respondsToSelector("setTitleTextAttributes:")) {
    NSDictionary::Map attributes;
    if (settings->titleColor()) attributes[UITextAttributeTextColor] = settings->titleColor();
    if (settings->titleFont()) attributes[UITextAttributeFont] = settings->titleFont();
    if (settings->titleShadowColor()) attributes[UITextAttributeTextShadowColor] = settings->titleShadowColor();
    if (settings->titleShadowOffset()) attributes[UITextAttributeTextShadowOffset] = settings->titleShadowOffset();
    // The dictionary replaces the bar's title attributes as a whole, so an empty one would clear
    // them and is not sent.
    if (!attributes.empty()) bar->performSelector("setTitleTextAttributes:", {NSDictionary::make(std::move(attributes))});
  }
  auto label = titleLabelOfViewController(vc);
  if (!label) return;
  if (settings->titleColor()) label->setTextColor(settings->titleColor());
  if (settings->titleFont()) label->setFont(settings->titleFont());
  if (settings->titleShadowColor()) label->setShadowColor(settings->titleShadowColor());
  if (settings->titleShadowOffset()) label->setShadowOffset(settings->titleShadowOffset()->CGSizeValue());
  label->setLineBreakMode(static_cast<NSLineBreakMode>(settings->titleLineBreakMode()));
  // Measured after the font is set, since the size depends on it.
  const CGSize text = NSStringDrawing::sizeWithFont(label->text(), label->font());
  const CGSize shadow = label->shadowOffset();
  // The offset counts twice to leave equal room on both sides, and its sign does not matter: a
  // text of 80 by 20 with a shadow of (1, -2) gets 82 by 24.
  UIViewX::setSize(*label, CGSizeMake(text.width + std::fabs(2 * shadow.width), text.height + std::fabs(2 * shadow.height)));
}

// Null when the title view is missing or of another class; the title update then stops at the
// bar's attributes.
std::shared_ptr<ZJNaviCustomTitleLabel> ZJNavigationController::titleLabelOfViewController(
    const std::shared_ptr<UIViewController>& vc) const {
  return vc ? cast<ZJNaviCustomTitleLabel>(vc->navigationItem()->titleView()) : nullptr;
}
