#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "platform/home/Settings.h"
#include "platform/net/CurlEngine.h"
#include "platform/tls/TrustStore.h"
#include "sandbox/ScriptedServer.h"
#include "sandbox/TestCA.h"
#include "tests/native/NativeTestSupport.h"
#include "tests/support/ClientSettings.h"
#include "tests/support/RawHttpServer.h"
#include "zjexternal/src/CurlHttp.h"
#include "zjexternal/src/ZjClock.h"
#include "zjexternal/src/ZjHttp.h"
#include "tests/support/RefusedAddress.h"

namespace zjexternal {
namespace {

using namespace std::chrono_literals;
using nativetest::RawHttpServer;
using nativetest::RawReply;
using sandbox::Answer;
using sandbox::ScriptedServer;

constexpr char kClosingBoundary[] = "\r\n--zjremoteboundary3ef7ab26eea1cd9fe3dd7ba4ef5aa--\r\n";

Answer answer(int status, std::string body) {
  Answer a;
  a.status = status;
  a.body = std::move(body);
  a.contentType = "text/plain";
  return a;
}

// A folder of its own for the files of one test, removed at its end.
struct TempFolder {
  std::filesystem::path path;
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zjhttp-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
  }
  ~TempFolder() { std::filesystem::remove_all(path); }
  std::string write(const std::string& name, const std::string& bytes) const {
    const std::string file = (path / name).string();
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }
};

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A client whose whole-transfer time-out is shorter than the fixed 30 seconds.
class ShortTimeoutHttp : public CurlHttp {
 public:
  explicit ShortTimeoutHttp(int32_t seconds) { timeout_ = seconds; }
};

// A client whose bound on a body is smaller than the 32 MiB of every other.
class SmallBodyHttp : public CurlHttp {
 public:
  explicit SmallBodyHttp(size_t bytes) { maxBodyBytes_ = bytes; }
};

// How many requests for the path the raw server received.
size_t sentTo(const RawHttpServer& raw, const std::string& path) {
  size_t n = 0;
  for (const std::string& request : raw.requests())
    n += request.find(" " + path + " HTTP/") != std::string::npos || request.find(" " + path + "?") != std::string::npos;
  return n;
}

// A response that tells when the first body bytes have arrived.
class WatchedResponse : public ZjHttpResString {
 public:
  size_t write(const char* bytes, size_t length) override {
    const size_t taken = ZjHttpResString::write(bytes, length);
    signal.update([&] { started = true; });
    return taken;
  }
  bool waitStarted() {
    return signal.waitUntil([&] { return started; });
  }

 private:
  nativetest::Signal signal;
  bool started = false;  // guarded by signal's mutex
};

// ---- request and response objects ----------------------------------------------------------

TEST(ZjHttpReq, PostBodiesAreDeliveredInPiecesOfTheCallersSize) {
  ZjHttpReqPostString post("http://127.0.0.1/x");
  EXPECT_EQ(post.getType(), ZjHttpReqTypePost);
  post.setBody("0123456789");
  EXPECT_EQ(post.getBodySize(), 10);
  char buffer[4];
  std::string got;
  while (size_t n = post.read(buffer, sizeof buffer)) got.append(buffer, n);
  EXPECT_EQ(got, "0123456789");
  post.setBody("ab");  // starts again from the beginning
  EXPECT_EQ(post.read(buffer, sizeof buffer), 2u);

  TempFolder folder;
  const std::string content = std::string("file\0bytes", 10) + std::string(100, 'z');
  ZjHttpReqPostFile file("http://127.0.0.1/x");
  file.setFilePath(folder.write("body.bin", content));
  const std::string expected = content + kClosingBoundary;
  EXPECT_EQ(file.getBodySize(), static_cast<int64_t>(expected.size()));
  EXPECT_EQ(file.getBodySize(), static_cast<int64_t>(expected.size()));  // measuring does not move the position
  char small[7];
  got.clear();
  while (size_t n = file.read(small, sizeof small)) got.append(small, n);
  EXPECT_EQ(got, expected);

  ZjHttpReqPostFile missing;
  missing.setFilePath((folder.path / "absent").string());
  EXPECT_EQ(missing.getBodySize(), 0);
  EXPECT_EQ(missing.read(small, sizeof small), 0u);

  ZjHttpReq plain;
  EXPECT_EQ(plain.getType(), ZjHttpReqTypeGet);
  EXPECT_EQ(plain.getBodySize(), 0);
  EXPECT_EQ(plain.read(small, sizeof small), 0u);
  plain.setUserAgent("2.1.0");
  EXPECT_EQ(plain.getUserAgent(), "iOS-async-http/zj-acc-sdk/version-2.1.0");
  plain.addFormField("k", "1");
  plain.addFormField("k", "2");
  EXPECT_EQ(plain.getFormFields().at("k"), "2");
  plain.setMultipartForm();
  EXPECT_EQ(plain.getType(), ZjHttpReqTypeMultipart);
}

TEST(ZjHttpRes, HeadersJoinWithoutSeparatorAndResetForgetsEverything) {
  ZjHttpResString res;
  res.addHeader("Set-Cookie", "a=1\r\n");
  res.addHeader("Set-Cookie", "b=2\r\n");
  res.addHeader("Empty", "");
  res.addHeader("Empty", "x");
  EXPECT_EQ(res.getHeader("Set-Cookie"), "a=1\r\nb=2\r\n");
  EXPECT_EQ(res.getHeader("Empty"), "x");
  EXPECT_EQ(res.getHeader("set-cookie"), "");  // exact names only
  res.setResponseCode(200);
  EXPECT_EQ(res.write("abc", 3), 3u);
  EXPECT_EQ(res.getBody(), "abc");
  res.reset();
  EXPECT_EQ(res.getResponseCode(), 0);
  EXPECT_TRUE(res.getHeaders().empty());
  EXPECT_EQ(res.getBody(), "");

  ZjHttpResFile noPath;
  EXPECT_EQ(noPath.write("abc", 3), 0u);
  ZjHttpResFile unopenable("/nonexistent-folder/x/y");
  EXPECT_EQ(unopenable.write("abc", 3), 0u);
}

// ---- transfers ---------------------------------------------------------------------------

struct HttpFixture : ::testing::Test {
  ScriptedServer server;
  std::unique_ptr<ZjHttp> http{createHttp()};
  std::string url(const std::string& path) const { return server.baseURL() + path; }
};

TEST_F(HttpFixture, GetSendsCookiesHeadersAndAgentAndALaterBareRequestSendsNeither) {
  server.setDefault("/get", answer(200, "hello"));
  ZjHttpReq req(url("/get"));
  req.getCookies()["b"] = "2";
  req.getCookies()["a"] = "1";
  req.getHeaders()["X-Two"] = "two";
  req.getHeaders()["X-One"] = "1";
  req.setUserAgent("3.2");
  ZjHttpResString res;
  ASSERT_TRUE(http->perform(&req, &res));
  EXPECT_EQ(res.getResponseCode(), 200);
  EXPECT_EQ(res.getBody(), "hello");
  EXPECT_EQ(res.getHeader("Content-Length"), "5\r\n");  // values keep their line break

  ZjHttpReq bare(url("/get"));
  ZjHttpResString bareRes;
  ASSERT_TRUE(http->perform(&bare, &bareRes));
  EXPECT_EQ(bareRes.getBody(), "hello");

  const auto requests = server.requests("/get");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].header("Cookie"), "a=1;b=2;");
  EXPECT_EQ(requests[0].header("X-One"), "1");
  EXPECT_EQ(requests[0].header("X-Two"), "two");
  EXPECT_EQ(requests[0].header("User-Agent"), "iOS-async-http/zj-acc-sdk/version-3.2");
  EXPECT_EQ(requests[1].headers.count("Cookie"), 0u);
  EXPECT_EQ(requests[1].headers.count("X-One"), 0u);
  EXPECT_EQ(server.connectionCount(), 1u) << "the connection is reused";
}

