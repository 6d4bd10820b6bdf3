#pragma once
// View controllers: a screen's controller with its view, the lifecycle calls in the platform's
// order (viewDidLoad when the view is first asked for; viewWillAppear / viewDidAppear and
// viewWillDisappear / viewDidDisappear around every transition), its navigation item with bar
// button items, child controllers, and modal presentation with a completion.
//
// Transitions run on the platform clock: the "will" calls come at once, the "did" calls and the
// completion after the transition's duration (on the next turn of the main queue when it is not
// animated), so a test sees them by moving the clock.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/Dispatch.h"
#include "platform/ui/UIImage.h"
#include "platform/ui/UIView.h"

class NSBundle;
class UINavigationBar;
class UINavigationController;
class UIStoryboard;
class UIStoryboardSegue;
class UITabBarItem;

// How a presented controller is shown. On a pad a form sheet sits, at its own size, in a
// container view centred over the presenter, which stays on screen; elsewhere every style covers
// the screen.
enum UIModalPresentationStyle : std::int64_t {
  UIModalPresentationFullScreen = 0,
  UIModalPresentationPageSheet = 1,
  UIModalPresentationFormSheet = 2,
  UIModalPresentationCurrentContext = 3,
};

// A segue that a storyboard or nib gives a controller: its identifier, the name of the segue's
// class (made through the runtime by name) and the maker of its destination (none: no destination).
struct UIStoryboardSegueTemplate {
  std::string identifier;
  std::string segueClassName;
  std::function<std::shared_ptr<UIViewController>()> destination;
};

enum UIBarButtonItemStyle : std::int64_t {
  UIBarButtonItemStylePlain = 0,
  UIBarButtonItemStyleBordered = 1,
  UIBarButtonItemStyleDone = 2,
};

// The platform's system items that this stand-in tells apart: the spaces a toolbar lays out, and
// the common buttons (shown by their title).
enum UIBarButtonSystemItem : std::int64_t {
  UIBarButtonSystemItemDone = 0,
  UIBarButtonSystemItemCancel = 1,
  UIBarButtonSystemItemEdit = 2,
  UIBarButtonSystemItemSave = 3,
  UIBarButtonSystemItemAdd = 4,
  UIBarButtonSystemItemFlexibleSpace = 5,
  UIBarButtonSystemItemFixedSpace = 6,
};

class UIBarButtonItem : public NSObject {
  VELNORIA_OBJECT(UIBarButtonItem, NSObject)
 public:
  UIBarButtonItem() = default;
  // initWithTitle:style:target:action:, initWithImage:style:target:action:, initWithCustomView:.
  // The target is not kept; the action is sent with the item as its argument when its name ends
  // with a colon.
  static std::shared_ptr<UIBarButtonItem> initWithTitleStyleTargetAction(const std::string& title,
                                                                         UIBarButtonItemStyle style, const Id& target,
                                                                         const std::string& action);
  static std::shared_ptr<UIBarButtonItem> initWithImageStyleTargetAction(const std::shared_ptr<UIImage>& image,
                                                                         UIBarButtonItemStyle style, const Id& target,
                                                                         const std::string& action);
  static std::shared_ptr<UIBarButtonItem> initWithCustomView(const std::shared_ptr<UIView>& view);
  // initWithBarButtonSystemItem:target:action:: a space, or a button titled "Done", "Cancel",
  // "Edit", "Save" or "+".
  static std::shared_ptr<UIBarButtonItem> initWithBarButtonSystemItemTargetAction(UIBarButtonSystemItem item,
                                                                                 const Id& target,
                                                                                 const std::string& action);
  // The system item it was made as; -1 for any other item.
  std::int64_t systemItem() const { return systemItem_; }
  bool isFlexibleSpace() const { return systemItem_ == UIBarButtonSystemItemFlexibleSpace; }
  bool isFixedSpace() const { return systemItem_ == UIBarButtonSystemItemFixedSpace; }
  // The width a fixed space takes in a toolbar (0 unless set).
  CGFloat width() const { return width_; }
  void setWidth(CGFloat w) { width_ = w; }

