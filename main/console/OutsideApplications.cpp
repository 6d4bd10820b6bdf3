/*
 * Answers an outside command by asking the named service for the URL its application would send
 * back, then opening it through simulateOpenURL with that application's identifier as the source.
 * answerOutsideApplication sets error first, passes payments to answerPayment and Alipay or Xiaomi
 * sign-ins to answerAlipayOrXiaoMi, and handles the other three itself. A malformed command is
 * refused before a service is asked, and a null URL means nothing waits. Xiaomi gets a direct call
 * instead of a URL. error is cleared only after something was handed over, so the early returns
 * all report failure.
 */
#include "main/console/OutsideApplications.h"

#include <cstdlib>

#include "platform/core/NSURL.h"
#include "platform/services/AlipaySDK.h"
#include "platform/services/MiPassport.h"
#include "platform/services/OutsideAccounts.h"
#include "platform/services/TencentOAuth.h"
#include "platform/services/WXApi.h"
#include "platform/services/WeiboSDK.h"
#include "platform/ui/UIApplication.h"

namespace velnoria {
namespace {

constexpr char kOutsideUsage[] =
    "usage: outside wechat|weibo|qq authorise [ACCOUNT] | refuse | cancel; outside wechat pay CODE; "
    "outside alipay authorise [ACCOUNT] | cancel | fail | network | code N; outside alipay pay STATUS; "
    "outside xiaomi authorise [ACCOUNT] | cancel | expire | fail";
// The outside user when the command names none.
constexpr char kDefaultAccount[] = "console_user";

// A whole decimal number of at most 9 digits, a sign allowed.
bool numberOf(const std::string& text, int& value) {
  // Index of the first digit: 1 after a minus, else 0. A plus is not skipped, so "+5" is refused
  // by the digit check.
  const std::size_t at = !text.empty() && text[0] == '-' ? 1 : 0;
  // Empty text and a lone "-" both end at `at` and are refused. Nine digits reach 999999999 at
  // most, which fits a 32-bit int, so the conversion below cannot overflow.
  if (text.size() == at || text.size() - at > 9 || text.find_first_not_of("0123456789", at) != std::string::npos)
    return false;
  value = std::atoi(text.c_str());
  return true;
}

// The channel's user ends the oldest payment waiting in WeChat (its errCode) or Alipay (its
// resultStatus); a paid one is confirmed to the pay service first.
std::string answerPayment(const std::string& app, const std::string& result, bool& error) {
  int value = 0;
  // error is still true here, as the caller set it, so the usage text counts as a failure.
  if (!numberOf(result, value)) return kOutsideUsage;
  const bool wechat = app == "wechat";
  const auto url = wechat ? WXApi::answerPayURL(value) : AlipaySDK::defaultService()->payResultURL(value);
  if (!url) return "no " + app + " payment waits for an answer";
  const bool taken = UIApplication::sharedApplication()->simulateOpenURL(url, wechat ? "com.tencent.xin" : "com.alipay.iphoneclient");
  // Handing the URL over is what counts: error is cleared even when the application did not take
  // it, and only the "(not taken)" ending tells the two apart.
  error = false;
  return "outside: " + app + " pay " + result + (taken ? "" : " (not taken)");
}

}  // namespace

namespace {

// Alipay answers through its "safepay" URL; Xiaomi's library answers the application at once.
std::string answerAlipayOrXiaoMi(const std::vector<std::string>& words, bool& error) {
  const std::string& app = words[0];
  const std::string& what = words[1];
  const bool authorise = what == "authorise";
  const bool code = app == "alipay" && what == "code";
  // cancel and fail belong to both applications, network to Alipay alone and expire to Xiaomi
  // alone, so "xiaomi network" gets the usage text.
  const bool known = authorise || code || what == "cancel" || what == "fail" ||
                     (app == "alipay" ? what == "network" : what == "expire");
  // A third word is optional for authorise, required for code and refused elsewhere: "alipay code"
  // has two words and "alipay cancel x" three, and both get the usage text.
  if (!known || words.size() > (authorise || code ? 3u : 2u) || (code && words.size() != 3)) return kOutsideUsage;
  const std::string account = authorise && words.size() == 3 ? words[2] : kDefaultAccount;
  if (authorise && !isOutsideAccountName(account)) return "an outside account name is letters, digits and _";
  const std::string said = "outside: " + app + " " + what + (authorise ? " as " + account : code ? " " + words[2] : "");
  if (app == "xiaomi") {
    const bool answered = authorise ? MiPassport::authorise(account)
                          : what == "cancel" ? MiPassport::cancel()
                          : what == "expire" ? MiPassport::expireToken()
                                             : MiPassport::fail();
    if (!answered) return "no xiaomi authorisation waits for an answer";
    error = false;
    return said;
  }
  std::shared_ptr<NSURL> url;
  if (code) {
    const std::string& n = words[2];
    // Digits only here, with no minus, unlike a payment's result. The limit of nine also keeps
    // std::stoi from throwing on a number out of range.
    if (n.empty() || n.size() > 9 || n.find_first_not_of("0123456789") != std::string::npos) return kOutsideUsage;
    url = AlipaySDK::resultCodeURL(std::stoi(n));
  } else {
    // The last branch can only be network, since `known` has already turned other words away.
    url = authorise ? AlipaySDK::authoriseURL(account)
          : what == "cancel" ? AlipaySDK::cancelURL()
          : what == "fail" ? AlipaySDK::failURL()
                           : AlipaySDK::networkErrorURL();
  }
  if (!url) return "no alipay authorisation waits for an answer";
  const bool taken = UIApplication::sharedApplication()->simulateOpenURL(url, "com.alipay.iphoneclient");
  error = false;
  return said + (taken ? "" : " (not taken)");
}

}  // namespace

std::string outsideForms() {
  return "  outside wechat|weibo|qq authorise [ACCOUNT] | refuse | cancel\n"
         "  outside alipay authorise [ACCOUNT] | cancel | fail | network | code N\n"
         "  outside xiaomi authorise [ACCOUNT] | cancel | expire | fail\n"
         "  outside wechat pay CODE (0 paid, -2 cancelled) | outside alipay pay STATUS (9000 paid, 6001 cancelled)\n"
         "  ACCOUNT: letters, digits and _ (default console_user)\n";
}

std::string answerOutsideApplication(const std::vector<std::string>& words, bool& error) {
  error = true;
  if (words.size() < 2) return kOutsideUsage;
  // Payments go first, because "pay" is no sign-in answer. For weibo, qq or xiaomi it is not
  // caught here and ends in the usage text further on.
  if ((words[0] == "wechat" || words[0] == "alipay") && words[1] == "pay")
    return words.size() == 3 ? answerPayment(words[0], words[2], error) : kOutsideUsage;
  if (words[0] == "alipay" || words[0] == "xiaomi") return answerAlipayOrXiaoMi(words, error);
  const std::string& app = words[0];
  const std::string& what = words[1];
  const bool authorise = what == "authorise";
  if ((app != "wechat" && app != "weibo" && app != "qq") || words.size() > (authorise ? 3u : 2u) ||
      (!authorise && what != "refuse" && what != "cancel"))
    return kOutsideUsage;
  // Three words can only mean authorise by now, so words[2] is an account name. For refuse and
  // cancel the default is set but not used.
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
