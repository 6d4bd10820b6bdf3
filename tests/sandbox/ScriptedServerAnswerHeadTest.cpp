// What the scripted server logs of an answer whose client reads its head and closes its side at
// once, before the server's thread has gone on from writing that head: the moment a loaded machine
// gives such a client only now and then, held here on every run.
//
// The program stands in for the C library's send() (a program's own definition comes before the
// libraries'): armed with the server's port, it lets the server's thread hand a socket of that
// port the head of an answer, then holds that thread until the client's close of its side has
// reached the socket, and only then lets the HTTP library go on with the answer.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sandbox/ScriptedServer.h"
#include "tests/sandbox/LoggedRequest.h"
#include "tests/sandbox/RawConnection.h"

namespace {

std::atomic<int> holdAfterHeadOn{0};    // the server's port while armed; 0 otherwise
std::atomic<bool> heldTillClosed{false};  // the hold ended with the client's close reaching the server

int localPort(int fd) {
  sockaddr_in local{};
  socklen_t length = sizeof local;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0 || local.sin_family != AF_INET) return 0;
  return ntohs(local.sin_port);
}

}  // namespace

extern "C" ssize_t send(int fd, const void* bytes, size_t length, int flags) {
  using Send = ssize_t (*)(int, const void*, size_t, int);
  static const auto next = reinterpret_cast<Send>(::dlsym(RTLD_NEXT, "send"));
  const ssize_t sent = next(fd, bytes, length, flags);
  int port = holdAfterHeadOn.load();
  if (port == 0 || sent <= 0 || localPort(fd) != port ||
      !std::string_view(static_cast<const char*>(bytes), static_cast<std::size_t>(sent)).starts_with("HTTP/1.1 ") ||
      !holdAfterHeadOn.compare_exchange_strong(port, 0))
    return sent;
  pollfd p{fd, POLLRDHUP, 0};
  heldTillClosed = ::poll(&p, 1, 10000) == 1 && (p.revents & POLLRDHUP) != 0;
  return sent;
}

namespace {

// An answer whose head went to a client that read it and closed its side at once was written
// (an empty one whole: its head is all of it; a streamed one counts as written once its head
// was), while one whose body could not follow its head was not; each on a kept connection that
// carried an answer before it.
TEST(AnswerHeads, ReadByAClientThatClosesAtOnceAreLoggedAsWrittenAndTheBodiesNotFollowingThemAsNot) {
  struct Case {
    const char* name;
    std::function<sandbox::Answer()> answer;
    int logged;  // the status logged: the answer's, or -1 (closed without an answer)
  };
  const std::vector<Case> cases = {
      {"empty", [] { return sandbox::reply(200, "", "text/plain"); }, 200},
      {"no content", [] { return sandbox::reply(204, "", "text/plain"); }, 204},
      {"streamed",
       [] {
         sandbox::Answer a = sandbox::reply(200, "", "text/plain");
         a.stream = std::make_shared<sandbox::BodyStream>();
         a.stream->push("piece");
         a.stream->finish();
         return a;
       },
       200},
      {"a body after the head", [] { return sandbox::reply(200, "never read", "text/plain"); }, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sandbox::ScriptedServer server;
    server.setDefault("/before", sandbox::reply(200, "before", "text/plain"));
    server.setHandler("/held", [&c](const sandbox::RecordedRequest&) { return c.answer(); });
    sandboxtest::RawConnection client(server.port());
    client.send("GET /before HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    ASSERT_EQ(client.readAnswer().rfind("HTTP/1.1 200 ", 0), 0u);

    heldTillClosed = false;
    holdAfterHeadOn = server.port();
    client.send("GET /held HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    const std::string head = client.read("\r\n\r\n");
    EXPECT_EQ(head.rfind("HTTP/1.1 " + std::to_string(c.answer().status) + " ", 0), 0u) << head;
    client.halfClose();
    // Once the server closes the connection, the answer's fate is logged.
    EXPECT_EQ(client.read(), "") << "nothing follows the head once the client has closed its side";
    EXPECT_TRUE(heldTillClosed) << "the server's thread was held from the head until the client's close reached it";
    holdAfterHeadOn = 0;
    EXPECT_EQ(sandboxtest::loggedStatus(server, "/before"), 200);
    EXPECT_EQ(sandboxtest::loggedStatus(server, "/held"), c.logged);
  }
}

}  // namespace
