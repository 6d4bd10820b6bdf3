#pragma once
// The registration facade: the application's entry to the registration SDK. It owns the native
// registration core (member/core/ZjMemberRegistor.h), hands each request to it, and brings every
// result back to the main thread as a message to its one weak delegate, which adopts
// ZjMemberRegisteEvents (every method optional, answered by message name). The delegate is read
// when a result is delivered, so a result goes to whoever is the delegate then.
//
//   auto registor = ZjMemberRegistorIosAdapter::instance();
//   registor->initZJMemberRegisteFrom(75, "velnoria_ios");
//   registor->setRegiste_delegate(screen);
//   registor->checkBind("13800000000");   // later: screen's "onCheckBindResult:bind:errorMsg:"
//
// Every operation runs on the main thread. Requests return NO (0) only when no core exists (or a
// required argument is missing); YES means handed to the core, not accepted by it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "member/core/ZjMemberRegisteListener.h"
#include "platform/core/Values.h"

namespace zjmember {
class ZjMemberRegistor;
}

// The delegate's protocol: message names, every one optional. Integers arrive as NSNumber,
// texts as NSString, user information as an NSDictionary of texts (empty, never nil, unless the
// result is 200 or 201).
struct ZjMemberRegisteEvents {
  // (int result, int bind, NSString errorMsg)
  static constexpr char onCheckBindResultBindErrorMsg[] = "onCheckBindResult:bind:errorMsg:";
  // (int result, int need, NSString errorMsg)
  static constexpr char onCheckNeedVerifyCodeResultNeedErrorMsg[] = "onCheckNeedVerifyCodeResult:need:errorMsg:";
  // (int result, NSString errorMsg)
  static constexpr char onChangePasswordResultErrorMsg[] = "onChangePasswordResult:errorMsg:";
  // (int result, NSString errorMsg): no request answers through it.
  static constexpr char onCheckPassWordResultErrorMsg[] = "onCheckPassWordResult:errorMsg:";
  // (int result, int strength, NSString errorMsg)
  static constexpr char onCheckPassWordStrengthResultStrengthErrorMsg[] =
      "onCheckPassWordStrengthResult:strength:errorMsg:";
  // (NSString path of the picture; empty when the download failed)
  static constexpr char onVerifyProtocolResult[] = "onVerifyProtocolResult:";
  // (int result, NSString errorMsg)
  static constexpr char onSendSmsResultErrorMsg[] = "onSendSmsResult:errorMsg:";
  // (int result, NSDictionary userInfo, NSString errorInfo): phone and user-name registrations.
  static constexpr char onRegisteResultUserInfoErrorInfo[] = "onRegisteResult:userInfo:errorInfo:";
  static constexpr char onEmailRegisteResultUserInfoErrorInfo[] = "onEmailRegisteResult:userInfo:errorInfo:";
  static constexpr char onDeviceIdRegisteResultUserInfoErrorInfo[] = "onDeviceIdRegisteResult:userInfo:errorInfo:";
};

class ZjMemberRegistorIosAdapter : public NSObject {
  VELNORIA_OBJECT(ZjMemberRegistorIosAdapter, NSObject)
  struct Passkey {
    explicit Passkey() = default;
  };

 public:
  // The core's listener: copies each result on the worker thread and queues its delivery on the
  // main queue, where the shared facade's delegate at that moment gets it. It keeps no pointer
  // to the facade.
  class RegisteListener : public zjmember::ZjMemberRegisteListener {
   public:
    void onCheckBindResult(int32_t result, int32_t bind, const std::string& message) override;
    void onCheckPassWordResult(int32_t result, const std::string& message) override;
    void onCheckNeedVerifyCodeResult(int32_t result, int32_t need, const std::string& message) override;
    void onChangePasswordResult(int32_t result, const std::string& message) override;
    void onCheckPassWordStrengthResult(int32_t result, int32_t strength, const std::string& message) override;
    void onVerifyProtocolResult(const std::string& path) override;
    void onSendSmsResult(int32_t result, const std::string& message) override;
    void onRegisteResult(int32_t result, const zjmember::ZjRegisteResultMap& userInfo,
                         const std::string& message) override;
    void onEmailRegisteResult(int32_t result, const zjmember::ZjRegisteResultMap& userInfo,
                              const std::string& message) override;
    void onDeviceIdRegisteResult(int32_t result, const zjmember::ZjRegisteResultMap& userInfo,
                                 const std::string& message) override;
  };

  // The shared facade, created on the first call and kept for the process; never null.
  static std::shared_ptr<ZjMemberRegistorIosAdapter> instance();
  explicit ZjMemberRegistorIosAdapter(Passkey);
  // Stops and deletes a core still running.
  ~ZjMemberRegistorIosAdapter() override;

  // "1.1.12.54".
  static std::string VERSION();

  // ---- life cycle
  // Without a core: creates one, registers the listener, hands it the bundle identifier and
  // starts it (business type, from, the bundle version and display name, the vendor
  // identifier). With one: nothing (the first values stay).
  void initZJMemberRegisteFrom(std::int64_t businessType, const std::string& from);
  // With a core: removes the listener, stops the core (waiting for a task that still runs) and
  // deletes it. Without one: nothing.
  void uninitZjMemberRegiste();

  // ---- the delegate (held weakly)
  Id registe_delegate() const { return delegate_.lock(); }
  void setRegiste_delegate(const Id& delegate) { delegate_ = delegate; }

  // ---- requests
  bool checkBind(const std::string& account);
  // An empty operation: always NO, nothing posted.
  bool checkPassword(const std::string& password);
  bool checkIsNeedVerifyCode();
  // 1 when posted, 0 without a core.
  std::int64_t checkPassWordStrength(const std::string& password);
  // While an earlier picture request runs the core drops the new one; still YES.
  bool getVerifyCode(const std::string& size);
  bool getVerifyCode();
  bool sendSmsType(const std::string& mobile, std::int64_t type);
  // NO when the code is nil or empty; a nil key or type goes as the empty text (the core then
  // uses the kept ones).
  bool sendSmsTypeVerifyCodeVerifyKeyVerifyType(const std::string& mobile, std::int64_t type,
                                                const std::optional<std::string>& verifyCode,
                                                const std::optional<std::string>& verifyKey,
                                                const std::optional<std::string>& verifyType);
  bool registeWithPhonePhoneCode(const std::string& mobile, const std::string& phoneCode);
  bool registeWithPhonePasswordPhoneCode(const std::string& mobile, const std::string& password,
                                         const std::string& phoneCode);
  bool registWithUsernamePasswordVerifyCodeVerifyKeyVerifyType(const std::string& userName, const std::string& password,
                                                               const std::optional<std::string>& verifyCode,
                                                               const std::optional<std::string>& verifyKey,
                                                               const std::optional<std::string>& verifyType);
  bool registeWithEmailPasswordVerifyCodeVerifyKeyVerifyType(const std::string& email, const std::string& password,
                                                             const std::string& verifyCode,
                                                             const std::optional<std::string>& verifyKey,
                                                             const std::optional<std::string>& verifyType);
  bool registeByDeviceIdPkgOrderId(const std::string& packageOrderId);
  bool changePasswordUidSessionId(const std::string& newPassword, const std::string& userId,
                                  const std::string& sessionId);
  // Cancels every task of the core.
  bool cancel();

 private:
  RegisteListener m_RegisteListener;
  zjmember::ZjMemberRegistor* core_ = nullptr;  // owned; m_Member_registor
  std::weak_ptr<NSObject> delegate_;            // registe_delegate
};
