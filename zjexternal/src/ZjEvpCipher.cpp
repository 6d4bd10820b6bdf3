#include "zjexternal/src/ZjEvpCipher.h"

#include <openssl/err.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/home/InjectedFaults.h"

namespace zjexternal {
namespace {

// What `fetch` and then `byName` give for each name asked, kept for the process (fetched
// implementations hold a reference each, never released). A name already kept is found without
// the lock: the names kept only grow, each time as a whole new list published for the readers;
// the lists it replaces stay (a reader may still be going through one), a few names' worth each.
template <class T>
class KeptByName {
 public:
  template <class Fetch, class ByName>
  const T* get(const std::string& name, Fetch fetch, ByName byName) {
    if (const T* const* found = find(kept_.load(std::memory_order_acquire), name)) return *found;
    std::lock_guard<std::mutex> lock(mutex_);
    const Entries* kept = kept_.load(std::memory_order_relaxed);
    if (const T* const* found = find(kept, name)) return *found;
    // A name the providers do not know leaves nothing on the thread's error queue.
    ERR_set_mark();
    const T* found = fetch(nullptr, name.c_str(), nullptr);
    ERR_pop_to_mark();
    if (found == nullptr) found = byName(name.c_str());
    auto grown = std::make_unique<Entries>(kept != nullptr ? *kept : Entries{});
    grown->emplace_back(name, found);
    kept_.store(grown.get(), std::memory_order_release);
    lists_.push_back(std::move(grown));
    return found;
  }

 private:
  using Entries = std::vector<std::pair<std::string, const T*>>;

  static const T* const* find(const Entries* kept, const std::string& name) {
    if (kept == nullptr) return nullptr;
    for (const auto& [keptName, found] : *kept)
      if (keptName == name) return &found;
    return nullptr;
  }

  std::mutex mutex_;
  std::atomic<const Entries*> kept_{nullptr};
  std::vector<std::unique_ptr<const Entries>> lists_;  // every list published
};

}  // namespace

const EVP_CIPHER* cipherNamed(const std::string& name) {
  static auto* kept = new KeptByName<EVP_CIPHER>();
  return kept->get(name, EVP_CIPHER_fetch, EVP_get_cipherbyname);
}

const EVP_MD* digestNamed(const std::string& name) {
  static auto* kept = new KeptByName<EVP_MD>();
  return kept->get(name, EVP_MD_fetch, EVP_get_digestbyname);
}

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
