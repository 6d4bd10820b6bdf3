#pragma once
// The debug panel's device page: facts about the device and the application in a text view,
// saved by the Save button as "ZJSysInfo.txt" in the Documents folder, with a long-press
// trigger (3 s) of its own for the host to attach to a view. Main thread only.
#include <memory>
#include <string>

#include "interface/ZJDebugMan.h"
#include "platform/ui/UIKit.h"

class ZJDebugManSysInfoViewController : public UIViewController {
  VELNORIA_OBJECT(ZJDebugManSysInfoViewController, UIViewController)
 public:
  static constexpr const char* kFileName = "ZJSysInfo.txt";

  // initWithNibName:bundle:, then the long-press recogniser, an empty action body and reset.
  ZJDebugManSysInfoViewController(std::string nibName, std::shared_ptr<NSBundle> bundle);

  // The text view shows the text; the Save button goes on the right of the navigation item.
  void viewDidLoad() override;

  const std::string& infoString() const { return infoString_; }
  // Stores the text and shows it when the view is loaded.
  void setInfoString(const std::string& text);
  // The text becomes "<text><line>\n\n".
  void addInfoLine(const std::string& line);
  void clear();
  // Rebuilds the text: device name, model name, machine identifier, device id, system version,
  // bundle version and network type, a line each.
  void reset();

  // Detaches first, adds the long-press recogniser to the view and keeps the block and object.
  void attachGestureToViewActionBlockUserInfo(const std::shared_ptr<UIView>& view,
                                              ZJDebugManItemActionBody::Action actionBlock, const Id& userInfo);
  void detachGestureFromView();
  // Runs the block with the object when one is set and the press has begun.
  void onTriggered(const Id& recognizer);
  // Writes the text (UTF-8, replacing an earlier file in one step) and says how it went.
  void onSave(const Id& sender);

  std::shared_ptr<UITextView> textView() const { return textView_; }
  void setTextView(std::shared_ptr<UITextView> v) { textView_ = std::move(v); }
  std::shared_ptr<UILongPressGestureRecognizer> recognizer() const { return recognizer_; }
  std::shared_ptr<ZJDebugManItemActionBody> recognizerActionBody() const { return recognizerActionBody_; }

  static void registerMethods(platform::MethodTable<ZJDebugManSysInfoViewController>& t) {
    t.method("onTriggered:", &ZJDebugManSysInfoViewController::onTriggered);
    t.method("onSave:", &ZJDebugManSysInfoViewController::onSave);
  }

 private:
  void _init();
  std::string infoString_;
  std::shared_ptr<UITextView> textView_;
  std::shared_ptr<UILongPressGestureRecognizer> recognizer_;
  std::shared_ptr<ZJDebugManItemActionBody> recognizerActionBody_;
};
