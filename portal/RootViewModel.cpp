/*
 * Fills a view model for one state of the speed-up service, taking the rates and line facts from
 * JVCoreService and the trial or member wording from JVUserService. The values are read when the
 * model is made, so a later change of the line needs a new model.
 */
#include "portal/RootViewModel.h"

#include "foundation/UIColor+X.h"
#include "passport/JVUserService.h"
#include "portal/JVCoreService.h"

namespace {
// "<before>N<middle>M<after>" with the line's current and attainable downstream in megabits.
std::string rates(const char* before, const char* middle, const char* after) {
  // A missing bandwidth part counts as 0. Integer division drops the remainder: 20480 gives 20 and
  // 1023 gives 0.
  auto info = JVCoreService::sharedService()->infoModel();
  const std::int32_t now = info->bandwidth ? info->bandwidth->downstream / 1024 : 0;
  const std::int32_t max = info->maxbandwidth ? info->maxbandwidth->downstream / 1024 : 0;
  return before + std::to_string(now) + middle + std::to_string(max) + after;
}
}  // namespace

std::shared_ptr<UIColor> RootViewModel::greenColor() { return UIColorX::color255WithRedGreenBlue(114, 205, 79); }

std::shared_ptr<UIColor> RootViewModel::darkBlueColor() { return UIColorX::color255WithRedGreenBlue(16, 85, 134); }

std::shared_ptr<RootViewModel> RootViewModel::modelWithState(RootViewModelState state) {
  // A new model has its button enabled, so only the querying and upgrading states need to switch
  // it off.
  auto m = std::make_shared<RootViewModel>();
  m->setState(state);
  auto greenButton = [&] {
    m->setButtonColor(greenColor());
    m->setButtonTitleColor(UIColor::whiteColor());
  };
  auto whiteButton = [&] {
    m->setButtonColor(UIColor::whiteColor());
    m->setButtonTitleColor(darkBlueColor());
  };
  switch (state) {
    case RootViewModelStateQuerying:
      m->setLabelString("正在查询您的带宽信息...");
      m->setButtonTitle("立即加速");
      m->setButtonEnabled(false);
      greenButton();
      break;
    case RootViewModelStateReady:
      m->setLabelString(rates("当前带宽可由", "M提升至", "M"));
      m->setButtonTitle(JVUserService::isJVVip() ? "立即加速" : "立即试用");
      greenButton();
      // The model holds this weakly, so it doesn't keep the line facts alive.
      m->setInfoModel(JVCoreService::sharedService()->infoModel());
      break;
    case RootViewModelStateUpgrading:
      m->setLabelString(rates("当前带宽正由", "M提升至", "M..."));
      m->setButtonEnabled(false);
      greenButton();
      break;
    case RootViewModelStateUpgraded:
      m->setLabelString(rates("当前带宽已由", "M提升至", "M"));
      m->setButtonTitle("停止加速");
      whiteButton();
      m->setInfoModel(JVCoreService::sharedService()->infoModel());
      break;
    case RootViewModelStateFailed:
      // No label is set, because the reason differs by failure; JVErrorManager adds it afterwards.
      m->setButtonTitle("重新查询");
      whiteButton();
      break;
    // An unknown state is stored, with the other members at their defaults.
    default:
      break;
  }
  return m;
}
