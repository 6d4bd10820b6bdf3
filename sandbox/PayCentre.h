#pragma once
// The operator's pay-centre web pages and the Alipay cashier's pay pages, as the sandbox serves
// them (plain HTTP for the pay centre, as its peers speak; HTTPS for the cashier):
//
//   GET /login/verify2?clientoperationid=75&referfrom=..&userid=..&sessionid=..&bizno=..
//       a user id and session id of a live session of the member service: the pay-centre page
//       (the pages folder's "paycentre.html"); any other (none, unknown, ended): a redirect
//       (302) to "/login.html"
//   GET /login.html          the pay centre's sign-in page
//   GET /vip/paysucc.html    the page the pay centre shows after a payment
//   GET /h5/cashierPay.htm, /h5/cashierPayResultQuery.htm   (the cashier's listener) its pages
//
// The pay-centre page's script buys through the application's pay bridge, which the
// application installs under the name "VelnoriaPay": buy(payType, orderType, vasType, amount,
// userData) sends the bridge "sendMessage" with {orderType, vasType, month or tDays, referfrom}
// (the page's own pay source) and the function "onPayResult"; the outcomes are kept in the
// page's "payResults" ({code, message, name, userData} each), and a code 0 takes the page to
// "/vip/paysucc.html".
#include <string>

#include "sandbox/MemberService.h"
#include "sandbox/ScriptedServer.h"

namespace sandbox {

class PayCentre {
 public:
  static constexpr const char* kLoginPath = "/login/verify2";
  static constexpr const char* kLoginPagePath = "/login.html";
  static constexpr const char* kPaySuccessPath = "/vip/paysucc.html";
  static constexpr const char* kCashierPayPath = "/h5/cashierPay.htm";
  static constexpr const char* kCashierResultPath = "/h5/cashierPayResultQuery.htm";
  // The name the page looks for the application's pay bridge under.
  static constexpr const char* kBridgeName = "VelnoriaPay";

  explicit PayCentre(MemberService& members) : members_(members) {}
  PayCentre(const PayCentre&) = delete;
  PayCentre& operator=(const PayCentre&) = delete;

  // The pay centre's pages on `centre`, the cashier's on `cashier`.
  void attach(ScriptedServer& centre, ScriptedServer& cashier);

  Answer verify(const RecordedRequest& request);

 private:
  MemberService& members_;
};

}  // namespace sandbox
