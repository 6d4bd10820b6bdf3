/*
 * Maps a machine identifier to a model name and number. The manager's constructor copies the
 * constant rows into item objects, and lookups scan those objects rather than the constants, so a
 * list put in by setItems() is what later searches see. The mutex guards only the pointer: items()
 * hands out the stored array itself, and a change made through it shows in later lookups.
 */
#include "foundation/ZJUIDeviceHardwareItem.h"

#include <cstdlib>

#include "platform/home/SharedObject.h"

namespace {

struct Row {
  const char* type;
  const char* description;
  int value;
};

// Numbers neither follow the row order nor identify a single row: "iPad1,2" has 23 between 18 and
// 20, and "iPad2,2" and "iPad2,4" share 19. Take the number from the row, never from its position.
constexpr Row kTable[] = {
    {"iPhone1,1", "iPhone 2G", 1},
    {"iPhone1,2", "iPhone 3G", 2},
    {"iPhone2,1", "iPhone 3GS", 3},
    {"iPhone3,1", "iPhone 4", 4},
    {"iPhone3,2", "iPhone 4", 4},
    {"iPhone3,3", "iPhone 4 (CDMA)", 5},
    {"iPhone4,1", "iPhone 4S", 6},
    {"iPhone5,1", "iPhone 5", 7},
    {"iPhone5,2", "iPhone 5 (GSM+CDMA)", 8},
    {"iPhone5,3", "iPhone 5C", 9},
    {"iPhone5,4", "iPhone 5C (GSM+CDMA)", 10},
    {"iPhone6,1", "iPhone 5S", 11},
    {"iPhone6,2", "iPhone 5S (GSM+CDMA)", 12},
    {"iPod1,1", "iPod Touch (1 Gen)", 13},
    {"iPod2,1", "iPod Touch (2 Gen)", 14},
    {"iPod3,1", "iPod Touch (3 Gen)", 15},
    {"iPod4,1", "iPod Touch (4 Gen)", 16},
    {"iPod5,1", "iPod Touch (5 Gen)", 17},
    {"iPad1,1", "iPad", 18},
    {"iPad1,2", "iPad 3G", 23},
    {"iPad2,1", "iPad 2 (WiFi)", 20},
    {"iPad2,2", "iPad 2", 19},
    {"iPad2,3", "iPad 2 (CDMA)", 21},
    {"iPad2,4", "iPad 2", 19},
    {"iPad2,5", "iPad Mini (WiFi)", 32},
    {"iPad2,6", "iPad Mini", 31},
    {"iPad2,7", "iPad Mini (GSM+CDMA)", 33},
    {"iPad3,1", "iPad 3 (WiFi)", 24},
    {"iPad3,2", "iPad 3 (GSM+CDMA)", 25},
    {"iPad3,3", "iPad 3", 22},
    {"iPad3,4", "iPad 4 (WiFi)", 27},
    {"iPad3,5", "iPad 4", 26},
    {"iPad3,6", "iPad 4 (GSM+CDMA)", 28},
    {"iPad4,1", "iPad Air", 29},
    {"iPad4,2", "iPad Air (GSM+CDMA)", 30},
    {"iPad4,4", "iPad Mini 2", 34},
    {"iPad4,5", "iPad Mini 2 (GSM+CDMA)", 35},
    {"i386", "Simulator", 36},
    {"x86_64", "Simulator", 36},
};

// The integer value of a number, or of the leading digits of a text.
std::int32_t intValue(const Id& v) {
  if (auto n = cast<NSNumber>(v)) return n->intValue();
  // Parsing stops at the first character that is not a digit, so "12abc" gives 12, and a text
  // without leading digits gives 0.
  if (auto s = cast<NSString>(v)) return static_cast<std::int32_t>(std::strtol(s->str().c_str(), nullptr, 10));
  return 0;
}

}  // namespace

std::shared_ptr<ZJUIDeviceHardwareItem> ZJUIDeviceHardwareItem::itemWithArray(const NSArray& array) {
  auto item = std::make_shared<ZJUIDeviceHardwareItem>();
  item->setHardwareType(platform::stringValue(array.objectAtIndex(0)));
  item->setHardwareDescription(platform::stringValue(array.objectAtIndex(1)));
  item->setHardwareValue(intValue(array.objectAtIndex(2)));
  return item;
}

ZJUIDeviceHardwareItemManager::ZJUIDeviceHardwareItemManager() : items_(NSMutableArray::make()) {
  for (const Row& r : kTable) {
    // The order must match the indexes read by itemWithArray(): for the first row "iPhone1,1"
    // becomes the type, "iPhone 2G" the description and 1 the value.
    auto row = NSArray::make({platform::str(r.type), platform::str(r.description), platform::num(r.value)});
    items_->addObject(ZJUIDeviceHardwareItem::itemWithArray(*row));
  }
}

std::shared_ptr<ZJUIDeviceHardwareItemManager> ZJUIDeviceHardwareItemManager::sharedInstance() {
  static auto& slot = platform::SharedObject<ZJUIDeviceHardwareItemManager>::make();
  return slot.get();
}

std::shared_ptr<ZJUIDeviceHardwareItem> ZJUIDeviceHardwareItemManager::itemOfHardwareTypeString(
    const std::string& hardwareType) const {
  // The lock is released once the pointer is copied, so the scan runs without it; the copy keeps
  // this list alive if setItems() swaps in another meanwhile.
  auto all = items();
  for (const Id& v : *all) {
    auto item = cast<ZJUIDeviceHardwareItem>(v);
    // Entries of another type are skipped, and the whole text must agree: "iPhone6" does not find
    // "iPhone6,1".
    if (item && item->hardwareType() == hardwareType) return item;
  }
  return nullptr;
}

std::shared_ptr<NSMutableArray> ZJUIDeviceHardwareItemManager::items() const {
  std::lock_guard<std::mutex> g(m_);
  // After setItems(nullptr) callers get a new empty array and can loop without a null test, but
  // what they add to it is not kept.
  return items_ ? items_ : NSMutableArray::make();
}

void ZJUIDeviceHardwareItemManager::setItems(std::shared_ptr<NSMutableArray> items) {
  std::lock_guard<std::mutex> g(m_);
  items_ = std::move(items);
}
