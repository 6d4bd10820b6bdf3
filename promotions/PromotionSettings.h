#pragma once
// The addresses of the promotion and information pages' services, each in exactly this one
// place, with its built-in value and the VELNORIA_ environment variable that overrides it (read
// when asked). The built-in values point at the sandbox on 127.0.0.1; the sandbox's
// clientSettings() names its own listener for each.
//
//   service::settings::baseURL(promotions::settings::kStaticURL)   // "http://127.0.0.1:8086"
#include <cstddef>
#include <string>

#include "service/ServiceSettings.h"

namespace promotions::settings {

using service::settings::Setting;

// The speed test's download host (plain HTTP) and the large file on it.
inline constexpr Setting kSpeedTestURL{"VELNORIA_SPEEDTEST_URL", "http://127.0.0.1:8086"};
inline constexpr const char* kSpeedTestFilePath = "/speedtest/download.bin";
// A run lasts 15 seconds and counts the bytes without keeping them; this bound only stops a
// download faster than any line the gauge shows (2 GiB in 15 s is over 1 Gbit/s).
inline constexpr std::size_t kSpeedTestMaxBytes = std::size_t{2} << 30;

// The public IP-information service (plain HTTP) and its lookup of the caller's own address.
inline constexpr Setting kIpInfoURL{"VELNORIA_IP_INFO_URL", "http://127.0.0.1:8087"};
inline constexpr const char* kIpInfoPath = "/service/getIpInfo2.php?ip=myip";

inline std::string speedTestFileURL() { return service::settings::baseURL(kSpeedTestURL) + kSpeedTestFilePath; }
inline std::string ipInfoURL() { return service::settings::baseURL(kIpInfoURL) + kIpInfoPath; }

// The operator's static file host (plain HTTP): the usage help page's document.
inline constexpr Setting kStaticURL{"VELNORIA_STATIC_URL", "http://127.0.0.1:8086"};

// The user-feedback service (plain HTTP); messages go to its "/feedback".
inline constexpr Setting kFeedbackURL{"VELNORIA_FEEDBACK_URL", "http://127.0.0.1:8088"};
inline constexpr const char* kFeedbackPath = "/feedback";
inline std::string feedbackURL() { return service::settings::baseURL(kFeedbackURL) + kFeedbackPath; }

// The social sharing library's set-up (SocialManager). Its application key is the
// usage-statistics key (service::settings::kStatsAppKey) and its WeChat id the one registered at
// launch (service::settings::kWeChatAppID). The built-in values are placeholders of the real
// ones' forms; the secrets are never written to a log.
// The WeChat application secret: 32 lower-case hexadecimal digits.
inline constexpr Setting kShareWeChatSecret{"VELNORIA_SHARE_WECHAT_SECRET", "0123456789abcdef0123456789abcdef"};
// The QQ application id (10 decimal digits) and key (16 letters and digits).
inline constexpr Setting kShareQQAppID{"VELNORIA_SHARE_QQ_APP_ID", "1000000000"};
inline constexpr Setting kShareQQAppKey{"VELNORIA_SHARE_QQ_APP_KEY", "0123456789abcDEF"};
// The product's web address, shared when no other is given, and its store page, the Weibo
// sign-on's redirect address.
inline constexpr Setting kShareURL{"VELNORIA_SHARE_URL", "https://www.velnoria.example/"};
inline constexpr Setting kShareRedirectURL{"VELNORIA_SHARE_REDIRECT_URL", "https://apps.velnoria.example/velnoria"};
}  // namespace promotions::settings
