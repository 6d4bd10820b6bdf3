#pragma once
// The credentials the outside account applications' stand-ins (WeChat, Weibo, QQ) hand out when
// their user authorises the application: "<kind>.<account>.<serial>", where the account is the
// name the driver (a test or the console) gives the outside user and the serial counts for the
// process. The sandbox's sign-in gateway reads the account back from that form.
//
//   outsideCredential("wxcode", "alice")   // "wxcode.alice.1"; nullopt for a name like "a.b"
#include <optional>
#include <string>

// Outside account names: 1 to 64 letters, digits and "_".
bool isOutsideAccountName(const std::string& account);
std::optional<std::string> outsideCredential(const std::string& kind, const std::string& account);
// A text as a URL query value of such an answer: RFC 3986's unreserved characters as they are,
// every other byte as "%" and two upper-case hex digits.
std::string outsideQueryValue(const std::string& text);
