#include "platform/tls/TrustStore.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "platform/home/Settings.h"
namespace platform::net {
namespace {

constexpr char kSystemFolder[] = "/etc/ssl/certs";

std::atomic<int> gCAFileParses{0};

// The certificates of a PEM file; empty when it cannot be read or holds none. Leaves nothing on
// the thread's OpenSSL error queue (the end of the file is reported there, and a TLS call on the
// same thread would take it for its own failure).
std::vector<X509*> readCertificates(const std::string& path) {
  std::vector<X509*> certs;
  if (FILE* f = std::fopen(path.c_str(), "r")) {
    while (X509* cert = PEM_read_X509(f, nullptr, nullptr, nullptr)) certs.push_back(cert);
    std::fclose(f);
  }
  ERR_clear_error();
  return certs;
}

// A verification store over the hashed folder and the configured certificates; null when
// OpenSSL cannot make one.
X509_STORE* makeStore(const std::string& folder, const std::vector<X509*>& configured) {
  X509_STORE* store = X509_STORE_new();
  // The folder's lookup reads "<subject hash>.N" when a chain needs an issuer of that subject.
  X509_LOOKUP* lookup = store != nullptr ? X509_STORE_add_lookup(store, X509_LOOKUP_hash_dir()) : nullptr;
  bool made = lookup != nullptr && X509_LOOKUP_add_dir(lookup, folder.c_str(), X509_FILETYPE_PEM) == 1;
  // The store takes a reference to each; the same certificate twice is no error.
  for (X509* cert : configured) made = made && X509_STORE_add_cert(store, cert) == 1;
  if (!made) {
    X509_STORE_free(store);
    return nullptr;
  }
  // As libcurl sets up its own stores: chains are built from the trusted certificates first, and
  // a trusted intermediate is an anchor as a root is.
  X509_STORE_set_flags(store, X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
  return store;
}

// What the trust is made from: the system's folder, and the configured CA file's path and what
// stat tells of it.
struct TrustSetting {
  std::string folder;
  std::string caFile;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  long long modifiedSeconds = 0;
  long modifiedNanoseconds = 0;
  bool operator==(const TrustSetting&) const = default;
};

class Trust {
 public:
  static Trust& instance() {
    static auto* trust = new Trust();  // lives for the process
    return *trust;
  }

  // A store of the current setting for one TLS context (CURLE_OK); when the named CA file cannot
  // be read or gives no certificate CURLE_SSL_CACERT_BADFILE, when OpenSSL cannot make a store
  // CURLE_OUT_OF_MEMORY.
  CURLcode makeContextStore(X509_STORE*& out) {
    std::lock_guard<std::mutex> guard(mutex_);
    TrustSetting setting;
    setting.folder = folder_;
    if (std::string path = Settings::value("VELNORIA_CA_FILE"); !path.empty()) {
      setting.caFile = std::move(path);
      struct stat info {};
      if (::stat(setting.caFile.c_str(), &info) != 0) return CURLE_SSL_CACERT_BADFILE;
      setting.device = info.st_dev;
      setting.inode = info.st_ino;
      setting.size = info.st_size;
      setting.modifiedSeconds = info.st_mtim.tv_sec;
      setting.modifiedNanoseconds = info.st_mtim.tv_nsec;
    }
    if (!read_ || !(setting_ == setting)) {
      std::vector<X509*> configured;
      if (!setting.caFile.empty()) {
        ++gCAFileParses;
        configured = readCertificates(setting.caFile);
        if (configured.empty()) return CURLE_SSL_CACERT_BADFILE;
      }
      for (X509* cert : configured_) X509_free(cert);  // the stores made with them keep theirs
      configured_ = std::move(configured);
      setting_ = std::move(setting);
      read_ = true;
    }
    out = makeStore(setting_.folder, configured_);
    return out != nullptr ? CURLE_OK : CURLE_OUT_OF_MEMORY;
  }

  void setFolder(const std::string& folder) {
    std::lock_guard<std::mutex> guard(mutex_);
    folder_ = folder.empty() ? kSystemFolder : folder;
  }

 private:
  std::mutex mutex_;  // guards what follows
  std::string folder_ = kSystemFolder;
  bool read_ = false;  // whether setting_ and configured_ hold a setting read
  TrustSetting setting_;
  std::vector<X509*> configured_;  // the CA file's certificates
};

}  // namespace

CURLcode useSharedTrust(CURL*, void* sslContext, void*) {
  // A store of the context's own: libcurl sets its verification flags on the context's store
  // later in the handshake, on the connection's thread, so stores are not shared between
  // contexts. Making one costs no parse: it takes references to the CA file's certificates, and
  // its folder lookup reads only the issuers that context's chain needs.
  X509_STORE* store = nullptr;
  const CURLcode code = Trust::instance().makeContextStore(store);
  if (code == CURLE_OK) SSL_CTX_set_cert_store(static_cast<SSL_CTX*>(sslContext), store);  // the context owns it
  ERR_clear_error();
  return code;
}

void configureTrust(CURL* handle) {
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  // libcurl would read and parse its CA bundle for every new connection's context (or keep one
  // store per multi handle, made under whatever setting held then); useSharedTrust stands in.
  curl_easy_setopt(handle, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(handle, CURLOPT_CA_CACHE_TIMEOUT, 0L);
  curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, useSharedTrust);
}

int configuredCAParsesForTesting() { return gCAFileParses.load(); }
void setSystemCertificateFolderForTesting(const std::string& folder) { Trust::instance().setFolder(folder); }

}  // namespace platform::net
