#include "service/YJPrivateTools.h"

#include <utility>

#include "platform/core/NSDateFormatter.h"

namespace {
long long rowOf(const Id& element) {
  if (!element || !element->respondsToSelector("row")) return 0;
  return platform::integerValue(element->performSelector("row"));
}
}  // namespace

void YJPrivateTools::showMessage(const std::string& text) { (void)text; }

std::shared_ptr<NSMutableArray> YJPrivateTools::bubbleSort(const std::shared_ptr<NSMutableArray>& array) {
  if (!array) return array;
  auto& items = array->mutableItems();
  const std::size_t n = items.size();
  // Each pass runs from the end towards the front and leaves one more element fixed there.
  for (std::size_t fixed = 0; fixed + 1 < n; ++fixed) {
    bool exchanged = false;
    for (std::size_t j = n - 1; j > fixed; --j) {
      if (rowOf(items[j]) < rowOf(items[j - 1])) {
        std::swap(items[j], items[j - 1]);
        exchanged = true;
      }
    }
    if (!exchanged) break;
  }
  return array;
}

std::shared_ptr<NSMutableArray> YJPrivateTools::arrayInitOrRemove(const std::shared_ptr<NSMutableArray>& array) {
  if (!array) return NSMutableArray::make();
  array->removeAllObjects();
  return array;
}

std::string YJPrivateTools::getTimes() {
  NSDateFormatter formatter;
  formatter.setDateFormat("YY-MM-dd HHmmss");
  return formatter.stringFromDate(NSDate::date());
}
