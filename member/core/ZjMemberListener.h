#pragma once
// What the member core tells about the outcome of its requests. Every call comes on the core's
// worker thread, with the calling core first; a listener that serves an interface hops to the
// main queue itself. A listener must not delete the core from inside a call.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "member/core/ZjMemberProtocol.h"
#include "member/core/ZjUserInfo.h"

namespace zjmember {

class ZjMember;

class ZjMemberListener {
 public:
  virtual ~ZjMemberListener() = default;

  // Every sign-in: password, stored credential, stored login key, session hand-over, token,
  // device. The error record is valid during the call.
  virtual void onLoginResult(ZjMember* member, int32_t result, const ZjLoginErrorInfo* error) = 0;
  // User information; the record is a copy taken when the result came.
  virtual void onUserInfoResult(ZjMember* member, int32_t result, const ZjUserInfo& userInfo) = 0;
  // Profile services.
  virtual void onReqCityListInfoResult(ZjMember* member, int32_t result, const std::string& cityList) = 0;
  virtual void onModifyUsrInfoResult(ZjMember* member, int32_t result, const std::string& tip) = 0;
  virtual void onReqRecmdUsrImageResult(ZjMember* member, const std::vector<std::map<std::string, std::string>>& images,
                                        int32_t result, const std::string& tip) = 0;
  virtual void onSetUsrSelectedImageResult(ZjMember* member, int32_t result, const std::string& tip) = 0;
  virtual void onSetUsrAvatarImageResult(ZjMember* member, int32_t result, const std::string& tip) = 0;
  // A sign-out (result always 0): type 0 asked by the application, 1 or 2 a keep-alive answer's
  // "shouldKick".
  virtual void onLogoutResult(ZjMember* member, int32_t result, int32_t logoutType) = 0;
  // Verification codes: the picture's path (empty on failure), the check's result.
  virtual void onVerifyCodeResult(ZjMember* member, const std::string& imagePath) = 0;
  virtual void onConfirmVerifyCodeResult(ZjMember* member, int32_t result, bool isPerConfirm) = 0;
  // Alipay's sign service and sign-in.
  virtual void onZhiFuBaoEncryptResult(ZjMember* member, int32_t result, const std::string& content,
                                       const std::string& signedContent) = 0;
  virtual void onZhiFuBaoDecryptResult(ZjMember* member, int32_t result) = 0;
  // Sign-ins through other account services.
  virtual void onWeiXinLoginResult(ZjMember* member, int32_t result) = 0;
  virtual void onWeiBoLoginResult(ZjMember* member, int32_t result) = 0;
  virtual void onQQLoginResult(ZjMember* member, int32_t result) = 0;
  virtual void onZhiFuBaoLoginResult(ZjMember* member, int32_t result) = 0;
  virtual void onXiaoMiBindOauthResult(ZjMember* member, int32_t result,
                                       const std::map<std::string, std::string>& oauthData) = 0;
  // QR-code sign-in.
  virtual void onQRCodeChannelIdResult(ZjMember* member, int32_t result, const std::string& channelId) = 0;
  virtual void onQRCodeImageResult(ZjMember* member, int32_t result, const std::string& image) = 0;
};

}  // namespace zjmember
