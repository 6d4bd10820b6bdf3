#include "service/NSDate+categories.h"

#include "platform/home/SharedObject.h"
#include "platform/core/NSDateFormatter.h"

namespace NSDatecategories {

std::string stringWithFormat(const NSDate& receiver, const std::string& format) {
  static auto& shared = platform::SharedValue<std::shared_ptr<NSDateFormatter>>::make();
  // Setting the pattern and formatting are one step, under the value's lock.
  return shared.with([&](std::shared_ptr<NSDateFormatter>& formatter) {
    if (!formatter) formatter = std::make_shared<NSDateFormatter>();
    formatter->setDateFormat(format);
    return formatter->stringFromDate(NSDate::dateWithTimeIntervalSince1970(receiver.timeIntervalSince1970()));
  });
}

}  // namespace NSDatecategories
