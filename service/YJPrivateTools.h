#pragma once
// The application's prompt box (a one-line toast over the key window) and loading box, with a
// few array and date helpers. Everything that touches views runs on the main thread.
#include <memory>
#include <string>

#include "platform/core/Values.h"
#include "platform/core/NSTimer.h"
#include "platform/ui/UIKit.h"

class YJPrivateTools : public NSObject {
  VELNORIA_OBJECT(YJPrivateTools, NSObject)
 public:
  // The view tag of the toast, by which a new prompt finds and removes the one on screen.
  static constexpr std::int64_t kPromptTag = 5314;
  // Shows the text as a toast over the key window, replacing the one on screen; it goes after
  // its presentation, and at the latest when its 3-second timer fires.
  static void showPromptBox(const std::string& text);
  // The removal timer's action: forgets the timer and removes the current toast.
  static void removeNotify();
  // The loading box: an overlay on the view (the key window for null) with the text.
  static void showLoadBoxWithShowTextWithView(const std::string& text, const std::shared_ptr<UIView>& view);
  // Hides the loading box; a non-empty text is then shown as a prompt.
  static void hideLoadBoxWithShowText(const std::string& text);
  // Tests: the toast now shown and the pending removal timer.
  static std::shared_ptr<ToastView> currentToastForTesting();
  static std::shared_ptr<NSTimer> removalTimerForTesting();
  static std::shared_ptr<ProgressOverlay> loadBoxForTesting();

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
