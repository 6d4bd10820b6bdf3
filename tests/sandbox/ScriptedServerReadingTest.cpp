// How the scripted server reads a request: the time its head and body may take, the refusal of one
// it cannot read with the reason (the HTTP library's own refusal of a head too), and the library's
// request handed back as it came.
#include <gtest/gtest.h>
#include <httplib.h>
#include <json/json.h>

#include <new>
#include <string>
#include <vector>

#include "sandbox/ControlServer.h"
#include "sandbox/JsonText.h"
#include "sandbox/OperatorSandbox.h"
#include "sandbox/RequestBody.h"
#include "sandbox/ScriptedServer.h"
#include "sandbox/SharedBytes.h"
#include "tests/sandbox/LoggedRequest.h"
#include "tests/sandbox/RawConnection.h"

using sandbox::ScriptedServer;
using sandboxtest::RawConnection;

namespace {

int controlPort(const std::string& baseURL) { return std::stoi(baseURL.substr(baseURL.rfind(':') + 1)); }

std::string answerBody(const std::string& answer) {
  const auto at = answer.find("\r\n\r\n");
  return at == std::string::npos ? "" : answer.substr(at + 4);
}

}  // namespace

// The listener's read time-out is the accept's 60 s: a control request whose body comes 6 s after
// its head (a client on a loaded machine) is answered, not refused as unreadable. The test waits
// on the socket itself: nothing comes back while the body is owed.
TEST(RequestReading, AControlRequestWhoseBodyComesSecondsAfterItsHeadIsAnswered) {
  sandbox::OperatorSandbox operatorServices;
  sandbox::ControlServer control{operatorServices};
  const std::string body = R"({"trials_left":0})";
  RawConnection client(controlPort(control.baseURL()));
  ASSERT_TRUE(client.send("POST /state HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                          "Content-Type: application/json\r\nContent-Length: " +
                          std::to_string(body.size()) + "\r\n\r\n"));
  EXPECT_TRUE(client.quietFor(6000)) << "answered before its body came: " << client.read();
  ASSERT_TRUE(client.send(body));
  const std::string answer = client.read();
  EXPECT_EQ(answer.rfind("HTTP/1.1 200 ", 0), 0u) << answer;
  Json::Value state;
  ASSERT_TRUE(sandbox::readStrictJson(answerBody(answer), state)) << answer;
  EXPECT_EQ(state["trials_left"].asInt(), 0);
}

