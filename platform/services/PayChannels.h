#pragma once
// The pay channels' servers, as far as the handset's stand-ins play them: when the WeChat or
// Alipay application's user pays, that channel's server tells the operator's pay service, which
// then credits the order. The stand-ins do it with one form POST ("orderid" or "prepayid", and
// "payway") to the pay service's confirmation address, before they hand the application its
// result URL. The address is the setting VELNORIA_PAY_NOTIFY_URL (its one place is here),
// default "http://127.0.0.1:8084/channelpay/notify".
//
//   confirmChannelPayment({{"orderid", "P123"}, {"payway", "zfb_jijian"}});
#include <string>
#include <utility>
#include <vector>

namespace platform::paychannels {

inline constexpr char kNotifyURLSetting[] = "VELNORIA_PAY_NOTIFY_URL";
inline constexpr char kNotifyURLBuiltIn[] = "http://127.0.0.1:8084/channelpay/notify";

// The confirmation address: the setting when set and not empty, else the built-in value.
std::string notifyURL();

// Posts the fields, form-encoded, and waits for the answer (at most 10 seconds). True when the
// pay service answered 200 with "ret" 0; a failure is written to standard error, and the
// confirmation is posted again on the global queue 15 s, 1, 3 and 10 minutes after each attempt
// not taken (platform clock) until one is taken.
bool confirmChannelPayment(const std::vector<std::pair<std::string, std::string>>& fields);

}  // namespace platform::paychannels