TEST_F(HttpFixture, PostBodiesArriveWhole) {
  server.setDefault("/post", answer(200, "{}"));
  TempFolder folder;
  std::string big(200000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  const std::string bigPath = folder.write("big.bin", big);

  ZjHttpReqPostString text(url("/post"));
  text.setBody("a=1&b=%E4");
  ZjHttpReqPostString empty(url("/post"));
  ZjHttpReqPostFile file(url("/post"));
  file.setFilePath(bigPath);
  file.getHeaders()["Content-Type"] = "application/octet-stream";  // the server limits form bodies
  ZjHttpReqPostFile missing(url("/post"));
  missing.setFilePath((folder.path / "absent").string());
  struct Case {
    ZjHttpReq* req;
    std::string body;
  } cases[] = {{&text, "a=1&b=%E4"}, {&empty, ""}, {&file, big + kClosingBoundary}, {&missing, ""}};
  for (auto& c : cases) {
    ZjHttpResString res;
    EXPECT_TRUE(http->perform(c.req, &res));
    EXPECT_EQ(res.getResponseCode(), 200);
  }
  const auto requests = server.requests("/post");
  ASSERT_EQ(requests.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(requests[i].method, "POST") << i;
    EXPECT_EQ(requests[i].header("Content-Length"), std::to_string(cases[i].body.size())) << i;
    EXPECT_TRUE(requests[i].body == cases[i].body) << i;
  }
}

TEST_F(HttpFixture, MultipartFormCarriesFieldsInNameOrderThenTheFile) {
  server.setDefault("/upload", answer(200, "{}"));
  TempFolder folder;
  const std::string path = folder.write("avatar.jpg", std::string("\xff\xd8jpeg\0bytes", 11));

  ZjHttpReq withFile(url("/upload"));
  withFile.setMultipartForm();
  withFile.addFormField("userid", "42");
  withFile.addFormField("sign", "abc");
  withFile.setUploadFile({"file", path});
  ZjHttpReq fieldsOnly(url("/upload"));
  fieldsOnly.setMultipartForm();
  fieldsOnly.addFormField("only", "field");
  for (ZjHttpReq* req : {&withFile, &fieldsOnly}) {
    ZjHttpResString res;
    ASSERT_TRUE(http->perform(req, &res));
  }

  const auto requests = server.requests("/upload");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_NE(requests[0].header("Content-Type").find("multipart/form-data"), std::string::npos);
  const auto& parts = requests[0].parts;
  ASSERT_EQ(parts.size(), 3u);
  for (const auto& part : parts) {
    if (part.name == "sign") {
      EXPECT_EQ(part.content, "abc");
    } else if (part.name == "userid") {
      EXPECT_EQ(part.content, "42");
    } else {
      EXPECT_EQ(part.name, "file");
      EXPECT_EQ(part.filename, "avatar.jpg");
      EXPECT_TRUE(part.content == std::string("\xff\xd8jpeg\0bytes", 11));
    }
  }
  ASSERT_EQ(requests[1].parts.size(), 1u);
  EXPECT_EQ(requests[1].parts[0].name, "only");
  EXPECT_EQ(requests[1].parts[0].content, "field");
  EXPECT_EQ(requests[1].parts[0].filename, "");

  // The server above lists parts by name; the order on the wire is in the raw request.
  RawHttpServer raw;
  raw.setReply("/upload", nativetest::okReply("{}"));
  withFile.setUrl(raw.baseURL() + "/upload");
  ZjHttpResString res;
  ASSERT_TRUE(http->perform(&withFile, &res));
  const std::string wire = raw.requests().at(0);
  EXPECT_LT(wire.find("name=\"sign\""), wire.find("name=\"userid\""));
  EXPECT_LT(wire.find("name=\"userid\""), wire.find("name=\"file\"; filename=\"avatar.jpg\""));
  EXPECT_NE(wire.find("name=\"file\"; filename=\"avatar.jpg\""), std::string::npos);
}

TEST_F(HttpFixture, ResponseIntoAFile) {
  std::string image(50000, '\0');
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i % 251);
  server.setDefault("/verfiy_code.jpg", answer(200, image));
  TempFolder folder;
  const std::string path = (folder.path / "code.jpg").string();
  {
    std::ofstream(path) << "stale content that is longer than nothing";
    ZjHttpReq req(url("/verfiy_code.jpg"));
    ZjHttpResFile res(path);
    ASSERT_TRUE(http->perform(&req, &res));
    res.finish();
    EXPECT_EQ(res.getResponseCode(), 200);
  }
  EXPECT_TRUE(readFile(path) == image) << "the file is truncated, then holds the body";

  ZjHttpReq req(url("/verfiy_code.jpg"));
  ZjHttpResFile unopenable((folder.path / "no-such-folder" / "x.jpg").string());
  EXPECT_FALSE(http->perform(&req, &unopenable));
  ZjHttpResFile noPath;
  EXPECT_FALSE(http->perform(&req, &noPath));
  ZjHttpResString res;
  EXPECT_TRUE(http->perform(&req, &res)) << "the client is still usable";
}

