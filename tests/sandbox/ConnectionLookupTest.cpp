// Finding a connection's socket costs the same however many descriptors the process holds: with
// 8,000 other sockets open, a lookup and a drop examine none of them and read no directory of
// descriptors, and a stop looks at its own connections only.
//
// The program stands in for the C library's opendir() and getsockname() (a program's own
// definition comes before the libraries'), counting the calls that the test's own thread makes
// while it counts; the server's threads are not counted.
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sandbox/ConnectionSockets.h"
#include "sandbox/ScriptedServer.h"
#include "tests/support/ManyDescriptors.h"

namespace {

thread_local bool counting = false;
thread_local int directoriesOpened = 0;
thread_local int socketsNamed = 0;

}  // namespace

extern "C" DIR* opendir(const char* name) {
  using Open = DIR* (*)(const char*);
  static const auto next = reinterpret_cast<Open>(::dlsym(RTLD_NEXT, "opendir"));
  directoriesOpened += counting ? 1 : 0;
  return next(name);
}

extern "C" int getsockname(int fd, sockaddr* __restrict address, socklen_t* __restrict length) {
  using Name = int (*)(int, sockaddr*, socklen_t*);
  static const auto next = reinterpret_cast<Name>(::dlsym(RTLD_NEXT, "getsockname"));
  socketsNamed += counting ? 1 : 0;
  return next(fd, address, length);
}

namespace {

// What `look` costs the calling thread: the directories it opens and the sockets it names.
struct Examined {
  int directories = 0, sockets = 0;
};
template <typename Look>
Examined examined(Look look) {
  directoriesOpened = socketsNamed = 0;
  counting = true;
  look();
  counting = false;
  return {directoriesOpened, socketsNamed};
}

int peerPortOf(const sandbox::RecordedRequest& r) { return std::stoi(r.remote.substr(r.remote.rfind(':') + 1)); }

// The port at the other end of a socket.
int peerPortOf(int fd) {
  sockaddr_in peer{};
  socklen_t length = sizeof peer;
  return ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0 ? ntohs(peer.sin_port) : -1;
}

}  // namespace

TEST(ConnectionLookup, ExaminesNoneOfTheOtherDescriptorsTheProcessHolds) {
  const testsupport::ManyDescriptors many(8000, [] { return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); });
  if (!many.why().empty()) GTEST_SKIP() << many.why();
  for (const auto scheme : {sandbox::ScriptedServer::Scheme::Http, sandbox::ScriptedServer::Scheme::Https}) {
    const bool secure = scheme == sandbox::ScriptedServer::Scheme::Https;
    SCOPED_TRACE(secure ? "HTTPS" : "HTTP");
    sandbox::ScriptedServer server(scheme);
    server.setDefault("/held", sandbox::reply(200, "released", "text/plain"));
    server.hold("/held");
    // Two clients wait in the hold, each on a connection of its own.
    std::vector<std::thread> clients;
    for (int i = 0; i < 2; ++i) {
      clients.emplace_back([&server, secure] {
        std::unique_ptr<httplib::ClientImpl> client;
        if (secure) {
          auto ssl = std::make_unique<httplib::SSLClient>("127.0.0.1", server.port());
          ssl->enable_server_certificate_verification(false);
          client = std::move(ssl);
        } else {
          client = std::make_unique<httplib::ClientImpl>("127.0.0.1", server.port());
        }
        client->set_read_timeout(30);
        (void)client->Get("/held");
      });
    }
    ASSERT_TRUE(server.waitForHeld("/held", 2));
    const auto held = server.heldRequests();
    ASSERT_EQ(held.size(), 2u);

    int found = -1;
    const Examined lookup = examined([&] { found = sandbox::connectionSocket(server.port(), peerPortOf(held[0])); });
    EXPECT_EQ(lookup.directories, 0) << "a lookup reads no directory of descriptors";
    EXPECT_EQ(lookup.sockets, 0) << "a lookup examines no descriptor";
    ASSERT_GE(found, 0) << "the connection's socket is found";
    EXPECT_EQ(peerPortOf(found), peerPortOf(held[0])) << "and it is that connection's";

    bool dropped = false;
    const Examined drop = examined([&] { dropped = sandbox::dropConnection(server.port(), peerPortOf(held[0])); });
    EXPECT_TRUE(dropped);
    EXPECT_EQ(drop.directories, 0);
    EXPECT_EQ(drop.sockets, 0);
    EXPECT_TRUE(server.waitForHeldAtMost("/held", 1)) << "the dropped one is let go";

    // The other connection still waits: the stop ends it, looking at its listener's connections.
    const Examined stop = examined([&] { server.stop(); });
    EXPECT_EQ(stop.directories, 0);
    EXPECT_LE(stop.sockets, 2) << "a stop names its own connections' sockets only";
    for (auto& client : clients) client.join();
  }
}
