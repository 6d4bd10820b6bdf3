/*
 * Keeps a label's text equal to a navigation item's title by key-value observation that lasts as
 * long as the label has a superview. Entering one copies the current title before registering,
 * since the observation asks for new values only and reports nothing about the present one;
 * leaving unregisters. Between the two, heldItem_ keeps the item alive, so it cannot vanish with
 * the registration still on it.
 */
#include "interface/ZJNaviCustomTitleLabel.h"

#include "foundation/NSObject+X.h"

namespace {
constexpr const char* kTitleKey = "title";

// On the next turn of the current queue, the view (if it still lives) lays out at once.
void layoutSoon(const NSObject* receiver, const std::shared_ptr<UIView>& view) {
  if (!view) return;
  std::weak_ptr<UIView> weak = view;
  NSObjectX::syncTask(receiver, [weak] {
    if (auto v = weak.lock()) {
      v->setNeedsLayout();
      v->layoutIfNeeded();
    }
  });
}
}  // namespace

ZJNaviCustomTitleLabel::~ZJNaviCustomTitleLabel() {
  if (!observing_) return;
  if (auto item = belongToItem_.lock()) item->removeObserverForKeyPath(this, kTitleKey);
}

void ZJNaviCustomTitleLabel::willMoveToSuperview(UIView* newSuperview) {
  UILabel::willMoveToSuperview(newSuperview);
  auto item = belongToItem_.lock();
  if (newSuperview) {
    if (!item) return;
    setText(item->title());
    // Moving straight from one superview to another comes through here again without a null in
    // between, so the flag prevents a second registration.
    if (!observing_) {
      item->addObserverForKeyPathOptionsContext(self(), kTitleKey, NSKeyValueObservingOptionNew, nullptr);
      observing_ = true;
      heldItem_ = item;
    }
    return;
  }
  if (!observing_) return;
  if (item) item->removeObserverForKeyPath(this, kTitleKey);
  observing_ = false;
  // The hold on the item goes on the next turn.
  NSObjectX::syncTask(this, [held = std::move(heldItem_)] {});
  heldItem_ = nullptr;
}

void ZJNaviCustomTitleLabel::didMoveToSuperview() {
  UILabel::didMoveToSuperview();
  if (!superview()) return;
  sizeToFit();
  layoutSoon(this, superview());
}

void ZJNaviCustomTitleLabel::setText(const std::string& newText) {
  const std::string previous = text();
  UILabel::setText(newText);
  if (newText != previous) sizeToFit();
}

void ZJNaviCustomTitleLabel::observeValueForKeyPathOfObjectChangeContext(const std::string& keyPath, const Id&,
                                                                         const std::shared_ptr<NSDictionary>& change,
                                                                         void*) {
  if (keyPath != kTitleKey) return;
  auto item = belongToItem_.lock();
  if (!item) return;
  // The new title goes to whatever label the item shows now, which need not be this one; a title
  // view of another kind is left alone.
  auto label = cast<UILabel>(item->titleView());
  if (!label) return;
  label->setText(platform::stringValue(change ? change->objectForKey(NSKeyValueChangeNewKey) : nullptr));
  if (auto parent = label->superview()) {
    parent->setNeedsLayout();
    parent->layoutIfNeeded();
  }
}
