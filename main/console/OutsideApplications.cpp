#include "main/console/OutsideApplications.h"

#include "platform/core/NSURL.h"
#include "platform/services/OutsideAccounts.h"
#include "platform/services/TencentOAuth.h"
#include "platform/services/WXApi.h"
#include "platform/services/WeiboSDK.h"
#include "platform/ui/UIApplication.h"

namespace velnoria {
namespace {

constexpr char kUsage[] = "usage: outside wechat|weibo|qq authorise [ACCOUNT] | refuse | cancel";
// The outside user when the command names none.
constexpr char kDefaultAccount[] = "console_user";

}  // namespace

std::string answerOutsideApplication(const std::vector<std::string>& words, bool& error) {
  error = true;
  if (words.size() < 2) return kUsage;
  const std::string& app = words[0];
  const std::string& what = words[1];
  const bool authorise = what == "authorise";
  if ((app != "wechat" && app != "weibo" && app != "qq") || words.size() > (authorise ? 3u : 2u) ||
      (!authorise && what != "refuse" && what != "cancel"))
    return kUsage;
  const std::string account = words.size() == 3 ? words[2] : kDefaultAccount;
  if (authorise && !isOutsideAccountName(account)) return "an outside account name is letters, digits and _";
  std::shared_ptr<NSURL> url;
  std::string source;
  if (app == "wechat") {
    source = "com.tencent.xin";
    url = authorise ? WXApi::authoriseURL(account) : what == "refuse" ? WXApi::refuseURL() : WXApi::cancelURL();
  } else if (app == "weibo") {
    source = "com.sina.weibo";
    url = authorise ? WeiboSDK::authoriseURL(account) : what == "refuse" ? WeiboSDK::refuseURL() : WeiboSDK::cancelURL();
  } else {
    source = "com.tencent.mqq";
    url = authorise ? TencentOAuth::authoriseURL(account)
                    : what == "refuse" ? TencentOAuth::refuseURL() : TencentOAuth::cancelURL();
  }
  if (!url) return "no " + app + " authorisation waits for an answer";
  const bool taken = UIApplication::sharedApplication()->simulateOpenURL(url, source);
  error = false;
  return "outside: " + app + " " + what + (authorise ? " as " + account : "") + (taken ? "" : " (not taken)");
}

}  // namespace velnoria
