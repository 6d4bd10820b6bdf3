#pragma once
// Fault loops over whole flows: the Nth fallible call of a run fails, for N = 1, 2, ... until a
// run makes fewer than N calls (the flow went through without a fault). After each faulty run:
// the caller or the screen heard either the success (the fault was absorbed: a retry, a
// best-effort step) or exactly one clear error; no store was left damaged or half-written; and
// the same flow then runs again to success.
//
// A flow is a class with
//   void begin();           a fresh client (home folder, shared objects, started facades)
//   Outcome run();          the whole flow, until its success or its error reached the caller
//   void settle();          waits for the flow's background work (statistics, keep-alives)
//   void end();             stops the client again
//   std::string home();     the client's home folder, whose stores are checked
// and, when the flow's stores must agree with each other or with what the caller heard,
//   void expectConsistent();  checks them after each run
// and the loop is `faulttest::loopOverFaults(flow)`, which gives what it saw (or
// `faulttest::expectFaultsHandled<Flow>({sites})`, which also expects faults at those sites).
#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/home/InjectedFaults.h"

namespace faulttest {

// One fallible call: where, and what about (a path, an address, a step).
struct Call {
  platform::FaultSite site;
  std::string what;
  std::string describe() const;
};

// Counts the fallible calls while it lives and fails the `failAt`-th (from 1; 0 fails none).
class Injector {
 public:
  explicit Injector(int failAt);
  ~Injector();
  Injector(const Injector&) = delete;
  Injector& operator=(const Injector&) = delete;
  int count() const;
  std::optional<Call> failed() const;

 private:
  struct State {
    std::mutex lock;
    int failAt = 0;
    std::vector<Call> calls;
    std::optional<Call> failed;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();  // shared with the hook
};

// What the caller or the screen heard from one run of a flow.
struct Outcome {
  bool succeeded = false;
  std::vector<std::string> errors;  // each error heard, as the caller shows it
  std::string describe() const;
};

// What a loop saw: the number of faulty runs, and the sites whose calls were made to fail.
struct LoopReport {
  int faultyRuns = 0;
  std::set<platform::FaultSite> sitesFailed;
};

// Every file below `home` is whole: no temporary file of an unfinished write is left, no store
// had to be set aside as unreadable, and each store of a known kind (property files, key-value
// stores, JSON files, SQLite databases) reads. Fails the running test with each fault found.
void expectStoresWhole(const std::string& home);

template <class Flow>
void expectStoresOf(Flow& flow) {
  expectStoresWhole(flow.home());
  if constexpr (requires { flow.expectConsistent(); }) flow.expectConsistent();
}

// The loop over one flow; `maxRuns` bounds it should a flow's calls never end.
template <class Flow>
LoopReport loopOverFaults(Flow& flow, int maxRuns = 400) {
  LoopReport report;
  for (int n = 1; n <= maxRuns; ++n) {
    flow.begin();
    Outcome outcome;
    std::optional<Call> failed;
    {
      Injector injector(n);
      outcome = flow.run();
      flow.settle();
      failed = injector.failed();
    }
    if (!failed) {
      std::printf("[ faults   ] %d fallible calls failed in turn at:", n - 1);
      for (platform::FaultSite site : report.sitesFailed) std::printf(" %s;", platform::faultSiteName(site));
      std::printf("\n");
      EXPECT_TRUE(outcome.succeeded && outcome.errors.empty())
          << "the run without a fault (" << n - 1 << " fallible calls) ended in " << outcome.describe();
      expectStoresOf(flow);
      flow.end();
      return report;
    }
    ++report.faultyRuns;
    report.sitesFailed.insert(failed->site);
    SCOPED_TRACE("fallible call " + std::to_string(n) + " failed: " + failed->describe());
    if (outcome.succeeded) {
      EXPECT_TRUE(outcome.errors.empty()) << "a success with errors: " << outcome.describe();
    } else {
      EXPECT_EQ(outcome.errors.size(), 1u) << "not one clear error: " << outcome.describe();
      for (const auto& error : outcome.errors) EXPECT_FALSE(error.empty()) << "an error without words";
    }
    expectStoresOf(flow);
    const Outcome again = flow.run();
    flow.settle();
    EXPECT_TRUE(again.succeeded && again.errors.empty()) << "the run after the fault ended in " << again.describe();
    expectStoresOf(flow);
    flow.end();
    if (::testing::Test::HasFatalFailure()) return report;
  }
  ADD_FAILURE() << "the flow still made " << maxRuns << " fallible calls";
  return report;
}

// Runs the loop over a new flow of the kind; its faults must have reached each of the sites.
template <class Flow>
void expectFaultsHandled(std::initializer_list<platform::FaultSite> sites) {
  Flow flow;
  const LoopReport report = loopOverFaults(flow);
  EXPECT_GT(report.faultyRuns, 0);
  for (platform::FaultSite site : sites)
    EXPECT_TRUE(report.sitesFailed.contains(site)) << "no fault at the " << platform::faultSiteName(site);
}

}  // namespace faulttest
