/*
 * Converts between bytes and Base64 through an OpenSSL filter BIO stacked on a memory BIO.
 * Encoding writes into the chain, flushes it and copies the memory out. Decoding checks and joins
 * the lines first, then reads exactly as many bytes as the text must yield.
 */
#include "zjexternal/src/ZjBase64.h"

#include <openssl/bio.h>
#include <openssl/buffer.h>
#include <openssl/evp.h>

#include <climits>
#include <memory>

namespace zjexternal {
namespace {

// Frees the whole chain, so owning the filter at its head covers the memory BIO as well.
struct BioChainFree {
  void operator()(BIO* bio) const { BIO_free_all(bio); }
};
using BioChain = std::unique_ptr<BIO, BioChainFree>;

bool isBase64Letter(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// The text without its line breaks, when it is well-formed Base64; false otherwise.
bool unbrokenBase64(const std::string& text, std::string& joined) {
  joined.reserve(text.size());
  for (unsigned char c : text) {
    if (c == '\n' || c == '\r') continue;
    if (!isBase64Letter(c) && c != '=') return false;
    joined.push_back(static_cast<char>(c));
  }
  if (joined.size() % 4 != 0) return false;
  const size_t firstPad = joined.find('=');
  if (firstPad != std::string::npos) {
    // A "=" was found and the length is a multiple of 4, so the subtraction cannot wrap. "AB=C"
    // passes here and fails on the next line.
    if (firstPad < joined.size() - 2) return false;
    if (joined.find_first_not_of('=', firstPad) != std::string::npos) return false;
  }
  return true;
}

}  // namespace

Base64Result base64EncodeLines(const std::string& bytes, std::string& out) {
  if (bytes.size() > static_cast<size_t>(INT_MAX)) return Base64Result::NoMemory;
  BIO* memory = BIO_new(BIO_s_mem());
  BIO* filter = BIO_new(BIO_f_base64());
  // Not chained yet, so each is freed on its own; BIO_free accepts null.
  if (memory == nullptr || filter == nullptr) {
    BIO_free(memory);
    BIO_free(filter);
    return Base64Result::NoMemory;
  }
  BioChain chain(BIO_push(filter, memory));
  if (!bytes.empty()) {
    const int written = BIO_write(chain.get(), bytes.data(), static_cast<int>(bytes.size()));
    if (written != static_cast<int>(bytes.size())) return Base64Result::WriteFailed;
  }
  // The filter holds back an incomplete last group until the flush writes it out with its padding.
  if (BIO_flush(chain.get()) != 1) return Base64Result::FlushFailed;
  BUF_MEM* buffer = nullptr;
  BIO_get_mem_ptr(memory, &buffer);
  if (buffer == nullptr) return Base64Result::NoMemory;
  out.assign(buffer->data, buffer->length);
  return Base64Result::Ok;
}

bool base64DecodeLines(const std::string& text, std::string& out) {
  out.clear();
  std::string joined;
  if (!unbrokenBase64(text, joined) || joined.size() > static_cast<size_t>(INT_MAX)) return false;
  if (joined.empty()) return true;
  // "QUI=" counts 4 / 4 * 3 = 3, less one for the "=", so 2 bytes.
  size_t expected = joined.size() / 4 * 3;
  if (joined.back() == '=') --expected;
  if (joined[joined.size() - 2] == '=') --expected;

  BIO* memory = BIO_new_mem_buf(joined.data(), static_cast<int>(joined.size()));
  BIO* filter = BIO_new(BIO_f_base64());
  if (memory == nullptr || filter == nullptr) {
    BIO_free(memory);
    BIO_free(filter);
    return false;
  }
  // The joined text has no line breaks, which the filter would otherwise expect.
  BIO_set_flags(filter, BIO_FLAGS_BASE64_NO_NL);
  BioChain chain(BIO_push(filter, memory));
  std::string decoded(expected, '\0');
  size_t got = 0;
  // One read may return fewer bytes than asked for.
  while (got < expected) {
    const int n = BIO_read(chain.get(), decoded.data() + got, static_cast<int>(expected - got));
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  if (got != expected) return false;
  out = std::move(decoded);
  return true;
}

}  // namespace zjexternal
