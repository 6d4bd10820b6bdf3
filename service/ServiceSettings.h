#pragma once
// The settings of the speed-up service client: every server base address it talks to and the
// built-in keys, each in exactly this one place, with its built-in value and the VELNORIA_
// setting that overrides it (platform::Settings). Values are read when asked (a shared server object
// reads its addresses once, when it is created).
//
//   service::settings::value(service::settings::kPortalServerURL)   // "http://127.0.0.1:81"
#include <string>

namespace service::settings {

struct Setting {
  const char* name;     // the environment variable
  const char* builtIn;  // the value without it
};

// Base addresses: scheme, host and optional port, without a trailing "/".
// The first-generation portal query host and its fallback host.
inline constexpr Setting kPortalURL{"VELNORIA_PORTAL_URL", "http://127.0.0.1:81"};
inline constexpr Setting kPortalFallbackURL{"VELNORIA_PORTAL_FALLBACK_URL", "http://127.0.0.1:81"};
// ZJPortalServer: online and offline addresses of the portal server.
inline constexpr Setting kPortalServerURL{"VELNORIA_PORTAL_SERVER_URL", "http://127.0.0.1:81"};
inline constexpr Setting kPortalOfflineURL{"VELNORIA_PORTAL_OFFLINE_URL", "http://127.0.0.1:81"};
// ZJDefaultServer: the operator's interface API host.
inline constexpr Setting kInterfaceAPIURL{"VELNORIA_INTERFACE_API_URL", "http://127.0.0.1:8081"};
// ZJMediaServer: the media host (log-control configuration).
inline constexpr Setting kMediaURL{"VELNORIA_MEDIA_URL", "http://127.0.0.1:8082"};
// The extension API host (log upload, renewal reminder).
inline constexpr Setting kExtensionAPIURL{"VELNORIA_EXTENSION_API_URL", "http://127.0.0.1:8083"};

// The usage-statistics application key (24 lower-case hexadecimal digits; the built-in one is a
// placeholder, the real one comes from the statistics service's registration).
inline constexpr Setting kStatsAppKey{"VELNORIA_STATS_APP_KEY", "0123456789abcdef01234567"};

// The application's WeChat id (18 characters, "wx" and 16 hexadecimal digits; the built-in one is
// a placeholder of that form), registered with the WeChat client at launch.
inline constexpr Setting kWeChatAppID{"VELNORIA_WECHAT_APP_ID", "wx0123456789abcdef"};

// The setting's value when it is set and not empty (platform::Settings: the process's table, then
// the environment), else the built-in value.
std::string value(const Setting& setting);
// The same for a base address, without trailing "/".
std::string baseURL(const Setting& setting);

}  // namespace service::settings
