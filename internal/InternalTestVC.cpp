/*
 * Shows a fixed list of titles in a table and turns a tap on a row into one action, picked by row
 * number alone. Titles and actions live in two separate places, the constructor and the selection
 * switch, and are tied only by their order. Screens are pushed on the menu's own navigation
 * controller, while commands go straight to shared services and report nothing back here.
 */
#include "internal/InternalTestVC.h"

#include "promotions/JVActivityService.h"
#include "purchase/MemberPayViewController.h"
#include "portal/JVCoreService.h"
#include "internal/ITCustomViewVC.h"
#include "internal/ZJLogFilesBrowser.h"
#include "service/logupload/ZJLogWriteToServer.h"
#include "service/log/ZJSystemLogger.h"

namespace {
constexpr const char* kTestCellIdentifier = "cell";
}  // namespace

// The position of a title is its row number and so its case in tableViewDidSelectRowAtIndexPath.
// Moving or inserting one means renumbering the cases: "Upgrade" is at index 5 and runs case 5.
InternalTestVC::InternalTestVC()
    : titles_{"内购",   "表盘test", "Get_portal_info", "Get_try_info",    "Get_band_width",
              "Upgrade", "Recover",  "Keep alive",      "Write something", "Upload to server"} {
  // Registering during construction ensures that the list is in place before callLogUI can ask the
  // logger to show it.
  ZJLogFilesBrowser::registerWithSystemLogger();
}

void InternalTestVC::registerMethods(platform::MethodTable<InternalTestVC>& t) {
  t.method("close", &InternalTestVC::close);
  t.method("callLogUI", &InternalTestVC::callLogUI);
  t.method(JVActivityServiceDelegate::finishRequestWithData, &InternalTestVC::finishRequestWithData);
  t.method(JVActivityServiceDelegate::finishRequestWithError, &InternalTestVC::finishRequestWithError);
}

void InternalTestVC::viewDidLoad() {
  UIViewController::viewDidLoad();
  auto me = self();
  navigationItem()->setLeftBarButtonItem(
      UIBarButtonItem::initWithTitleStyleTargetAction("Close", UIBarButtonItemStylePlain, me, "close"));
  navigationItem()->setRightBarButtonItem(
      UIBarButtonItem::initWithTitleStyleTargetAction("Log", UIBarButtonItemStylePlain, me, "callLogUI"));
  if (auto nav = navigationController()) nav->navigationBar()->setTintColor(UIColor::darkGrayColor());

  tableView_ = std::make_shared<UITableView>(view()->bounds(), UITableViewStylePlain);
  tableView_->setRowHeight(kRowHeight);
  // The table's setters need the concrete type for its two table interfaces; the cast is valid
  // because self() is this very object.
  auto shared = std::static_pointer_cast<InternalTestVC>(me);
  tableView_->setDataSource(shared);
  tableView_->setDelegate(shared);
  view()->addSubview(tableView_);
}

void InternalTestVC::close() { dismissViewControllerAnimatedCompletion(true, nullptr); }

void InternalTestVC::callLogUI() {
  // The completion captures nothing of the menu, so it does not depend on the menu still existing
  // when the dismissal ends.
  dismissViewControllerAnimatedCompletion(true, [] { ZJSystemLogger::activeDevelopUI(); });
}

std::int64_t InternalTestVC::tableViewNumberOfRowsInSection(UITableView&, std::int64_t) {
  return static_cast<std::int64_t>(titles_.size());
}

std::shared_ptr<UITableViewCell> InternalTestVC::tableViewCellForRowAtIndexPath(UITableView& tableView,
                                                                              const std::shared_ptr<NSIndexPath>& ip) {
  // All rows share one identifier, so a recycled cell arrives with another row's title and gets
  // its own below.
  auto cell = tableView.dequeueReusableCellWithIdentifier(kTestCellIdentifier);
  if (!cell) cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, kTestCellIdentifier);
  const auto row = ip->row();
  if (row >= 0 && row < static_cast<std::int64_t>(titles_.size()))
    cell->textLabel()->setText(titles_[static_cast<std::size_t>(row)]);
  return cell;
}

void InternalTestVC::tableViewDidSelectRowAtIndexPath(UITableView&, const std::shared_ptr<NSIndexPath>& ip) {
  // Capturing this is fine because the lambda is called only within this method. Without a
  // navigation controller a push does nothing, though the screen has already been built.
  auto push = [this](const std::shared_ptr<UIViewController>& screen) {
    if (auto nav = navigationController()) nav->pushViewControllerAnimated(screen, true);
  };
  switch (ip->row()) {
    case 0:
      push(std::make_shared<MemberPayViewController>(kPaySource));
      break;
    case 1:
      push(std::make_shared<ITCustomViewVC>());
      break;
    case 2:
      JVCoreService::sharedService()->getPortalInfo();
      break;
    case 3:
      JVCoreService::sharedService()->getTryInfo();
      break;
    case 4:
      JVCoreService::sharedService()->getBandWidth();
      break;
    case 5:
      JVCoreService::sharedService()->upgradeBand();
      break;
    case 6:
      JVCoreService::sharedService()->recover();
      break;
    case 7:
      JVCoreService::sharedService()->keepAlive();
      break;
    case 8:
      ZJLogWriteToServer::writeLogLevelType(kWrittenLine, kWrittenLineLevel);
      break;
    case 9:
      ZJLogWriteToServer::postToServer();
      break;
    // A title added without a matching case gives a row that shows but does nothing when tapped.
    default:
      break;
  }
}

void InternalTestVC::finishRequestWithData(const Id&) {}
void InternalTestVC::finishRequestWithError(const Id&) {}

// The field keeps the service alive and makes later calls return the same object, so the delegate
// is set once.
std::shared_ptr<JVActivityService> InternalTestVC::activityService() {
  if (!activityService_) {
    activityService_ = std::make_shared<JVActivityService>();
    activityService_->setDelegate(self());
  }
  return activityService_;
}
