/*
 * Fetches a channel id for a QR-code sign-in and then the picture for such a channel, each in a
 * task of its own posted by a ZjMember method. Both tasks begin with a failure result and replace
 * it only when every step has worked, so a missing server address, a failed transfer and an
 * unusable answer are all reported the same way. The picture is downloaded to a temporary file and
 * put under its fixed name only when complete.
 */
#include "member/core/ZjQRCodeTasks.h"

#include <utility>

#include "member/core/ZjJsonMembers.h"
#include "member/core/ZjMember.h"
#include "member/core/ZjMemberProtocol.h"
#include "member/core/ZjMemberSettings.h"
#include "member/core/ZjPictureFile.h"
#include "zjexternal/src/ZjHttpReq.h"
#include "zjexternal/src/ZjHttpRes.h"
#include "zjexternal/src/ZjOsProperty.h"
#include "zjexternal/src/ZjUtils.h"

namespace zjmember {

std::string qrCodeServerBase() {
  const std::string base = settings::value(settings::kQRURL);
  return base.rfind("https://", 0) == 0 ? base : "";
}

ZjQRCodeTask::ZjQRCodeTask(ZjMember* member) : member_(member), http_(zjexternal::createHttp()) {}

ZjQRCodeTask::~ZjQRCodeTask() = default;

void ZjQRCodeTask::cancel() {
  setState(zjtasks::ZjTaskCancelled);
  http_->cancel();
}

void ZjQRCodeChannelIdTask::run() {
  if (isCancelled()) return;
  int32_t result = kQRCodeNoResult;
  std::string channel;
  const std::string base = qrCodeServerBase();
  if (!base.empty()) {
    zjexternal::ZjHttpReq request(base + "/uuid?business=" + std::to_string(member_->getBusinessType()) +
                                  "&term=client");
    zjexternal::ZjHttpResString response;
    const bool completed = http_->perform(&request, &response);
    if (isCancelled()) return;
    ZjJsonValue json;
    if (completed && response.getResponseCode() == 200 && json.parse(response.body) && json.isObject()) {
      // The two members are read independently, so a result can arrive with an empty channel.
      result = int32Member(json, "result").value_or(kQRCodeNoResult);
      channel = stringMember(json, "channel").value_or("");
    }
  }
  member_->onQRCodeChannelIdResult(result, channel);
  setState(zjtasks::ZjTaskFinished);
}

void ZjQRCodeImageTask::run() {
  if (isCancelled()) return;
  std::string documents;
  {
    std::unique_ptr<zjexternal::ZjOsProperty> os(zjexternal::createOsProperty());
    documents = os->getDocumentsPath();
  }
  int32_t result = kQRCodeImageFailed;
  std::string path;
  const std::string base = qrCodeServerBase();
  if (!base.empty()) {
    // A picture not installed is removed before anyone hears of the outcome.
    ZjPictureFile picture(zjexternal::appendPath(documents, kQRCodeImageFileName));
    bool whole = false;
    {
      // The inner block ends the response, and with it the writing to the temporary file, before
      // install renames that file.
      zjexternal::ZjHttpResFile response(picture.temporaryPath());
      zjexternal::ZjHttpReq request(base + "/qrlogin.png?tbusiness=" + std::to_string(member_->getBusinessType()) +
                                    "&term=client&ch=" + zjexternal::percentEncode(channelId_) +
                                    "&tversion=" + kSdkVersion);
      // The path is tested first, so without a temporary file no request is sent.
      whole = !picture.temporaryPath().empty() && http_->perform(&request, &response) &&
              response.getResponseCode() == 200;
      response.finish();
    }
    // Leaving here destroys the picture object, which removes the download and leaves an earlier
    // picture in place.
    if (isCancelled()) return;
    if (whole && picture.install()) result = kQRCodeImageOk;
    // Set on failure too, so the path alone does not mean a new picture; the result tells.
    path = picture.path();
  }
  member_->onQRCodeImageResult(result, path);
  setState(zjtasks::ZjTaskFinished);
}

}  // namespace zjmember

namespace zjmember {

int64_t ZjMember::requestQRCodeChannelId() {
  requests_.check();
  // The value returned is the one postTask gives; the channel itself comes later, through
  // onQRCodeChannelIdResult.
  return postTask(new ZjQRCodeChannelIdTask(this));
}

int64_t ZjMember::requestQRCodeImage(const std::string& channelId) {
  requests_.check();
  return postTask(new ZjQRCodeImageTask(this, channelId));
}

}  // namespace zjmember
