#pragma once
// The platform store's receipt as the operator's receipt service reads it. The application
// reports the receipt file in Base64; the file is the JSON document
//
//   {"payload":"<JSON text>","signature":"<HMAC-SHA256 of the payload's bytes, lower-case hex>"}
//
// whose payload is {"bundleId":..., "transactions":[{"transactionId":...,
// "originalTransactionId":..., "productId":..., "purchaseDate":...}, ...]}, signed under the
// store's receipt key (VELNORIA_STORE_RECEIPT_KEY, PeerSettings.h).
//
//   auto receipt = sandbox::StoreReceipt::read(text, peer::value(peer::kStoreReceiptKey));
//   if (receipt) ... receipt->transactions[0].productId
#include <optional>
#include <string>
#include <vector>

namespace sandbox {

struct StoreReceipt {
  struct Transaction {
    std::string transactionId, originalTransactionId, productId, purchaseDate;
  };
  std::string bundleId;
  std::vector<Transaction> transactions;

  // The receipt of a reported text; nullopt for a text that is no Base64, a file that is no
  // receipt document (strict JSON), and one whose signature does not hold under the key.
  static std::optional<StoreReceipt> read(const std::string& reportedText, const std::string& key);
};

}  // namespace sandbox
