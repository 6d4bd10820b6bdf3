#pragma once
// The renewal reminder's pop-up over the whole window: the reminder text (one span marked with
// "{{" and "}}" drawn in the highlight colour), two pictures with captions and a renew button
// that opens the purchase screen with the reminder's pay source. It can be closed (close button
// or backdrop) only once the close button has faded in, 3 s after it shows. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "screenbase/ZebqoView.h"

class RemindMemberRenewView : public ZebqoView {
  VELNORIA_OBJECT(RemindMemberRenewView, ZebqoView)
 public:
  static constexpr std::int64_t kTag = 1458;
  // initWithPaysource:tipMessage:.
  RemindMemberRenewView(const std::optional<std::string>& paysource, const std::string& tipMessage);

  // Onto the view of the main screen's navigation controller, fading in.
  void show();
  void onPressDeletBT();
  void onpressRenewBT();

  std::shared_ptr<UIButton> backBT() const { return backBT_; }
  void setBackBT(std::shared_ptr<UIButton> b) { backBT_ = std::move(b); }
  std::shared_ptr<UIButton> deletImage() const { return deletImage_; }
  void setDeletImage(std::shared_ptr<UIButton> b) { deletImage_ = std::move(b); }

  // The reminder text as shown: markers removed, the first marked span highlighted.
  static std::shared_ptr<NSAttributedString> reminderText(const std::string& message);

  const std::optional<std::string>& payfromsorce() const { return payfromsorce_; }
  const std::string& messsage() const { return messsage_; }
  std::shared_ptr<UILabel> messageLabel() const { return messageLabel_; }
  std::shared_ptr<UIView> card() const { return card_; }
  std::shared_ptr<UIButton> renewButton() const { return renewButton_; }

  static void registerMethods(platform::MethodTable<RemindMemberRenewView>& t) {
    t.method("onPressDeletBT", &RemindMemberRenewView::onPressDeletBT);
    t.method("onpressRenewBT", &RemindMemberRenewView::onpressRenewBT);
  }

 private:
  void initView();
  std::optional<std::string> payfromsorce_;
  std::string messsage_;
  std::shared_ptr<UIButton> backBT_;
  std::shared_ptr<UIButton> deletImage_;
  std::shared_ptr<UIView> card_;
  std::shared_ptr<UILabel> messageLabel_;
  std::shared_ptr<UIButton> renewButton_;
  // Places the subviews by constraints once the pop-up is shared (at show).
  std::function<void(const std::shared_ptr<UIView>&)> placeSubviews_;
};
