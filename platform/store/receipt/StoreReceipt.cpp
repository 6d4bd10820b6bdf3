/*
 * Builds and checks signed receipts. Writing goes from the fields to a compact JSON payload, then
 * to an HMAC over that payload's text, then to an outer JSON document, which text() wraps in
 * Base64. Reading takes the same path backwards and stops with nullopt at the first step that
 * fails. The signature covers the payload's exact text, so the payload travels as a string and is
 * verified before it is parsed.
 */
#include "platform/store/receipt/StoreReceipt.h"

#include <json/writer.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <memory>
#include <string_view>

#include "platform/home/Settings.h"
#include "platform/json/JsonReader.h"

namespace platform::store {
namespace {

std::string compactJson(const Json::Value& value) {
  Json::StreamWriterBuilder w;
  w["indentation"] = "";
  w["emitUTF8"] = true;
  return Json::writeString(w, value);
}

std::string hexText(const unsigned char* bytes, size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0x0f];
  }
  return out;
}

std::string hmacHex(const std::string& key, const std::string& bytes) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(bytes.data()),
       bytes.size(), out, &n);
  return hexText(out, n);
}

bool parse(const std::string& text, Json::Value& out) { return platform::json::read(text, out, {.maxDepth = 64}); }

// The lookup is on a const value, so a missing name adds nothing and reads as null; null and every
// other type that is no string become an empty string.
std::string textMember(const Json::Value& object, const char* name) {
  const Json::Value& v = object[name];
  return v.isString() ? v.asString() : std::string();
}

}  // namespace

std::optional<std::string> fromBase64(const std::string& text) {
  const size_t digits = text.find_last_not_of('=') + 1;  // 0 for a text of padding alone
  const size_t padding = text.size() - digits;
  // EVP_DecodeBlock skips white space around the text, so the characters are checked here first; a
  // "=" before the end fails this check too.
  if (text.empty() || text.size() % 4 != 0 || padding > 2 ||
      std::string_view(text).substr(0, digits).find_first_not_of(
          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/") != std::string_view::npos) {
    return std::nullopt;
  }
  std::string out(text.size() / 4 * 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  // For "QUI=" the decoder reports 3 bytes; the one padding sign leaves 2, "AB".
  out.resize(static_cast<size_t>(n) - padding);  // the padding decodes as zero bytes
  return out;
}

std::string StoreReceipt::key() {
  return platform::Settings::value(kKeySetting, kBuiltInKey);
}

std::string StoreReceipt::file(const std::string& key) const {
  Json::Value payload(Json::objectValue);
  payload["bundleId"] = bundleId;
  payload["transactions"] = Json::Value(Json::arrayValue);
  for (const auto& t : transactions) {
    Json::Value entry(Json::objectValue);
    entry["transactionId"] = t.transactionId;
    entry["originalTransactionId"] = t.originalTransactionId;
    entry["productId"] = t.productId;
    entry["purchaseDate"] = t.purchaseDate;
    payload["transactions"].append(entry);
  }
  Json::Value document(Json::objectValue);
  document["payload"] = compactJson(payload);
  // Signs the string just stored, the same one readFile hashes; writing the payload anew could
  // change its bytes and break the match.
  document["signature"] = hmacHex(key, document["payload"].asString());
  return compactJson(document);
}

std::string StoreReceipt::text(const std::string& key) const {
  const std::string bytes = file(key);
  // EVP_EncodeBlock also writes a closing NUL, hence the extra byte: 5 bytes of input need 4 * 2 +
  // 1 = 9, and n is 8.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

std::optional<StoreReceipt> StoreReceipt::read(const std::string& reportedText, const std::string& key) {
  auto bytes = fromBase64(reportedText);
  if (!bytes) return std::nullopt;
  return readFile(*bytes, key);
}

std::optional<StoreReceipt> StoreReceipt::readFile(const std::string& bytes, const std::string& key) {
  Json::Value document, payload;
  // isObject() comes before the lookups because JsonCpp rejects a lookup by name on an array or a
  // string.
  if (!parse(bytes, document) || !document.isObject() || !document["payload"].isString() ||
      !document["signature"].isString()) {
    return std::nullopt;
  }
  const std::string signature = document["signature"].asString();
  const std::string expected = hmacHex(key, document["payload"].asString());
  // The sizes are compared first because CRYPTO_memcmp reads expected.size() bytes from both
  // sides. Upper-case hex digits do not match.
  if (signature.size() != expected.size() || CRYPTO_memcmp(signature.data(), expected.data(), expected.size()) != 0) {
    return std::nullopt;
  }
  if (!parse(document["payload"].asString(), payload) || !payload.isObject() || !payload["transactions"].isArray()) {
    return std::nullopt;
  }
  StoreReceipt receipt;
  receipt.bundleId = textMember(payload, "bundleId");
  for (const auto& entry : payload["transactions"]) {
    // An entry that is no object is dropped and the rest are kept; an object lacking a member
    // stays, with that text empty.
    if (!entry.isObject()) continue;
    receipt.transactions.push_back(
        {textMember(entry, "transactionId"), textMember(entry, "originalTransactionId"), textMember(entry, "productId"),
         textMember(entry, "purchaseDate")});
  }
  return receipt;
}

}  // namespace platform::store
