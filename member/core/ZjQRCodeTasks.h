#pragma once
// The member core's two requests to the QR-code sign-in server (kQRURL): the channel id of a QR
// image this handset shows, and the image itself. Each is one plain GET with a client of its
// own; cancelling aborts the transfer in progress from any thread.
//
//   core->requestQRCodeChannelId();           // listener: onQRCodeChannelIdResult(200, "c0ffee")
//   core->requestQRCodeImage("c0ffee");       // listener: onQRCodeImageResult(0, ".../qrCode_Image.jpg")
#include <cstdint>
#include <memory>
#include <string>

#include "zjexternal/src/ZjHttp.h"
#include "zjtasks/ZjTask.h"

namespace zjmember {

class ZjMember;

// The picture's fixed name in the Documents folder.
inline constexpr const char* kQRCodeImageFileName = "qrCode_Image.jpg";
// The channel result when the server gave none (no HTTP 200, not JSON, no "result").
inline constexpr int32_t kQRCodeNoResult = 100;
// The image results: 0 the picture is in place, 1 it is not.
inline constexpr int32_t kQRCodeImageOk = 0;
inline constexpr int32_t kQRCodeImageFailed = 1;

// The server's base address when it is an HTTPS URL; "" otherwise (nothing is sent then).
std::string qrCodeServerBase();

class ZjQRCodeTask : public zjtasks::ZjTask {
 public:
  ~ZjQRCodeTask() override;
  void cancel() override;

 protected:
  explicit ZjQRCodeTask(ZjMember* member);
  bool isCancelled() const { return getState() == zjtasks::ZjTaskCancelled; }

  ZjMember* const member_;
  std::unique_ptr<zjexternal::ZjHttp> http_;
};

// "/uuid?business=<type>&term=client": JSON "result" (integer) and "channel" (text).
class ZjQRCodeChannelIdTask : public ZjQRCodeTask {
 public:
  explicit ZjQRCodeChannelIdTask(ZjMember* member) : ZjQRCodeTask(member) {}
  void run() override;
};

// "/qrlogin.png?tbusiness=<type>&term=client&ch=<channel>&tversion=1.1.12.53": the picture
// goes to a temporary file and replaces "qrCode_Image.jpg" only after a whole HTTP 200 answer.
class ZjQRCodeImageTask : public ZjQRCodeTask {
 public:
  ZjQRCodeImageTask(ZjMember* member, std::string channelId)
      : ZjQRCodeTask(member), channelId_(std::move(channelId)) {}
  void run() override;

 private:
  const std::string channelId_;
};

}  // namespace zjmember
