#pragma once
// The network reachability monitor. A monitor answers the handset's network status at the
// moment it is asked and, once its notifier runs, watches the status on a serial queue of its
// own and posts kReachabilityChangedNotification through the default notification centre on
// the main thread, with the monitor as the notification's object, at every change.
//
// The status is the device state's network (platform/device/DeviceState.h): the device-state
// setting over the machine's default route. A monitor looks again when the device state is
// changed through its entry, and every few seconds outside tests (in tests only when a test
// turns the look-out on). A monitor of a host name answers the same status: this machine
// tells no host apart from the general route. Whether a connection must first be set up (an
// on-demand link) is the device-state setting VELNORIA_CONNECTION_REQUIRED ("1", "yes" or
// "true"; anything else or none: not required).
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/core/Dispatch.h"
#include "platform/core/Object.h"
#include "platform/core/ThreadChecks.h"

enum NetworkStatus : std::int32_t { NotReachable = 0, ReachableViaWWAN = 1, ReachableViaWiFi = 2 };

inline constexpr char kReachabilityChangedNotification[] = "kNetworkReachabilityChangedNotification";

class Reachability : public NSObject {
  VELNORIA_OBJECT(Reachability, NSObject)
  struct Passkey {
    explicit Passkey() = default;
  };

 public:
  // A monitor of the general internet route (the all-zero IPv4 address).
  static std::shared_ptr<Reachability> reachabilityForInternetConnection();
  // A monitor of the route to a host.
  static std::shared_ptr<Reachability> reachabilityWithHostName(const std::string& hostName);

  Reachability(Passkey, std::string hostName);
  ~Reachability() override;

  // Starts watching; the status now is the one later changes are measured from. True.
  bool startNotifier();
  void stopNotifier();
  bool isNotifierRunning() const;

  NetworkStatus currentReachabilityStatus() const;
  bool connectionRequired() const;
  // Empty for the general internet route.
  const std::string& hostName() const { return hostName_; }

  // Every running monitor looks at the network again (on its own queue).
  static void lookAgainEverywhere();
  // How often running monitors look on their own, in seconds: outside tests every 2 s; in
  // tests never, unless a test sets a period here (0 goes back to the default).
  static void setPollIntervalForTesting(double seconds);

 private:
  void lookAgain();
  void armPollLocked();
  std::string hostName_;
  std::shared_ptr<platform::DispatchQueue> queue_;
  platform::SequenceChecker lookSequence_;  // lookAgain runs on queue_ only
  mutable std::mutex m_;
  bool running_ = false;
  NetworkStatus reported_ = NotReachable;
  std::shared_ptr<platform::Cancelable> poll_;
};
