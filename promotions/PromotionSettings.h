#pragma once
// The settings of the promotion and information pages: each server base address in exactly
// this one place, with its built-in value (the sandbox on loopback) and the VELNORIA_
// environment variable that overrides it.
//
//   service::settings::baseURL(promotions::settings::kStaticURL)   // "http://127.0.0.1:8086"
#include "service/ServiceSettings.h"

namespace promotions::settings {

using service::settings::Setting;

// The operator's static file host (plain HTTP): the usage help page's document.
inline constexpr Setting kStaticURL{"VELNORIA_STATIC_URL", "http://127.0.0.1:8086"};

}  // namespace promotions::settings
