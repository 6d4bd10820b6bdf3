/*
 * Works out the answer to a reverse-geocoding request at once, but hands it over later through the
 * main queue. The answer comes from the first source that applies: an error for a busy geocoder or
 * a null position, then the test hook, then the device setting, then a no-result error. The hook
 * slot is shared by all geocoders, while the busy flag belongs to each one.
 */
#include "platform/device/CLGeocoder.h"

#include "platform/home/SharedObject.h"
#include "platform/core/Dispatch.h"
#include "platform/core/NSUserDefaults.h"
#include "platform/core/StandInJournal.h"
#include "platform/core/ThreadChecks.h"
#include "platform/device/DeviceState.h"

namespace {
using AnswerHook = std::function<CLGeocoder::Answer(const CLLocation&)>;
platform::SharedValue<AnswerHook>& answerHook() {
  static auto& slot = platform::SharedValue<AnswerHook>::make();
  return slot;
}

// "(zh-hans)" for a list of texts, the description of anything else, "(null)" for nothing.
std::string languagesText(const Id& value) {
  if (!value) return "(null)";
  if (auto list = cast<NSArray>(value)) {
    std::string text = "(";
    for (std::size_t i = 0; i < list->count(); ++i) {
      if (i) text += ", ";
      text += platform::stringValue(list->objectAtIndex(i));
    }
    return text + ")";
  }
  return value->description();
}

std::shared_ptr<NSError> geocodeError(long long code) {
  return NSError::make(kCLErrorDomain, code);
}
}  // namespace

void CLGeocoder::setAnswerForTesting(std::function<Answer(const CLLocation& location)> answer) {
  answerHook().with([&](AnswerHook& hook) { hook = std::move(answer); });
}

void CLGeocoder::reverseGeocodeLocationCompletionHandler(const std::shared_ptr<CLLocation>& location,
                                                         Completion completion) {
  platform::assertMainThread();
  platform::noteStandInCall("CLGeocoder reverseGeocodeLocation: AppleLanguages=" +
                            languagesText(NSUserDefaults::standardUserDefaults()->objectForKey("AppleLanguages")));
  Answer answer;
  // Busy is tested first, so a null location during a request reports kCLErrorNetwork, not
  // kCLErrorLocationUnknown.
  if (geocoding_ || !location) {
    answer.error = geocodeError(geocoding_ ? kCLErrorNetwork : kCLErrorLocationUnknown);
  } else if (auto hook = answerHook().copy()) {
    answer = hook(*location);
  } else if (auto name = platform::device::DeviceState::setting("VELNORIA_PLACEMARK"); name && !name->empty()) {
    answer.placemarks = NSArray::make({std::make_shared<CLPlacemark>(*name, location)});
  } else {
    answer.error = geocodeError(kCLErrorGeocodeFoundNoResult);
  }
  // Remembers whether an earlier request already holds the flag. A refused request must not clear
  // it, because the earlier one's block is still queued.
  const bool wasBusy = geocoding_;
  geocoding_ = true;
  auto self = std::static_pointer_cast<CLGeocoder>(NSObject::self());
  platform::DispatchQueue::main().async([self, wasBusy, answer, completion = std::move(completion)] {
    // Cleared before the completion runs, so that the completion can start the next request on
    // this geocoder.
    if (self && !wasBusy) self->geocoding_ = false;
    if (completion) completion(answer.placemarks, answer.error);
  });
}
