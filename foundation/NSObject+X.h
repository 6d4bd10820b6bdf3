#pragma once
// Additions to every object: moving work between the main queue and the background, a
// run-once guard kept in user defaults, the localisation of a view tree from a string table,
// exchanging two operations' implementations, and tests for an operation a class defines
// itself and for the null marker.
//
// The receiver plays no part in the task family; any object (or null) may be passed.
#include <functional>
#include <memory>
#include <string>

#include "platform/Foundation.h"

class UIView;

namespace NSObjectX {

using Task = std::function<void()>;
// Where the caller posted from (recorded with the queued task).
using Origin = platform::DispatchQueue::Origin;

// On the global queue, at once.
void asyncTask(const NSObject* receiver, Task task, Origin from = Origin::current());
// On the queue the caller runs on; only queued, never run inside this call.
void syncTask(const NSObject* receiver, Task task, Origin from = Origin::current());
// On the main queue, on a later turn.
void syncTaskOnMain(const NSObject* receiver, Task task, Origin from = Origin::current());
// The same after `delay` seconds (0: on the next turn of the queue).
void asyncTaskAfter(const NSObject* receiver, Task task, double delay, Origin from = Origin::current());
void syncTaskAfter(const NSObject* receiver, Task task, double delay, Origin from = Origin::current());
void syncTaskOnMainAfter(const NSObject* receiver, Task task, double delay, Origin from = Origin::current());
// Runs `task` on the global queue, then queues `onMain` on the main queue. Both must be given;
// with either missing nothing happens.
void asyncTaskReturnOnMain(const NSObject* receiver, Task task, Task onMain, Origin from = Origin::current());

// Runs `block` unless the user-defaults boolean under `key` is true, then stores true there
// and saves user defaults at once.
void execOnceOnKeyBlock(const NSObject* receiver, const std::string& key, const Task& block);

// Localises the texts of every view below `view` (not the view itself) from the main bundle's
// string table `table`; a text without an entry stays as it is. Labels take their text's entry;
// with `adjustLabel` they then size themselves to fit and move sideways by their alignment
// (right-aligned keep their right edge, centred their centre, others their left edge). Buttons
// take the entries of their titles for the normal, highlighted, disabled and selected states;
// text fields of their text and placeholder. A view in `skipViews` (by identity; null or empty:
// none) is left alone with everything below it. Main thread only.
void localizeOnViewFromStringTableAdjustLabelSkipViews(const NSObject* receiver, const std::shared_ptr<UIView>& view,
                                                       const std::string& table, bool adjustLabel,
                                                       const std::shared_ptr<NSArray>& skipViews);
// The key's entry in the main bundle's string table named after the receiver's class (the key
// itself when there is none).
std::string locStringByKey(const NSObject& receiver, const std::string& key);

// Exchanges the implementations of two instance operations of `cls`: afterwards the first
// name runs the second's code and the second name runs the first's. False, and nothing
// changed, when the class lacks either operation.
bool implInstanceMethodHookForClassOriginalMethodNewMethod(platform::ClassInfo& cls, const std::string& originalMethod,
                                                           const std::string& newMethod);
// The same for two class operations.
bool implClassMethodHookForClassOriginalMethodNewMethod(platform::ClassInfo& cls, const std::string& originalMethod,
                                                        const std::string& newMethod);

// True when the class itself defines or overrides the instance operation (its implementation
// is not the one its superclass has).
bool haveInstanceMethod(const platform::ClassInfo& cls, const std::string& selector);
// The same, asked of the receiver's class.
bool haveInstanceMethod(const NSObject& receiver, const std::string& selector);

// True only for the platform's null marker object.
bool isNSNull(const Id& receiver);

}  // namespace NSObjectX
