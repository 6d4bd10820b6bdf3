#include "platform/tls/TrustStore.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform::net {
namespace {

std::atomic<int> gBundleParses{0};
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

unsigned long subjectHash(const X509_NAME* name) {
  int ok = 0;
  const unsigned long hash = X509_NAME_hash_ex(name, nullptr, nullptr, &ok);
  return ok ? hash : 0;
}

// The trusted certificates of one setting, parsed, indexed by the hash of their subject (the
// hash the system's certificate folder is named by). Never changed once made, so every thread
// reads it without a lock; each TLS context that uses it holds a reference.
class Anchors {
 public:
  Anchors(const std::vector<X509*>& system, std::vector<X509*> configured) : configured_(std::move(configured)) {
    for (X509* cert : system) bySubject_.emplace(subjectHash(X509_get_subject_name(cert)), cert);
    for (X509* cert : configured_) bySubject_.emplace(subjectHash(X509_get_subject_name(cert)), cert);
  }
  ~Anchors() {
    for (X509* cert : configured_) X509_free(cert);  // the system's stay for the process
  }
  Anchors(const Anchors&) = delete;
  Anchors& operator=(const Anchors&) = delete;

  // Puts every certificate of the subject into the store; the one whose subject is exactly the
  // name, or null.
  X509* addSubjectTo(X509_STORE* store, const X509_NAME* name) const {
    X509* found = nullptr;
    auto [first, last] = bySubject_.equal_range(subjectHash(name));
    for (auto it = first; it != last; ++it) {
      X509_STORE_add_cert(store, it->second);  // the store takes a reference; a second add is no error
      if (found == nullptr && X509_NAME_cmp(X509_get_subject_name(it->second), name) == 0) found = it->second;
    }
    return found;
  }

 private:
  std::vector<X509*> configured_;
  std::unordered_multimap<unsigned long, X509*> bySubject_;
};

// The lookup of a TLS context's verification store: the issuer a chain needs is taken from the
// shared anchors (as the system's hashed folder is read, one subject at a time), so a context
// costs no parse and no copy of the whole set.
int lookupBySubject(X509_LOOKUP* lookup, X509_LOOKUP_TYPE type, const X509_NAME* name, X509_OBJECT* ret) {
  if (type != X509_LU_X509) return 0;
  auto* anchors = static_cast<std::shared_ptr<const Anchors>*>(X509_LOOKUP_get_method_data(lookup));
  if (anchors == nullptr || !*anchors) return 0;
  X509* cert = (*anchors)->addSubjectTo(X509_LOOKUP_get_store(lookup), name);
  if (cert == nullptr || !X509_OBJECT_set1_X509(ret, cert)) return 0;
  // The caller takes its own reference to what is found: the one set1 took is one too many.
  X509_free(cert);
  return 1;
}

void freeLookup(X509_LOOKUP* lookup) {
  delete static_cast<std::shared_ptr<const Anchors>*>(X509_LOOKUP_get_method_data(lookup));
  X509_LOOKUP_set_method_data(lookup, nullptr);
}

X509_LOOKUP_METHOD* anchorsLookup() {
  static X509_LOOKUP_METHOD* method = [] {
    X509_LOOKUP_METHOD* m = X509_LOOKUP_meth_new("velnoria trust anchors");
    if (m != nullptr) {
      X509_LOOKUP_meth_set_get_by_subject(m, lookupBySubject);
      X509_LOOKUP_meth_set_free(m, freeLookup);
    }
    return m;  // lives for the process
  }();
  return method;
}

// What names one version of the configured CA file: its path and what stat tells of it.
struct FileVersion {
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  long long modifiedSeconds = 0;
  long modifiedNanoseconds = 0;
  bool operator==(const FileVersion&) const = default;
};

class TrustAnchors {
 public:
  static TrustAnchors& instance() {
    static auto* anchors = new TrustAnchors();  // lives for the process
    return *anchors;
  }

