/*
 * Stores values in a dictionary by key, then writes that dictionary as encoded text behind a fixed
 * prefix. Reading checks the prefix before it decodes the rest. One value that cannot be copied
 * sets a lasting failure flag, so finishEncoding() then leaves the data as it was.
 */
#include "platform/core/NSKeyedArchiver.h"

#include "platform/core/PropertyCoding.h"

namespace {
// The first bytes of every archive, so that another file is not mistaken for one.
constexpr const char kMagic[] = "velnoria-archive-1\n";
}  // namespace

NSKeyedArchiver::NSKeyedArchiver() : root_(NSMutableDictionary::make()) {}

void NSKeyedArchiver::encodeObjectForKey(const Id& value, const std::string& key) {
  if (!value) {
    root_->removeObjectForKey(key);
    return;
  }
  Id copy = platform::coding::deepCopy(value);
  if (!copy) {
    failed_ = true;
    return;
  }
  root_->setObjectForKey(copy, key);
}

void NSKeyedArchiver::finishEncoding() {
  if (failed_) return;
  auto text = platform::coding::encode(root_);
  if (!text) return;
  data_ = NSData::make(std::string(kMagic) + *text);
}

NSKeyedUnarchiver::NSKeyedUnarchiver(const NSData& data) {
  std::string bytes = data.toString();
  const std::string magic(kMagic);
  // A buffer shorter than the prefix simply compares unequal, so short or empty input leaves root_
  // null.
  if (bytes.compare(0, magic.size(), magic) != 0) return;
  root_ = cast<NSDictionary>(platform::coding::decode(bytes.substr(magic.size())));
}

Id NSKeyedUnarchiver::decodeObjectForKey(const std::string& key) const {
  return root_ ? root_->objectForKey(key) : nullptr;
}
