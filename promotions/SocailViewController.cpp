/*
 * Builds the share screen and sets up the sharing library. viewDidLoad filters allTargets() by the
 * installed apps into socailArr_, and initView then lays out one button per entry, carrying the
 * target's tag. A press comes back through onPressSocailBT, which turns the tag into its target
 * again, starts the share and then tries the one-time card grant. The tag is the only link from a
 * button to its target, so filtering has to come before layout and the tags have to stay distinct.
 */
#include "promotions/SocailViewController.h"

#include <limits>

#include "foundation/UIColor+X.h"
#include "platform/core/NSUserDefaults.h"
#include "platform/services/SocialSharing.h"
#include "promotions/ActivityManager.h"
#include "promotions/DurationCards.h"
#include "promotions/PromotionSettings.h"
#include "service/ReportManager.h"
#include "service/ServiceSettings.h"
#include "service/VZTools.h"

namespace {

// The target table, the install checks in viewDidLoad and the caption rule in initView all compare
// these values.
constexpr std::int64_t kTagSina = 100, kTagWeixin = 101, kTagWXquan = 102, kTagQQ = 103;

// A wrapping label of system font 12 with line spacing 6.
std::shared_ptr<UILabel> paragraphLabel(const std::string& text, const std::shared_ptr<UIColor>& color) {
  auto font = UIFont::systemFontOfSize(12);
  auto paragraph = NSMutableParagraphStyle::make();
  paragraph->setLineSpacing(6);
  auto label = std::make_shared<UILabel>();
  label->setFont(font);
  label->setTextColor(color);
  label->setNumberOfLines(0);
  label->setLineBreakMode(NSLineBreakByWordWrapping);
  // Line spacing can only travel in a paragraph style, so the text is set as an attributed string,
  // with the font and colour repeated as attributes of the whole text.
  label->setAttributedText(NSAttributedString::make(
      text, {{NSFontAttributeName, font}, {NSForegroundColorAttributeName, color}, {NSParagraphStyleAttributeName, paragraph}}));
  return label;
}

// Places a wrapping label at (x, y), `width` wide and as high as its text.
void placeLabel(const std::shared_ptr<UILabel>& label, CGFloat x, CGFloat y, CGFloat width) {
  // Callers subtract margins from the page width, which can go below zero on a very narrow page;
  // the clamp keeps a negative width out of the measurement and the frame.
  if (width < 0) width = 0;
  // The unlimited height lets the text wrap to as many lines as it needs at this width, so the
  // frame grows with the text.
  const CGFloat height = label->sizeThatFits(CGSizeMake(width, std::numeric_limits<CGFloat>::max())).height;
  label->setFrame(CGRectMake(x, y, width, height));
}

}  // namespace

const std::vector<SocailViewController::Target>& SocailViewController::allTargets() {
  // Built once and never changed, so the pointers targetWithTag returns stay valid. The order here
  // is the left-to-right order of the buttons.
  static const std::vector<Target> targets = {
      {kTagSina, "activity_socail_sina", "微博", "sina", 124},
      {kTagWeixin, "activity_socail_weixin", "微信", "wxsession", 121},
      {kTagWXquan, "activity_socail_WXquan", "微信朋友圈", "wxtimeline", 122},
      {kTagQQ, "activity_socail_kongjian", "QQ", "qzone", 123},
  };
  return targets;
}

const SocailViewController::Target* SocailViewController::targetWithTag(std::int64_t tag) {
  for (const auto& target : allTargets())
    if (target.tag == tag) return &target;
  return nullptr;
}

void SocailViewController::viewDidLoad() {
  JVViewController::viewDidLoad();
  const bool weixin = VZTools::isInstallWeiXinAPP();
  const bool qq = VZTools::isInstallQQApp();
  // Emptied first so that a second run would not list the targets twice.
  socailArr_->removeAllObjects();
  for (const auto& target : allTargets()) {
    // Both WeChat targets hang on one check. Weibo matches neither condition, so socailArr_ holds
    // at least one entry.
    if ((target.tag == kTagWeixin || target.tag == kTagWXquan) && !weixin) continue;
    if (target.tag == kTagQQ && !qq) continue;
    socailArr_->addObject(NSDictionary::make({{"image", NSString::make(target.image)},
                                              {"tag", NSNumber::make(static_cast<long long>(target.tag))},
                                              {"text", NSString::make(target.text)}}));
  }
  initNave();
  initView();
}

void SocailViewController::initNave() {
  setTitle(kTitle);
  addNavigationBackButton();
}

