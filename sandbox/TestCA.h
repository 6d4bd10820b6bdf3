#pragma once
// The sandbox's own certificate authority, made afresh in each process that needs it: an EC
// P-256 CA and a server certificate for 127.0.0.1 and localhost signed by it. Clients trust the
// CA through the CA-file setting (VELNORIA_CA_FILE); nothing else trusts it.
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <mutex>
#include <string>
#include <vector>

namespace sandbox {

class TestCA {
 public:
  static TestCA& instance();
  // PEM files in a private temporary folder, written once and removed when the process exits.
  const std::string& caFile() const { return caFile_; }
  const std::string& serverCertFile() const { return certFile_; }
  const std::string& serverKeyFile() const { return keyFile_; }
  // The server certificate and key, owned by the CA object (a TLS server references them).
  X509* serverCert() const { return serverCert_; }
  EVP_PKEY* serverKey() const { return serverKey_; }

  // Another server identity signed by this CA, for other names (subject alternative names as
  // "DNS:name,IP:address"): a test's server that a client must refuse for its host name.
  // Owned by the CA object.
  struct Identity {
    X509* cert = nullptr;
    EVP_PKEY* key = nullptr;
  };
  Identity issueServerIdentity(const std::string& altNames);

 private:
  TestCA();
  std::string caFile_, certFile_, keyFile_;
  X509* serverCert_ = nullptr;
  EVP_PKEY* serverKey_ = nullptr;
  X509* caCert_ = nullptr;
  EVP_PKEY* caKey_ = nullptr;
  std::mutex mutex_;  // guards what follows
  long lastSerial_ = 2;
  std::vector<Identity> issued_;
};

}  // namespace sandbox
