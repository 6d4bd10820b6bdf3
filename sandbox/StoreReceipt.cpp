/*
 * Turns a reported receipt into its transactions, or into nothing. The file is JSON within JSON:
 * read checks the signature over the payload's text first, and only then parses that text as a
 * document of its own.
 */
#include "sandbox/StoreReceipt.h"

#include "sandbox/Digests.h"
#include "sandbox/JsonText.h"

namespace sandbox {
namespace {

std::string textMember(const Json::Value& object, const char* name) {
  // A missing name reads as null and gives an empty string, as a number does; the value passed in
  // must be a JSON object.
  const Json::Value& v = object[name];
  return v.isString() ? v.asString() : std::string();
}

}  // namespace

std::optional<StoreReceipt> StoreReceipt::read(const std::string& reportedText, const std::string& key) {
  const auto file = fromBase64(reportedText);
  Json::Value document, payload;
  if (!file || !readStrictJson(*file, document) || !document.isObject() || !document["payload"].isString() ||
      !document["signature"].isString()) {
    return std::nullopt;
  }
  const std::string signature = document["signature"].asString();
  const std::string mac = hmacSha256(key, document["payload"].asString());
  const std::string expected = hexText(reinterpret_cast<const unsigned char*>(mac.data()), mac.size());
  if (!sameSign(signature, expected)) return std::nullopt;
  if (!readStrictJson(document["payload"].asString(), payload) || !payload.isObject() ||
      !payload["transactions"].isArray()) {
    return std::nullopt;
  }
  StoreReceipt receipt;
  receipt.bundleId = textMember(payload, "bundleId");
  for (const auto& entry : payload["transactions"]) {
    // Skipped without failing the receipt: three entries with one bare number among them give two
    // transactions.
    if (!entry.isObject()) continue;
    receipt.transactions.push_back({textMember(entry, "transactionId"), textMember(entry, "originalTransactionId"),
                                    textMember(entry, "productId"), textMember(entry, "purchaseDate")});
  }
  return receipt;
}

}  // namespace sandbox