  const std::string& title() const { return title_; }
  void setTitle(std::string t) { title_ = std::move(t); }
  std::shared_ptr<UIImage> image() const { return image_; }
  void setImage(std::shared_ptr<UIImage> i) { image_ = std::move(i); }
  std::shared_ptr<UIView> customView() const { return customView_; }
  void setCustomView(std::shared_ptr<UIView> v) { customView_ = std::move(v); }
  UIBarButtonItemStyle style() const { return style_; }
  void setStyle(UIBarButtonItemStyle s) { style_ = s; }
  Id target() const { return target_.lock(); }
  void setTarget(const Id& t) { target_ = t; }
  const std::string& action() const { return action_; }
  void setAction(std::string a) { action_ = std::move(a); }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool e);
  std::int64_t tag() const { return tag_; }
  void setTag(std::int64_t t) { tag_ = t; }
  std::shared_ptr<UIColor> tintColor() const { return tintColor_; }
  void setTintColor(std::shared_ptr<UIColor> c) { tintColor_ = std::move(c); }

  // A tap on the item: an enabled item sends its action; an item with a custom control taps that
  // control. True when something was sent.
  bool tap();

  std::string description() const override;

 private:
  std::string title_;
  std::shared_ptr<UIImage> image_;
  std::shared_ptr<UIView> customView_;
  UIBarButtonItemStyle style_ = UIBarButtonItemStylePlain;
  WeakId target_;
  std::string action_;
  bool enabled_ = true;
  std::int64_t tag_ = 0;
  std::shared_ptr<UIColor> tintColor_;
  std::int64_t systemItem_ = -1;
  CGFloat width_ = 0;
};

// A screen's navigation item: its title or title view, its bar button items on each side, its
// back item. Its "title" is observable (key-value observation).
//
// Each side keeps its items in the item's own storage. The single-item accessors read and write
// that storage directly. The array accessors ("leftBarButtonItems", "setLeftBarButtonItems:" and
// the right side's two) are operations of the class's method table, and these members send
// them by name, so a category or an exchange that replaces them reaches every caller, this
// platform's code included; their own implementations read and write the same storage. The bar
// shows the stored items, never what the replaceable getters answer.
class UINavigationItem : public NSObject {
  VELNORIA_OBJECT(UINavigationItem, NSObject)
 public:
  UINavigationItem() = default;
  explicit UINavigationItem(std::string title) : title_(std::move(title)) {}

  const std::string& title() const { return title_; }
  void setTitle(std::string t);
  std::shared_ptr<UIView> titleView() const { return titleView_; }
  void setTitleView(std::shared_ptr<UIView> v);

  // ---- single items (null clears the side)
  std::shared_ptr<UIBarButtonItem> leftBarButtonItem() const { return left_.empty() ? nullptr : left_[0]; }
  void setLeftBarButtonItem(std::shared_ptr<UIBarButtonItem> item);
  void setLeftBarButtonItemAnimated(std::shared_ptr<UIBarButtonItem> item, bool) { setLeftBarButtonItem(item); }
  std::shared_ptr<UIBarButtonItem> rightBarButtonItem() const { return right_.empty() ? nullptr : right_[0]; }
  void setRightBarButtonItem(std::shared_ptr<UIBarButtonItem> item);
  void setRightBarButtonItemAnimated(std::shared_ptr<UIBarButtonItem> item, bool) { setRightBarButtonItem(item); }

  // ---- arrays, by name: an array of UIBarButtonItem (other elements are left out), or null.
  // The platform's own getters answer null for a side without items.
  std::shared_ptr<NSArray> leftBarButtonItems() const;
  void setLeftBarButtonItems(const std::shared_ptr<NSArray>& items);
  std::shared_ptr<NSArray> rightBarButtonItems() const;
  void setRightBarButtonItems(const std::shared_ptr<NSArray>& items);

  // ---- what each side holds, as the bar shows it
  const std::vector<std::shared_ptr<UIBarButtonItem>>& storedLeftBarButtonItems() const { return left_; }
  const std::vector<std::shared_ptr<UIBarButtonItem>>& storedRightBarButtonItems() const { return right_; }

  std::shared_ptr<UIBarButtonItem> backBarButtonItem() const { return back_; }
  void setBackBarButtonItem(std::shared_ptr<UIBarButtonItem> item) { back_ = std::move(item); }
  bool hidesBackButton() const { return hidesBackButton_; }
  void setHidesBackButton(bool h);

  // By the navigation bar that shows the item: told of changes.
  void setBar(const std::shared_ptr<UINavigationBar>& bar) { bar_ = bar; }

  static void registerMethods(platform::MethodTable<UINavigationItem>& t);

