#pragma once
// The device model table: one row per machine identifier (such as "iPhone6,2") with the
// model's name and number. The table has 39 rows; the numbers 4, 19 and 36 stand twice.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/Foundation.h"

class ZJUIDeviceHardwareItem : public NSObject {
  VELNORIA_OBJECT(ZJUIDeviceHardwareItem, NSObject)
 public:
  // A row from (machine identifier, model name, number); missing or mistyped elements give an
  // empty text or 0.
  static std::shared_ptr<ZJUIDeviceHardwareItem> itemWithArray(const NSArray& array);

  std::int32_t hardwareValue() const { return hardwareValue_; }
  void setHardwareValue(std::int32_t v) { hardwareValue_ = v; }
  const std::string& hardwareType() const { return hardwareType_; }
  void setHardwareType(std::string v) { hardwareType_ = std::move(v); }
  const std::string& hardwareDescription() const { return hardwareDescription_; }
  void setHardwareDescription(std::string v) { hardwareDescription_ = std::move(v); }

 private:
  std::int32_t hardwareValue_ = 0;
  std::string hardwareType_;
  std::string hardwareDescription_;
};

class ZJUIDeviceHardwareItemManager : public NSObject {
  VELNORIA_OBJECT(ZJUIDeviceHardwareItemManager, NSObject)
 public:
  // The shared table, filled once.
  static std::shared_ptr<ZJUIDeviceHardwareItemManager> sharedInstance();

  // The first row whose machine identifier is exactly the text; null when none is.
  std::shared_ptr<ZJUIDeviceHardwareItem> itemOfHardwareTypeString(const std::string& hardwareType) const;

  std::shared_ptr<NSMutableArray> items() const;
  void setItems(std::shared_ptr<NSMutableArray> items);

  ZJUIDeviceHardwareItemManager();

 private:
  mutable std::mutex m_;
  std::shared_ptr<NSMutableArray> items_;
};