TEST_F(HttpFixture, StatusesAndFailures) {
  server.setDefault("/missing", answer(404, "no"));
  const testsupport::RefusedAddress closed;
  const std::string refused = closed.baseURL() + "/x";

  ZjHttpReq notFound(url("/missing"));
  ZjHttpResString res;
  EXPECT_TRUE(http->perform(&notFound, &res)) << "an HTTP error status is a completed transfer";
  EXPECT_EQ(res.getResponseCode(), 404);

  struct Case {
    std::string url;
  } failures[] = {{refused}, {"ftp://127.0.0.1:1/x"}, {"http://[bad"}, {""}};
  for (auto& c : failures) {
    ZjHttpReq req(c.url);
    ZjHttpResString out;
    out.setResponseCode(99);
    EXPECT_FALSE(http->perform(&req, &out)) << c.url;
    EXPECT_EQ(out.getResponseCode(), 0) << c.url;
  }
  EXPECT_FALSE(http->perform(nullptr, &res));
  EXPECT_FALSE(http->perform(&notFound, nullptr));
  EXPECT_EQ(http->getTimeout(), 30);
  EXPECT_EQ(http->getConnectTimeout(), 30);
}

TEST_F(HttpFixture, TheWholeTransferTimesOut) {
  server.setDefault("/slow", answer(200, "late"));
  server.hold("/slow");  // answered never: the client's time-out ends the wait
  ShortTimeoutHttp client(1);
  ZjHttpReq req(url("/slow"));
  ZjHttpResString res;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(client.perform(&req, &res));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  EXPECT_EQ(res.getResponseCode(), 0);
}

// A program that owns the application's clock keeps the time-outs itself: while it does, a
// transfer outlives its own time-out, is listed with its number and its start on the native
// clock, and ends as timed out when the program says so, its connection closed (the held request
// sees its client leave: a late answer never comes on a reused connection) and the client ready
// for the next; afterwards libcurl keeps them again. A GET in the clear and a POST over TLS, as
// the member service's commands go.
TEST(ZjHttpTimeOut, ATimeOutKeptByTheCallerEndsTheTransferWhenTheCallerSays) {
  struct KeptWhileInScope {
    KeptWhileInScope() { CurlHttp::setTimeoutsKeptByCaller(true); }
    ~KeptWhileInScope() { CurlHttp::setTimeoutsKeptByCaller(false); }
  };
  testsupport::trustTestCA();
  for (const auto scheme : {ScriptedServer::Scheme::Http, ScriptedServer::Scheme::Https}) {
    const bool tls = scheme == ScriptedServer::Scheme::Https;
    SCOPED_TRACE(tls ? "POST over TLS" : "GET in the clear");
    ScriptedServer server(scheme);
    server.setDefault("/slow", answer(200, "late"));
    server.setDefault("/quick", answer(200, "quick"));
    server.hold("/slow");
    auto request = [&](const std::string& path) -> std::unique_ptr<ZjHttpReq> {
      if (!tls) return std::make_unique<ZjHttpReq>(server.baseURL() + path);
      auto post = std::make_unique<ZjHttpReqPostString>(server.baseURL() + path);
      post->setBody("{\"cmdID\":9}");
      return post;
    };
    ShortTimeoutHttp client(1);
    {
      const KeptWhileInScope kept;
      const auto held = request("/slow");
      ZjHttpResString res;
      const int64_t before = currentClock()->nowMs();
      auto transfer = std::async(std::launch::async, [&] { return client.perform(held.get(), &res); });
      ASSERT_TRUE(server.waitForHeld("/slow", 1));
      EXPECT_EQ(transfer.wait_for(2500ms), std::future_status::timeout) << "its own time-out of 1 s did not end it";
      const auto listed = CurlHttp::inFlight();
      ASSERT_EQ(listed.size(), 1u);
      EXPECT_GE(listed[0].startedOnClockMs, before);
      EXPECT_LE(listed[0].startedOnClockMs, currentClock()->nowMs());
      CurlHttp::timeOut(listed[0].number);
      ASSERT_EQ(transfer.wait_for(nativetest::kWaitLimit), std::future_status::ready);
      EXPECT_FALSE(transfer.get());
      EXPECT_TRUE(CurlHttp::inFlight().empty());
      EXPECT_TRUE(server.waitForHeldAtMost("/slow", 0)) << "the held request saw its client leave";
      CurlHttp::timeOut(listed[0].number);  // ended already: nothing happens
      const auto quick = request("/quick");
      ZjHttpResString quickRes;
      EXPECT_TRUE(client.perform(quick.get(), &quickRes));
      EXPECT_EQ(quickRes.getBody(), "quick");
    }
    const auto held = request("/slow");
    ZjHttpResString res;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(client.perform(held.get(), &res)) << "libcurl's own time-out again";
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  }
  platform::Settings::withhold("VELNORIA_CA_FILE");
}

