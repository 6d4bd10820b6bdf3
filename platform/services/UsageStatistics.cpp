/*
 * Collects the application's reports as Call values in one shared in-memory list. Each reporting
 * method builds a Call, fills in the fields its kind uses and passes it to add, which appends it.
 * Readers get a copy of the list, and a Call can be rendered as a text line or as a dictionary;
 * the file writer uses the dictionary. Nothing reaches disk until writeRecordedCallsToFile is
 * called, and writing does not empty the list.
 */
#include "platform/services/UsageStatistics.h"

#include <mutex>

#include "platform/home/AppHome.h"
#include "platform/home/SharedObject.h"
#include "platform/core/NSJSONSerialization.h"
#include "platform/core/PropertyCoding.h"

namespace {
platform::SharedValue<std::vector<UsageStatistics::Call>>& record() {
  static auto& slot = platform::SharedValue<std::vector<UsageStatistics::Call>>::make();
  return slot;
}
// Null attributes stay null here, which keeps a call without attributes distinct from one with an
// empty dictionary.
void add(UsageStatistics::Call call) {
  // The attributes are copied: a caller may change its dictionary after reporting it.
  if (call.attributes) call.attributes = NSDictionary::make(call.attributes->map());
  record().with([&](std::vector<UsageStatistics::Call>& r) { r.push_back(std::move(call)); });
}
UsageStatistics::Call make(UsageStatistics::Call::Kind kind, std::string name) {
  UsageStatistics::Call c;
  c.kind = kind;
  c.name = std::move(name);
  return c;
}
// These names appear both in the text line and under "call" in the JSON, so changing one changes
// both outputs. The switch has no default, which lets a compiler warn when a new kind is not
// handled; "?" is left for a value outside the enumeration.
const char* kindName(UsageStatistics::Call::Kind kind) {
  using K = UsageStatistics::Call::Kind;
  switch (kind) {
    case K::SetCrashReportEnabled: return "setCrashReportEnabled";
    case K::SetAppVersion: return "setAppVersion";
    case K::Start: return "start";
    case K::Event: return "event";
    case K::BeginEvent: return "beginEvent";
    case K::EndEvent: return "endEvent";
    case K::BeginPageView: return "beginPageView";
    case K::EndPageView: return "endPageView";
  }
  return "?";
}
}  // namespace

std::string UsageStatistics::Call::description() const {
  std::string out = kindName(kind);
  // This kind carries no name, so it returns before the name is added: "setCrashReportEnabled
  // YES".
  if (kind == Kind::SetCrashReportEnabled) return out + (enabled ? " YES" : " NO");
  out += " " + name;
  if (kind == Kind::Start) {
    out += " policy=" + std::to_string(reportPolicy) + " channel=" + (channelId ? *channelId : "nil");
    return out;
  }
  if (primaryKey) out += " key=" + *primaryKey;
  if (attributes) out += " " + attributes->description();
  return out;
}

// Holds the same facts as description, under named fields. A start with key "k", policy 0 and no
// channel gives call "start", appKey "k", reportPolicy 0 and a null channelId. For setAppVersion
// the version is stored under "name".
std::shared_ptr<NSDictionary> UsageStatistics::Call::dictionary() const {
  auto d = NSMutableDictionary::make();
  d->setObjectForKey(NSString::make(kindName(kind)), "call");
  if (kind == Kind::SetCrashReportEnabled) {
    d->setObjectForKey(NSNumber::make(enabled), "enabled");
    return d;
  }
  d->setObjectForKey(NSString::make(name), kind == Kind::Start ? "appKey" : "name");
  if (kind == Kind::Start) {
    d->setObjectForKey(NSNumber::make(reportPolicy), "reportPolicy");
    // A missing channel is written as an explicit null, so a start has this field in either case.
    // Both branches are wrapped in Id because the conditional operator needs one common type.
    d->setObjectForKey(channelId ? Id(NSString::make(*channelId)) : Id(NSNull::null()), "channelId");
  }
  // Unlike the channel, a missing primary key or missing attributes leave no field at all.
  if (primaryKey) d->setObjectForKey(NSString::make(*primaryKey), "primaryKey");
  if (attributes) d->setObjectForKey(attributes, "attributes");
  return d;
}

void UsageStatistics::setCrashReportEnabled(bool enabled) {
  auto c = make(Call::Kind::SetCrashReportEnabled, {});
  c.enabled = enabled;
  add(std::move(c));
}

void UsageStatistics::setAppVersion(const std::string& version) { add(make(Call::Kind::SetAppVersion, version)); }

void UsageStatistics::start(const std::string& appKey, int reportPolicy, const std::optional<std::string>& channelId) {
  auto c = make(Call::Kind::Start, appKey);
  c.reportPolicy = reportPolicy;
  c.channelId = channelId;
  add(std::move(c));
}

void UsageStatistics::event(const std::string& eventId) { add(make(Call::Kind::Event, eventId)); }

void UsageStatistics::event(const std::string& eventId, const std::shared_ptr<NSDictionary>& attributes) {
  auto c = make(Call::Kind::Event, eventId);
  // A null dictionary becomes an empty one, so this overload records attributes even when the
  // caller passes none, while the overload above leaves them null.
  c.attributes = attributes ? attributes : NSDictionary::make();
  add(std::move(c));
}

void UsageStatistics::beginEvent(const std::string& eventId) { add(make(Call::Kind::BeginEvent, eventId)); }

// The key is only recorded. Nothing here pairs a begin with its end, and endEvent takes no key, so
// a reader has to match the two by event id.
void UsageStatistics::beginEvent(const std::string& eventId, const std::string& primaryKey,
                                 const std::shared_ptr<NSDictionary>& attributes) {
  auto c = make(Call::Kind::BeginEvent, eventId);
  c.primaryKey = primaryKey;
  c.attributes = attributes ? attributes : NSDictionary::make();
  add(std::move(c));
}

void UsageStatistics::endEvent(const std::string& eventId) { add(make(Call::Kind::EndEvent, eventId)); }
void UsageStatistics::beginPageView(const std::string& pageName) { add(make(Call::Kind::BeginPageView, pageName)); }
void UsageStatistics::endPageView(const std::string& pageName) { add(make(Call::Kind::EndPageView, pageName)); }

// Returns a copy of the list, so a caller can walk it while further calls are added; the copied
// calls still point to the same attribute dictionaries.
std::vector<UsageStatistics::Call> UsageStatistics::recordedCalls() {
  return record().copy();
}

void UsageStatistics::clearRecordedCalls() {
  record().with([](std::vector<UsageStatistics::Call>& r) { r.clear(); });
}

std::string UsageStatistics::defaultRecordPath() { return platform::AppHome::caches() + "/usage-statistics.jsonl"; }

// The whole text is built before the disk is touched, so one call that cannot become JSON makes
// this return false with no file written. As the list is kept, a second write holds the earlier
// calls again.
bool UsageStatistics::writeRecordedCallsToFile(const std::string& path) {
  std::string text;
  for (const auto& call : recordedCalls()) {
    auto json = NSJSONSerialization::dataWithJSONObjectOptionsError(call.dictionary(), 0);
    if (!json) return false;
    text += json->toString() + "\n";
  }
  // The parent folder must exist before the write: "/a/b/c.jsonl" needs "/a/b". A bare file name,
  // or a file directly under "/", has no folder to make and skips the step.
  auto slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0 && !platform::AppHome::ensureFolder(path.substr(0, slash))) return false;
  return platform::coding::writeFileAtomically(path, text);
}
