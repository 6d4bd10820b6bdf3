// The sockets of a scripted server's connections, which the server finds itself (the HTTP library
// does not hand them to a handler): to close a connection without an answer, to see that a client
// has left, and to end every connection when it stops. Each is found whatever its number, past
// 4095 too, where a process holds thousands of descriptors.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "sandbox/ScriptedServer.h"
#include "tests/sandbox/LoggedRequest.h"
#include "tests/sandbox/RawConnection.h"
#include "tests/support/ManyDescriptors.h"

using sandbox::ScriptedServer;
using sandboxtest::loggedRequest;
using sandboxtest::loggedStatus;
using sandboxtest::RawConnection;
using testsupport::ManyDescriptors;

namespace {

std::string getRequest(const std::string& target) {
  return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
}

// A client sends a head and a part of its body, then stalls; the server stops meanwhile. The stop
// does not wait for the body (the read time-out is 60 s): the connection closes, and the request
// is logged as closed without an answer, with the reason. The client waits for the server's "100
// Continue", which comes once its head has been read, before it sends the part and stalls.
void expectAPromptStopWhileABodyStalls(ScriptedServer& server) {
  server.setFallback([](const sandbox::RecordedRequest&) { return sandbox::reply(200, "read", "text/plain"); });
  RawConnection client(server.port());
  ASSERT_TRUE(client.send("POST /stalled HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/plain\r\n"
                          "Content-Length: 100\r\nExpect: 100-continue\r\n\r\n"));
  ASSERT_EQ(client.read("\r\n\r\n").rfind("HTTP/1.1 100 Continue\r\n", 0), 0u);
  ASSERT_TRUE(client.send("the start of a body"));
  auto stopped = std::async(std::launch::async, [&] { server.stop(); });
  // Far past a stop's usual milliseconds, far short of the read time-out.
  EXPECT_EQ(stopped.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "the stop waits for the body";
  stopped.wait();
  EXPECT_EQ(client.read(), "");
  const auto logged = loggedRequest(server, "/stalled");
  EXPECT_EQ(logged.answerStatus, -1);
  EXPECT_EQ(logged.answerStart, "the server stopped while the request's body came");
}

}  // namespace

TEST(ConnectionSockets, AStopStaysPromptWhileAClientStallsInItsBody) {
  ScriptedServer server;
  expectAPromptStopWhileABodyStalls(server);
}

// With 4,200 descriptors more open, the connections' sockets are numbered past 4095: a drop sends
// no byte and is logged as a connection closed without an answer; a held request whose client
// leaves is let go; a streamed answer sees its client leave; a stop ends a body that stalls.
TEST(ConnectionSockets, AreFoundPastDescriptor4095) {
  const ManyDescriptors many(4200);
  if (!many.why().empty()) GTEST_SKIP() << many.why();
  ScriptedServer server;
  {
    SCOPED_TRACE("a drop");
    sandbox::Answer drop;
    drop.dropConnection = true;
    server.enqueue("/drop", drop);
    RawConnection client(server.port());
    ASSERT_GT(client.socket(), 4095) << "the connection's sockets are numbered past 4095";
    ASSERT_TRUE(client.send(getRequest("/drop")));
    EXPECT_EQ(client.read(), "") << "no byte of an answer";
    EXPECT_EQ(loggedStatus(server, "/drop"), -1);
  }
  {
    SCOPED_TRACE("a held request whose client leaves");
    server.setDefault("/held", sandbox::reply(200, "held", "text/plain"));
    server.hold("/held");
    RawConnection client(server.port());
    ASSERT_TRUE(client.send(getRequest("/held")));
    ASSERT_TRUE(server.waitForHeld("/held", 1));
    client.leave();
    EXPECT_TRUE(server.heldRequests().empty()) << "not listed once its client has left";
    EXPECT_TRUE(server.waitForHeldAtMost("/held", 0)) << "let go";
    EXPECT_EQ(loggedStatus(server, "/held"), -1);
    server.release("/held");
  }
  {
    SCOPED_TRACE("a streamed answer whose client leaves");
    sandbox::Answer streamed = sandbox::reply(200, "", "text/plain");
    streamed.stream = std::make_shared<sandbox::BodyStream>();
    streamed.stream->push("a first piece");  // then a stall: the server waits for the next
    server.enqueue("/stream", streamed);
    RawConnection client(server.port());
    ASSERT_TRUE(client.send(getRequest("/stream")));
    EXPECT_NE(client.read("a first piece").find("a first piece"), std::string::npos);
    client.leave();
    EXPECT_TRUE(streamed.stream->waitForClientLeft());
  }
  expectAPromptStopWhileABodyStalls(server);
}
