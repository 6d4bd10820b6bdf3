#pragma once
// The TLS trust of every HTTP client in the system: the system's CAs, plus the CA file that the
// VELNORIA_CA_FILE setting names (the tests point it at the sandbox's own CA). Certificate and
// host-name checks are always on. This piece depends only on libcurl and OpenSSL, so that the
// native layers can use it too.
#include <curl/curl.h>

namespace platform::net {

// A CURLOPT_SSL_CTX_FUNCTION: adds the certificates of the configured CA file to the TLS
// context's verification store (read each time, so a change of the setting takes effect on the
// next connection). A file that is named but unreadable or empty fails the handshake.
CURLcode addConfiguredCA(CURL* handle, void* sslContext, void* userData);

// Turns peer and host verification on and installs addConfiguredCA on an easy handle.
void configureTrust(CURL* handle);

}  // namespace platform::net