  // The anchors of the current setting; null when the named CA file gives no certificate.
  std::shared_ptr<const Anchors> current() {
    FileVersion version;
    if (const char* path = std::getenv("VELNORIA_CA_FILE"); path && *path) {
      version.path = path;
      struct stat info {};
      if (::stat(path, &info) != 0) return nullptr;
      version.device = info.st_dev;
      version.inode = info.st_ino;
      version.size = info.st_size;
      version.modifiedSeconds = info.st_mtim.tv_sec;
      version.modifiedNanoseconds = info.st_mtim.tv_nsec;
    }
    std::lock_guard<std::mutex> guard(mutex_);
    loadSystemTrustLocked();
    if (!current_ || !(currentVersion_ == version)) {
      std::vector<X509*> configured;
      if (!version.path.empty()) {
        ++gCAFileParses;
        configured = readCertificates(version.path);
        if (configured.empty()) return nullptr;
      }
      current_ = std::make_shared<const Anchors>(systemCerts_, std::move(configured));
      currentVersion_ = version;
    }
    return current_;
  }

  const std::string& systemFolder() const { return systemFolder_; }  // set once, before any store

 private:
  // Reads the system's trust once: the bundle libcurl would load; its hashed folder is read
  // lazily by OpenSSL, one certificate at a time as a chain needs it.
  void loadSystemTrustLocked() {
    if (systemLoaded_) return;
    systemLoaded_ = true;
    CURL* probe = curl_easy_init();
    if (probe == nullptr) return;
    char* bundle = nullptr;
    char* folder = nullptr;
    curl_easy_getinfo(probe, CURLINFO_CAINFO, &bundle);
    curl_easy_getinfo(probe, CURLINFO_CAPATH, &folder);
    if (bundle != nullptr && *bundle != '\0') {
      ++gBundleParses;
      systemCerts_ = readCertificates(bundle);
    }
    if (folder != nullptr) systemFolder_ = folder;
    curl_easy_cleanup(probe);
  }

  std::mutex mutex_;
  bool systemLoaded_ = false;
  std::vector<X509*> systemCerts_;  // kept for the process
  std::string systemFolder_;
  std::shared_ptr<const Anchors> current_;
  FileVersion currentVersion_;
};

}  // namespace

CURLcode useSharedTrust(CURL*, void* sslContext, void*) {
  TrustAnchors& trust = TrustAnchors::instance();
  std::shared_ptr<const Anchors> anchors = trust.current();
  if (!anchors) return CURLE_SSL_CACERT_BADFILE;
  // A store of the context's own, which libcurl may still change, whose lookups read the shared
  // anchors; then the system's hashed folder, as libcurl reads it by default.
  X509_STORE* store = X509_STORE_new();
  X509_LOOKUP* lookup = store != nullptr && anchorsLookup() != nullptr ? X509_STORE_add_lookup(store, anchorsLookup()) : nullptr;
  if (lookup == nullptr) {
    X509_STORE_free(store);
    ERR_clear_error();
    return CURLE_OUT_OF_MEMORY;
  }
  X509_LOOKUP_set_method_data(lookup, new std::shared_ptr<const Anchors>(std::move(anchors)));
  if (!trust.systemFolder().empty()) X509_STORE_load_path(store, trust.systemFolder().c_str());
  // As libcurl sets up its own stores: chains are built from the trusted certificates first, and
  // a trusted intermediate is an anchor as a root is.
  X509_STORE_set_flags(store, X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
  SSL_CTX_set_cert_store(static_cast<SSL_CTX*>(sslContext), store);  // the context owns it
  ERR_clear_error();
  return CURLE_OK;
}

void configureTrust(CURL* handle) {
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  // libcurl would read and parse the bundle for every new connection's context (or keep one
  // store per multi handle, made under whatever setting held then); the shared anchors hold the
  // same certificates.
  curl_easy_setopt(handle, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(handle, CURLOPT_CA_CACHE_TIMEOUT, 0L);
  curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, useSharedTrust);
}

int systemBundleParsesForTesting() { return gBundleParses.load(); }
int configuredCAParsesForTesting() { return gCAFileParses.load(); }

}  // namespace platform::net
