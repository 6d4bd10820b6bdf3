#pragma once
// The client's settings of a test's or a benchmark's process pointed at the sandbox it serves:
// set in the process's table (platform::Settings), which every reader of a setting asks before
// the environment, never in the environment itself, which threads of the process (the HTTP
// engine's, the servers', the native cores' workers) read while the test runs. A child process
// gets them in the environment it is started with (platform::Settings::childEnvironment).
//
//   testsupport::applyClientSettings(services);   // every base address, lists, modulus, CA file
//   testsupport::trustTestCA();                   // only the CA file of the sandbox's test CA
#include "platform/home/Settings.h"
#include "sandbox/OperatorSandbox.h"
#include "sandbox/TestCA.h"

namespace testsupport {

// Points every client setting of this process at the sandbox's services (its clientSettings():
// the addresses, the member service's server lists and RSA modulus, the CA file of its HTTPS
// listener). They stay set after the call (a ScopedSettings puts them back at its end instead).
inline void applyClientSettings(const sandbox::OperatorSandbox& services) {
  for (const auto& [name, value] : services.clientSettings()) platform::Settings::set(name, value);
}

// The HTTPS clients of this process trust the CA (VELNORIA_CA_FILE names its file).
inline void trustTestCA(const sandbox::TestCA& ca = sandbox::TestCA::instance()) {
  platform::Settings::set("VELNORIA_CA_FILE", ca.caFile());
}

}  // namespace testsupport