// A program that owns the application's clock hears each transfer's start before the request
// goes out, on the thread that performs it, with its start on the native clock; reset, it hears
// nothing more.
TEST(ZjHttpTransferStart, IsHeardOnThePerformingThreadBeforeTheRequestGoesOut) {
  ScriptedServer server;
  server.setDefault("/a", answer(200, "a"));
  struct Heard {
    int64_t ms;
    std::thread::id thread;
    std::size_t requestsArrived;
  };
  std::vector<Heard> heard;  // written by one performing thread at a time, read after it is joined
  CurlHttp::setOnTransferStart([&](int64_t ms) {
    heard.push_back({ms, std::this_thread::get_id(), server.requestCount("/a")});
  });
  const int64_t before = currentClock()->nowMs();
  std::thread::id performer;
  std::thread([&] {
    performer = std::this_thread::get_id();
    std::unique_ptr<ZjHttp> http(createHttp());
    ZjHttpReq req(server.baseURL() + "/a");
    ZjHttpResString res;
    EXPECT_TRUE(http->perform(&req, &res));
  }).join();
  CurlHttp::setOnTransferStart(nullptr);
  std::unique_ptr<ZjHttp> http(createHttp());
  ZjHttpReq again(server.baseURL() + "/a");
  ZjHttpResString res;
  EXPECT_TRUE(http->perform(&again, &res));
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].thread, performer);
  EXPECT_EQ(heard[0].requestsArrived, 0u) << "heard before the request went out";
  EXPECT_GE(heard[0].ms, before);
  EXPECT_LE(heard[0].ms, currentClock()->nowMs());
  EXPECT_EQ(server.requestCount("/a"), 2u);
}

TEST(ZjHttpConnect, TheConnectionSetUpTimesOut) {
  // A listening socket whose queue is full: the kernel drops further connection requests, so
  // the client waits for an answer that never comes.
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 0), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  std::vector<int> fillers;
  for (int i = 0; i < 3; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    fillers.push_back(fd);
  }
  std::unique_ptr<ZjHttp> http(createHttp());
  http->setConnectTimeout(1);
  EXPECT_EQ(http->getConnectTimeout(), 1);
  ZjHttpReq req("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/x");
  ZjHttpResString res;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(http->perform(&req, &res));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  for (int fd : fillers) ::close(fd);
  ::close(listener);
}

TEST(ZjHttpHeaders, StatusLinesBlankLinesAndValuesWithColonsAreNotStored) {
  RawHttpServer raw;
  raw.setReply("/h", {"HTTP/1.1 200 OK\r\n"
                      "Set-Cookie: sid=1; path=/\r\n"
                      "Set-Cookie: uid=2\r\n"
                      "X-Odd: a: b\r\n"
                      "X-Plain: v\r\n"
                      "Content-Length: 2\r\n\r\nok"});
  raw.setReply("/other", nativetest::okReply("x"));
  std::unique_ptr<ZjHttp> http(createHttp());
  ZjHttpReq req(raw.baseURL() + "/h");
  ZjHttpResString res;
  ASSERT_TRUE(http->perform(&req, &res));
  EXPECT_EQ(res.getBody(), "ok");
  EXPECT_EQ(res.getHeader("Set-Cookie"), "sid=1; path=/\r\nuid=2\r\n");
  EXPECT_EQ(res.getHeader("X-Plain"), "v\r\n");
  EXPECT_EQ(res.getHeaders().count("X-Odd"), 0u);
  for (const auto& [name, value] : res.getHeaders()) {
    EXPECT_NE(name.rfind("HTTP/", 0), 0u) << name;
    EXPECT_NE(name, "\r\n");
  }
  EXPECT_EQ(res.getHeaders().size(), 3u);

  ZjHttpReq other(raw.baseURL() + "/other");
  ASSERT_TRUE(http->perform(&other, &res));
  EXPECT_EQ(res.getHeader("Set-Cookie"), "") << "each transfer starts from an empty response";
  EXPECT_EQ(res.getBody(), "x");
}