void SocailViewController::initView() {
  auto page = view();
  page->setBackgroundColor(UIColor::whiteColor());
  const CGFloat h = fitHeightRatio();
  const CGSize screen = UIScreen::mainScreen()->bounds().size;
  const CGFloat width = page->bounds().size.width;

  scrollView_ = std::make_shared<UIScrollView>(CGRectMake(0, 0, screen.width, screen.height));
  scrollView_->setScrollEnabled(false);
  page->addSubview(scrollView_);

  auto picture = std::make_shared<UIImageView>(UIImage::imageNamed(kShareImage));
  picture->setFrame(CGRectMake(25 * h, 50 * h, 50, 50));
  scrollView_->addSubview(picture);

  auto headline = paragraphLabel(kShareText, UIColor::darkTextColor());
  scrollView_->addSubview(headline);
  // With a ratio of 1 and a page 320 wide, the picture spans 25 to 75, the headline starts at 85
  // and is 320 - 25 - 85 = 210 wide, which leaves 25 at the right.
  const CGFloat headlineX = CGRectGetMaxX(picture->frame()) + 10 * h;
  placeLabel(headline, headlineX, 50 * h, width - 25 * h - headlineX);

  auto body = paragraphLabel(kBodyText, UIColorX::colorWithHexString("8C8C8C"));
  scrollView_->addSubview(body);
  placeLabel(body, 25 * h, CGRectGetMaxY(picture->frame()) + 20 * h, width - 50 * h);

  // The panel hangs below the body text, whose frame has to be final by now: a body that wraps to
  // more lines pushes the panel down.
  socailPanel_ = std::make_shared<UIView>(CGRectMake(0, CGRectGetMaxY(body->frame()) + 50 * h, screen.width, kPanelHeight));
  socailPanel_->setBackgroundColor(UIColorX::color255WithRedGreenBlue(248, 248, 248));
  scrollView_->addSubview(socailPanel_);

  socailButtons_.clear();
  const auto n = static_cast<CGFloat>(socailArr_->count());
  // Equal gaps go between the buttons and at both edges, hence n + 1 of them. On a 320 wide screen
  // four buttons give (320 - 180) / 5 = 28, so they start at 28, 101, 174 and 247; a single button
  // gets 137.5 on each side.
  const CGFloat gap = (screen.width - n * kButtonSize) / (n + 1);
  auto me = self();
  for (std::size_t i = 0; i < socailArr_->count(); ++i) {
    auto item = cast<NSDictionary>(socailArr_->objectAtIndex(i));
    const auto tag = platform::integerValue(item->objectForKey("tag"));
    const auto at = static_cast<CGFloat>(i);
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setFrame(CGRectMake(at * kButtonSize + gap * (at + 1), 22, kButtonSize, kButtonSize));
    button->setImageForState(UIImage::imageNamed(platform::stringValue(item->objectForKey("image"))), UIControlStateNormal);
    button->setTag(tag);
    button->addTargetActionForControlEvents(me, "onPressSocailBT:", UIControlEventTouchUpInside);
    socailPanel_->addSubview(button);
    socailButtons_.push_back(button);

    auto caption = std::make_shared<UILabel>();
    caption->setFont(UIFont::systemFontOfSize(12));
    caption->setTextColor(UIColorX::colorWithHexString("8c8c8c"));
    caption->setTextAlignment(NSTextAlignmentCenter);
    caption->setText(platform::stringValue(item->objectForKey("text")));
    caption->sizeToFit();
    CGSize size = caption->frame().size;
    // This caption takes the button's width instead of its own; the centred alignment keeps the
    // short text under the icon.
    if (tag == kTagQQ) size.width = kButtonSize;
    caption->setFrame(CGRectMake(CGRectGetMidX(button->frame()) - size.width / 2, CGRectGetMaxY(button->frame()) + 12,
                                 size.width, size.height));
    socailPanel_->addSubview(caption);
  }
}

void SocailViewController::onPressSocailBT(const Id& sender) {
  auto button = cast<UIView>(sender);
  const Target* target = button ? targetWithTag(button->tag()) : nullptr;
  // A sender that is not a view, or a tag outside the table, ends here before anything is
  // reported, shared or granted.
  if (!target) return;
  ReportManager::sharedInstance()->report(target->event);
  SocialSharing::setDefaultShareText(kShareText);
  SocialSharing::setDefaultShareImage(UIImage::imageNamed(kShareImage));
  SocialSharing::setDefaultShareDelegate(self());
  SocialSharing::postShareWithPlatformName(target->platformName, self());
  grantCardsOnce();
}

void SocailViewController::grantCardsOnce() {
  auto defaults = NSUserDefaults::standardUserDefaults();
  if (platform::boolValue(defaults->objectForKey(kCompleteSocail))) return;
  std::optional<std::string> start, end;
  // The activity's dates are taken as a pair: without an end date its start date is ignored too,
  // and the record is made from two empty values.
  if (auto act = ActivityManager::sharedInstance()->getShichankaAct(); act && act->promoteEndDate()) {
    end = act->promoteEndDate();
    start = act->promoteStartDate();
  }
  const Id record = DurationCardRecord::make(start, end);
  DurationCardList::appendCards({record, record, record, record});
  // Set after the cards are appended: if the program stops between the two steps, the grant stays
  // open instead of being lost.
  defaults->setObjectForKey(NSNumber::make(true), kCompleteSocail);
  defaults->synchronize();
}

void SocailViewController::didFinishGetUMSocialDataInViewController(const Id&) {}

void SocialManager::initSocailManagerwithUrl(const std::optional<std::string>& url) {
  namespace ss = service::settings;
  namespace ps = promotions::settings;
  SocialSharing::setAppKey(ss::value(ss::kStatsAppKey));
  const std::string shareURL = url && !url->empty() ? *url : ss::value(ps::kShareURL);
  SocialSharing::setWXAppIdAppSecretUrl(ss::value(ss::kWeChatAppID), ss::value(ps::kShareWeChatSecret), shareURL);
  SocialSharing::setQQWithAppIdAppKeyUrl(ss::value(ps::kShareQQAppID), ss::value(ps::kShareQQAppKey), shareURL);
  SocialSharing::setSupportWebView(true);
  SocialSharing::openNewSinaSSOWithRedirectURL(ss::value(ps::kShareRedirectURL));
}
