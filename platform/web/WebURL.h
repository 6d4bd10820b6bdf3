#pragma once
// Addresses as the page engine reads them: an absolute URL cut into its parts (host lower case,
// the scheme's default port filled in), and a reference resolved against a base address (links,
// script sources, redirects, form actions). Built on libcurl's URL parser.
#include <optional>
#include <string>

namespace platform::web {

struct WebURL {
  std::string scheme;  // lower case
  std::string host;    // lower case; empty for schemes without one
  int port = 0;        // the scheme's default when the URL names none (0 if it has none)
  std::string path;    // as it stands, "/" at least for http(s)
  std::string query;   // without "?"; empty when none
  std::string text;    // the whole address, normalised

  // Nullopt for a text that is no absolute URL.
  static std::optional<WebURL> parse(const std::string& text);
  // The reference resolved against the base (an absolute reference stands as it is); nullopt
  // when either cannot be read.
  static std::optional<std::string> resolve(const std::string& base, const std::string& reference);

  bool isHTTP() const { return scheme == "http" || scheme == "https"; }
  // Same scheme, host and port.
  bool sameOrigin(const WebURL& other) const {
    return scheme == other.scheme && host == other.host && port == other.port;
  }
};

// Whether the text names an IPv4 or IPv6 address rather than a host name.
bool isIPAddress(const std::string& host);

}  // namespace platform::web
