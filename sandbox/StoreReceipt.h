#pragma once
// The platform store's receipt as the sandbox's receipt service reads it: a JSON document
//
//   {"payload":"<JSON text>","signature":"<HMAC-SHA256 of the payload's bytes, lower-case hex>"}
//
// whose payload is the JSON text of {"bundleId":..., "transactions":[{"transactionId":...,
// "originalTransactionId":..., "productId":..., "purchaseDate":...}, ...]}, signed under the
// store's receipt key (VELNORIA_STORE_RECEIPT_KEY). The application reports the receipt file's
// bytes in Base64. The store stand-in writes receipts in this form; tests make them here.
#include <optional>
#include <string>
#include <vector>

namespace sandbox {

struct StoreTransaction {
  std::string transactionId;
  std::string originalTransactionId;  // empty for a first purchase
  std::string productId;
  std::string purchaseDate;  // "yyyy-MM-dd HH:mm:ss"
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

  // The receipt of a reported text; nullopt when it is no Base64 of a receipt document, or its
  // signature does not hold under the key.
  static std::optional<StoreReceipt> read(const std::string& reportedText, const std::string& key = StoreReceipt::key());
};

}  // namespace sandbox
