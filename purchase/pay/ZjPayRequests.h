#pragma once
// The pay service's requests, one small class each: its parameters (filled by the task that
// sends it), the text of the request, and the decoding of its answer (status and body) into a
// ZjPayAnswer.
//
//   zjpay::ZjProductIdRequest request;
//   request.userId = "42";
//   request.buyType = 0;
//   request.vastype = 5;
//   zjpay::preparePayRequest(httpRequest, request.url(zjpay::ZjPayEndpoints::fromSettings(), source));
//   ... perform ...
//   zjpay::ZjPayAnswer answer = request.readAnswer(response.getResponseCode(), response.getBody());
//
// Every query value is percent-encoded as it goes out (RFC 3986 unreserved characters stay as
// they are); the signs cover the values as given. Numbers go as decimal text.
//
// Answers: an HTTP status other than 200 gives -10 "网络错误" and no fields; a JSON text that does
// not parse -11 "parse json error!" and no fields; a JSON object without a usable "ret" -12,
// with the message and fields still read. Members are read only when present with the JSON
// type named below; a member of another type reads as absent. Where a request's message is
// "msg", an answer without a text "msg" hands on the message of its code.
#include <cstdint>
#include <string>

#include "purchase/pay/ZjPayProtocol.h"

namespace zjpay {

// 1. The store's product ids: "getprice/?payway=apple", JSONP. Fields: "product" as JSON text
// (any JSON type); no message.
class ZjProductIdRequest {
 public:
  std::string userId;       // optional
  std::string accessToken;  // optional
  int32_t buyType = 0;      // 0 new purchase, 1 upgrade
  int32_t vastype = 0;

  std::string url(const ZjPayEndpoints& endpoints, const std::string& source) const;
  ZjPayAnswer readAnswer(int64_t httpStatus, const std::string& body) const;
};

// 2. A price list: "getprice/?", JSONP. Fields: the integers "flag", "actpay", "tdays" and the
// numbers "monthprice", "dismonthprice", "discount", "autopayprice", "price", "nprice",
// "mprice", "hprice", "sprice" as text; the texts "ndays", "mdays", "hdays", "sdays"; "product"
// as JSON text; "prize" as JSON text when it is an object, as text when it is a number. No
// message.
class ZjPriceListRequest {
 public:
  std::string userId;       // optional
  std::string accessToken;  // optional
  int32_t buyType = 0;
  int32_t vastype = 0;
  std::string payWay;

  std::string url(const ZjPayEndpoints& endpoints, const std::string& source) const;
  ZjPayAnswer readAnswer(int64_t httpStatus, const std::string& body) const;
};

// 3. An order of a signed-in user, for the store or a pay channel: "order/?userid=", JSONP.
// Message "msg". Order fields: the texts "userid", "msg", "orderid"; "ext" by platform type
// (store: the text "ext" in the order fields; WeChat with code 0: the text members "appId",
// "partnerId", "prepayId", "nonceStr", "timeStamp", "packageValue", "sign" of the object "ext"
// in the extension fields; Alipay: the text "ext" in the extension fields).
class ZjBuyOrderRequest {
 public:
  int32_t platformType = ZjPayPlatformStore;  // 0, 1 or 2; any other sends and reads as 0
  std::string userId;
  std::string accessToken;  // optional
  std::string productId;    // store orders
  std::string payWay;
  int32_t vastype = 0;
  int32_t months = 0;
  std::string paySource;  // "referfrom", optional
  std::string paramOne;   // WeChat
  std::string paramTwo;   // Alipay
  std::string extOne;     // optional
  std::string extTwo;     // optional

  std::string url(const ZjPayEndpoints& endpoints, const std::string& source, const std::string& clientVersion) const;
  ZjPayAnswer readAnswer(int64_t httpStatus, const std::string& body) const;
};

// 4. A monthly sign-up order: "order/?userid=", JSONP. Message "msg"; order fields as for 3;
// the text "ext" (the sign-up page's address) in the extension fields.
class ZjMonthlyOrderRequest {
 public:
  int32_t platformType = 0;  // 21 WeChat, 22 Alipay; others send no month and no other2
  std::string userId;
  std::string sessionId;    // optional
  std::string accessToken;  // optional
  std::string payWay;
  int32_t vastype = 0;
  int32_t months = 0;
  std::string paySource;  // optional
  std::string paramTwo;
  std::string backUrl;  // optional

  std::string url(const ZjPayEndpoints& endpoints, const std::string& source, const std::string& clientVersion) const;
  ZjPayAnswer readAnswer(int64_t httpStatus, const std::string& body) const;
};

// 5. A package order, bound to the device instead of a user: "order/?", JSONP. Message "msg";
// order fields: the texts "userid", "msg", "orderid" (the package order id) and "ext" ("orderid="
// and the pay order id).
class ZjDeviceOrderRequest {
 public:
  std::string deviceId;
  std::string productId;
  std::string payWay = "apple";
  int32_t vastype = 0;
  std::string other2 = "1";
  std::string paySource;  // optional

