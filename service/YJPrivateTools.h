#pragma once
// Class-level helpers of the application's prompt box, with a few array and date helpers.
// (The prompt box and loading box operations join this class with the interface framework.)
#include <memory>
#include <string>

#include "platform/core/Values.h"

class YJPrivateTools : public NSObject {
  VELNORIA_OBJECT(YJPrivateTools, NSObject)
 public:
  // Does nothing.
  static void showMessage(const std::string& text);
  // Sorts the array in place by ascending `row` of its elements (index paths: anything that
  // answers the message "row"; an element that does not counts as row 0) and returns it.
  // Elements with equal rows keep their order. Null stays null.
  static std::shared_ptr<NSMutableArray> bubbleSort(const std::shared_ptr<NSMutableArray>& array);
  // A new empty array for null, else the given array emptied.
  static std::shared_ptr<NSMutableArray> arrayInitOrRemove(const std::shared_ptr<NSMutableArray>& array);
  // Now as "YY-MM-dd HHmmss" in the device's time zone.
  static std::string getTimes();
};
