#include "service/NSDate+categories.h"

#include <mutex>

#include "platform/core/NSDateFormatter.h"

namespace NSDatecategories {

std::string stringWithFormat(const NSDate& receiver, const std::string& format) {
  static std::mutex lock;
  static std::shared_ptr<NSDateFormatter> formatter;
  std::lock_guard<std::mutex> g(lock);  // setting the pattern and formatting are one step
  if (!formatter) formatter = std::make_shared<NSDateFormatter>();
  formatter->setDateFormat(format);
  return formatter->stringFromDate(NSDate::dateWithTimeIntervalSince1970(receiver.timeIntervalSince1970()));
}

}  // namespace NSDatecategories
