#pragma once
// What handset and system the application runs on: the machine identifier and its model,
// the system version as text and as one number, the idiom and the screen.
//
// Values marked "once" are computed at their first call and kept for the process.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/device/UIDevice.h"

namespace UIDeviceX {

// The machine identifier (the system control's hardware machine name, at most 99 bytes); once.
std::string hardwareString(const UIDevice& device);
// The model table's number of the machine identifier; 0 when it is not in the table.
std::int32_t hardware(const UIDevice& device);
// The model table's name of the machine identifier; nullopt when it is not in the table.
std::optional<std::string> hardwareDescription(const UIDevice& device);

// The platform's device model text.
std::string deviceModel();
// ZJUDIDSolution::zjUDID.
std::string zjUDID();
// The machine field of uname; once.
std::string hardwareType();
// The platform's system version text, read at each call.
std::string iosVersionString();
// The system version as one number (versionNumberOfString); once.
double iosVersion();
// The leading decimal number of the system version text as a 32-bit float (7.1.2 gives 7.1); once.
double iosShortVersion();
// The interface idiom is the pad's; once.
bool isIPad();
// The main screen is 568 points high; once.
bool isIphone_568();

// The version number of a version text: the first part, then each later part p added as
// p / 10^n, where n counts the digits of the later parts so far (7.1.2 gives 7.12, 7.0.12
// gives 7.012, 9.10 gives 9.1). Parts are read as 32-bit floats.
double versionNumberOfString(const std::string& text);
// The platform text's float value: the leading decimal number after blanks, 0 when none.
float floatValueOfString(const std::string& text);

}  // namespace UIDeviceX
