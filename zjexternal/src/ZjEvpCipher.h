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

// Feeds all of in through a context already set up for encryption or decryption (update, in
// pieces an int can count, then final) and appends the output to out. On failure out keeps
// only what it held before.
EvpCipherResult runEvpCipher(EVP_CIPHER_CTX* ctx, const std::string& in, std::string& out);

}  // namespace zjexternal
