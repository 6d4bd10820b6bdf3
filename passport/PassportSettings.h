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

}  // namespace passport::settings
