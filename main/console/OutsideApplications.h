#pragma once
// The console's stand-in for the outside applications (WeChat, Weibo, QQ, Alipay, Xiaomi): the
// user's answer to an authorisation or a payment the application asked for, handed back to the
// application as the URL the real application would open it with (Xiaomi's library answers the
// application directly).
//
//   outside wechat authorise alice    // WeChat's user "alice" allows the sign-in
//   outside weibo refuse              // denies it
//   outside qq cancel                 // cancels it
//   outside alipay authorise alice    // Alipay's user "alice" authorises (also cancel, fail,
//                                     // network, code 1005)
//   outside xiaomi authorise alice    // Xiaomi hands over a code (also cancel, expire, fail)
//   outside wechat pay 0              // WeChat's user pays the waiting payment (-2: cancels)
//   outside alipay pay 9000           // Alipay's user pays (6001: cancels)
#include <string>
#include <vector>

namespace velnoria {

// The words after "outside". Answers the line to print; `error` is set when nothing was handed
// back (a wrong command, or no authorisation or payment waits).
std::string answerOutsideApplication(const std::vector<std::string>& words, bool& error);
// The forms of the outside command, a line each (for help).
std::string outsideForms();

}  // namespace velnoria
