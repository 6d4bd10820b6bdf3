/*
 * Answers questions about the device from the device state and the machine's network, and reads a
 * link-level address in the steps of a routing-list read, against a buffer it fills itself. That
 * read looks the interface up with entryOf, sizes it with listSize, allocates, looks it up again,
 * lays it out with writeList and takes the address back out of those bytes. The test fault hook
 * can fail each of its three steps through faultAt.
 */
#include "platform/device/UIDevice.h"

#include <sys/utsname.h>

#include <algorithm>
#include <new>

#include "platform/home/InjectedFaults.h"
#include "platform/device/DeviceState.h"
#include "platform/device/MachineNetwork.h"

// The slot is made once but the object is fetched at each call, so a call after a test reset gets
// a new device.
std::shared_ptr<UIDevice> UIDevice::currentDevice() {
  static auto& slot = platform::SharedObject<UIDevice>::make();
  return slot.get();
}

std::string UIDevice::model() const { return platform::device::DeviceState::model(); }

std::string UIDevice::name() const { return platform::device::DeviceState::name(); }
std::string UIDevice::systemVersion() const { return platform::device::DeviceState::systemVersion(); }
std::string UIDevice::identifierForVendor() const { return platform::device::DeviceState::vendorIdentifier(); }
UIUserInterfaceIdiom UIDevice::userInterfaceIdiom() const {
  return platform::device::DeviceState::isPad() ? UIUserInterfaceIdiomPad : UIUserInterfaceIdiomPhone;
}

namespace platform::device {

std::string machineName() {
  struct utsname u {};
  // A failed uname gives an empty string.
  if (::uname(&u) != 0) return {};
  return u.machine;
}

std::pair<double, double> mainScreenSize() { return DeviceState::screenSize(); }

unsigned interfaceIndex(const std::string& name) {
  if (name == "en0") return MachineNetwork::interfaceIndex(MachineNetwork::handsetWifiInterface());
  return MachineNetwork::interfaceIndex(name);
}

std::optional<std::vector<unsigned char>> linkAddressOfInterface(unsigned index) {
  // 0 is the index that stands for no interface, so it is turned away before the search could
  // match a name whose own look-up gave 0.
  if (index == 0) return std::nullopt;
  for (const auto& name : MachineNetwork::interfaces())
    if (MachineNetwork::interfaceIndex(name) == index) return MachineNetwork::hardwareAddress(name);
  return std::nullopt;
}

namespace {

// A test's fault hook may fail each step as the handset's can.
bool faultAt(InterfaceListStep step) {
  // All three steps share one fault site, so this word is what lets a hook tell them apart.
  const char* name = step == InterfaceListStep::size ? "size" : step == InterfaceListStep::allocation ? "allocation" : "read";
  return platform::faultInjected(platform::FaultSite::InterfaceList, name);
}

// The interface list of one interface as the handset lays it out: the interface message header
// (its length, version, type and the index), then the link-level address structure (length,
// family, index, type, name length, address length, selector length) whose data holds the name
// and the six address bytes.
constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kLinkHeaderSize = 8;
constexpr std::size_t kAddressSize = 6;
constexpr unsigned char kLinkFamily = 18;  // AF_LINK

struct InterfaceEntry {
  std::string name;
  std::vector<unsigned char> address;
};

std::optional<InterfaceEntry> entryOf(unsigned index) {
  if (index == 0) return std::nullopt;
  for (const auto& name : MachineNetwork::interfaces()) {
    if (MachineNetwork::interfaceIndex(name) != index) continue;
    auto address = MachineNetwork::hardwareAddress(name);
    // The layout has room for exactly six address bytes and keeps the name's length in a single
    // byte, hence the limit of 255.
    if (!address || address->size() != kAddressSize || name.size() > 255) return std::nullopt;
    return InterfaceEntry{name, *address};
  }
  return std::nullopt;
}

// For "en0" this is 8 + 8 + 3 + 6 = 25 bytes, exactly what writeList fills.
std::size_t listSize(const InterfaceEntry& e) { return kHeaderSize + kLinkHeaderSize + e.name.size() + kAddressSize; }

// The caller provides at least listSize(e) bytes at `out`; nothing is checked here. Two-byte
// fields go low byte first: index 300 (0x012c) is stored as 0x2c, 0x01.
void writeList(const InterfaceEntry& e, unsigned index, unsigned char* out) {
  const std::size_t size = listSize(e);
  out[0] = static_cast<unsigned char>(size & 0xff);
  out[1] = static_cast<unsigned char>(size >> 8);
  out[2] = 5;     // version
  out[3] = 0x0e;  // interface information
  out[4] = static_cast<unsigned char>(index & 0xff);
  out[5] = static_cast<unsigned char>((index >> 8) & 0xff);
  out[6] = out[7] = 0;
  unsigned char* link = out + kHeaderSize;
  link[0] = static_cast<unsigned char>(kLinkHeaderSize + e.name.size() + kAddressSize);
  link[1] = kLinkFamily;
  link[2] = out[4];
  link[3] = out[5];
  link[4] = 6;  // Ethernet-like
  link[5] = static_cast<unsigned char>(e.name.size());
  link[6] = kAddressSize;
  link[7] = 0;
  // The name has no terminator or padding, so the address starts right behind it and is found
  // through the length in link[5].
  std::copy(e.name.begin(), e.name.end(), link + kLinkHeaderSize);
  std::copy(e.address.begin(), e.address.end(), link + kLinkHeaderSize + e.name.size());
}

}  // namespace

InterfaceListRead readLinkAddressThroughInterfaceList(unsigned index) {
  InterfaceListRead out;
  const auto sized = entryOf(index);
  // An index without a usable entry fails before the hook is asked, so a hook that counts its
  // calls does not see this one.
  if (!sized || faultAt(InterfaceListStep::size)) {
    out.failed = InterfaceListStep::size;
    return out;
  }
  const std::size_t size = listSize(*sized);
  // With nothrow a real shortage gives null, just as the injected fault does, and both end in the
  // check below.
  std::unique_ptr<unsigned char[]> buffer(faultAt(InterfaceListStep::allocation) ? nullptr
                                                                                 : new (std::nothrow) unsigned char[size]);
  if (!buffer) {
    out.failed = InterfaceListStep::allocation;
    return out;
  }
  // The list is taken again: it may have changed (grown, or gone) since its size was asked.
  const auto current = entryOf(index);
  // Only growth is refused, because writeList would run past the buffer: one sized at 25 for "en0"
  // cannot take a four-letter name, which needs 26. A shorter list still fits.
  if (!current || listSize(*current) > size || faultAt(InterfaceListStep::read)) {
    out.failed = InterfaceListStep::read;
    return out;
  }
  writeList(*current, index, buffer.get());
  const unsigned char* link = buffer.get() + kHeaderSize;
  // The length is taken from the written bytes; for "en0" the address then begins at byte 8 + 8 +
  // 3 = 19 of the buffer.
  const std::size_t nameLength = link[5];
  const unsigned char* address = link + kLinkHeaderSize + nameLength;
  out.address.assign(address, address + kAddressSize);
  return out;
}

}  // namespace platform::device