// ---- cancel ----------------------------------------------------------------------------

TEST(ZjHttpCancel, ACancelFromAnotherThreadEndsAStalledDownloadPromptly) {
  RawHttpServer raw;
  raw.setReply("/stall", nativetest::stallingReply());
  raw.setReply("/ok", nativetest::okReply("fine"));
  std::unique_ptr<ZjHttp> http(createHttp());
  EXPECT_EQ(http->cancel(), -1) << "no connection yet";

  ZjHttpReq req(raw.baseURL() + "/stall");
  WatchedResponse res;
  auto transfer = std::async(std::launch::async, [&] { return http->perform(&req, &res); });
  ASSERT_TRUE(res.waitStarted());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(http->cancel(), 0) << "the transfer's connection was open";
  ASSERT_EQ(transfer.wait_for(nativetest::kWaitLimit), std::future_status::ready);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_FALSE(transfer.get());
  EXPECT_EQ(res.getBody(), std::string(1024, 'x'));
  EXPECT_TRUE(raw.waitForOpenConnectionsAtMost(0)) << "the aborted connection is closed";

  ZjHttpReq ok(raw.baseURL() + "/ok");
  ZjHttpResString okRes;
  EXPECT_TRUE(http->perform(&ok, &okRes)) << "the next transfer runs on fresh handles";
  EXPECT_EQ(okRes.getBody(), "fine");
  EXPECT_EQ(raw.acceptedConnections(), 2);
}

TEST(ZjHttpCancel, ACancelBetweenTransfersMakesTheNextOneTheLastOnItsConnection) {
  RawHttpServer raw;
  raw.setReply("/ok", nativetest::okReply("fine"));
  std::unique_ptr<ZjHttp> http(createHttp());
  ZjHttpReq req(raw.baseURL() + "/ok");
  auto get = [&] {
    ZjHttpResString res;
    return http->perform(&req, &res) && res.getBody() == "fine";
  };
  ASSERT_TRUE(get());
  ASSERT_TRUE(get());
  EXPECT_EQ(raw.acceptedConnections(), 1);
  EXPECT_EQ(http->cancel(), 0) << "the idle connection is still open";
  EXPECT_TRUE(get()) << "a cancel before a transfer does not stop it";
  EXPECT_EQ(raw.acceptedConnections(), 1);
  EXPECT_TRUE(raw.waitForOpenConnectionsAtMost(0)) << "but its connection is closed after it";
  EXPECT_TRUE(get());
  EXPECT_EQ(raw.acceptedConnections(), 2);
}

// Transfers that complete, cancels before, during and after transfers, and clients deleted
// with connections open: every socket is closed once, by its own client, and no other
// descriptor is touched (canaries opened along the way stay open and keep their files).
TEST(ZjHttpCancel, TransfersAndCancelsLeaveTheDescriptorCountAtItsBaseline) {
  RawHttpServer raw;
  raw.setReply("/stall", nativetest::stallingReply());
  raw.setReply("/ok", nativetest::okReply("fine"));
  CurlHttp::closeIdleConnections();  // connections earlier tests handed on
  const int baseline = nativetest::openDescriptorCount();
  struct Canary {
    int fd;
    ino_t inode;
  };
  std::vector<Canary> canaries;
  std::vector<std::unique_ptr<ZjHttp>> clients;
  for (int i = 0; i < 3; ++i) clients.emplace_back(createHttp());

  constexpr int kRounds = 200;
  int completed = 0, cancelled = 0;
  for (int round = 0; round < kRounds; ++round) {
    ZjHttp& http = *clients[round % clients.size()];
    switch (round % 5) {
      case 0:
      case 1: {  // a transfer that completes (cancelled beforehand on odd rounds)
        if (round % 2) http.cancel();
        ZjHttpReq req(raw.baseURL() + "/ok");
        ZjHttpResString res;
        completed += http.perform(&req, &res) ? 1 : 0;
        break;
      }
      case 2:
      case 3: {  // a cancel from another thread while the download stalls
        ZjHttpReq req(raw.baseURL() + "/stall");
        WatchedResponse res;
        auto transfer = std::async(std::launch::async, [&] { return http.perform(&req, &res); });
        ASSERT_TRUE(res.waitStarted());
        http.cancel();
        ASSERT_EQ(transfer.wait_for(nativetest::kWaitLimit), std::future_status::ready);
        cancelled += transfer.get() ? 0 : 1;
        break;
      }
      case 4: {  // a client deleted with its connection open, replaced by a new one
        clients[round % clients.size()].reset(createHttp());
        const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        struct stat st {};
        ::fstat(fd, &st);
        canaries.push_back({fd, st.st_ino});
        break;
      }
    }
  }
  EXPECT_EQ(completed, 2 * kRounds / 5);
  EXPECT_EQ(cancelled, 2 * kRounds / 5);
  clients.clear();
  // The deleted clients handed their idle connections on; the pool closes them.
  CurlHttp::closeIdleConnections();
  ASSERT_TRUE(raw.waitForOpenConnectionsAtMost(0));
  EXPECT_EQ(nativetest::openDescriptorCount(), baseline + static_cast<int>(canaries.size()));
  for (const Canary& canary : canaries) {
    struct stat st {};
    ASSERT_EQ(::fstat(canary.fd, &st), 0) << "canary " << canary.fd << " was closed";
    EXPECT_EQ(st.st_ino, canary.inode);
    ::close(canary.fd);
  }
}