// A request the server cannot read is refused with the reason, at once: a body cut short,
// undecodable, in malformed chunks or a malformed form (logged with its refusal), and a head the
// HTTP library cannot read, which it refuses before any handler (not logged). The plain listener
// says why in text, the control path in its JSON error, as every command's error. A client that
// closed its side gets nothing written; the log keeps the reason beside the closed connection.
TEST(RequestReading, ARequestThatCannotBeReadIsRefusedWithTheReason) {
  sandbox::OperatorSandbox operatorServices;
  sandbox::ControlServer control{operatorServices};
  ScriptedServer plain;
  plain.setFallback([](const sandbox::RecordedRequest&) { return sandbox::reply(200, "read", "text/plain"); });
  auto post = [](const std::string& target, const std::string& headers, const std::string& body) {
    return "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + headers + "\r\n" + body;
  };
  struct Case {
    const char* what;
    std::string request;
    bool halfClose;    // the client closes its side after the request: nothing can be written to it
    bool logged;       // the request reached the server's log (its head was read)
    const char* reason;
  };
  const std::string cut = "--b\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nA";
  const std::vector<Case> cases = {
      {"a body cut short", post("/cut", "Content-Type: application/json\r\nContent-Length: 100\r\n", R"({"now":)"),
       true, true, "the request's body was cut short: its client closed the connection before the body's end"},
      {"a body that does not decode",
       post("/gzip", "Content-Type: application/json\r\nContent-Encoding: gzip\r\nContent-Length: 9\r\n",
            "not gzip!"),
       false, true, "the request's body does not decode as its Content-Encoding says"},
      {"malformed chunks", post("/chunks", "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n", "zz\r\n"),
       false, true, "the request's chunked body is malformed"},
      {"a malformed form",
       post("/form", "Content-Type: multipart/form-data; boundary=b\r\nContent-Length: " + std::to_string(cut.size()) + "\r\n", cut),
       false, true, "the request's body does not read as the multipart form its Content-Type names"},
      {"an unknown method", "BREW /pot HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", false, false,
       "the request's head could not be read: its request line or a header line is malformed or too long, or it "
       "did not come whole within 60 s"},
      {"a header line past 8 KiB", "GET /long HTTP/1.1\r\nX-Long: " + std::string(9000, 'x') + "\r\n\r\n", false, false,
       "the request's head could not be read: its request line or a header line is malformed or too long, or it "
       "did not come whole within 60 s"},
      {"a method no handler takes", "TRACE /trace HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", false, false,
       "the server answers no TRACE request"},
  };
  for (const bool controlPath : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (controlPath ? " on the control path" : " on a plain listener"));
      RawConnection client(controlPath ? controlPort(control.baseURL()) : plain.port());
      ASSERT_TRUE(client.send(c.request));
      if (c.halfClose) client.halfClose();
      const std::string answer = client.readAnswer();
      if (c.halfClose) {
        EXPECT_EQ(answer, "");
      } else {
        EXPECT_EQ(answer.rfind("HTTP/1.1 400 ", 0), 0u) << answer;
        if (controlPath) {
          Json::Value error;
          ASSERT_TRUE(sandbox::readStrictJson(answerBody(answer), error)) << answer;
          EXPECT_EQ(error["error"].asString(), c.reason);
        } else {
          EXPECT_EQ(answerBody(answer), c.reason);
        }
      }
      if (!c.logged || controlPath) continue;
      const std::string target = c.request.substr(5, c.request.find(' ', 5) - 5);
      const auto logged = sandboxtest::loggedRequest(plain, target);
      EXPECT_EQ(logged.answerStatus, c.halfClose ? -1 : 400);
      EXPECT_NE(logged.answerStart.find(c.reason), std::string::npos) << logged.answerStart;
    }
  }
}

// The server takes a multipart form's type off the library's request while it reads the body (the
// library would read the form itself): the request goes back as it came whatever ends the reading,
// a reader that throws (a piece of the body that could not be mapped) too.
TEST(RequestReading, ABodyReaderThatThrowsLeavesTheLibrarysRequestAsItCame) {
  httplib::Request req;
  req.method = "POST";
  req.headers = {{"Content-Type", "multipart/form-data; boundary=b"},
                 {"content-type", "multipart/form-data; boundary=second"},
                 {"Content-Length", "10"},
                 {"X-Other", "1"}};
  const httplib::Headers asCame = req.headers;
  bool typeSeen = true;
  const httplib::ContentReader throwing(
      [&](httplib::ContentReceiver receive) -> bool {
        typeSeen = req.has_header("Content-Type");
        receive("--b\r\n", 5);
        throw std::bad_alloc();
      },
      [](httplib::MultipartContentHeader, httplib::ContentReceiver) -> bool { return false; });
  sandbox::RecordedRequest into;
  EXPECT_THROW(sandbox::readBody(req, &throwing, ScriptedServer::kBodyLimit, into), std::bad_alloc);
  EXPECT_FALSE(typeSeen) << "the body is read with the form's type off the request";
  EXPECT_EQ(req.headers, asCame);
}

// A SharedBytes moved from, by construction or by assignment, keeps and views nothing; the one
// moved to holds the bytes where they lay.
TEST(SharedBytesMoves, LeaveTheOneMovedFromEmpty) {
  sandbox::SharedBytes first(std::string("bytes kept once"));
  const char* const at = first.data();
  sandbox::SharedBytes second(std::move(first));
  EXPECT_TRUE(first.empty());  // NOLINT(bugprone-use-after-move): the state a move leaves
  EXPECT_EQ(first.bytes(), nullptr);
  EXPECT_EQ(second, "bytes kept once");
  EXPECT_EQ(second.data(), at);

  sandbox::SharedBytes third(std::string("other bytes"));
  third = std::move(second);
  EXPECT_TRUE(second.empty());  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(second.bytes(), nullptr);
  EXPECT_EQ(third, "bytes kept once");
  EXPECT_EQ(third.data(), at);

  const sandbox::SharedBytes copy = third;
  EXPECT_EQ(copy.data(), at) << "a copy shares the bytes";
  EXPECT_EQ(third.data(), at) << "and leaves them where they were";
}

