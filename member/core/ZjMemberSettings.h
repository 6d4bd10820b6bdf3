#pragma once
// The member SDK's addresses and keys, each in exactly this one place, with its built-in value and
// the VELNORIA_ setting that overrides it (platform::Settings). Values are read when asked. The
// sandbox's member service keeps its own copy of the signing key it checks device signs with
// (sandbox/PeerSettings.h).
//
//   zjmember::settings::value(zjmember::settings::kLoginURL)   // "https://127.0.0.1:443"
#include <string>

#include "platform/home/Settings.h"
namespace zjmember::settings {

struct Setting {
  const char* name;     // the environment variable
  const char* builtIn;  // the value without it
};

// The default login-server URL: scheme, host and port, no path.
inline constexpr Setting kLoginURL{"VELNORIA_MEMBER_LOGIN_URL", "https://127.0.0.1:443"};

// The built-in server lists, as JSON arrays of server entries ("type", "ip", "port", all texts):
// the login list by host name (password, stored-credential, stored-key and session sign-in), the
// login list by address (device and token sign-in) and the portal list (server lists).
inline constexpr Setting kLoginList{
    "VELNORIA_MEMBER_LOGIN_LIST",
    R"([{"ip":"localhost","port":"443","type":"https"},{"ip":"localhost","port":"443","type":"https"},)"
    R"({"ip":"localhost","port":"443","type":"https"}])"};
inline constexpr Setting kDeviceLoginList{
    "VELNORIA_MEMBER_DEVICE_LOGIN_LIST",
    R"([{"ip":"127.0.0.1","port":"443","type":"https"},{"ip":"127.0.0.1","port":"443","type":"https"},)"
    R"({"ip":"127.0.0.1","port":"443","type":"https"}])"};
inline constexpr Setting kPortalList{"VELNORIA_MEMBER_PORTAL_LIST",
                                     R"([{"ip":"127.0.0.1","port":"443","type":"https"}])"};

// The login server's 1024-bit RSA modulus, 256 upper-case hexadecimal digits (public exponent
// 65537). The built-in one is a placeholder whose private key nobody keeps; the sandbox hands out
// the modulus of its own key pair.
inline constexpr Setting kRsaModulus{
    "VELNORIA_MEMBER_RSA_MODULUS",
    "F298E2572556F90D7B9DBC9C44EB0657971F1EC1E88B8E1ECF8E5FE4F0B0F861F9017994F858147E6930A7CDA047323755A51259649ACD2AD0FAFAE84123CEC7"
    "2DD7E24397A27F10E6DBAC8E5F9CE4B3AE1A14A8C385584CA1C637AA5E4576991B502BB84A205E4E991F062176ED0DCC713E725BF994BA60C6D707B7D8D27FB9"};

// The request-signing key mixed into the device sign (32 lower-case hexadecimal digits; a
// placeholder).
inline constexpr Setting kSignKey{"VELNORIA_MEMBER_SIGN_KEY", "0123456789abcdef0123456789abcdef"};

// The pass phrase of the stored credentials and login keys, shared with the registration and pay
// SDKs (12 upper-case hexadecimal characters; a placeholder).
inline constexpr Setting kStoredCredentialsKey{"VELNORIA_STORED_CREDENTIALS_KEY", "0123456789AB"};

// The 23-character constant of the device id (the MD5 of the vendor identifier followed by it),
// shared with the registration and pay SDKs (a placeholder).
inline constexpr Setting kDeviceConstant{"VELNORIA_DEVICE_CONSTANT", "0123456789abcdefghijklm"};

// The 54-character upper-case hexadecimal constant of the stored credentials' integrity digest,
// shared with the registration SDK (a placeholder).
inline constexpr Setting kDeviceRecordConstant{"VELNORIA_DEVICE_RECORD_CONSTANT",
                                               "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF012345"};

// The registration gateway's base address: an HTTPS URL ending in "/" (one is added when the
// setting lacks it); the gateway is "regapi" below it.
inline constexpr Setting kRegisterURL{"VELNORIA_REGISTER_URL", "https://127.0.0.1:443/"};

// The constant of the registration gateway's SMS request sign (32 lower-case hexadecimal digits;
// a placeholder).
inline constexpr Setting kSmsSignKey{"VELNORIA_SMS_SIGN_KEY", "fedcba9876543210fedcba9876543210"};

// The constant of the registration requests' device sign, an upper-case GUID (a placeholder).
inline constexpr Setting kDeviceSignGuid{"VELNORIA_DEVICE_SIGN_GUID", "01234567-89AB-CDEF-0123-456789ABCDEF"};

// The verification-code service's three plain-HTTP base addresses, each ending in "/", tried in
// this order; separated by commas.
inline constexpr Setting kVerifyCodeURLs{"VELNORIA_VERIFY_CODE_URLS",
                                         "http://127.0.0.1:80/,http://127.0.0.1:80/,http://127.0.0.1:80/"};

// The account interface server (city list, profile changes): an HTTPS base address without a
// "/" at the end.
inline constexpr Setting kAccountURL{"VELNORIA_ACCOUNT_URL", "https://127.0.0.1:443"};

// The avatar server: a plain-HTTP base address without a "/" at the end.
inline constexpr Setting kAvatarURL{"VELNORIA_AVATAR_URL", "http://127.0.0.1:80"};

// The QR-code sign-in server's base address: an HTTPS URL, scheme, host and port, no path (the
// channel id, the image and the long-poll subscription are below it).
inline constexpr Setting kQRURL{"VELNORIA_QR_URL", "https://127.0.0.1:443"};
// The host of the PC sign-in page whose QR codes a signed-in handset confirms.
inline constexpr Setting kQRPcHost{"VELNORIA_QR_PC_HOST", "127.0.0.1"};

// The sign-in gateway of the outside account services (WeChat, Alipay, Weibo, QQ): a plain-HTTP
// base address, scheme, host and port, no path.
inline constexpr Setting kGatewayURL{"VELNORIA_GATEWAY_URL", "http://127.0.0.1:80"};
// The seed that begins the input of every gateway request's sign (23 printable characters; a
// placeholder). Shared with the gateway, never sent.
inline constexpr Setting kGatewaySignSeed{"VELNORIA_GATEWAY_SIGN_SEED", "0123456789abcdefGATEWAY"};

// The operator's Alipay sign service, which signs the Alipay authorisation request and verifies
// the Alipay application's signed answer: a plain-HTTP base address, scheme, host and port, no
// path.
inline constexpr Setting kAlipaySignURL{"VELNORIA_ALIPAY_SIGN_URL", "http://127.0.0.1:80"};
// The operator's Alipay application id and partner id (16 decimal digits each) and target id (18
// decimal digits): placeholders.
inline constexpr Setting kAlipayAppId{"VELNORIA_ALIPAY_APP_ID", "2000000000000001"};
inline constexpr Setting kAlipayPartnerId{"VELNORIA_ALIPAY_PARTNER_ID", "2088000000000001"};
inline constexpr Setting kAlipayTargetId{"VELNORIA_ALIPAY_TARGET_ID", "100000000000000001"};

// The operator's open-auth service, which binds a Xiaomi authorisation to a member identity: an
// HTTPS base address ending in "/" (one is added when the setting lacks it).
inline constexpr Setting kOpenAuthURL{"VELNORIA_OPEN_AUTH_URL", "https://127.0.0.1:443/"};
// The operator's Xiaomi application id (19 decimal digits): a placeholder.
inline constexpr Setting kXiaoMiAppId{"VELNORIA_XIAOMI_APP_ID", "1000000000000000001"};

// The setting's value when it is set and not empty (platform::Settings: the process's table, then
// the environment), else the built-in value.
inline std::string value(const Setting& setting) {
  return platform::Settings::value(setting.name, setting.builtIn);
}

// The open-auth service's base address, ending in "/".
inline std::string openAuthBaseURL() {
  std::string base = value(kOpenAuthURL);
  if (base.empty() || base.back() != '/') base += '/';
  return base;
}

}  // namespace zjmember::settings