TEST(ZjHttpThreads, TwoClientsOnTwoThreadsAtOnce) {
  RawHttpServer server;
  server.setReply("/a", nativetest::okReply("A"));
  server.setReply("/b", nativetest::okReply("B"));
  auto run = [&](const std::string& path, const std::string& body) {
    std::unique_ptr<ZjHttp> http(createHttp());
    int ok = 0;
    for (int i = 0; i < 20; ++i) {
      ZjHttpReq req(server.baseURL() + path);
      ZjHttpResString res;
      ok += http->perform(&req, &res) && res.getBody() == body ? 1 : 0;
    }
    return ok;
  };
  auto a = std::async(std::launch::async, run, "/a", "A");
  auto b = std::async(std::launch::async, run, "/b", "B");
  EXPECT_EQ(a.get(), 20);
  EXPECT_EQ(b.get(), 20);
}

// A program that waits for the native transfers can name them: each is listed, with its method,
// URL and time-out, from its start until its end, whichever client on whichever thread runs it.
TEST(ZjHttpThreads, TransfersUnderWayAreListedUntilTheyEnd) {
  ScriptedServer server;
  server.setDefault("/held", answer(200, "late"));
  server.setDefault("/quick", answer(200, "quick"));
  server.hold("/held");
  ShortTimeoutHttp http(20);
  ZjHttpReqPostString req(server.baseURL() + "/held?x=1");
  req.setBody("a=1");
  ZjHttpResString res;
  auto transfer = std::async(std::launch::async, [&] { return http.perform(&req, &res); });
  ASSERT_TRUE(server.waitForHeld("/held", 1));
  {
    std::unique_ptr<ZjHttp> other(createHttp());
    ZjHttpReq quick(server.baseURL() + "/quick");
    ZjHttpResString quickRes;
    ASSERT_TRUE(other->perform(&quick, &quickRes));
  }
  const auto listed = CurlHttp::inFlight();
  ASSERT_EQ(listed.size(), 1u) << "the quick transfer has ended";
  EXPECT_EQ(listed[0].method, "POST");
  EXPECT_EQ(listed[0].url, server.baseURL() + "/held?x=1");
  EXPECT_EQ(listed[0].timeoutSeconds, 20);
  server.release("/held");
  ASSERT_EQ(transfer.wait_for(nativetest::kWaitLimit), std::future_status::ready);
  EXPECT_TRUE(transfer.get());
  EXPECT_EQ(res.getBody(), "late");
  EXPECT_TRUE(CurlHttp::inFlight().empty());
}

// ---- connections passed on, bodies bounded, requests sent at most once -----------------

// Each native task makes a client of its own: a client that goes hands its connection to the
// next one (without its settings), unless a cancel asked for the connection to end.
TEST(ZjHttpReuse, AClientThatGoesHandsItsConnectionToTheNext) {
  CurlHttp::closeIdleConnections();
  RawHttpServer raw;
  raw.setReply("/member", nativetest::okReply("{}"));
  auto get = [&](ZjHttp& http, const std::string& sdkVersion) {
    ZjHttpReq req(raw.baseURL() + "/member");
    if (!sdkVersion.empty()) req.setUserAgent(sdkVersion);
    ZjHttpResString res;
    return http.perform(&req, &res) && res.getBody() == "{}";
  };
  for (const char* version : {"3.2", ""}) {
    std::unique_ptr<ZjHttp> http(createHttp());
    EXPECT_TRUE(get(*http, version));
  }
  EXPECT_EQ(raw.acceptedConnections(), 1);
  const auto requests = raw.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_NE(requests[0].find("User-Agent: iOS-async-http/zj-acc-sdk/version-3.2"), std::string::npos);
  EXPECT_EQ(requests[1].find("zj-acc-sdk"), std::string::npos) << "the first client's agent stayed with it";

  // Two clients at once: the second makes a connection of its own; both are handed on.
  {
    std::unique_ptr<ZjHttp> first(createHttp()), second(createHttp());
    EXPECT_TRUE(get(*first, ""));
    EXPECT_TRUE(get(*second, ""));
  }
  EXPECT_EQ(raw.acceptedConnections(), 2);
  EXPECT_EQ(raw.openConnections(), 2);

  // A cancel between transfers: the connection ends with its client instead.
  {
    std::unique_ptr<ZjHttp> http(createHttp());
    EXPECT_TRUE(get(*http, ""));
    EXPECT_EQ(http->cancel(), 0);
  }
  EXPECT_TRUE(raw.waitForOpenConnectionsAtMost(1));
  CurlHttp::closeIdleConnections();
  EXPECT_TRUE(raw.waitForOpenConnectionsAtMost(0));
}

