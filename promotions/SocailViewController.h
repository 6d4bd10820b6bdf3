#pragma once
// The share-for-reward screen, "分享": the promotion's picture, headline and text above a panel
// of share buttons, one per social target shown (Weibo always; WeChat chat and Moments when
// WeChat is installed; QQ Zone when QQ is). A press reports the target's event, hands the share
// text and picture to the social sharing library for that target and, the first time only
// ("completesocail"), grants four duration cards dated by the new-year activity, whatever the
// share's outcome.
//
// SocialManager makes the sharing library's one-time set-up. Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "screenbase/JVViewController.h"
#include "platform/ui/UIKit.h"

inline constexpr const char* kCompleteSocail = "completesocail";

class SocailViewController : public JVViewController {
  VELNORIA_OBJECT(SocailViewController, JVViewController)
 public:
  static constexpr const char* kTitle = "分享";
  static constexpr const char* kShareText =
      "岚舟墨桥为宽带提速，新春红包送不停，下载即送2小时体验时长卡并有机会抽奖领取iPad min3.";
  static constexpr const char* kBodyText =
      "岚舟墨桥为带宽提速，最高可提升至100M。\n秒下视频，享受贺岁大片。\n秒抢红包，比手速还要比网速！\n"
      "将墨桥分享给至社交网络，你和你的朋友都将获得2小时免费体验时长卡";
  static constexpr const char* kShareImage = "activity_socail_image";
  static constexpr CGFloat kButtonSize = 45;
  static constexpr CGFloat kPanelHeight = 105;

  // One share target: its button tag, icon, caption, platform name and statistics event.
  struct Target {
    std::int64_t tag;
    const char* image;
    const char* text;
    const char* platformName;
    std::int32_t event;
  };
  static const std::vector<Target>& allTargets();
  // The target of a button tag, or null.
  static const Target* targetWithTag(std::int64_t tag);

  SocailViewController() = default;
  void viewDidLoad() override;
  void initNave();
  void initView();
  // The pressed button (its tag names the target).
  void onPressSocailBT(const Id& sender);
  // The sharing library's completion: nothing.
  void didFinishGetUMSocialDataInViewController(const Id& response);

  // The targets shown, each {"image", "tag", "text"}, in the order built.
  const std::shared_ptr<NSMutableArray>& socailArr() const { return socailArr_; }
  const std::shared_ptr<UIScrollView>& scrollView() const { return scrollView_; }
  const std::shared_ptr<UIView>& socailPanel() const { return socailPanel_; }
  const std::vector<std::shared_ptr<UIButton>>& socailButtons() const { return socailButtons_; }

  static void registerMethods(platform::MethodTable<SocailViewController>& t) {
    t.method("onPressSocailBT:", &SocailViewController::onPressSocailBT);
    t.method("didFinishGetUMSocialDataInViewController:", &SocailViewController::didFinishGetUMSocialDataInViewController);
  }

 private:
  // The four cards, the first time only.
  void grantCardsOnce();

  std::shared_ptr<NSMutableArray> socailArr_ = NSMutableArray::make({});
  std::shared_ptr<UIScrollView> scrollView_;
  std::shared_ptr<UIView> socailPanel_;
  std::vector<std::shared_ptr<UIButton>> socailButtons_;
};

class SocialManager {
 public:
  // The sharing library's set-up: its key, the share URL (`url`, or the product's web address
  // when absent or empty) for WeChat and QQ, and Weibo single sign-on.
  static void initSocailManagerwithUrl(const std::optional<std::string>& url);
};