 private:
  void changed();
  void store(std::vector<std::shared_ptr<UIBarButtonItem>>& side, const std::shared_ptr<NSArray>& items);
  static std::shared_ptr<NSArray> arrayOf(const std::vector<std::shared_ptr<UIBarButtonItem>>& side);
  // The platform's implementations behind the four names.
  std::shared_ptr<NSArray> platformLeftBarButtonItems() const { return arrayOf(left_); }
  void platformSetLeftBarButtonItems(std::shared_ptr<NSArray> items) { store(left_, items); }
  std::shared_ptr<NSArray> platformRightBarButtonItems() const { return arrayOf(right_); }
  void platformSetRightBarButtonItems(std::shared_ptr<NSArray> items) { store(right_, items); }

  std::string title_;
  std::shared_ptr<UIView> titleView_;
  std::vector<std::shared_ptr<UIBarButtonItem>> left_, right_;
  std::shared_ptr<UIBarButtonItem> back_;
  bool hidesBackButton_ = false;
  std::weak_ptr<UINavigationBar> bar_;
};

class UIViewController : public UIResponder {
  VELNORIA_OBJECT(UIViewController, UIResponder)
 public:
  // The duration of animated transitions (push, pop, present, dismiss), in seconds.
  static constexpr double kTransitionDuration = 0.35;
  enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };

  UIViewController() = default;
  // initWithNibName:bundle:: the view comes from that nib, loaded with the controller as its
  // owner, when it is first asked for.
  UIViewController(std::string nibName, std::shared_ptr<NSBundle> nibBundle);
  ~UIViewController() override;

  // ---- the view
  // Loads the view on first use: loadView, then viewDidLoad.
  std::shared_ptr<UIView> view();
  void setView(std::shared_ptr<UIView> view);
  bool isViewLoaded() const { return view_ != nullptr; }
  // Makes the view. With a nib name: loads the nib with the controller as owner; the view is
  // what the nib sets as the owner's view, else its first top-level view. Otherwise (or when the
  // nib holds no view) a plain view the size of the screen.
  virtual void loadView();
  virtual void viewDidLoad() {}
  virtual void viewWillAppear(bool /*animated*/) {}
  virtual void viewDidAppear(bool /*animated*/) {}
  virtual void viewWillDisappear(bool /*animated*/) {}
  virtual void viewDidDisappear(bool /*animated*/) {}
  // Around the layout of the controller's view.
  virtual void viewWillLayoutSubviews() {}
  virtual void viewDidLayoutSubviews() {}

  // ---- titles and items
  const std::string& title() const { return title_; }
  // Also the navigation item's title, and the tab-bar item's once there is one (through its
  // "setTitle:").
  void setTitle(std::string title);
  std::shared_ptr<UINavigationItem> navigationItem();
  // The controller's item on a tab bar, made on first use with the controller's title.
  std::shared_ptr<UITabBarItem> tabBarItem();
  void setTabBarItem(std::shared_ptr<UITabBarItem> item) { tabBarItem_ = std::move(item); }

  // ---- containment
  std::shared_ptr<UIViewController> parentViewController() const { return parent_.lock(); }
  const std::vector<std::shared_ptr<UIViewController>>& childViewControllers() const { return children_; }
  void addChildViewController(const std::shared_ptr<UIViewController>& child);
  void removeFromParentViewController();
  virtual void willMoveToParentViewController(UIViewController* /*parent*/) {}
  virtual void didMoveToParentViewController(UIViewController* /*parent*/) {}
  // The nearest navigation controller above this controller, or null.
  std::shared_ptr<UINavigationController> navigationController() const;

  // ---- presentation
  // Presents `vc` over this controller's screen (from the top-most container above it). Refused
  // (false: nothing happens, no completion) when that container already presents a controller,
  // is in an animated transition, or `vc` is already shown elsewhere. A transition without
  // animation that has not ended yet ends at once when another present or dismiss is asked of
  // the same presenter.
  bool presentViewControllerAnimatedCompletion(const std::shared_ptr<UIViewController>& vc, bool animated,
                                               std::function<void()> completion);
  // Dismisses the controller this one presents, or, when it presents none, this controller
  // itself (asking its presenter). The completion runs when the transition has ended. Ignored
  // (false: nothing happens, no completion) when there is nothing to dismiss or the presenter is
  // in an animated transition.
  bool dismissViewControllerAnimatedCompletion(bool animated, std::function<void()> completion);
  // Whether a presentation or dismissal is under way that this controller's container takes part
  // in, as the presenter or as the screen presented or dismissed. An animated one ends after
  // kTransitionDuration on the platform clock, and until then another present or dismiss of it is
  // refused; one without animation ends on the next turn of the main queue, or at once when
  // another is asked.
  bool isInPresentationTransition() const;
  std::shared_ptr<UIViewController> presentedViewController() const;
  std::shared_ptr<UIViewController> presentingViewController() const;
  UIModalPresentationStyle modalPresentationStyle() const { return modalPresentationStyle_; }
  void setModalPresentationStyle(UIModalPresentationStyle s) { modalPresentationStyle_ = s; }
  // The edges (UIRectEdge bits) along which the view extends under the bars; all by default.
  // A navigation controller places a view that does not extend under its top edge, or whose
  // bar is opaque (unless extendedLayoutIncludesOpaqueBars), below the bar.
  std::uint64_t edgesForExtendedLayout() const { return edgesForExtendedLayout_; }
  void setEdgesForExtendedLayout(std::uint64_t edges) { edgesForExtendedLayout_ = edges; }
  bool extendedLayoutIncludesOpaqueBars() const { return extendedLayoutIncludesOpaqueBars_; }
  void setExtendedLayoutIncludesOpaqueBars(bool e) { extendedLayoutIncludesOpaqueBars_ = e; }
  // When the view extends under a navigation controller's see-through bar, the scroll view that
  // is the view, or its first subview, gets the bar's height as its top content inset (and is
  // scrolled to show its top below the bar), once, when the view goes on screen. On by default.
  bool automaticallyAdjustsScrollViewInsets() const { return automaticallyAdjustsScrollViewInsets_; }
  void setAutomaticallyAdjustsScrollViewInsets(bool a) { automaticallyAdjustsScrollViewInsets_ = a; }

  // ---- nibs, storyboards and segues
  const std::string& nibName() const { return nibName_; }
  std::shared_ptr<NSBundle> nibBundle() const { return nibBundle_; }
  // For a controller made by class name: the nib its view will come from (before the view loads).
  void setNibNameBundle(std::string nibName, std::shared_ptr<NSBundle> nibBundle);
  // The storyboard the controller was made from, or null.
  std::shared_ptr<UIStoryboard> storyboard() const { return storyboard_; }
  void setStoryboard(std::shared_ptr<UIStoryboard> storyboard) { storyboard_ = std::move(storyboard); }
  // By the storyboard or nib that made the controller; replaces a segue of the same identifier.
  void addSegueTemplate(UIStoryboardSegueTemplate segue);
  // Makes the segue of that identifier (its class by name, its destination), sends the controller
  // "prepareForSegue:sender:" by name, then performs the segue. An identifier without a segue, or
  // a segue class that cannot be made, does nothing (logged).
  void performSegueWithIdentifierSender(const std::string& identifier, const Id& sender);
  // What "prepareForSegue:sender:" runs unless that operation is replaced; nothing by default.
  virtual void prepareForSegueSender(const std::shared_ptr<UIStoryboardSegue>& /*segue*/, const Id& /*sender*/) {}

  // ---- memory
  // Sent to every living controller when the handset runs short of memory
  // (UIApplication::simulateMemoryWarning); nothing by default.
  virtual void didReceiveMemoryWarning() {}
  // The controllers alive now, oldest first.
  static std::vector<std::shared_ptr<UIViewController>> livingControllers();

  static void registerMethods(platform::MethodTable<UIViewController>& t);

  // ---- appearance
  Appearance appearanceState() const { return appearance_; }
  bool isVisible() const { return appearance_ == Appearance::Appeared || appearance_ == Appearance::Appearing; }
  // Starts and ends an appearance transition: viewWillAppear / viewWillDisappear, then
  // viewDidAppear / viewDidDisappear; containers pass them to the children they show. A
  // container's end goes to the children its begin reached (those it showed then, not those it
  // shows now), unless another transition has taken a child since; a child that stopped being
  // shown in between ends with the container's next end. The pair is a move like those of a
  // push or a presentation: each end goes to the move of its own begin (ends pair with begins in
  // their order), and ends it only while that move is the controller's last, so an end that
  // comes late (queued by a window) never ends the move of another transition begun since. An
  // end without a begin does nothing.
  void beginAppearanceTransition(bool isAppearing, bool animated);
  void endAppearanceTransition();

  std::shared_ptr<UIResponder> nextResponder() const override;
  std::string description() const override;

 protected:
  // The children whose views this controller shows (they appear and disappear with it).
  virtual std::vector<std::shared_ptr<UIViewController>> childViewControllersForAppearance() const { return {}; }
  // A move in or out that beginAppearance started: the number the end must still find for the
  // move to be this one's (0: no move began, the controller was there or on its way already).
  using AppearanceMove = std::uint64_t;
  AppearanceMove beginAppearance(bool isAppearing, bool animated);
  // Ends the move unless another transition has moved the controller since (it ends that one).
  void endAppearance(AppearanceMove move);
  // The root of a window and the controllers presented over it in turn. With `standing`, only
  // those on the screen once the presentations and dismissals under way have ended: a presenter
  // under a full-screen presentation and a screen being dismissed are left out.
  static std::vector<std::shared_ptr<UIViewController>> presentationChain(const std::shared_ptr<UIViewController>& root,
                                                                          bool standing);
  // Schedules `step` after a transition (its duration when animated, else the next turn).
  static std::shared_ptr<platform::Cancelable> afterTransition(bool animated, std::function<void()> step);
  // The top-most controller of this one's container chain (itself when it has no parent).
  std::shared_ptr<UIViewController> rootAncestor();
  void setParent(const std::shared_ptr<UIViewController>& p) { parent_ = p; }
  std::vector<std::shared_ptr<UIViewController>>& mutableChildren() { return children_; }
  // A container's new list of children: null entries, repeats, the container itself and
  // controllers of another parent are left out; the new ones hear willMoveToParentViewController
  // and take the container as parent. Answers the old children that are no longer listed (still
  // the container's until it lets them go).
  std::vector<std::shared_ptr<UIViewController>> replaceChildren(const std::vector<std::shared_ptr<UIViewController>>& vcs);

 private:
  friend class UIView;
  friend class UINavigationController;
  friend class UITabBarController;
  friend class UIWindow;
  bool dismissPresented(bool animated, std::function<void()> completion);
  // The move under way has ended: the did call, then the children it reached.
  void finishAppearance();
  // Ends at once a transition without animation that this controller started and that has not
  // ended yet.
  void finishPendingTransition();
  static void scheduleTransitionEnd(bool animated, const std::shared_ptr<std::function<void()>>& finish);
  void prepareForSegueMessage(std::shared_ptr<UIStoryboardSegue> segue, Id sender);
  // Registers the controller among the living ones for as long as it lives.
  struct LivingRegistration {
    explicit LivingRegistration(UIViewController* vc);
    ~LivingRegistration();
    LivingRegistration(const LivingRegistration&) = delete;
    LivingRegistration& operator=(const LivingRegistration&) = delete;
    UIViewController* vc;
  };

  std::shared_ptr<UIView> view_;
  bool loadingView_ = false;
  std::string title_;
  std::shared_ptr<UINavigationItem> navigationItem_;
  std::shared_ptr<UITabBarItem> tabBarItem_;
  std::weak_ptr<UIViewController> parent_;
  std::vector<std::shared_ptr<UIViewController>> children_;
  std::shared_ptr<UIViewController> presented_;
  std::weak_ptr<UIViewController> presenting_;
  // The presentation or dismissal this controller takes part in, as presenter or presented.
  enum class ModalStep { None, Presenting, Dismissing };
  ModalStep modalStep_ = ModalStep::None;
  Appearance appearance_ = Appearance::Disappeared;
  bool appearanceAnimated_ = false;
  AppearanceMove appearanceMove_ = 0;  // the move under way, or the last one
  // The children the move under way reached, each with its own move, ended with this one's.
  std::vector<std::pair<std::weak_ptr<UIViewController>, AppearanceMove>> childMoves_;
  // The moves beginAppearanceTransition began (0 where it began none), oldest first, each
  // waiting for its endAppearanceTransition.
  std::deque<AppearanceMove> publicMoves_;
  UIModalPresentationStyle modalPresentationStyle_ = UIModalPresentationFullScreen;
  std::uint64_t edgesForExtendedLayout_ = 0xF;
  bool extendedLayoutIncludesOpaqueBars_ = false;
  bool automaticallyAdjustsScrollViewInsets_ = true;
  bool scrollInsetsAdjusted_ = false;
  std::shared_ptr<UIView> formSheetContainer_;  // while presented as a form sheet on a pad
  std::weak_ptr<std::function<void()>> pendingFinish_;
  std::string nibName_;
  std::shared_ptr<NSBundle> nibBundle_;
  std::shared_ptr<UIStoryboard> storyboard_;
  std::vector<UIStoryboardSegueTemplate> segueTemplates_;
  LivingRegistration living_{this};
};