TEST(ZjHttpBody, ABodyPastTheBoundFailsTheTransfer) {
  constexpr size_t kBound = 1024;
  auto chunked = [](size_t pieces, size_t size) {
    std::string reply = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    char head[32];
    std::snprintf(head, sizeof head, "%zx\r\n", size);
    for (size_t i = 0; i < pieces; ++i) reply += head + std::string(size, 'c') + "\r\n";
    return reply + "0\r\n\r\n";
  };
  RawHttpServer raw;
  raw.setReply("/at", nativetest::okReply(std::string(kBound, 'a')));
  raw.setReply("/past", nativetest::okReply(std::string(kBound + 1, 'p')));
  raw.setReply("/chunked-at", {chunked(4, kBound / 4)});
  raw.setReply("/chunked-past", {chunked(3, kBound / 2)});
  // Announced past the bound: refused before any byte of the body.
  raw.setReply("/announced", {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kBound + 1) + "\r\n\r\nx", true});
  struct Case {
    const char* path;
    bool completes;
  } cases[] = {{"/at", true}, {"/past", false}, {"/chunked-at", true}, {"/chunked-past", false}, {"/announced", false}};
  TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    SmallBodyHttp http(kBound);
    ZjHttpReq req(raw.baseURL() + c.path);
    ZjHttpResString text;
    EXPECT_EQ(http.perform(&req, &text), c.completes);
    EXPECT_LE(text.getBody().size(), kBound);
    if (c.completes) {
      EXPECT_EQ(text.getBody().size(), kBound);
    }
    const std::string path = (folder.path / "body").string();
    ZjHttpResFile file(path);
    EXPECT_EQ(http.perform(&req, &file), c.completes);
    file.finish();
    EXPECT_LE(readFile(path).size(), kBound);
  }

  // Every client: 32 MiB, whether announced or not.
  EXPECT_EQ(CurlHttp::kMaxBodyBytes, 32u * 1024 * 1024);
  raw.setReply("/huge-announced",
               {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(CurlHttp::kMaxBodyBytes + 1) + "\r\n\r\nx", true});
  raw.setReply("/huge-chunked", {chunked(33, 1024 * 1024)});
  for (const char* path : {"/huge-announced", "/huge-chunked"}) {
    std::unique_ptr<ZjHttp> http(createHttp());
    ZjHttpReq req(raw.baseURL() + path);
    ZjHttpResString res;
    EXPECT_FALSE(http->perform(&req, &res)) << path;
    EXPECT_LE(res.getBody().size(), CurlHttp::kMaxBodyBytes) << path;
  }
}

// The server answers the first request of a connection and closes the connection, unanswered,
// at the next one. libcurl sends a request that met that closed connection again on a new one:
// a query comes back answered, a request sent at most once fails and reaches the server once.
TEST(ZjHttpOnce, ARequestSentAtMostOnceIsNotSentAgainWhenItsReusedConnectionCloses) {
  RawHttpServer raw;
  raw.setReply("/open", nativetest::okReply("hello"));
  RawReply dropped = nativetest::okReply("{}");
  dropped.dropWhenReused = true;
  raw.setReply("/query", dropped);
  raw.setReply("/order", dropped);
  raw.setReply("/form", dropped);
  struct Case {
    const char* path;
    ZjHttpReqType type;
    bool atMostOnce;
    bool completes;
    size_t sent;
  } cases[] = {
      {"/query", ZjHttpReqTypeGet, false, true, 2},
      {"/order", ZjHttpReqTypeGet, true, false, 1},
      {"/form", ZjHttpReqTypeMultipart, false, true, 2},
      {"/form", ZjHttpReqTypeMultipart, true, false, 1},
      {"/order", ZjHttpReqTypePost, true, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + (c.atMostOnce ? " at most once" : ""));
    CurlHttp::closeIdleConnections();
    std::unique_ptr<ZjHttp> http(createHttp());
    ZjHttpReq open(raw.baseURL() + "/open");
    ZjHttpResString res;
    ASSERT_TRUE(http->perform(&open, &res));
    const size_t before = sentTo(raw, c.path);
    ZjHttpReqPostString post(raw.baseURL() + c.path);
    post.setBody("orderid=42");
    ZjHttpReq plain(raw.baseURL() + c.path);
    if (c.type == ZjHttpReqTypeMultipart) {
      plain.setMultipartForm();
      plain.addFormField("orderid", "42");
    }
    ZjHttpReq& req = c.type == ZjHttpReqTypePost ? static_cast<ZjHttpReq&>(post) : plain;
    req.setSendAtMostOnce(c.atMostOnce);
    EXPECT_EQ(http->perform(&req, &res), c.completes);
    EXPECT_EQ(sentTo(raw, c.path) - before, c.sent);
    EXPECT_EQ(res.getResponseCode(), c.completes ? 200 : 0);
  }
}

// ---- TLS ------------------------------------------------------------------------------

TEST(ZjHttpTls, OnlyACertificateOfATrustedCAForTheHostIsAccepted) {
  auto& ca = sandbox::TestCA::instance();
  ScriptedServer tls(ScriptedServer::Scheme::Https);
  tls.setDefault("/member", answer(200, "{}"));
  const auto other = ca.issueServerIdentity("DNS:other.invalid");
  ScriptedServer otherHost(other.cert, other.key);
  otherHost.setDefault("/member", answer(200, "{}"));

  auto fetch = [](const std::string& url) {
    std::unique_ptr<ZjHttp> http(createHttp());
    ZjHttpReq req(url + "/member");
    ZjHttpResString res;
    return http->perform(&req, &res) && res.getResponseCode() == 200;
  };
  platform::Settings::withhold("VELNORIA_CA_FILE");
  EXPECT_FALSE(fetch(tls.baseURL())) << "a CA nobody trusts";
  testsupport::trustTestCA(ca);
  EXPECT_TRUE(fetch(tls.baseURL()));
  EXPECT_FALSE(fetch(otherHost.baseURL())) << "a trusted certificate for another host";
  platform::Settings::withhold("VELNORIA_CA_FILE");
  EXPECT_EQ(tls.requestCount("/member"), 1u);
  EXPECT_EQ(otherHost.requestCount("/member"), 0u);
}

