#pragma once
// What the pay core tells its listeners: one callback per kind of answer, called on the core's
// worker thread. Every argument is passed by value, so each listener gets copies of its own.
// Codes are the pay result codes of ZjPayProtocol.h; field maps hold the answer's fields.
#include <cstdint>
#include <string>

#include "purchase/pay/ZjPayProtocol.h"

namespace zjpay {

class ZjPayListener {
 public:
  virtual ~ZjPayListener() = default;

  // The store's product ids ("product").
  virtual void onReqProductIdResult(int32_t code, ZjPayFieldMap fields, std::string message) = 0;
  virtual void onReqPriceListResult(int32_t code, ZjPayFieldMap fields, std::string message) = 0;
  virtual void onReqUpgradePriceListResult(int32_t code, ZjPayFieldMap fields, std::string message) = 0;
  // A store order; the order fields carry the request's "productId".
  virtual void onGenerateAppleOrderResult(int32_t code, ZjPayFieldMap orderFields, std::string message) = 0;
  // A pay channel's order, or a monthly sign-up order (platform type 1, 2, 21 or 22).
  virtual void onGenerateOrderResult(int32_t code, ZjPayFieldMap orderFields, ZjPayFieldMap extFields,
                                     std::string message, int32_t platformType) = 0;
  // A package order; the order fields carry the request's "productId".
  virtual void onGenerateDeviceOrderResult(int32_t code, ZjPayFieldMap orderFields, std::string message) = 0;
  virtual void onRechargeUseridResult(int32_t code, std::string message, std::string packageOrderId) = 0;
  // code 200 (the body in "zjresult") or -10.
  virtual void onReportReceiptResult(int32_t code, ZjPayFieldMap fields, std::string message,
                                     std::string payOrderId) = 0;
  virtual void onReqOrderListResult(int32_t code, ZjPayFieldMap fields, std::string message) = 0;
  // purchaseFlag: the answer's "data", -1 when it gave none.
  virtual void onReqIsHaveAppleBuyResult(int32_t code, int32_t purchaseFlag, std::string message) = 0;
  virtual void onCheckSignMonthlyResult(int32_t code, int32_t platformType, std::string message,
                                        std::string status) = 0;
  virtual void onInnerCheckSignMonthlyResult(int32_t code, int32_t platformType, std::string message,
                                             std::string status) = 0;
  virtual void onUnsignMonthlyResult(int32_t code, std::string message) = 0;
};

}  // namespace zjpay
