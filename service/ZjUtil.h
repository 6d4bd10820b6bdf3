#pragma once
// Small id utilities. The application uses only the decimal text of a 64-bit user id.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/core/Values.h"

namespace platform {
template <class T>
class SharedObject;
}

class ZjUtil : public NSObject {
  VELNORIA_OBJECT(ZjUtil, NSObject)
  struct Passkey {
    explicit Passkey() = default;
  };

 public:
  // The number in decimal ("%llu"): 18446744073709551615 for the largest.
  static std::string trasnUInt64ToString(std::uint64_t value);

  // The shared instance, created on the first call under its slot's lock.
  static std::shared_ptr<ZjUtil> sharedInstanceMethod();
  // A new instance while no shared instance exists; null afterwards.
  static std::shared_ptr<ZjUtil> allocWithZone();
  // The receiver.
  std::shared_ptr<ZjUtil> copyWithZone();

  // The MAC address of "en0", twelve upper-case hex digits without separators; computed on
  // first use and kept (a failure is not kept: the next call tries again).
  std::optional<std::string> getMacAdress();

  explicit ZjUtil(Passkey) {}

 private:
  static platform::SharedObject<ZjUtil>& shared();
  std::mutex m_;
  std::optional<std::string> macAddress_;
};

// The MAC address of "en0" as twelve upper-case hex digits; nullopt (after a message on the
// standard output) when it cannot be read.
std::optional<std::string> getmacaddress();
