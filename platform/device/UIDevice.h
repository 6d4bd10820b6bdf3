#pragma once
// The device object and the device's own facts: model, system version, interface idiom, vendor
// identifier (from the device state, platform/device/DeviceState.h), the machine identifier
// (uname's machine field, which is also what the system control's hardware machine name gives),
// and the network interfaces' indexes and link-level addresses.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/Object.h"

enum UIUserInterfaceIdiom : std::int64_t {
  UIUserInterfaceIdiomUnspecified = -1,
  UIUserInterfaceIdiomPhone = 0,
  UIUserInterfaceIdiomPad = 1,
};

class UIDevice : public NSObject {
  VELNORIA_OBJECT(UIDevice, NSObject)
 public:
  static std::shared_ptr<UIDevice> currentDevice();

  std::string model() const;          // "iPhone" unless the device state says otherwise
  std::string name() const;           // the owner's name for the device; "iPhone" unless the device state says otherwise
  std::string systemName() const { return "iPhone OS"; }
  std::string systemVersion() const;  // "9.3.2" unless the device state says otherwise
  // The identifier of this vendor's applications on this device, as upper-case UUID text.
  std::string identifierForVendor() const;
  UIUserInterfaceIdiom userInterfaceIdiom() const;
};

namespace platform::device {

// The machine identifier (uname's machine field, such as "x86_64").
std::string machineName();
// The main screen's width and height in points.
std::pair<double, double> mainScreenSize();
// The index of the named interface, 0 when there is none. "en0", the handset's Wi-Fi
// interface, is the machine interface that plays it (MachineNetwork::handsetWifiInterface).
unsigned interfaceIndex(const std::string& name);
// The six-byte link-level address of the interface with that index; nullopt when the index
// names no interface or the interface has no such address.
std::optional<std::vector<unsigned char>> linkAddressOfInterface(unsigned index);

// Reading an interface's link-level address through the routing system control, in the steps
// the handset's callers take: the size of the interface list of that index (CTL_NET, AF_ROUTE,
// 0, AF_LINK, NET_RT_IFLIST, index), a buffer of that size, the list read into it, and the six
// address bytes after the interface's name in the link-level address structure that follows the
// interface message header. The size step fails when the index names no interface with a
// link-level address, the allocation when there is no memory, the read when the list changed
// since its size was taken.
enum class InterfaceListStep { size, allocation, read };
struct InterfaceListRead {
  std::vector<unsigned char> address;       // the six bytes when every step succeeded
  std::optional<InterfaceListStep> failed;  // else the step that failed
};
// Each step asks the fault hook (site InterfaceList, with "size", "allocation" or "read").
InterfaceListRead readLinkAddressThroughInterfaceList(unsigned index);

}  // namespace platform::device
