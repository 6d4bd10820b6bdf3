/*
 * Builds a plain-text report on the device and the application, shows it in a text view and writes
 * it to a file on request. The string infoString_ is the source for both: edits pass through
 * setInfoString, which updates a loaded view, and viewDidLoad shows whatever was built before
 * that. One recogniser and one action body are made at construction and reused by each attachment,
 * so one view at a time carries the long-press trigger.
 */
#include "interface/ZJDebugManSysInfoViewController.h"

#include "foundation/NSFileManager+X.h"
#include "foundation/UIApplication+X.h"
#include "foundation/UIDevice+X.h"
#include "foundation/ZJReachabilityHelper.h"
#include "interface/ZJInterfaceNibs.h"
#include "platform/home/AtomicFile.h"
#include "platform/core/ThreadChecks.h"

ZJDebugManSysInfoViewController::ZJDebugManSysInfoViewController(std::string nibName, std::shared_ptr<NSBundle> bundle)
    : UIViewController(std::move(nibName), std::move(bundle)) {
  ZJInterfaceNibs::registerNibs();
  _init();
}

void ZJDebugManSysInfoViewController::_init() {
  // No target is added here: this runs inside the constructor, before a shared_ptr owns the page,
  // so the attach method adds it.
  recognizer_ = std::make_shared<UILongPressGestureRecognizer>();
  recognizer_->setMinimumPressDuration(3.0);
  recognizerActionBody_ = std::make_shared<ZJDebugManItemActionBody>();
  reset();
}

void ZJDebugManSysInfoViewController::viewDidLoad() {
  UIViewController::viewDidLoad();
  if (textView_) textView_->setText(infoString_);
  navigationItem()->setRightBarButtonItem(
      UIBarButtonItem::initWithBarButtonSystemItemTargetAction(UIBarButtonSystemItemSave, self(), "onSave:"));
}

void ZJDebugManSysInfoViewController::setInfoString(const std::string& text) {
  infoString_ = text;
  if (isViewLoaded() && textView_) textView_->setText(infoString_);
}

// Adding "A" and then "B" to an empty text gives "A\n\nB\n\n", so the blank line follows each
// entry, the last one included.
void ZJDebugManSysInfoViewController::addInfoLine(const std::string& line) { setInfoString(infoString_ + line + "\n\n"); }

void ZJDebugManSysInfoViewController::clear() { setInfoString(""); }

void ZJDebugManSysInfoViewController::reset() {
  auto device = UIDevice::currentDevice();
  // A missing value reads as the platform's text of nil.
  const std::string model = UIDeviceX::hardwareDescription(*device).value_or("(null)");
  const auto status = ZJReachabilityHelper::sharedInstance()->currentReachabilityStatus();
  const std::string network =
      status == NotReachable ? std::string("未连接")
                             : ZJReachabilityHelper::sharedInstance()->currentReachabilityType();
  // The lines below append to the current text, so without this a second reset would repeat the
  // report. With a loaded text view one reset sets its text eight times: once here and once for
  // each of the seven lines.
  clear();
  addInfoLine("设备名称：" + device->name());
  addInfoLine("设备类型：" + model);
  addInfoLine("型号标识：" + UIDeviceX::hardwareType());
  addInfoLine("岚舟UDID：\n" + UIDeviceX::zjUDID());
  addInfoLine("iOS版本：" + UIDeviceX::iosVersionString());
  addInfoLine("软件版本：" + UIApplicationX::bundleVersion());
  addInfoLine("网络类型：" + network);
}

void ZJDebugManSysInfoViewController::attachGestureToViewActionBlockUserInfo(
    const std::shared_ptr<UIView>& view, ZJDebugManItemActionBody::Action actionBlock, const Id& userInfo) {
  platform::assertMainThread();
  // Must come before the new block is stored, because detaching clears the action body. A null
  // view therefore ends the old attachment and stores the new block, but no press can reach it.
  detachGestureFromView();
  // The recogniser sends to the page, which is shared by now.
  recognizer_->addTargetAction(self(), "onTriggered:");
  if (view) view->addGestureRecognizer(recognizer_);
  recognizerActionBody_->setAction(std::move(actionBlock));
  recognizerActionBody_->setUserInfo(userInfo);
}

void ZJDebugManSysInfoViewController::detachGestureFromView() {
  // The recogniser itself knows its current view, so no separate reference is kept. With nothing
  // attached, only the action body is cleared.
  if (auto view = recognizer_->view()) view->removeGestureRecognizer(recognizer_);
  recognizerActionBody_->setAction(nullptr);
  recognizerActionBody_->setUserInfo(nullptr);
}

void ZJDebugManSysInfoViewController::onTriggered(const Id& recognizer) {
  auto press = cast<UIGestureRecognizer>(recognizer);
  // A long press reports further states as the finger moves and lifts; reacting to the first alone
  // runs the block once per press.
  if (press && press->state() == UIGestureRecognizerStateBegan) recognizerActionBody_->run();
}

void ZJDebugManSysInfoViewController::onSave(const Id&) {
  platform::assertMainThread();
  // Saves the stored string, not the text view's content, so text typed into the view does not
  // reach the file.
  const bool saved = platform::writeFileAtomically(NSFileManagerX::pathInDocuments(kFileName), infoString_, 0644);
  std::shared_ptr<UIAlertView> alert;
  if (saved)
    alert = std::make_shared<UIAlertView>("温馨提示", "信息已保存到本应用的文档目录，文件名为：ZJSysInfo.txt", nullptr,
                                          "知道了", std::vector<std::string>{});
  else
    alert = std::make_shared<UIAlertView>("错误！", "文件保存失败！", nullptr, "好吧，我知道了", std::vector<std::string>{});
  alert->show();
}