  std::string url(const ZjPayEndpoints& endpoints, const std::string& source, const std::string& clientVersion) const;
  ZjPayAnswer readAnswer(int64_t httpStatus, const std::string& body) const;
};

// 6. An upgrade order for the remaining days: "upgrade/?userid=", JSONP. Answer as for 3.
class ZjUpgradeOrderRequest {
 public:
  int32_t platformType = ZjPayPlatformStore;  // 1 sends other1, 2 other2, any other neither
  std::string userId;
  std::string accessToken;  // optional
  std::string payWay;
  int32_t vastype = 0;
  int32_t days = 0;
  std::string paySource;  // optional
  std::string paramOne;
  std::string paramTwo;

  std::string url(const ZjPayEndpoints& endpoints, const std::string& source, const std::string& clientVersion) const;
  ZjPayAnswer readAnswer(int64_t httpStatus, const std::string& body) const;
};

// 7. The user's orders: "getOrder/?userid=", JSONP. Message "msg" (empty without it, the code's
// message only for -10 and -11); fields: "data" as JSON text.
class ZjOrderListRequest {
 public:
  std::string userId;
  std::string payWay = "apple";

  std::string url(const ZjPayEndpoints& endpoints, const std::string& source) const;
  ZjPayAnswer readAnswer(int64_t httpStatus, const std::string& body) const;
};

// 8. Whether the user has bought in the store: "isSuccOrder/?userid=", plain JSON. Message
// "msg"; the integer "data" as the purchase flag (-1 when absent or when the answer failed).
class ZjIsHaveAppleBuyRequest {
 public:
  std::string userId;
  std::string payWay = "apple";

  std::string url(const ZjPayEndpoints& endpoints, const std::string& source) const;
  ZjPayAnswer readAnswer(int64_t httpStatus, const std::string& body) const;
};

// 9. Credits a package order to a user: "usedOrder/?userid=", plain JSON, signed. Message
// "msg"; no fields.
class ZjRechargeRequest {
 public:
  std::string userId;
  std::string packageOrderId;
  std::string deviceId;

  // The sign of the four pairs in the order of their keys, then the recharge sign constant:
  // MD5 hex of "deviceId=" D "&orderid=" O "&timestamp=" T "&userid=" U and the constant.
  std::string sign(int64_t timestamp, const std::string& signConstant) const;
  // With the timestamp (seconds since 1970) and the constant of VELNORIA_PAY_RECHARGE_SIGN.
  std::string url(const ZjPayEndpoints& endpoints, int64_t timestamp) const;
  ZjPayAnswer readAnswer(int64_t httpStatus, const std::string& body) const;
};

// 10. Whether the user has a monthly sign-up: "monthQuerysign/?userid=" on the channel-pay base,
// JSONP; "ret" may be a decimal text. Message "msg"; the text "status" ("NORMAL": signed up).
class ZjCheckSignMonthlyRequest {
 public:
  std::string userId;
  std::string sessionId;  // sent even when empty
  std::string payWay;
  int32_t vastype = 0;

  std::string url(const ZjPayEndpoints& endpoints, const std::string& source, const std::string& clientVersion) const;
  ZjPayAnswer readAnswer(int64_t httpStatus, const std::string& body) const;
};

// 11. Cancels a monthly sign-up: "monthUnsign/?userid=" on the channel-pay base, JSONP; "ret"
// may be a decimal text. Message "msg"; no fields.
class ZjUnsignMonthlyRequest {
 public:
  std::string userId;
  std::string sessionId;
  std::string payWay;
  int32_t vastype = 0;

  std::string url(const ZjPayEndpoints& endpoints, const std::string& source, const std::string& clientVersion) const;
  ZjPayAnswer readAnswer(int64_t httpStatus, const std::string& body) const;
};

// 12. Reports a store receipt: a form POST to the receipt endpoint. With status 200 the code is
// 200, the message empty and the whole body is the field "zjresult" ("<zjresult>Y</zjresult>"
// accepted, "<zjresult>N</zjresult>" refused); any other status -10.
class ZjReceiptReportRequest {
 public:
  std::string receipt;  // the receipt text (Base64)
  std::string payOrderId;
  std::string transactionId;  // may be empty

  // MD5 hex of "orderId=" O "&transactionId=" T "&version=1.0.1" and the constant.
  std::string sign(const std::string& signConstant) const;
  // "orderId=", "&transactionId=", "&version=1.0.1", "&receiptData=" with every byte of the
  // receipt but ASCII letters and digits as "%XX", "&signMsg=" and the sign under the constant
  // of VELNORIA_PAY_RECEIPT_SIGN.
  std::string body() const;
  // Sets the endpoint, the body and the user agent.
  void prepare(zjexternal::ZjHttpReqPostString& request, const ZjPayEndpoints& endpoints) const;
  ZjPayAnswer readAnswer(int64_t httpStatus, const std::string& body) const;
};

}  // namespace zjpay
