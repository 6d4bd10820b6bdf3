#pragma once
#include <openssl/evp.h>

#include <memory>
#include <string>

// Running whole buffers through OpenSSL's EVP cipher contexts, shared by the cipher and the
// crypto object.
namespace zjexternal {

struct EvpCipherContextFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using EvpCipherContext = std::unique_ptr<EVP_CIPHER_CTX, EvpCipherContextFree>;

enum class EvpCipherResult { Ok, UpdateFailed, FinalFailed };

// The cipher or digest OpenSSL knows by `name`, looked up once for the process and kept: the
// implementation fetched from OpenSSL's providers, else (a name only the old tables know) the
// object EVP_get_cipherbyname or EVP_get_digestbyname gives; null for a name OpenSSL does not
// know. A fetched implementation spares every later call both the lookup by name and the fetch
// that EVP_CipherInit_ex and EVP_DigestInit_ex make of an unfetched one, each of which costs
// more than encrypting a short text. Safe on any thread; what is kept is never changed.
const EVP_CIPHER* cipherNamed(const std::string& name);
const EVP_MD* digestNamed(const std::string& name);

// Feeds all of in through a context already set up for encryption or decryption (update, in
// pieces an int can count, then final) and appends the output to out. On failure out keeps
// only what it held before.
EvpCipherResult runEvpCipher(EVP_CIPHER_CTX* ctx, const std::string& in, std::string& out);

}  // namespace zjexternal
