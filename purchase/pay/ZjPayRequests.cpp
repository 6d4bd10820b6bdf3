/*
 * Turns the values of twelve pay requests into URLs or a signed form body, and the raw HTTP
 * answers back into ZjPayAnswer; sending is left to the caller. The url methods chain keys onto a
 * ZjPayQuery, mostly through the shared helpers at the top, and the key order is fixed by the
 * order of the calls. The readAnswer methods pass status and body through the envelope, then copy
 * the members they know into the field maps. For orders the platform type steers both the last
 * keys of the URL and the place where "ext" ends up, so an answer should be read with the type
 * that was ordered. The receipt report has no JSON envelope and follows its own path.
 */
#include "purchase/pay/ZjPayRequests.h"

#include <memory>

#include "purchase/pay/ZjPaySettings.h"
#include "zjexternal/src/ZjCrypto.h"
#include "zjexternal/src/ZjUtils.h"

namespace zjpay {
namespace {

// The crypto object is made anew for each call and released on return, so no hashing state carries
// over.
std::string md5Hex(const std::string& text) {
  std::unique_ptr<zjexternal::ZjCrypto> crypto(zjexternal::createCrypto());
  return crypto->md5Hex(text);
}

// The message of an answer whose message is "msg": the text "msg", else the message of the code.
std::string msgOrCodeMessage(const ZjJsonValue& json, int32_t code) {
  // An empty "msg" still counts and gives an empty message. Only an absent or non-text one falls
  // back: code 1 without "msg" gives "无可升级订单".
  if (auto msg = members::text(json, "msg")) return *msg;
  return payResultMessage(code);
}

// The text member `name` of an answer object (or of an object in it) into the field of its name.
template <class Object>
void copyText(const Object& json, const char* name, ZjPayFieldMap& into) {
  // The two overloads of members::text let this serve both the whole answer and an object nested
  // in it. A missing or non-text member adds no key, so a reader of the map can tell absent from
  // empty.
  if (auto value = members::text(json, name)) into[name] = std::move(*value);
}

void copyJsonText(const ZjJsonValue& json, const char* name, ZjPayFieldMap& into) {
  // Takes a member of whatever JSON type; the field then holds JSON text that its reader has to
  // parse again.
  if (auto value = members::jsonText(json, name)) into[name] = std::move(*value);
}

// The envelope alone: the message is set for -10 and -11 only.
ZjPayEnvelopeResult readWithoutMessage(ZjPayAnswer& answer, int64_t httpStatus, const std::string& body) {
  // For a parsed answer the message stays empty, even when the service reports a failure code.
  // Callers that want "msg" must read it themselves or use readWithMessage.
  ZjPayEnvelopeResult envelopeResult = readPayEnvelope(httpStatus, body, ZjPayEnvelope::Jsonp);
  answer.code = envelopeResult.code;
  answer.message = envelopeResult.message;
  return envelopeResult;
}

// The keys of both "getprice/" requests after the pay way.
std::string priceQuery(ZjPayQuery query, const std::string& userId, int32_t buyType, int32_t vastype,
                       const std::string& accessToken, const std::string& source) {
  // The query comes in with the pay way already in it. With an empty user id and token, type 1,
  // vastype 2 and source "s", the start "getprice/?payway=apple" grows by
  // "&type=1&vastype=2&source=s&callback=callback".
  return query.addOptional("userid", userId)
      .add("type", buyType)
      .add("vastype", vastype)
      .addOptional("access_token", accessToken)
      .add("source", source)
      .addCallback()
      .text();
}

// The envelope, then "msg" as the message (the code's message without it). Null JSON for -10
// and -11, whose message is already set.
ZjPayEnvelopeResult readWithMessage(ZjPayAnswer& answer, int64_t httpStatus, const std::string& body,
                                    ZjPayEnvelope envelope, ZjPayRetForm retForm = ZjPayRetForm::Integer) {
  ZjPayEnvelopeResult envelopeResult = readPayEnvelope(httpStatus, body, envelope, retForm);
  answer.code = envelopeResult.code;
  // The null test comes first because -10 and -11 bring no JSON to look in. An answer with -12
  // does have JSON, so its "msg" is still used.
  answer.message = envelopeResult.json ? msgOrCodeMessage(*envelopeResult.json, answer.code) : envelopeResult.message;
  return envelopeResult;
}

// The answer of an order (requests 3, 4 and 6): "msg", the order fields, "ext" by platform type.
ZjPayAnswer readOrderAnswer(int64_t httpStatus, const std::string& body, int32_t platformType) {
  ZjPayAnswer answer;
  const ZjPayEnvelopeResult envelope = readWithMessage(answer, httpStatus, body, ZjPayEnvelope::Jsonp);
  if (!envelope.json) return answer;
  const ZjJsonValue& json = *envelope.json;
  // Copied whatever the result code is, so a refused order can still carry its ids and "msg" in
  // the fields.
  for (const char* name : {"userid", "msg", "orderid"}) copyText(json, name, answer.fields);
  switch (platformType) {
    case ZjPayPlatformWeChat:
      // For this type "ext" is an object whose members are copied one by one, and only when the
      // order succeeded. The pointer reaches into the parsed answer, which the envelope keeps
      // alive until the method returns. Members that are not JSON texts, such as a numeric
      // "timeStamp", are left out.
      if (const Json::Value* ext = answer.code == ZjPayResultSuccess ? members::object(json, "ext") : nullptr) {
        for (const char* name : {"appId", "partnerId", "prepayId", "nonceStr", "timeStamp", "packageValue", "sign"}) {
          copyText(*ext, name, answer.extFields);
        }
      }
      break;
    case ZjPayPlatformAlipay:
    case ZjPayPlatformWeChatMonthly:
    case ZjPayPlatformAlipayMonthly:
      // Here "ext" is a single text, kept whole under the key "ext" of the extension fields, and
      // it is copied for failed orders as well.
      copyText(json, "ext", answer.extFields);
      break;
    default:  // the store, and every kind that orders as the store does
      // Same key, other map: a caller of a store order finds "ext" among the order fields, and the
      // extension fields stay empty.
      copyText(json, "ext", answer.fields);
      break;
  }
  return answer;
}

// Requests 3 and 4 send the user id inside their path literal: "order/?userid=" and the id.
std::string withUserId(const std::string& base, const char* path, const std::string& userId) {
  // The id is encoded here because ZjPayQuery takes its start as it is. An empty id still leaves
  // "?userid=", which ends in "=", so the next key gets its "&".
  return base + path + "?userid=" + zjexternal::percentEncode(userId);
}

// The start of an order of a user (requests 3 and 4), up to "vastype".
ZjPayQuery orderQuery(const ZjPayEndpoints& endpoints, const std::string& userId, const std::string& accessToken,
                      const std::string& payWay, const std::string& source, const std::string& clientVersion,
                      const std::string& paySource, int32_t vastype) {
  // Returned unfinished: the caller adds the keys of its platform type and must close with
  // addCallback, since the answer is read as JSONP.
  ZjPayQuery query(withUserId(endpoints.phonePayBase, "order/", userId));
  query.addOptional("access_token", accessToken)
      .add("payway", payWay)
      .add("source", source)
      .add("clientVersion", clientVersion)
      .addOptional("referfrom", paySource)
      .add("vastype", vastype);
  return query;
}

// The sign-up query and cancellation (requests 10 and 11): the same keys on two paths.
std::string signUpQuery(const ZjPayEndpoints& endpoints, const char* path, const std::string& userId,
                        const std::string& sessionId, const std::string& payWay, int32_t vastype,
                        const std::string& source, const std::string& clientVersion) {
  // Session id, pay way and the rest are sent even when empty; nothing is optional here. The text
  // is copied out before the temporary query goes away.
  return ZjPayQuery(withUserId(endpoints.channelPayBase, path, userId))
      .add("sessionid", sessionId)
      .add("payway", payWay)
      .add("vastype", vastype)
      .add("source", source)
      .add("clientVersion", clientVersion)
      .addCallback()
      .text();
}

// Every byte but ASCII letters and digits as "%" and two upper-case hex digits.
std::string receiptEncode(const std::string& text) { return zjexternal::percentEncode(text, ""); }

}  // namespace

// ---- 1. product ids ----------------------------------------------------------------------

std::string ZjProductIdRequest::url(const ZjPayEndpoints& endpoints, const std::string& source) const {
  // The pay way is a literal in the start, so this request takes none from its caller.
  return priceQuery(ZjPayQuery(endpoints.phonePayBase + "getprice/?payway=apple"), userId, buyType, vastype,
                    accessToken, source);
}

ZjPayAnswer ZjProductIdRequest::readAnswer(int64_t httpStatus, const std::string& body) const {
  ZjPayAnswer answer;
  const ZjPayEnvelopeResult envelope = readWithoutMessage(answer, httpStatus, body);
  // "product" is kept as JSON text and is copied for every parsed answer, also when the code is a
  // failure.
  if (envelope.json) copyJsonText(*envelope.json, "product", answer.fields);
  return answer;
}

// ---- 2. price list -----------------------------------------------------------------------

std::string ZjPriceListRequest::url(const ZjPayEndpoints& endpoints, const std::string& source) const {
  // The start ends in "?", so "payway" follows without "&"; from there on the keys match those of
  // the product id request.
  return priceQuery(ZjPayQuery(endpoints.phonePayBase + "getprice/?").add("payway", payWay), userId, buyType, vastype,
                    accessToken, source);
}

ZjPayAnswer ZjPriceListRequest::readAnswer(int64_t httpStatus, const std::string& body) const {
  ZjPayAnswer answer;
  const ZjPayEnvelopeResult envelope = readWithoutMessage(answer, httpStatus, body);
  if (!envelope.json) return answer;
  const ZjJsonValue& json = *envelope.json;
  // Each group of names is read by the one JSON type expected for it, and a member of another type
  // leaves its field out. "flag":1 becomes "1", while "flag":"1" is skipped.
  for (const char* name : {"flag", "actpay", "tdays"}) {
    if (auto value = members::int32(json, name)) answer.fields[name] = zjexternal::intToString(*value);
  }
  for (const char* name :
       {"monthprice", "dismonthprice", "discount", "autopayprice", "price", "nprice", "mprice", "hprice", "sprice"}) {
    // Integers pass as well as reals, and both go through double on the way to text.
    if (auto value = members::number(json, name)) answer.fields[name] = zjexternal::doubleToString(*value);
  }
  // These day counts are expected as JSON texts, unlike "tdays" above, which must be an integer.
  for (const char* name : {"ndays", "mdays", "hdays", "sdays"}) copyText(json, name, answer.fields);
  copyJsonText(json, "product", answer.fields);
  // "prize" comes in two shapes under one key: an object is kept as JSON text, a number as its
  // decimal text. A reader of the field has to tell them apart, and any other type leaves it out.
  if (members::isObject(json, "prize")) {
    copyJsonText(json, "prize", answer.fields);
  } else if (auto prize = members::number(json, "prize")) {
    answer.fields["prize"] = zjexternal::doubleToString(*prize);
  }
  return answer;
}

// ---- 3. order of a signed-in user --------------------------------------------------------

std::string ZjBuyOrderRequest::url(const ZjPayEndpoints& endpoints, const std::string& source,
                                   const std::string& clientVersion) const {
  ZjPayQuery query = orderQuery(endpoints, userId, accessToken, payWay, source, clientVersion, paySource, vastype);
  // The meaning of "other1" and "other2" depends on the type. For Alipay "other2" is paramTwo
  // beside a separate "month", while for the store it is the number of months: product "p1" with 3
  // months gives "&other1=p1&other2=3".
  switch (platformType) {
    case ZjPayPlatformWeChat:
      query.add("month", months).add("other1", paramOne);
      break;
    case ZjPayPlatformAlipay:
      query.add("month", months).add("other2", paramTwo);
      break;
    case ZjPayPlatformStore:
      query.add("other1", productId).add("other2", months);
      break;
    default:  // the store's tail without a product id
      // "other1" is still sent, with an empty value, so the store's set of keys stays complete.
      query.add("other1", std::string()).add("other2", months);
      break;
  }
  return query.addOptional("ext1", extOne).addOptional("ext2", extTwo).addCallback().text();
}

ZjPayAnswer ZjBuyOrderRequest::readAnswer(int64_t httpStatus, const std::string& body) const {
  // Each type but WeChat and Alipay is folded into the store, matching the default branch of url.
  // Passed on unchanged, type 21 or 22 would have its "ext" put into the extension fields.
  const bool ordersAsStore = platformType != ZjPayPlatformWeChat && platformType != ZjPayPlatformAlipay;
  return readOrderAnswer(httpStatus, body, ordersAsStore ? ZjPayPlatformStore : platformType);
}

// ---- 4. monthly sign-up order ------------------------------------------------------------

std::string ZjMonthlyOrderRequest::url(const ZjPayEndpoints& endpoints, const std::string& source,
                                       const std::string& clientVersion) const {
  ZjPayQuery query = orderQuery(endpoints, userId, accessToken, payWay, source, clientVersion, paySource, vastype);
  // Both sign-up types send the same two keys; for another type neither is added and the rest of
  // the query stays the same.
  if (platformType == ZjPayPlatformWeChatMonthly || platformType == ZjPayPlatformAlipayMonthly) {
    query.add("month", months).add("other2", paramTwo);
  }
  return query.addOptional("bgurl", backUrl).addOptional("sessionid", sessionId).addCallback().text();
}

ZjPayAnswer ZjMonthlyOrderRequest::readAnswer(int64_t httpStatus, const std::string& body) const {
  // The type goes on unfolded, unlike in the buy order, so 21 and 22 get their "ext" text in the
  // extension fields.
  return readOrderAnswer(httpStatus, body, platformType);
}

// ---- 5. package order --------------------------------------------------------------------

std::string ZjDeviceOrderRequest::url(const ZjPayEndpoints& endpoints, const std::string& source,
                                      const std::string& clientVersion) const {
  // The order is tied to a device and not to an account: no user id or token is sent, and the
  // device id travels in "other4". "payway" is thus the first key after the "?".
  return ZjPayQuery(endpoints.phonePayBase + "order/?")
      .add("payway", payWay)
      .add("source", source)
      .add("clientVersion", clientVersion)
      .addOptional("referfrom", paySource)
      .add("vastype", vastype)
      .add("other1", productId)
      .add("other2", other2)
      .add("other4", deviceId)
      .addCallback()
      .text();
}

ZjPayAnswer ZjDeviceOrderRequest::readAnswer(int64_t httpStatus, const std::string& body) const {
  ZjPayAnswer answer;
  const ZjPayEnvelopeResult envelope = readWithMessage(answer, httpStatus, body, ZjPayEnvelope::Jsonp);
  if (!envelope.json) return answer;
  // "ext" goes into the order fields, as for a store order; the extension fields are not used.
  for (const char* name : {"userid", "msg", "orderid", "ext"}) copyText(*envelope.json, name, answer.fields);
  return answer;
}

// ---- 6. upgrade order --------------------------------------------------------------------

std::string ZjUpgradeOrderRequest::url(const ZjPayEndpoints& endpoints, const std::string& source,
                                       const std::string& clientVersion) const {
  // Works like the start of orderQuery but on its own path and with "tdays" after the pay way,
  // which is why the helper is not used here.
  ZjPayQuery query(withUserId(endpoints.phonePayBase, "upgrade/", userId));
  query.addOptional("access_token", accessToken)
      .add("payway", payWay)
      .add("tdays", days)
      .add("source", source)
      .add("clientVersion", clientVersion)
      .addOptional("referfrom", paySource)
      .add("vastype", vastype);
  // At most one of the two keys is sent, since the type can match only one test: "other2" for
  // Alipay, "other1" for WeChat. Other types send neither.
  if (platformType == ZjPayPlatformAlipay) query.add("other2", paramTwo);
  if (platformType == ZjPayPlatformWeChat) query.add("other1", paramOne);
  return query.addCallback().text();
}

ZjPayAnswer ZjUpgradeOrderRequest::readAnswer(int64_t httpStatus, const std::string& body) const {
  // Types other than the two channels are read as store orders, so their "ext" lands in the order
  // fields.
  const bool channel = platformType == ZjPayPlatformWeChat || platformType == ZjPayPlatformAlipay;
  return readOrderAnswer(httpStatus, body, channel ? platformType : ZjPayPlatformStore);
}

// ---- 7. order list -----------------------------------------------------------------------

std::string ZjOrderListRequest::url(const ZjPayEndpoints& endpoints, const std::string& source) const {
  return ZjPayQuery(withUserId(endpoints.phonePayBase, "getOrder/", userId))
      .add("payway", payWay)
      .add("source", source)
      .addCallback()
      .text();
}

ZjPayAnswer ZjOrderListRequest::readAnswer(int64_t httpStatus, const std::string& body) const {
  ZjPayAnswer answer;
  const ZjPayEnvelopeResult envelope = readWithoutMessage(answer, httpStatus, body);
  if (envelope.json) {
    // Only the service's own "msg": the list screen has its own text for a failure without one.
    answer.message = members::text(*envelope.json, "msg").value_or("");
    // The list stays JSON text under "data"; a parsed answer without it gives no such field.
    copyJsonText(*envelope.json, "data", answer.fields);
  }
  return answer;
}

// ---- 8. store purchase query -------------------------------------------------------------

std::string ZjIsHaveAppleBuyRequest::url(const ZjPayEndpoints& endpoints, const std::string& source) const {
  // No callback key is added, in step with readAnswer, which expects the plain JSON form. Changing
  // one side means changing the other.
  return ZjPayQuery(withUserId(endpoints.phonePayBase, "isSuccOrder/", userId))
      .add("payway", payWay)
      .add("source", source)
      .text();
}

ZjPayAnswer ZjIsHaveAppleBuyRequest::readAnswer(int64_t httpStatus, const std::string& body) const {
  ZjPayAnswer answer;
  const ZjPayEnvelopeResult envelope = readWithMessage(answer, httpStatus, body, ZjPayEnvelope::PlainJson);
  // The flag is read whatever the code is. A "data" that is missing, a text or beyond 32 bits
  // gives -1, the same value as after a failed request.
  if (envelope.json) answer.purchaseFlag = members::int32(*envelope.json, "data").value_or(-1);
  return answer;
}

// ---- 9. recharge -------------------------------------------------------------------------

std::string ZjRechargeRequest::sign(int64_t timestamp, const std::string& signConstant) const {
  // The signed text uses the raw values, not the percent-encoded ones, in the order deviceId,
  // orderid, timestamp, userid, and the constant follows without a separator. With "d1", "p1", 5,
  // "u1" and a constant "K" it is "deviceId=d1&orderid=p1&timestamp=5&userid=u1K".
  return md5Hex("deviceId=" + deviceId + "&orderid=" + packageOrderId +
                "&timestamp=" + zjexternal::longToString(timestamp) + "&userid=" + userId + signConstant);
}

std::string ZjRechargeRequest::url(const ZjPayEndpoints& endpoints, int64_t timestamp) const {
  // The one timestamp parameter is both sent and signed, so the two cannot differ. The URL lists
  // the keys in another order than the signed text, and only the latter matters to the hash.
  return ZjPayQuery(withUserId(endpoints.phonePayBase, "usedOrder/", userId))
      .add("orderid", packageOrderId)
      .add("deviceId", deviceId)
      .add("timestamp", zjexternal::longToString(timestamp))
      .add("sign", sign(timestamp, settings::value(settings::kRechargeSign)))
      .text();
}

ZjPayAnswer ZjRechargeRequest::readAnswer(int64_t httpStatus, const std::string& body) const {
  ZjPayAnswer answer;
  // Only code and message are of interest, so the returned envelope is dropped. A 703 without
  // "msg" ends with the text for unknown errors.
  readWithMessage(answer, httpStatus, body, ZjPayEnvelope::PlainJson);
  return answer;
}

// ---- 10. sign-up query -------------------------------------------------------------------

std::string ZjCheckSignMonthlyRequest::url(const ZjPayEndpoints& endpoints, const std::string& source,
                                           const std::string& clientVersion) const {
  return signUpQuery(endpoints, "monthQuerysign/", userId, sessionId, payWay, vastype, source, clientVersion);
}

ZjPayAnswer ZjCheckSignMonthlyRequest::readAnswer(int64_t httpStatus, const std::string& body) const {
  ZjPayAnswer answer;
  const ZjPayEnvelopeResult envelope =
      readWithMessage(answer, httpStatus, body, ZjPayEnvelope::Jsonp, ZjPayRetForm::IntegerOrText);
  // An absent status and an empty one look the same to the caller.
  if (envelope.json) answer.status = members::text(*envelope.json, "status").value_or("");
  return answer;
}

// ---- 11. sign-up cancellation ------------------------------------------------------------

std::string ZjUnsignMonthlyRequest::url(const ZjPayEndpoints& endpoints, const std::string& source,
                                        const std::string& clientVersion) const {
  return signUpQuery(endpoints, "monthUnsign/", userId, sessionId, payWay, vastype, source, clientVersion);
}

ZjPayAnswer ZjUnsignMonthlyRequest::readAnswer(int64_t httpStatus, const std::string& body) const {
  ZjPayAnswer answer;
  // The outcome is all in the code and the message; no fields are filled.
  readWithMessage(answer, httpStatus, body, ZjPayEnvelope::Jsonp, ZjPayRetForm::IntegerOrText);
  return answer;
}

// ---- 12. receipt report ------------------------------------------------------------------

std::string ZjReceiptReportRequest::sign(const std::string& signConstant) const {
  // Raw values again, then the constant directly after the version. The names and their order are
  // part of what is hashed, so they cannot be changed on this side alone.
  return md5Hex("orderId=" + payOrderId + "&transactionId=" + transactionId + "&version=" + kReceiptReportVersion +
                signConstant);
}

std::string ZjReceiptReportRequest::body() const {
  // The ids and the receipt are encoded because this is a form body, where a bare "+" would be
  // read as a space and "&" would end the value. The version and the hexadecimal hash hold no such
  // characters and go as they are. The signature is computed from the unencoded ids.
  return "orderId=" + zjexternal::percentEncode(payOrderId) +
         "&transactionId=" + zjexternal::percentEncode(transactionId) + "&version=" + kReceiptReportVersion +
         "&receiptData=" + receiptEncode(receipt) + "&signMsg=" + sign(settings::value(settings::kReceiptSign));
}

void ZjReceiptReportRequest::prepare(zjexternal::ZjHttpReqPostString& request, const ZjPayEndpoints& endpoints) const {
  // Sets URL, user agent and body but does not send; the caller starts the request.
  preparePayRequest(request, endpoints.receiptEndpoint);
  request.setBody(body());
}

ZjPayAnswer ZjReceiptReportRequest::readAnswer(int64_t httpStatus, const std::string& body) const {
  ZjPayAnswer answer;
  // This answer is not JSON, so readPayEnvelope is bypassed and the status test is repeated here
  // with the same code and message.
  if (httpStatus != 200) {
    answer.code = ZjPayResultNetworkError;
    answer.message = payResultMessage(ZjPayResultNetworkError);
    return answer;
  }
  // The code is 200 and not 0, so a test against ZjPayResultSuccess does not fit this request. It
  // says only that the service answered; the verdict is in "zjresult", which holds the body
  // unchanged, even when empty.
  answer.code = ZjPayResultReceiptAnswered;
  answer.fields["zjresult"] = body;
  return answer;
}

}  // namespace zjpay
