#pragma once
// The sandbox's own certificate authority, made afresh in each process that needs it: an EC
// P-256 CA and a server certificate for 127.0.0.1 and localhost signed by it. Clients trust the
// CA through the CA-file setting (VELNORIA_CA_FILE); nothing else trusts it.
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <string>

namespace sandbox {

class TestCA {
 public:
  static TestCA& instance();
  // PEM files in a private temporary folder, written once.
  const std::string& caFile() const { return caFile_; }
  const std::string& serverCertFile() const { return certFile_; }
  const std::string& serverKeyFile() const { return keyFile_; }
  // The server certificate and key, owned by the CA object (a TLS server references them).
  X509* serverCert() const { return serverCert_; }
  EVP_PKEY* serverKey() const { return serverKey_; }
  // Sets VELNORIA_CA_FILE to the CA file for this process.
  void trustInThisProcess() const;

 private:
  TestCA();
  std::string caFile_, certFile_, keyFile_;
  X509* serverCert_ = nullptr;
  EVP_PKEY* serverKey_ = nullptr;
};

}  // namespace sandbox
