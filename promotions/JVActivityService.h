#pragma once
// The activity-list service: made with the plain initialiser and given a delegate (not kept).
// For now it only holds its delegate; the request comes with the activity pages.
#include <memory>

#include "platform/core/Values.h"

// The delegate's two required callbacks, by message name: the reply, or the error.
struct JVActivityServiceDelegate {
  static constexpr char finishRequestWithData[] = "finishRequestWithData:";
  static constexpr char finishRequestWithError[] = "finishRequestWithError:";
};

class JVActivityService : public NSObject {
  VELNORIA_OBJECT(JVActivityService, NSObject)
 public:
  JVActivityService() = default;
  Id delegate() const { return delegate_.lock(); }
  void setDelegate(const Id& delegate) { delegate_ = delegate; }

 private:
  WeakId delegate_;
};
