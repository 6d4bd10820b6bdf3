/*
 * Makes a certificate authority for the process, with a server identity signed by it, and leaves
 * both certificates and the server's key as PEM files in a fresh temporary folder. The constructor
 * does this once, on the first call of instance; issueServerIdentity later signs further
 * identities with the same CA key, in memory only. Failures it detects are thrown as
 * std::runtime_error.
 */
#include "sandbox/TestCA.h"

#include <openssl/ec.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <stdexcept>

namespace sandbox {
namespace {

EVP_PKEY* newKey() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  if (!key) throw std::runtime_error("test CA: key generation failed");
  return key;
}

// The context names issuer and subject because some values are computed from them: "hash" for the
// key identifier is taken from the subject's public key, so that key must be set before.
// X509_add_ext stores a copy, hence the free.
void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext) throw std::runtime_error("test CA: bad extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// Without an issuer the certificate is self-signed: its own name, extension context and key stand
// in for the issuer's. altNames is needed when ca is false.
X509* newCert(EVP_PKEY* key, const char* cn, X509* issuer, EVP_PKEY* issuerKey, long serial, bool ca,
              const char* altNames = nullptr) {
  X509* cert = X509_new();
  // The field counts from zero, so 2 means X.509 v3, the version that allows extensions.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  // Valid from an hour ago, so that a peer whose clock runs a little behind accepts it.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 60L * 60 * 24 * 365 * 10);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Velnoria sandbox"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
  X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
  X509* iss = issuer ? issuer : cert;
  if (ca) {
    addExtension(cert, iss, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert, iss, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    addExtension(cert, iss, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(cert, iss, NID_key_usage, "critical,digitalSignature,keyEncipherment");
    addExtension(cert, iss, NID_ext_key_usage, "serverAuth");
    addExtension(cert, iss, NID_subject_alt_name, altNames);
  }
  addExtension(cert, iss, NID_subject_key_identifier, "hash");
  // Signed last, because the signature covers the names, dates, key and extensions set above.
  if (!X509_sign(cert, issuerKey ? issuerKey : key, EVP_sha256())) throw std::runtime_error("test CA: signing failed");
  return cert;
}

void writePem(const std::string& path, X509* cert, EVP_PKEY* key) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) throw std::runtime_error("test CA: cannot write " + path);
  if (cert) PEM_write_X509(f, cert);
  // No cipher is given, so the key is written unencrypted and loads without a passphrase.
  if (key) PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(f);
}

// The folder of the PEM files goes when the process that made it exits normally (a child that
// exits, a forked death test's among them, leaves its parent's folder alone).
std::string gFolder;
pid_t gFolderOwner = 0;

void removeFolder() {
  if (::getpid() != gFolderOwner) return;
  std::error_code ignored;  // a folder that cannot go stays in the temporary folder
  // The overload with an error code reports a failure there instead of throwing; an exception
  // leaving an exit handler would end the process through std::terminate.
  std::filesystem::remove_all(gFolder, ignored);
}

}  // namespace

TestCA& TestCA::instance() {
  // Held by a pointer that is not deleted, so the certificates and keys outlast static destructors
  // that may still use them.
  static auto* ca = new TestCA();
  return *ca;
}

TestCA::TestCA() {
  std::string dir = (std::filesystem::temp_directory_path() / "velnoria-ca-XXXXXX").string();
  // mkdtemp replaces the six X's in dir itself, so the paths built from it below name the real
  // folder.
  if (!::mkdtemp(dir.data())) throw std::runtime_error("test CA: no temporary folder");
  gFolder = dir;
  gFolderOwner = ::getpid();
  // Registered before the keys and files are made, so the folder is removed at exit even if a
  // later step throws.
  std::atexit(removeFolder);
  caKey_ = newKey();
  caCert_ = newCert(caKey_, "Velnoria Sandbox Test CA", nullptr, nullptr, 1, true);
  serverKey_ = newKey();
  serverCert_ = newCert(serverKey_, "127.0.0.1", caCert_, caKey_, 2, false, "IP:127.0.0.1,DNS:localhost");
  caFile_ = dir + "/ca.pem";
  certFile_ = dir + "/server.pem";
  keyFile_ = dir + "/server.key";
  writePem(caFile_, caCert_, nullptr);
  writePem(certFile_, serverCert_, nullptr);
  writePem(keyFile_, nullptr, serverKey_);
}

TestCA::Identity TestCA::issueServerIdentity(const std::string& altNames) {
  // Held over the whole issue, so that two threads cannot take one serial or append to issued_ at
  // once.
  std::lock_guard<std::mutex> guard(mutex_);
  Identity identity;
  identity.key = newKey();
  identity.cert = newCert(identity.key, "other server", caCert_, caKey_, ++lastSerial_, false, altNames.c_str());
  issued_.push_back(identity);  // kept for the process, like the CA's own server identity
  return identity;
}

}  // namespace sandbox
