#include <memory>

#include "member/core/ZjMemberRegistor.h"
#include "member/core/ZjPictureFile.h"
#include "member/core/ZjRegisteTasks.h"
#include "zjexternal/src/ZjOsProperty.h"
#include "zjexternal/src/ZjUtils.h"

namespace zjmember {

ZjVerifyProtocolTask::~ZjVerifyProtocolTask() {
  // Cancelled before or during its run, or dropped unrun: the pending request ends here.
  core_->clearPictureRequestPending(getId());
}

ZjRegisteParams ZjVerifyProtocolTask::params() const {
  ZjRegisteParams p;
  p.add("from", core_->getFrom()).add("size", inputs_.size);
  addCommonParams(p, core_->commonParams());
  return p;
}

void ZjVerifyProtocolTask::run() {
  if (isCancelled()) return;
  std::string documents;
  {
    std::unique_ptr<zjexternal::ZjOsProperty> os(zjexternal::createOsProperty());
    documents = os->getDocumentsPath();
  }
  int64_t elapsedMs = 0;
  std::string path;
  {
    // A picture not installed is removed before anyone hears of the outcome.
    ZjPictureFile picture(zjexternal::appendPath(documents, kVerifyPictureFileName));
    int64_t status = 0;
    std::string cookie;
    {
      zjexternal::ZjHttpResFile response(picture.temporaryPath());
      zjexternal::ZjHttpReq request(queryUrl());
      status = transfer(request, response, elapsedMs);
      response.finish();
      cookie = response.getHeader("Set-Cookie");
    }
    if (isCancelled()) return;
    if (status == 200 && picture.install()) {
      core_->setPictureKeyAndType(extractCookieValue(cookie, "VERIFY_KEY"),
                                  extractCookieValue(cookie, "VERIFY_TYPE"));
      path = picture.path();
    }
  }
  // Before the listeners hear it, so that a request made on their word is taken.
  core_->clearPictureRequestPending(getId());
  core_->notifyVerifyProtocolResult(path, elapsedMs);
  setState(zjtasks::ZjTaskFinished);
}

}  // namespace zjmember
