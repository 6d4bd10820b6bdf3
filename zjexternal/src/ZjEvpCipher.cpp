#include "zjexternal/src/ZjEvpCipher.h"

#include <algorithm>
#include <climits>

#include "platform/home/InjectedFaults.h"

namespace zjexternal {

EvpCipherResult runEvpCipher(EVP_CIPHER_CTX* ctx, const std::string& in, std::string& out) {
  const size_t start = out.size();
  out.resize(start + in.size() + EVP_MAX_BLOCK_LENGTH);
  auto* dest = reinterpret_cast<unsigned char*>(out.data() + start);
  size_t total = 0;
  size_t offset = 0;
  while (offset < in.size()) {
    const int piece = static_cast<int>(std::min<size_t>(in.size() - offset, INT_MAX / 2));
    int written = 0;
    if (platform::faultInjected(platform::FaultSite::Cipher, "EVP_CipherUpdate") ||
        !EVP_CipherUpdate(ctx, dest + total, &written, reinterpret_cast<const unsigned char*>(in.data() + offset),
                          piece)) {
      out.resize(start);
      return EvpCipherResult::UpdateFailed;
    }
    total += static_cast<size_t>(written);
    offset += static_cast<size_t>(piece);
  }
  int last = 0;
  if (!EVP_CipherFinal_ex(ctx, dest + total, &last)) {
    out.resize(start);
    return EvpCipherResult::FinalFailed;
  }
  out.resize(start + total + static_cast<size_t>(last));
  return EvpCipherResult::Ok;
}

}  // namespace zjexternal
