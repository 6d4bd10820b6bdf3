#pragma once
// The console's settle: lets the requests already sent be answered and the native SDKs' work end
// before a command ends or the clock moves on, time standing still.
//
// A settle waits as long as the longest time-out of the requests in flight (a request waited for
// that long gives up, as on a handset that waited so long), says once what it waits for when it
// lasts, and ends early on Ctrl-C. Requests whose answers the sandbox holds are not waited for:
// when only they are left, each is named once ("not waiting for ...: the sandbox holds its
// answer") and the settle ends; they give up only when the clock is moved past their time-out.
//
//   Settler settler(time, record, sandbox);
//   if (settler.settle() == Settler::Settled::Stopped) ...   // Ctrl-C
//   settler.waitUntil([&] { return shown(); }, 30);           // settling on the way
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "main/console/Steered.h"

namespace velnoria {

class ApplicationTime;
class ScreenRecord;

class Settler {
 public:
  // How a settle ended: nothing left to wait for; only requests that the sandbox holds left
  // (named once); its bound reached; or Ctrl-C stopped it.
  enum class Settled { Idle, Held, GaveUp, Stopped };
  // How a wait for something ended: it came, the time ran out, only requests that the sandbox
  // holds are left to wait for, or Ctrl-C stopped it.
  enum class WaitEnd { Done, TimedOut, Held, Stopped };

  // `sandbox` is asked which requests it holds (it may be empty, or set later).
  Settler(ApplicationTime& time, ScreenRecord& record, const SandboxControl& sandbox);

  // Lets the requests already sent be answered and the native tasks finish (bounded by the
  // longest time-out in flight), printing what appears on the way; time stands still.
  Settled settle();
  // Waits in real time (bounded) until `done`, settling and printing on the way.
  WaitEnd waitUntil(const std::function<bool()>& done, double seconds);
  // Whether the sandbox holds answers (the sandbox commands say so): settling then asks it which.
  void setSandboxHolds(bool holding) { sandboxHolds_ = holding; }
  // Asks the sandbox whether holds are in force, also those this console's commands did not make
  // (an earlier run's, a shell's); false when none are or no sandbox answers.
  bool askWhatTheSandboxHolds();

 private:
  // The transfers in flight that wait in the sandbox's holds (asked when a hold is in force), by
  // their numbers in the platform's and the native HTTP clients' lists, and the held requests.
  struct HeldTransfers {
    std::set<std::uint64_t> platform, native;
    std::vector<HeldRequest> requests;
  };
  HeldTransfers heldTransfers();
  // Whether everything still in flight waits in the sandbox's holds (then named, once each).
  bool onlyHeldWorkLeft(const HeldTransfers& held);
  // Ends, as timed out, the transfers not held that a wait begun at `waitBegan` (monotonic
  // seconds) has waited for as long as their time-out.
  void timeOutWaitedTransfers(const HeldTransfers& held, double waitBegan);
  bool idle();
  // What a wait begun at `waitBegan` waits for.
  std::string waitingFor(double waitBegan);
  // When a settle that began at `start` gives up: the longest time-out in flight, or the native
  // transfers' bound, and a margin for the hand-over (monotonic seconds).
  double settleDeadline(double start);

  ApplicationTime& time_;
  ScreenRecord& record_;
  const SandboxControl& sandbox_;
  bool sandboxHolds_ = false;
  std::vector<std::string> heldNamed_;  // the held requests already named ("listener#serial")
};

}  // namespace velnoria
