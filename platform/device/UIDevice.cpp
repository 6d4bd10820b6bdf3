#include "platform/device/UIDevice.h"

#include <sys/utsname.h>

#include "platform/home/SharedObject.h"
#include "platform/device/DeviceState.h"
#include "platform/device/MachineNetwork.h"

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
  if (::uname(&u) != 0) return {};
  return u.machine;
}

std::pair<double, double> mainScreenSize() { return DeviceState::screenSize(); }

unsigned interfaceIndex(const std::string& name) {
  if (name == "en0") return MachineNetwork::interfaceIndex(MachineNetwork::handsetWifiInterface());
  return MachineNetwork::interfaceIndex(name);
}

std::optional<std::vector<unsigned char>> linkAddressOfInterface(unsigned index) {
  if (index == 0) return std::nullopt;
  for (const auto& name : MachineNetwork::interfaces())
    if (MachineNetwork::interfaceIndex(name) == index) return MachineNetwork::hardwareAddress(name);
  return std::nullopt;
}

}  // namespace platform::device
