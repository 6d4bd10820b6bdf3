/*
 * Gives objects helpers for queueing work, running a block once per stored key, localizing a view
 * tree and exchanging method implementations. The task helpers ignore their receiver and differ in
 * the queue they pick and whether a delay applies; an empty task is dropped. Localization walks
 * the view tree on the main thread and rewrites texts in place. The method hooks share one
 * exchange routine, which works on either the instance or the class table of a ClassInfo under the
 * runtime lock.
 */
#include "foundation/NSObject+X.h"

#include "platform/core/ThreadChecks.h"
#include "platform/ui/UIControl.h"
#include "platform/ui/UILabel.h"
#include "platform/ui/UITextField.h"

namespace NSObjectX {

using platform::DispatchQueue;

void asyncTask(const NSObject*, Task task, Origin from) {
  if (task) DispatchQueue::global().async(std::move(task), from);
}

// Despite the name, the task is handed to the current queue through async rather than called
// directly here.
void syncTask(const NSObject*, Task task, Origin from) {
  if (task) DispatchQueue::current().async(std::move(task), from);
}

void syncTaskOnMain(const NSObject*, Task task, Origin from) {
  if (task) DispatchQueue::main().async(std::move(task), from);
}

void asyncTaskAfter(const NSObject*, Task task, double delay, Origin from) {
  if (task) DispatchQueue::global().after(delay, std::move(task), from);
}

void syncTaskAfter(const NSObject*, Task task, double delay, Origin from) {
  if (task) DispatchQueue::current().after(delay, std::move(task), from);
}

void syncTaskOnMainAfter(const NSObject*, Task task, double delay, Origin from) {
  if (task) DispatchQueue::main().after(delay, std::move(task), from);
}

void asyncTaskReturnOnMain(const NSObject*, Task task, Task onMain, Origin from) {
  // Both parts are required: if either is empty, neither runs.
  if (!task || !onMain) return;
  DispatchQueue::global().async(
      [task = std::move(task), onMain = std::move(onMain), from]() mutable {
        // The main-queue step is submitted from inside the background task, after task() returns,
        // so onMain cannot start before the work is done. An exception from task() would leave
        // onMain unsubmitted.
        task();
        DispatchQueue::main().async(std::move(onMain), from);
      },
      from);
}

void execOnceOnKeyBlock(const NSObject*, const std::string& key, const Task& block) {
  auto defaults = NSUserDefaults::standardUserDefaults();
  if (defaults->boolForKey(key)) return;
  if (block) block();
  // The key is set after the block returns, so a block that throws leaves it unset and the next
  // call tries again. An empty block still marks the key as done.
  defaults->setBoolForKey(true, key);
  defaults->synchronize();
}

// Localizes the descendants of the view, not the view itself. Subviews are handled before their
// parent's own text. The current text serves as the lookup key, so it must still be a key of the
// table when this runs.
void localizeOnViewFromStringTableAdjustLabelSkipViews(const NSObject* receiver, const std::shared_ptr<UIView>& view,
                                                       const std::string& table, bool adjustLabel,
                                                       const std::shared_ptr<NSArray>& skipViews) {
  platform::assertMainThread();
  if (!view) return;
  auto bundle = NSBundle::mainBundle();
  auto localized = [&](const std::string& text) { return bundle->localizedStringForKeyValueTable(text, "", table); };
  const bool skipping = skipViews && skipViews->count() > 0;
  auto subviews = view->subviews();  // the list as it is now
  for (const auto& sub : subviews) {
    // Matching is by identity, not equality. Because this comes before the recursion, skipping a
    // view also skips everything beneath it.
    if (skipping && skipViews->indexOfObjectIdenticalTo(sub) != NSNotFound) continue;
    if (!sub->subviews().empty())
      localizeOnViewFromStringTableAdjustLabelSkipViews(receiver, sub, table, adjustLabel, skipViews);
    if (auto label = std::dynamic_pointer_cast<UILabel>(sub)) {
      if (!adjustLabel) {
        label->setText(localized(label->text()));
        continue;
      }
      // Alignment, frame and centre are read before the text changes, since sizeToFit replaces the
      // width they describe.
      const NSTextAlignment alignment = label->textAlignment();
      const CGRect frame = label->frame();
      const CGPoint center = label->center();
      label->setText(localized(label->text()));
      label->sizeToFit();
      const CGFloat newWidth = label->frame().size.width;
      CGFloat x;
      // The centre is placed so that the edge the text is aligned to stays put. For a label at x
      // 100, width 80, shrinking to 50: right gives 100 + 80 - 25 = 155, keeping the right edge at
      // 180; centre stays 140; any other alignment gives 125, keeping the left edge at 100.
      if (alignment == NSTextAlignmentRight) x = frame.origin.x + frame.size.width - newWidth / 2;
      else if (alignment == NSTextAlignmentCenter) x = center.x;
      else x = frame.origin.x + newWidth / 2;
      label->setCenter({x, center.y});
    } else if (auto button = std::dynamic_pointer_cast<UIButton>(sub)) {
      for (UIControlState state :
           {UIControlStateNormal, UIControlStateHighlighted, UIControlStateDisabled, UIControlStateSelected}) {
        // States without a title are passed over, so none is assigned to them here.
        if (button->hasTitleForState(state)) button->setTitleForState(localized(button->titleForState(state)), state);
      }
    } else if (auto field = std::dynamic_pointer_cast<UITextField>(sub)) {
      field->setText(localized(field->text()));
      field->setPlaceholder(localized(field->placeholder()));
    }
  }
}

// The receiver's class name selects the string table, so the same key can have different texts for
// different classes.
std::string locStringByKey(const NSObject& receiver, const std::string& key) {
  return NSBundle::mainBundle()->localizedStringForKeyValueTable(key, "", receiver.className());
}

namespace {
// The exchange, over one of the class's two tables (instance or class operations).
template <typename Find, typename Add, typename Replace>
bool exchange(const std::string& original, const std::string& replacement, Find find, Add add, Replace replace) {
  // The lock spans the lookups and the writes, so other code taking the same lock cannot see a
  // half-finished exchange.
  std::lock_guard<std::recursive_mutex> g(platform::Runtime::lock());
  // Both names are looked up before anything is written; if one is missing, the result is false
  // and the table is untouched.
  platform::Imp first = find(original);
  if (!first) return false;
  platform::Imp second = find(replacement);
  if (!second) return false;
  const std::string temporary = "_ZJ_TMP_EXCHANGE_" + replacement;
  add(temporary, first);  // does nothing when the class already has that name
  replace(original, second);
  replace(replacement, find(temporary));
  return true;
}
}  // namespace

bool implInstanceMethodHookForClassOriginalMethodNewMethod(platform::ClassInfo& cls, const std::string& originalMethod,
                                                           const std::string& newMethod) {
  return exchange(
      originalMethod, newMethod, [&](const std::string& s) { return cls.instanceMethod(s); },
      [&](const std::string& s, platform::Imp i) { cls.addInstanceMethod(s, std::move(i)); },
      [&](const std::string& s, platform::Imp i) { cls.replaceInstanceMethod(s, std::move(i)); });
}

bool implClassMethodHookForClassOriginalMethodNewMethod(platform::ClassInfo& cls, const std::string& originalMethod,
                                                        const std::string& newMethod) {
  return exchange(
      originalMethod, newMethod, [&](const std::string& s) { return cls.classMethod(s); },
      [&](const std::string& s, platform::Imp i) { cls.addClassMethod(s, std::move(i)); },
      [&](const std::string& s, platform::Imp i) { cls.replaceClassMethod(s, std::move(i)); });
}

// Tells whether the class has an implementation that differs from what its superclass answers. A
// method that is merely inherited compares equal and gives false; for a class without a
// superclass, any implementation found counts.
bool haveInstanceMethod(const platform::ClassInfo& cls, const std::string& selector) {
  platform::Imp mine = cls.instanceMethod(selector);
  if (!mine) return false;
  platform::Imp inherited = cls.superclass() ? cls.superclass()->instanceMethod(selector) : nullptr;
  return mine != inherited;
}

bool haveInstanceMethod(const NSObject& receiver, const std::string& selector) {
  return haveInstanceMethod(receiver.objcClass(), selector);
}

// The leading :: reaches the global function; without it, name lookup would find this function
// itself.
bool isNSNull(const Id& receiver) { return ::isNSNull(receiver); }

}  // namespace NSObjectX
