#pragma once
// The side-bar user centre, shown over a screen. For now a panel with the user's membership line
// and a pay button whose action is the shown-over screen's "pushPayView:" (a tap passes the
// button, which that screen takes as "for a purchase"); a tap on the backdrop hides it.
#include <memory>

#include "main/base/ZebqoView.h"

class SliderUserCenterView : public ZebqoView {
  VELNORIA_OBJECT(SliderUserCenterView, ZebqoView)
 public:
  SliderUserCenterView() = default;
  ~SliderUserCenterView() override;

  // Shows the side bar over the controller's view with a 0.3-second fade, refreshes the user
  // data and joins the login helper's observers; nothing when shown already.
  void showInSuperVC(const std::shared_ptr<UIViewController>& vc);
  // Fades it out and removes it, and leaves the login helper's observers; nothing when hidden.
  void dismissSideBarView();

  bool isShown() const { return shown_; }
  const std::shared_ptr<UIButton>& payButton() const { return payButton_; }
  const std::shared_ptr<UILabel>& memberLabel() const { return memberLabel_; }

  // The login helper's news: the user data is shown anew.
  void onRequestUserInfo();
  void onLogout(const Id& type);

  static void registerMethods(platform::MethodTable<SliderUserCenterView>& t) {
    t.method("onRequestUserInfo", &SliderUserCenterView::onRequestUserInfo);
    t.method("onLogout:", &SliderUserCenterView::onLogout);
  }

 private:
  void refreshUserData();
  bool shown_ = false;
  std::shared_ptr<UIButton> backdrop_;
  std::shared_ptr<UILabel> memberLabel_;
  std::shared_ptr<UIButton> payButton_;
};