// Whether a GET of the URL over a new connection of the native client answers 200.
bool nativeFetches(const std::string& url) {
  CurlHttp::closeIdleConnections();
  std::unique_ptr<ZjHttp> http(createHttp());
  ZjHttpReq req(url);
  ZjHttpResString res;
  return http->perform(&req, &res) && res.getResponseCode() == 200;
}

// Whether a GET of the URL through the platform's engine answers 200.
bool engineFetches(const std::string& url) {
  std::promise<platform::net::TransferResult> done;
  platform::net::TransferRequest request;
  request.url = url;
  platform::net::CurlEngine::instance().submit(request, [&](platform::net::TransferResult r) { done.set_value(std::move(r)); });
  auto result = done.get_future();
  if (result.wait_for(nativetest::kWaitLimit) != std::future_status::ready) {
    ADD_FAILURE() << "the engine did not answer";
    return false;
  }
  return result.get().status == 200;
}

// Native clients and the platform's engine, each connection with a TLS context of its own: the
// configured CA file is read once while it stays, and again once it changes, so that what it
// holds then is what is trusted.
TEST(ZjHttpTls, TheCAFileIsReadOnceWhileItStaysAndAgainWhenItChanges) {
  TempFolder folder;
  const std::string caPem = readFile(sandbox::TestCA::instance().caFile());
  const std::string caFile = folder.write("ca.pem", caPem);
  platform::Settings::set("VELNORIA_CA_FILE", caFile);
  ScriptedServer tls(ScriptedServer::Scheme::Https);
  tls.setDefault("/member", answer(200, "{}"));
  const std::string url = tls.baseURL() + "/member";
  const int before = platform::net::configuredCAParsesForTesting();
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(nativeFetches(url));  // a new connection each time
    EXPECT_TRUE(engineFetches(url));
  }
  EXPECT_EQ(platform::net::configuredCAParsesForTesting() - before, 1);
  EXPECT_EQ(tls.connectionCount(), 4u) << "three native connections and the engine's one";

  // Each write gives the file another size, so the change shows whatever the clock's grain.
  folder.write("ca.pem", "no certificate here");
  EXPECT_FALSE(nativeFetches(url)) << "the CA is gone from the file";
  folder.write("ca.pem", caPem + "\n");
  EXPECT_TRUE(nativeFetches(url));
  EXPECT_TRUE(nativeFetches(url));
  EXPECT_EQ(platform::net::configuredCAParsesForTesting() - before, 3);
  platform::Settings::withhold("VELNORIA_CA_FILE");
}

// The file name the system's certificate folder gives a CA: its subject's hash, ".0".
std::string hashedName(const std::string& pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  char name[32] = "";
  if (cert != nullptr) std::snprintf(name, sizeof name, "%08lx.0", X509_subject_name_hash(cert));
  X509_free(cert);
  BIO_free(bio);
  return name;
}

// The system's CAs come from the hashed folder, the sandbox's CA standing in for one of them:
// a chain's issuer is looked up by the file name its subject's hash gives (no other file of the
// folder is read for it). A CA file that is named but gives no certificate fails every
// handshake, whatever the folder holds.
TEST(ZjHttpTls, TheSystemsCAsAreLookedUpInTheHashedFolder) {
  struct Restore {
    ~Restore() {
      platform::net::setSystemCertificateFolderForTesting("");
      platform::Settings::withhold("VELNORIA_CA_FILE");
    }
  } restore;
  const std::string caPem = readFile(sandbox::TestCA::instance().caFile());
  const std::string hashed = hashedName(caPem);
  ASSERT_FALSE(hashed.empty());
  TempFolder caFiles;
  const std::string notACertificate = caFiles.write("garbage.pem", "-----BEGIN CERTIFICATE-----\nnot one\n");
  const std::string noFile = (caFiles.path / "absent.pem").string();
  struct Case {
    const char* what;
    bool folderThere;
    std::string fileName;  // the CA's file in the folder (empty: none)
    std::string caFile;    // VELNORIA_CA_FILE (empty: unset)
    bool trusted;
  } cases[] = {
      {"the CA under its hash name", true, hashed, "", true},
      {"the CA under another name", true, "sandbox-ca.pem", "", false},
      {"an empty folder", true, "", "", false},
      {"no folder", false, "", "", false},
      {"a CA file that holds no certificate", true, hashed, notACertificate, false},
      {"a CA file that is not there", true, hashed, noFile, false},
      {"the CA in the folder and the CA file", true, hashed, sandbox::TestCA::instance().caFile(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    if (!c.fileName.empty()) folder.write(c.fileName, caPem);
    platform::net::setSystemCertificateFolderForTesting(c.folderThere ? folder.path.string() : noFile);
    if (c.caFile.empty()) platform::Settings::withhold("VELNORIA_CA_FILE");
    else platform::Settings::set("VELNORIA_CA_FILE", c.caFile);
    ScriptedServer tls(ScriptedServer::Scheme::Https);  // a new port: nothing of an earlier case is reused
    tls.setDefault("/member", answer(200, "{}"));
    EXPECT_EQ(nativeFetches(tls.baseURL() + "/member"), c.trusted);
    EXPECT_EQ(engineFetches(tls.baseURL() + "/member"), c.trusted);
  }
}

}  // namespace
}  // namespace zjexternal
