// Finding a connection's socket by its ports (sandbox/ConnectionSockets.h), as the scripted server
// does for every empty answer, stream, hold, drop, delay and refusal: one lookup of a held
// request's connection with 20 and with 8,000 other sockets open in the process. The lookup's
// cost should not grow with them (build/bench/sockets_bench).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "sandbox/ConnectionSockets.h"
#include "sandbox/ScriptedServer.h"
#include "tests/support/ManyDescriptors.h"

namespace {

void BM_ConnectionSocketLookup(benchmark::State& state) {
  const testsupport::ManyDescriptors others(static_cast<std::size_t>(state.range(0)),
                                            [] { return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); });
  if (!others.why().empty()) {
    state.SkipWithError(others.why().c_str());
    return;
  }
  sandbox::ScriptedServer server;
  server.setDefault("/held", sandbox::reply(200, "released", "text/plain"));
  server.hold("/held");
  // A client whose request waits in the hold: its connection stays open, served.
  const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(server.port()));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const std::string request = "GET /held HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  if (::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::send(client, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()) ||
      !server.waitForHeld("/held", 1)) {
    ::close(client);
    state.SkipWithError("no request waits in the hold");
    return;
  }
  sockaddr_in local{};
  socklen_t length = sizeof local;
  ::getsockname(client, reinterpret_cast<sockaddr*>(&local), &length);
  const int peerPort = ntohs(local.sin_port);
  if (sandbox::connectionSocket(server.port(), peerPort) < 0) state.SkipWithError("the connection's socket is not found");
  for (auto _ : state) benchmark::DoNotOptimize(sandbox::connectionSocket(server.port(), peerPort));
  state.counters["other sockets"] = static_cast<double>(state.range(0));
  server.release("/held");
  ::close(client);
}
BENCHMARK(BM_ConnectionSocketLookup)->Arg(20)->Arg(8000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
