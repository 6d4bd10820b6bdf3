#pragma once
// The TLS trust of every HTTP client in the system: the system's CAs (the bundle and the hashed
// folder that libcurl would read by default), plus the CA file that the VELNORIA_CA_FILE setting
// names (the tests point it at the sandbox's own CA). Certificate and host-name checks are always
// on. This piece depends only on libcurl and OpenSSL, so that the native layers can use it too.
//
// The system bundle is read and parsed once per process; the certificates of the CA file once
// per file (a change of the setting, or of the file it names, is read at the next connection).
// Every TLS context of every client then gets a small verification store of its own whose lookup
// takes the issuers a chain needs from those shared certificates, instead of parsing the bundle
// again for each connection.
#include <curl/curl.h>

namespace platform::net {

// A CURLOPT_SSL_CTX_FUNCTION: gives the TLS context a verification store over the shared
// certificates. A CA file that is named but unreadable or holds no certificate fails the
// handshake (CURLE_SSL_CACERT_BADFILE).
CURLcode useSharedTrust(CURL* handle, void* sslContext, void* userData);

// Turns peer and host verification on, keeps libcurl from loading CA files of its own and
// installs useSharedTrust on an easy handle.
void configureTrust(CURL* handle);

// Tests: how many times this process has read and parsed the system's CA bundle, and the
// configured CA file.
int systemBundleParsesForTesting();
int configuredCAParsesForTesting();

}  // namespace platform::net
