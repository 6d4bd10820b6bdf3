#include "platform/tls/TrustStore.h"

#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cstdio>
#include <cstdlib>

namespace platform::net {

CURLcode addConfiguredCA(CURL*, void* sslContext, void*) {
  const char* path = std::getenv("VELNORIA_CA_FILE");
  if (!path || !*path) return CURLE_OK;
  FILE* f = std::fopen(path, "r");
  if (!f) return CURLE_SSL_CACERT_BADFILE;
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
  int added = 0;
  while (X509* cert = PEM_read_X509(f, nullptr, nullptr, nullptr)) {
    X509_STORE_add_cert(store, cert);  // the store takes its own reference
    X509_free(cert);
    ++added;
  }
  std::fclose(f);
  return added ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

void configureTrust(CURL* handle) {
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, addConfiguredCA);
}

}  // namespace platform::net