// A body whose head alone tells it cannot be taken is refused at once, before a byte of it is read
// and before any "100 Continue", and its connection closes after the answer: a Content-Length that
// is no plain decimal number or two that differ (400), no length at all (411), a length past the
// limit of a body sent as it is (413). A body compressed is judged by its decoded size as it is
// read, and two equal lengths are one.
TEST(RequestReading, ABodyRefusedOnItsHeadIsRefusedAtOnceBeforeAnyContinue) {
  sandbox::OperatorSandbox operatorServices;
  sandbox::ControlServer control{operatorServices};
  ScriptedServer plain;
  plain.setFallback([](const sandbox::RecordedRequest& r) { return sandbox::reply(200, std::string(r.body), "text/plain"); });
  const std::string notALength = "the request's Content-Length is not a decimal number of bytes";
  const std::string differ = "the request's Content-Length headers differ";
  const std::string overLimit = "the request's body is over 64 MiB";
  const std::string past = std::to_string(ScriptedServer::kBodyLimit + 1);
  struct Case {
    const char* what;
    std::string headers;
    int status;
    const std::string* reason;  // null: read and answered
    std::string body = "";      // sent after the head
  };
  const std::string expect = "Expect: 100-continue\r\n";
  const std::string noLength = "a request's body needs a Content-Length or chunked transfer coding";
  const std::vector<Case> cases = {
      {"a negative length", "Content-Length: -5\r\n", 400, &notALength},
      {"a length with letters after its digits", "Content-Length: 12abc\r\n", 400, &notALength},
      {"a length past 2^64", "Content-Length: 18446744073709551616\r\n", 400, &notALength},
      {"two lengths that differ", "Content-Length: 3\r\nContent-Length: 4\r\n", 400, &differ, "abc"},
      {"a length past the limit", "Content-Length: " + past + "\r\n", 413, &overLimit},
      {"a length past the limit, a continue awaited", "Content-Length: " + past + "\r\n" + expect, 413, &overLimit},
      {"a negative length, a continue awaited", "Content-Length: -5\r\n" + expect, 400, &notALength},
      {"no length, a continue awaited", expect, 411, &noLength},
      {"two equal lengths", "Content-Length: 3\r\ncontent-length: 3\r\n", 200, nullptr, "abc"},
  };
  for (const bool controlPath : {false, true}) {
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const Case& c = cases[i];
      SCOPED_TRACE(std::string(c.what) + (controlPath ? " on the control path" : " on a plain listener"));
      const std::string target = "/head" + std::to_string(i);
      RawConnection client(controlPath ? controlPort(control.baseURL()) : plain.port());
      ASSERT_TRUE(client.send("POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/plain\r\n" +
                              c.headers + "\r\n" + c.body));
      const std::string answer = client.readAnswer();
      if (!c.reason) {
        if (!controlPath) {
          EXPECT_EQ(answer.rfind("HTTP/1.1 200 ", 0), 0u) << answer;
          EXPECT_EQ(answerBody(answer), "abc");
        }
        continue;
      }
      EXPECT_EQ(answer.rfind("HTTP/1.1 " + std::to_string(c.status) + " ", 0), 0u) << answer;
      EXPECT_NE(answer.find("\r\nConnection: close\r\n"), std::string::npos) << answer;
      if (controlPath) {
        Json::Value error;
        ASSERT_TRUE(sandbox::readStrictJson(answerBody(answer), error)) << answer;
        EXPECT_EQ(error["error"].asString(), *c.reason);
        continue;
      }
      EXPECT_EQ(answerBody(answer), *c.reason);
      const auto logged = sandboxtest::loggedRequest(plain, target);
      EXPECT_EQ(logged.answerStatus, c.status);
      EXPECT_EQ(logged.answerStart, *c.reason);
      EXPECT_TRUE(logged.body.empty());
    }
  }
  // A compressed body past the limit by its length as sent is awaited: its decoded size decides.
  RawConnection client(plain.port());
  ASSERT_TRUE(client.send("POST /compressed HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/plain\r\n"
                          "Content-Encoding: gzip\r\nContent-Length: " + past + "\r\n" + expect + "\r\n"));
  EXPECT_EQ(client.read("\r\n\r\n"), "HTTP/1.1 100 Continue\r\n\r\n");
}
