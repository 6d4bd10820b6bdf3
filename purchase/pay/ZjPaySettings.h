#pragma once
// The pay SDK's addresses and sign constants, each in exactly this one place, with its built-in
// value and the VELNORIA_ setting that overrides it (platform::Settings). Values are read when
// asked. The sandbox's pay and receipt services keep their own copy of the sign constants they
// check with (sandbox/PeerSettings.h).
//
//   zjpay::settings::baseURL(zjpay::settings::kPayURL)   // "http://127.0.0.1:8084"
#include <string>

#include "platform/home/Settings.h"
namespace zjpay::settings {

struct Setting {
  const char* name;     // the environment variable
  const char* builtIn;  // the value without it
};

// The pay host: scheme, host and optional port, no path. The phone-pay requests go to
// "<pay URL>/phonepay/", the sign-up query and cancellation to "<pay URL>/channelpay/".
inline constexpr Setting kPayURL{"VELNORIA_PAY_URL", "http://127.0.0.1:8084"};
// The receipt host; the receipt report goes to "<receipt URL>/appleIapAsynServlet".
inline constexpr Setting kReceiptURL{"VELNORIA_PAY_RECEIPT_URL", "http://127.0.0.1:8085"};

// The constant appended to the recharge's signed text (16 characters, shared with the pay
// service; a placeholder).
inline constexpr Setting kRechargeSign{"VELNORIA_PAY_RECHARGE_SIGN", "0123456789abcdef"};
// The constant appended to the receipt report's signed text (15 characters, shared with the
// receipt service; a placeholder).
inline constexpr Setting kReceiptSign{"VELNORIA_PAY_RECEIPT_SIGN", "0123456789abcde"};

// The number of the Alipay client's web-page container, which opens a monthly sign-up page
// ("alipays://platformapi/startapp?appId=<number>&url=..."): 8 digits fixed by the Alipay
// client (a placeholder).
inline constexpr Setting kAlipayWebContainerId{"VELNORIA_ALIPAY_WEB_CONTAINER_ID", "12345678"};

// The application's own URL scheme under which the Alipay client returns a payment's result
// ("<scheme>://safepay/?resultStatus=..."); the channel purchase screen sends it with every
// Alipay order. The application's URL entry takes every "safepay" URL, whatever its scheme.
inline constexpr Setting kAlipayScheme{"VELNORIA_ALIPAY_SCHEME", "velnoriaalipay"};
// The operator's pay-centre web host (plain HTTP): scheme, host and optional port, no path. The
// web pay page opens "<pay centre>/login/verify2?..."; the web-page pay bridge serves only pages
// of exactly this scheme, host and port.
inline constexpr Setting kPayCentreURL{"VELNORIA_PAY_CENTRE_URL", "http://127.0.0.1:8096"};
// The Alipay cashier's web host (HTTPS), whose pay pages the web pay page watches for.
inline constexpr Setting kAlipayCashierURL{"VELNORIA_ALIPAY_CASHIER_URL", "https://127.0.0.1:8097"};

// The setting's value when it is set and not empty (platform::Settings: the process's table, then
// the environment), else the built-in value.
inline std::string value(const Setting& setting) {
  return platform::Settings::value(setting.name, setting.builtIn);
}

// The same for a base address, without trailing "/".
inline std::string baseURL(const Setting& setting) {
  std::string url = value(setting);
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

}  // namespace zjpay::settings
