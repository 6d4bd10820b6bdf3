#pragma once
// The console's steering of the sandbox over its control path (sandbox/SandboxControl.h):
//
//   sandbox                                   the line state
//   sandbox KEY=VALUE ...                     changes it
//   sandbox reply TARGET [status=N] [type=CONTENT-TYPE] BODY
//                                             queues an answer: BODY is the rest of the line as
//                                             typed (quotes kept), JSON unless type= says otherwise
//   sandbox fail TARGET N [HOW]               the target's next N requests fail
//   sandbox hold TARGET                       the target's answers wait until released (the
//                                             console names each such request and goes on)
//   sandbox release TARGET                    ends the hold: they are answered
//   sandbox held                              the holds in force and what waits in them
//   sandbox log [TARGET]                      the requests received
//   sandbox requests [TARGET]                 the same with each answer's status and start
//   sandbox codes                             the verification, SMS and picture codes issued
//   sandbox services                          the listeners and services a target may name
//   expect-request TARGET [FIELD=VALUE]       a request received (the console's expectation)
//
// TARGET: /PATH (the portal's listener), LISTENER /PATH (member, portal, verify1..3,
// open-platform), or SERVICE (member, verify, sms, picture, register, qr, paycentre, cashier,
// channels, ...). Its address is VELNORIA_SANDBOX_CONTROL_URL, which ./run sets; absent, nothing
// is steered.
#include <string>

#include "main/console/VelnoriaConsole.h"

namespace velnoria {
Console::SandboxControl sandboxSteering(const std::string& controlURL);
// Whether the sandbox command on that line only looks (the line state, the holds, the log, the
// requests, the codes, the services, the forms) and changes nothing.
bool sandboxLineOnlyLooks(const CommandLine& line);
// The forms of the sandbox commands and what a target names, a line each (for help).
std::string sandboxForms();
// The form of expect-request, as help and its refusals give it.
std::string expectRequestSynopsis();
Console::SandboxControl sandboxSteeringFromEnvironment();
// Hands the sandbox at that control path the application's clock (POST /clock), so that it dates
// what it writes by it; absent without a control path.
Console::SandboxClock sandboxClock(const std::string& controlURL);
Console::SandboxClock sandboxClockFromEnvironment();
}  // namespace velnoria
