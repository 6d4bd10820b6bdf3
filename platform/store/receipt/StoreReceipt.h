#pragma once
// The platform store's receipt: the one file in which the store lists the application's
// purchases, written by the store stand-in (StoreKit.h) and verified by the operator's receipt
// service (the sandbox). The file is a JSON document
//
//   {"payload":"<JSON text>","signature":"<HMAC-SHA256 of the payload's bytes, lower-case hex>"}
//
// whose payload is the JSON text of {"bundleId":..., "transactions":[{"transactionId":...,
// "originalTransactionId":..., "productId":..., "purchaseDate":...}, ...]}, signed under the
// store's receipt key (the setting VELNORIA_STORE_RECEIPT_KEY, a placeholder by default). The
// application reports the file's bytes in Base64.
//
// This library stands on OpenSSL and JsonCpp only, so the sandbox reads the same format.
#include <optional>
#include <string>
#include <vector>

namespace platform::store {

// The bytes of a Base64 text (padded, without line breaks); nullopt for any other text: the
// length a multiple of four, and "=" only as the padding at the end, at most two.
std::optional<std::string> fromBase64(const std::string& text);

struct StoreTransaction {
  std::string transactionId;
  std::string originalTransactionId;  // empty for a first purchase
  std::string productId;
  std::string purchaseDate;  // "yyyy-MM-dd HH:mm:ss", UTC
};

struct StoreReceipt {
  // The key's setting and its built-in value (a placeholder).
  static constexpr const char* kKeySetting = "VELNORIA_STORE_RECEIPT_KEY";
  static constexpr const char* kBuiltInKey = "0123456789abcdef0123456789abcdef";
  // The key in force: the setting's value when set and not empty, else the built-in one.
  static std::string key();

  std::string bundleId = "com.dorvik.velnoria";
  std::vector<StoreTransaction> transactions;

  // The receipt file's bytes, signed under the key.
  std::string file(const std::string& key = StoreReceipt::key()) const;
  // The receipt text the application reports: the file in Base64, without line breaks.
  std::string text(const std::string& key = StoreReceipt::key()) const;

  // The receipt of a file's bytes; nullopt when they are no receipt document or its signature
  // does not hold under the key.
  static std::optional<StoreReceipt> readFile(const std::string& bytes, const std::string& key = StoreReceipt::key());
  // The receipt of a reported text (Base64 of the file); nullopt as for readFile, and for a text
  // that is no Base64.
  static std::optional<StoreReceipt> read(const std::string& reportedText, const std::string& key = StoreReceipt::key());
};

}  // namespace platform::store
