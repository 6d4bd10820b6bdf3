#pragma once
// What the second-generation speed-up service hands its screen for one state: the text under
// the dial, the button's title, colours and enabled flag, a tip, the kind of extra link next to
// the label and the trial flags. Texts and colours left unset are null.
//
// modelWithState: fills a model for a state; N and M are the downstream rates of the service's
// infoModel (current and attainable), in whole megabits (kbit/s / 1024, toward zero):
//
//   state  label                          title                       enabled  colour / title colour  infoModel
//   0      "正在查询您的带宽信息..."       "立即加速"                   NO       green / white           -
//   1      "当前带宽可由NM提升至MM"         "立即加速" member,           YES      green / white           the service's
//                                         "立即试用" otherwise
//   2      "当前带宽正由NM提升至MM..."      -                           NO       green / white           -
//   3      "当前带宽已由NM提升至MM"         "停止加速"                   YES      white / dark blue       the service's
//   4      -                              "重新查询"                   YES      white / dark blue       -
//   other  -                              -                           YES      -                       -
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/UIColor.h"
#include "service/BandWidthInfoModel.h"
#include "portal/RootViewModelState.h"

class RootViewModel : public NSObject {
  VELNORIA_OBJECT(RootViewModel, NSObject)
 public:
  // init: the button enabled, everything else unset (state 0).
  RootViewModel() = default;
  static std::shared_ptr<RootViewModel> modelWithState(RootViewModelState state);

  // The colours of the table: green (114, 205, 79) and dark blue (16, 85, 134).
  static std::shared_ptr<UIColor> greenColor();
  static std::shared_ptr<UIColor> darkBlueColor();

  bool buttonEnabled() const { return buttonEnabled_; }
  void setButtonEnabled(bool value) { buttonEnabled_ = value; }
  // A trial speed-up has just begun.
  bool isTrialBegin() const { return isTrialBegin_; }
  void setIsTrialBegin(bool value) { isTrialBegin_ = value; }
  // The trial has ended.
  bool isTrialOver() const { return isTrialOver_; }
  void setIsTrialOver(bool value) { isTrialOver_ = value; }
  // The extra link the screen shows beside the label; 0 when not set.
  std::int32_t moreInfoType() const { return moreInfoType_; }
  void setMoreInfoType(std::int32_t value) { moreInfoType_ = value; }
  RootViewModelState state() const { return state_; }
  void setState(RootViewModelState value) { state_ = value; }
  // Held weakly: the service owns the line's facts.
  std::shared_ptr<BandWidthInfoModel> infoModel() const { return infoModel_.lock(); }
  void setInfoModel(const std::shared_ptr<BandWidthInfoModel>& value) { infoModel_ = value; }
  const std::optional<std::string>& labelString() const { return labelString_; }
  void setLabelString(std::optional<std::string> value) { labelString_ = std::move(value); }
  const std::optional<std::string>& buttonTitle() const { return buttonTitle_; }
  void setButtonTitle(std::optional<std::string> value) { buttonTitle_ = std::move(value); }
  const std::optional<std::string>& tip() const { return tip_; }
  void setTip(std::optional<std::string> value) { tip_ = std::move(value); }
  std::shared_ptr<UIColor> buttonColor() const { return buttonColor_; }
  void setButtonColor(std::shared_ptr<UIColor> value) { buttonColor_ = std::move(value); }
  std::shared_ptr<UIColor> buttonTitleColor() const { return buttonTitleColor_; }
  void setButtonTitleColor(std::shared_ptr<UIColor> value) { buttonTitleColor_ = std::move(value); }

 private:
  bool buttonEnabled_ = true;
  bool isTrialBegin_ = false;
  bool isTrialOver_ = false;
  std::int32_t moreInfoType_ = 0;
  RootViewModelState state_ = RootViewModelStateQuerying;
  std::weak_ptr<BandWidthInfoModel> infoModel_;
  std::optional<std::string> labelString_;
  std::optional<std::string> buttonTitle_;
  std::optional<std::string> tip_;
  std::shared_ptr<UIColor> buttonColor_;
  std::shared_ptr<UIColor> buttonTitleColor_;
};
