// The request log of a long run, as the console reads it: the sandbox holds 100,000 logged
// member-service commands (a signed-in member's keep-alives, one every 300 s, for about a year of
// the application's clock), and the program velnoria, each run a process of its own (through
// program_run), asks for them with one command of its console and prints them:
//
//   log        sandbox log member              every request's line
//   requests   sandbox requests member         the same with the fields of each body and its answer
//   expect     expect-request member cmdID=11  the last request with that field
//
// A run's cost is the program's CPU time (user and system) and this process's CPU time meanwhile
// (the sandbox's control path answering), until the program ends; the command's cost is that of a
// run with it less that of a run of the same program that only starts and quits (its start, and
// the sandbox's answers to it). The sandbox keeps what a look made of each body for the looks
// after it, so each command runs on a log no look has read (its first look: the sandbox first
// drops what earlier looks kept), then again. Each measurement has a file of its own:
//
//   RequestLogLooks.cpp         the three looks' CPU, in rounds; goals: each under 1 s of CPU
//                               together, a first expect-request under 0.25 s, the program's peak
//                               for requests under 20 MiB above a run that only starts
//   RequestLogLongLine.cpp      one logged line of 64 MiB: under 1 s together, the program's
//                               share of a later look under 0.5 s
//   RequestLogInstructions.cpp  the first requests and expect-request in instructions, each
//                               process whole, the program beside a plain formatter of the same
//                               lines (PlainRequestFormatter.h); goals: under 2,600 M together
//                               for requests, the program within 1.25 times the plain formatter,
//                               the sandbox's side of expect-request under 700 M
//   RequestLogLargeBodies.cpp   four bodies of 60 MiB, the first looks at each: under 1 s
//                               together, under 64 MiB added to the sandbox's peak
//
//   build/bench/log_bench      (--benchmark_filter=RequestLog/rounds runs one measurement)
#include "bench/RequestLogBench.h"

int main(int argc, char** argv) {
  if (auto status = bench::runPartIfAsked(argc, argv,
                                          {{"plain-requests", requestlog::plainRequestsPart()},
                                           {"sandbox-looks", requestlog::sandboxLooksPart()},
                                           {"send-keep-alives", requestlog::keepAliveSenderPart()}}))
    return *status;
  if (!bench::temporaryFolderUsable()) return 1;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  const bool allRan = requestlog::printLooks();
  requestlog::printLongLine();
  if (!requestlog::failure().empty()) std::printf("  %s\n", requestlog::failure().c_str());
  requestlog::printInstructions();
  requestlog::printLargeBodies();
  benchmark::Shutdown();
  return allRan ? 0 : 1;
}
