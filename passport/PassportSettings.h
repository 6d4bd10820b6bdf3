#pragma once
// The addresses of the account screens' web services, each in exactly this one place, with its
// built-in value and the VELNORIA_ environment variable that overrides it (read when asked). The
// built-in values point at the sandbox on 127.0.0.1; the sandbox's clientSettings() names its
// own listener for each.
//
//   service::settings::baseURL(passport::settings::kBroadbandAccountURL)   // "http://127.0.0.1:8089"
#include <string>

#include "service/ServiceSettings.h"

namespace passport::settings {

using service::settings::Setting;

// The operator's broadband-account pages (plain HTTP): the unbinding page.
inline constexpr Setting kBroadbandAccountURL{"VELNORIA_BROADBAND_ACCOUNT_URL", "http://127.0.0.1:8089"};
inline constexpr const char* kUnbindPagePath = "/unbind_mobile/";
// The operator's jump service (plain HTTP): signs a web page in with the session's jump key,
// then sends the browser on to the address it is given.
inline constexpr Setting kJumpURL{"VELNORIA_JUMP_URL", "http://127.0.0.1:8089"};
inline constexpr const char* kJumpPath = "/jump/";

inline std::string broadbandAccountURL() { return service::settings::baseURL(kBroadbandAccountURL); }
inline std::string jumpURL() { return service::settings::baseURL(kJumpURL); }

// The web sign-in through QQ, Sina Weibo and Renren accounts (plain HTTP, as the operator's pages
// are served): the sign-in gateway's entrance page, the account centre's return page R, and the
// dynamic account host's root D and user page U, on which a finished sign-in lands with the
// session cookies "userid" and "sessionid". R and U are compared byte for byte with the address
// of a finished page, so they are built here only.
inline constexpr Setting kWebGatewayURL{"VELNORIA_WEB_GATEWAY_URL", "http://127.0.0.1:8090"};
inline constexpr const char* kWebEntrancePath = "/thirdlogin2/entrance.php";
inline constexpr Setting kAccountCentreURL{"VELNORIA_ACCOUNT_CENTRE_URL", "http://127.0.0.1:8091"};
inline constexpr const char* kWebReturnPagePath = "/client_login.html?t=60&v=1.0&p=100&m=1";
inline constexpr Setting kDynamicAccountURL{"VELNORIA_DYNAMIC_ACCOUNT_URL", "http://127.0.0.1:8092"};
inline constexpr const char* kAccountRootPath = "/";
inline constexpr const char* kUserPagePath = "/user";
// The open platform's authorisation page (TLS), through which the Xiaomi sign-in lands on D.
inline constexpr Setting kOpenPlatformURL{"VELNORIA_OPEN_PLATFORM_URL", "https://127.0.0.1:8093"};
inline constexpr const char* kOpenPlatformPath = "/platform";

inline std::string webGatewayURL() { return service::settings::baseURL(kWebGatewayURL); }
inline std::string accountCentreURL() { return service::settings::baseURL(kAccountCentreURL); }
inline std::string dynamicAccountURL() { return service::settings::baseURL(kDynamicAccountURL); }
inline std::string openPlatformURL() { return service::settings::baseURL(kOpenPlatformURL); }

// The operator's account-security web host (TLS), whose password-recovery page the sign-in
// screen opens in the system browser.
inline constexpr Setting kAccountSecurityURL{"VELNORIA_ACCOUNT_SECURITY_URL", "https://127.0.0.1:8094"};
inline constexpr const char* kPasswordFindPath = "/password_find.html";

inline std::string accountSecurityURL() { return service::settings::baseURL(kAccountSecurityURL); }

}  // namespace passport::settings
