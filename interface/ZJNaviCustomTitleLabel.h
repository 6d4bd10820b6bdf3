#pragma once
// The title view ZJNavigationController gives a screen: a label that follows its navigation
// item's title. While it is in a view hierarchy it observes the item's "title" and holds the item
// (the hold is let go on the next turn after it leaves); it sizes itself to fit its text.
// Main thread only.
#include <memory>
#include <string>

#include "platform/Foundation.h"
#include "platform/ui/UIKit.h"

class ZJNaviCustomTitleLabel : public UILabel {
  VELNORIA_OBJECT(ZJNaviCustomTitleLabel, UILabel)
 public:
  ZJNaviCustomTitleLabel() = default;
  explicit ZJNaviCustomTitleLabel(const CGRect& frame) : UILabel(frame) {}
  ~ZJNaviCustomTitleLabel() override;

  // The item (not kept but while observing).
  std::shared_ptr<UINavigationItem> belongToItem() const { return belongToItem_.lock(); }
  void setBelongToItem(const std::shared_ptr<UINavigationItem>& item) { belongToItem_ = item; }
  bool isObservingItem() const { return observing_; }

  // Into a superview: the item's title becomes the text, and the label starts observing it.
  // Out of it: it stops observing.
  void willMoveToSuperview(UIView* newSuperview) override;
  // Sizes itself to fit; on the next turn its superview lays out at once.
  void didMoveToSuperview() override;
  // The platform's setter; a text other than the previous one sizes the label to fit.
  void setText(const std::string& text) override;
  // The item's "title" changed: its title label takes the new value, and its superview lays out.
  void observeValueForKeyPathOfObjectChangeContext(const std::string& keyPath, const Id& object,
                                                   const std::shared_ptr<NSDictionary>& change,
                                                   void* context) override;

 private:
  std::weak_ptr<UINavigationItem> belongToItem_;
  std::shared_ptr<UINavigationItem> heldItem_;
  bool observing_ = false;
};
