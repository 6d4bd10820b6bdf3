#pragma once
// The TLS trust of every HTTP client in the system: the system's CAs (the hashed certificate
// folder, /etc/ssl/certs, that the ca-certificates package keeps), plus the CA file that the
// VELNORIA_CA_FILE setting names (the tests point it at the sandbox's own CA). Certificate and
// host-name checks are always on. This piece depends only on libcurl and OpenSSL, so that the
// native layers can use it too.
//
// The system's CAs are never read as a whole: each TLS context gets a small verification store
// of its own whose lookup of the hashed folder (OpenSSL's) reads the file of an issuer's subject
// hash only when that context's chain needs it. The CA file is read once per version of it (a
// change of the setting, or of the file it names, is read at the next connection) and every
// store takes references to its certificates.
#include <curl/curl.h>

#include <string>

namespace platform::net {

// A CURLOPT_SSL_CTX_FUNCTION: gives the TLS context a verification store of the current setting.
// A CA file that is named but unreadable or holds no certificate fails the handshake
// (CURLE_SSL_CACERT_BADFILE).
CURLcode useSharedTrust(CURL* handle, void* sslContext, void* userData);

// Turns peer and host verification on, keeps libcurl from loading CA files of its own and
// installs useSharedTrust on an easy handle.
void configureTrust(CURL* handle);

// Tests: how many times this process has read the configured CA file.
int configuredCAParsesForTesting();

// Tests: the system's certificate folder (empty: /etc/ssl/certs again); the next connection gets
// a store over it.
void setSystemCertificateFolderForTesting(const std::string& folder);

}  // namespace platform::net
