// Request bodies as the scripted server logs them: whole, whatever their method, type and size,
// and a multipart form as its parts.
#include <arpa/inet.h>
#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "sandbox/ControlServer.h"
#include "sandbox/OperatorSandbox.h"
#include "sandbox/RequestBody.h"
#include "sandbox/ScriptedServer.h"
#include "tests/sandbox/RawConnection.h"

using sandbox::RecordedRequest;
using sandbox::ScriptedServer;

namespace {

struct BodyCase {
  const char* method;
  const char* contentType;
  std::string body;
};

// A form of about `bytes` bytes whose last field is "last=end".
std::string formOfSize(std::size_t bytes) { return "filler=" + std::string(bytes, 'x') + "&last=end"; }

httplib::Result sendWithBody(httplib::Client& client, const BodyCase& c) {
  const std::string method = c.method;
  if (method == "POST") return client.Post("/b", c.body, c.contentType);
  if (method == "PUT") return client.Put("/b", c.body, c.contentType);
  if (method == "PATCH") return client.Patch("/b", c.body, c.contentType);
  return client.Delete("/b", c.body, c.contentType);
}

}  // namespace

TEST(ScriptedServerBodies, EveryMethodsBodyIsLoggedWholeWhateverItsTypeAndSize) {
  ScriptedServer server;
  server.setFallback([](const RecordedRequest& r) { return sandbox::reply(200, r.formParam("last"), "text/plain"); });
  httplib::Client client("127.0.0.1", server.port());
  // The library's 5 s are too short for a megabyte read by a server under ThreadSanitizer on a
  // busy machine.
  client.set_read_timeout(60);
  client.set_write_timeout(60);
  // Around the library's own limit of 8,192 bytes for a form body, and far beyond it.
  const std::vector<BodyCase> cases = {
      {"POST", "application/x-www-form-urlencoded", formOfSize(8192 - 16)},
      {"POST", "application/x-www-form-urlencoded", formOfSize(8192)},
      {"POST", "application/x-www-form-urlencoded", formOfSize(1 << 20)},
      {"PUT", "application/x-www-form-urlencoded", formOfSize(100000)},
      {"PATCH", "application/x-www-form-urlencoded", formOfSize(100000)},
      {"DELETE", "application/x-www-form-urlencoded", formOfSize(100000)},
      {"POST", "application/json", "{\"filler\":\"" + std::string(100000, 'j') + "\"}"},
      {"POST", "application/octet-stream", std::string("\0\x01\xff", 3) + std::string(100000, '\0')},
  };
  for (const BodyCase& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.contentType + ", " + std::to_string(c.body.size()) + " bytes");
    server.clearLog();
    auto res = sendWithBody(client, c);
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, 200);
    const bool form = std::string(c.contentType) == "application/x-www-form-urlencoded";
    EXPECT_EQ(res->body, form ? "end" : "") << "the handler read the form";
    const auto logged = server.requests("/b");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].method, c.method);
    EXPECT_TRUE(logged[0].body == c.body) << "logged " << logged[0].body.size() << " bytes";
    EXPECT_EQ(logged[0].answerStatus, 200);
  }
}

TEST(ScriptedServerBodies, AMultipartFormIsLoggedAsItsPartsAndAMalformedOneIsRefusedAndLogged) {
  ScriptedServer server;
  server.setDefault("/m", sandbox::reply(200, "ok", "text/plain"));
  httplib::Client client("127.0.0.1", server.port());
  const std::string picture = std::string("\xff\xd8\xff", 3) + std::string(200000, '\x7f');
  auto res = client.Post("/m", httplib::MultipartFormDataItems{{"name", "小明", "", ""},
                                                               {"picture", picture, "me.jpg", "image/jpeg"},
                                                               {"empty", "", "", ""}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  auto logged = server.requests("/m");
  ASSERT_EQ(logged.size(), 1u);
  const auto& parts = logged[0].parts;
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0].name, "name");
  EXPECT_EQ(parts[0].content, "小明");
  EXPECT_EQ(parts[0].filename, "");
  EXPECT_EQ(parts[1].name, "picture");
  EXPECT_EQ(parts[1].filename, "me.jpg");
  EXPECT_EQ(parts[1].contentType, "image/jpeg");
  EXPECT_TRUE(parts[1].content == picture) << parts[1].content.size() << " bytes";
  EXPECT_EQ(parts[2].name, "empty");
  EXPECT_EQ(parts[2].content, "");

  // A form that never ends, and one whose boundary never comes: refused, logged with that answer,
  // and the server goes on.
  server.clearLog();
  const std::string cut = "--x\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nvalue";
  for (const char* contentType : {"multipart/form-data; boundary=x", "multipart/form-data; boundary=y"}) {
    SCOPED_TRACE(contentType);
    res = client.Post("/m", cut, contentType);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400);
  }
  logged = server.requests("/m");
  ASSERT_EQ(logged.size(), 2u);
  for (const auto& r : logged) EXPECT_EQ(r.answerStatus, 400);
  res = client.Post("/m", "a=1", "application/x-www-form-urlencoded");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
}

// A multipart form is logged as it came, byte for byte, as any other body is (what comes before
// its first delimiter and after its last too), and its parts are ranges of that one body, not
// copies of their contents.
TEST(ScriptedServerBodies, AMultipartFormIsLoggedAsItCameAndItsPartsAreRangesOfThatBody) {
  ScriptedServer server;
  server.setDefault("/m", sandbox::reply(200, "ok", "text/plain"));
  httplib::Client client("127.0.0.1", server.port());
  const std::string binary = std::string("\xff\xd8\0\r\n-b-1", 9) + std::string(3000, '\x7f');
  const std::string form =
      "a preamble, not read\r\n"
      "--b-1\r\n"
      "Content-Disposition: form-data; name=\"userid\"\r\n\r\n"
      "12\r\n"
      "--b-1 \t\r\n"  // blanks may follow a delimiter
      "content-type: text/plain\r\n"
      "CONTENT-DISPOSITION: form-data; filename=\"serverLog_12; 1.txt\"; name=\"file\"\r\n\r\n"
      "line 1\r\nline 2 --b-1\r\n\r\n"
      "--b-1\r\n"
      "Content-Disposition: form-data; name=\"picture\"; filename=\"p.jpg\"\r\n"
      "Content-Type: image/jpeg\r\n\r\n" +
      binary +
      "\r\n--b-1\r\n"
      "Content-Disposition: form-data; name=\"empty\"\r\n\r\n"
      "\r\n--b-1--\r\nan epilogue, not read";
  auto res = client.Post("/m", form, "multipart/form-data; boundary=\"b-1\"");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  const auto logged = server.requests("/m");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_TRUE(logged[0].body == form) << "logged " << logged[0].body.size() << " bytes of " << form.size();
  struct Part {
    const char* name;
    const char* filename;
    const char* type;
    std::string content;
  };
  const std::vector<Part> expected = {{"userid", "", "", "12"},
                                      {"file", "serverLog_12; 1.txt", "text/plain", "line 1\r\nline 2 --b-1\r\n"},
                                      {"picture", "p.jpg", "image/jpeg", binary},
                                      {"empty", "", "", ""}};
  const auto& parts = logged[0].parts;
  ASSERT_EQ(parts.size(), expected.size());
  const char* const begin = logged[0].body.data();
  const char* const end = begin + logged[0].body.size();
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(parts[i].name, expected[i].name);
    EXPECT_EQ(parts[i].filename, expected[i].filename);
    EXPECT_EQ(parts[i].contentType, expected[i].type);
    EXPECT_TRUE(parts[i].content == expected[i].content) << parts[i].content.size() << " bytes";
    EXPECT_TRUE(parts[i].content.data() >= begin && parts[i].content.data() + parts[i].content.size() <= end)
        << "a part's content lies in the logged body";
  }
}

// What reads as a multipart form and what does not: a table of bodies, each read as the server
// reads a form's body once it has come whole.
TEST(ScriptedServerBodies, AFormsPartsAreReadByItsDelimitersAndAMalformedFormHasNone) {
  const std::string part = "Content-Disposition: form-data; name=\"a\"\r\n\r\nA";
  struct Case {
    const char* what;
    std::string type, body;
    std::vector<std::string> parts;  // "name|filename|type|content"; none when it is no form
    bool form;
  };
  const std::string b = "multipart/form-data; boundary=b";
  const std::vector<Case> cases = {
      {"one part", b, "--b\r\n" + part + "\r\n--b--", {"a|||A"}, true},
      {"no part", b, "--b--\r\n", {}, true},
      {"a preamble and an epilogue", b, "x\r\n--b\r\n" + part + "\r\n--b--\r\ny", {"a|||A"}, true},
      {"a quoted boundary among other parameters", "Multipart/Form-Data; charset=utf-8; Boundary=\"b c\"",
       "--b c\r\n" + part + "\r\n--b c--", {"a|||A"}, true},
      {"headers in any case, parameters in any order, a quoted semicolon", b,
       "--b\r\ncontent-type: text/plain\r\nX-Other: 1\r\nCONTENT-DISPOSITION: Form-Data ; filename=\"f;1\" ; "
       "name=n\r\n\r\nline\r\n\r\n--b--",
       {"n|f;1|text/plain|line\r\n"}, true},
      {"a delimiter's look-alike inside a part", b, "--b\r\n" + part + "--b\n--b\r--b\r\n--b--", {"a|||A--b\n--b\r--b"},
       true},
      {"an empty content and an empty name", b,
       "--b\r\nContent-Disposition: form-data; name=\"\"\r\n\r\n\r\n--b--", {"|||"}, true},
      {"no boundary in the type", "multipart/form-data", "--b\r\n" + part + "\r\n--b--", {}, false},
      {"an empty boundary", "multipart/form-data; boundary=\"\"", "--\r\n" + part + "\r\n----", {}, false},
      {"no delimiter", b, part, {}, false},
      {"cut short", b, "--b\r\n" + part, {}, false},
      {"cut in its headers", b, "--b\r\nContent-Disposition: form-data; name=\"a\"", {}, false},
      {"no closing delimiter", b, "--b\r\n" + part + "\r\n--b\r\n", {}, false},
      {"line ends without CR", b, "--b\nContent-Disposition: form-data; name=\"a\"\n\nA\n--b--", {}, false},
      {"no disposition", b, "--b\r\nContent-Type: text/plain\r\n\r\nA\r\n--b--", {}, false},
      {"a disposition without a name", b, "--b\r\nContent-Disposition: form-data\r\n\r\nA\r\n--b--", {}, false},
      {"a disposition that is no form-data", b,
       "--b\r\nContent-Disposition: attachment; name=\"a\"\r\n\r\nA\r\n--b--", {}, false},
      {"an unclosed quote", b, "--b\r\nContent-Disposition: form-data; name=\"a\r\n\r\nA\r\n--b--", {}, false},
      {"a parameter without a value", b,
       "--b\r\nContent-Disposition: form-data; name=\"a\"; x\r\n\r\nA\r\n--b--", {}, false},
      {"a header line without a colon", b, "--b\r\n" + part.substr(0, part.size() - 5) + "\r\nX\r\n\r\nA\r\n--b--", {}, false},
      {"headers past 8 KiB", b,
       "--b\r\nX-Long: " + std::string(8200, 'x') + "\r\n" + part + "\r\n--b--", {}, false},
      {"something else after a delimiter", b, "--b\r\n" + part + "\r\n--b x\r\n--b--", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<sandbox::RecordedPart> parts;
    const sandbox::SharedBytes body(c.body);
    const bool read = sandbox::readFormParts(body, c.type, parts);
    EXPECT_EQ(read, c.form);
    std::vector<std::string> got;
    for (const auto& p : parts) {
      got.push_back(p.name + "|" + p.filename + "|" + p.contentType + "|" + std::string(p.content));
      EXPECT_TRUE(p.body.data() == body.data()) << "a part keeps the body it is a range of";
    }
    if (c.form) EXPECT_EQ(got, c.parts);
    else EXPECT_TRUE(got.empty()) << got.size() << " parts of a body that is no form";
  }
}

namespace {

// The limit the tests send bodies at: the server's own in plain builds, where the resident size is
// measured too; a smaller one under the sanitizers, whose instrumented reading of many 64 MiB
// bodies would take minutes.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
constexpr std::size_t kLimit = 1024 * 1024;
#else
constexpr bool kSanitized = false;
constexpr std::size_t kLimit = ScriptedServer::kBodyLimit;
#endif
const std::string kRefusal = "the request's body is over " + std::to_string(kLimit >> 20) + " MiB";

// How a body goes on the wire: its framing, and the encoding it is sent in.
enum class Framing { Length, Chunked, UntilClose, Gzip, Deflate, Brotli, Multipart };

const char* nameOf(Framing f) {
  switch (f) {
    case Framing::Length: return "with a length";
    case Framing::Chunked: return "chunked";
    case Framing::UntilClose: return "read until the connection closes";
    case Framing::Gzip: return "gzip";
    case Framing::Deflate: return "deflate";
    case Framing::Brotli: return "br";
    case Framing::Multipart: return "a multipart form";
  }
  return "?";
}

// `size` bytes of `piece` over and over, compressed as they are made (the whole never lies in
// memory).
std::string compressed(Framing f, std::string_view piece, std::size_t size) {
  std::string out;
  if (f == Framing::Brotli) {
    BrotliEncoderState* s = BrotliEncoderCreateInstance(nullptr, nullptr, nullptr);
    BrotliEncoderSetParameter(s, BROTLI_PARAM_QUALITY, 1);
    for (std::size_t left = size;;) {
      const std::size_t n = std::min(left, piece.size());
      left -= n;
      std::size_t inLeft = n;
      const auto* in = reinterpret_cast<const std::uint8_t*>(piece.data());
      const auto op = left == 0 ? BROTLI_OPERATION_FINISH : BROTLI_OPERATION_PROCESS;
      do {
        std::size_t outLeft = 0;
        if (!BrotliEncoderCompressStream(s, op, &inLeft, &in, &outLeft, nullptr, nullptr)) break;
        std::size_t taken = 0;
        const std::uint8_t* made = BrotliEncoderTakeOutput(s, &taken);
        out.append(reinterpret_cast<const char*>(made), taken);
      } while (inLeft > 0 || BrotliEncoderHasMoreOutput(s) || (op == BROTLI_OPERATION_FINISH && !BrotliEncoderIsFinished(s)));
      if (left == 0) break;
    }
    BrotliEncoderDestroyInstance(s);
    return out;
  }
  z_stream z{};
  // gzip's wrapper, or zlib's for "deflate" (RFC 9110).
  deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, f == Framing::Gzip ? 15 + 16 : 15, 8, Z_DEFAULT_STRATEGY);
  char buffer[1 << 16];
  for (std::size_t left = size;;) {
    const std::size_t n = std::min(left, piece.size());
    left -= n;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
    z.avail_in = static_cast<uInt>(n);
    const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    int status = Z_OK;
    do {
      z.next_out = reinterpret_cast<Bytef*>(buffer);
      z.avail_out = sizeof buffer;
      status = deflate(&z, flush);
      out.append(buffer, sizeof buffer - z.avail_out);
    } while (z.avail_in > 0 || (flush == Z_FINISH && status != Z_STREAM_END));
    if (left == 0) break;
  }
  deflateEnd(&z);
  return out;
}

// `size` bytes of filler, compressed.
std::string compressedFiller(Framing f, std::size_t size) { return compressed(f, std::string(1 << 20, 'v'), size); }

// A POST of a body of `size` decoded bytes ('v's; a form's one file part holds them), sent on a
// connection of its own by a thread while the answer is read; the answer's status line.
std::string post(int port, Framing framing, std::size_t size) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return "(no connection)";
  // A sender the server stopped reading from gives up rather than waiting for ever.
  const timeval sendLimit{60, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof sendLimit);

  std::string head = "POST /b HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
  std::string encoded, formStart, formEnd;
  std::uint64_t plain = size;  // filler bytes sent as they are
  switch (framing) {
    case Framing::Length: head += "Content-Type: application/octet-stream\r\nContent-Length: " + std::to_string(size) + "\r\n"; break;
    case Framing::Chunked: head += "Content-Type: application/octet-stream\r\nTransfer-Encoding: chunked\r\n"; break;
    case Framing::UntilClose: head += "Content-Type: application/octet-stream\r\n"; break;
    case Framing::Gzip:
    case Framing::Deflate:
    case Framing::Brotli:
      encoded = compressedFiller(framing, size);
      plain = 0;
      head += std::string("Content-Type: application/octet-stream\r\nContent-Encoding: ") +
              (framing == Framing::Gzip ? "gzip" : framing == Framing::Deflate ? "deflate" : "br") +
              "\r\nContent-Length: " + std::to_string(encoded.size()) + "\r\n";
      break;
    case Framing::Multipart:
      formStart = "--xyz\r\nContent-Disposition: form-data; name=\"f\"; filename=\"f.bin\"\r\n"
                  "Content-Type: application/octet-stream\r\n\r\n";
      formEnd = "\r\n--xyz--\r\n";
      head += "Content-Type: multipart/form-data; boundary=xyz\r\nContent-Length: " +
              std::to_string(formStart.size() + size + formEnd.size()) + "\r\n";
      break;
  }
  head += "\r\n";

  std::thread sender([&] {
    auto send = [fd](const char* data, std::size_t n) {
      while (n > 0) {
        const ssize_t sent = ::send(fd, data, n, MSG_NOSIGNAL);
        if (sent <= 0) return false;
        data += sent;
        n -= static_cast<std::size_t>(sent);
      }
      return true;
    };
    const std::string filler(1 << 16, 'v');
    bool ok = send(head.data(), head.size()) && send(encoded.data(), encoded.size()) &&
              send(formStart.data(), formStart.size());
    for (std::uint64_t left = plain; ok && left > 0;) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, filler.size()));
      if (framing == Framing::Chunked) {
        char line[32];
        const int length = std::snprintf(line, sizeof line, "%zx\r\n", n);
        ok = send(line, static_cast<std::size_t>(length)) && send(filler.data(), n) && send("\r\n", 2);
      } else {
        ok = send(filler.data(), n);
      }
      left -= n;
    }
    if (ok && framing == Framing::Chunked) ok = send("0\r\n\r\n", 5);
    if (ok) ok = send(formEnd.data(), formEnd.size());
    if (ok && framing == Framing::UntilClose) ::shutdown(fd, SHUT_WR);
  });
  std::string answer;
  char buffer[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 60000) <= 0) break;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    answer.append(buffer, static_cast<std::size_t>(n));
  }
  ::shutdown(fd, SHUT_RDWR);  // a sender still sending stops
  sender.join();
  ::close(fd);
  return answer.substr(0, answer.find("\r\n"));
}

// The process's resident size (kB): now, and its peak since the last resetPeak().
long statusKB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  return -1;
}
bool resetPeak() { return static_cast<bool>(std::ofstream("/proc/self/clear_refs") << "5"); }

}  // namespace

// A body is kept up to 64 MiB of decoded bytes, whatever its framing or encoding; one byte more
// is refused with 413, the rest read and dropped, and the request logged without a body (one
// without a length or chunks is refused with 411 before it is read). While
// the sandbox reads, what it holds stays bounded: a refused body is never kept whole, a kept one
// lies in memory at most twice (the request and its log entry).
TEST(ScriptedServerBodies, ABodyPast64MiBIsRefusedWhateverItsFramingAndNeverKeptWhole) {
  ScriptedServer server;
  server.setBodyLimit(kLimit);
  server.setDefault("/b", sandbox::reply(200, "ok", "text/plain"));
  // The sanitizers' allocators keep memory of their own.
  const bool measure = !kSanitized && resetPeak();
  for (Framing framing : {Framing::Length, Framing::Chunked, Framing::UntilClose, Framing::Gzip, Framing::Deflate,
                          Framing::Brotli, Framing::Multipart}) {
    // A form's part counts its entry too: its content stays a little below the limit to fit.
    const std::size_t atLimit = framing == Framing::Multipart ? kLimit - 1024 : kLimit;
    for (std::size_t size : {atLimit, kLimit + 1}) {
      const bool over = size > kLimit;
      // A body without a length or chunks is refused unread, whatever its size: the library
      // could not answer it once read (the client then has closed its side).
      const bool unread = framing == Framing::UntilClose;
      SCOPED_TRACE(std::string(nameOf(framing)) + ", " + std::to_string(size) + " bytes");
      server.clearLog();
      const long before = statusKB("VmRSS:");
      if (measure) resetPeak();
      const std::string status = post(server.port(), framing, size);
      const long grew = statusKB("VmHWM:") - before;
      EXPECT_EQ(status, unread ? "HTTP/1.1 411 Length Required"
                               : over ? "HTTP/1.1 413 Payload Too Large" : "HTTP/1.1 200 OK");
      if (measure) {
        // A kept body lies in the request and in its log entry; a refused one is dropped once it
        // is past the limit, or at once when its length as sent says so. Reading a body into one
        // growing string, or keeping a refused one, costs more.
        const std::size_t heldAtMost = over ? (framing == Framing::Length ? 0 : kLimit) : unread ? 0 : 2 * kLimit;
        const long boundKB = static_cast<long>(heldAtMost / 1024) + 32 * 1024;
        EXPECT_LE(grew, boundKB) << "the resident size grew by " << grew / 1024 << " MiB while the server read";
      }
      const auto logged = server.requests("/b");
      ASSERT_EQ(logged.size(), 1u);
      EXPECT_EQ(logged[0].answerStatus, unread ? 411 : over ? 413 : 200);
      if (unread || over) {
        EXPECT_TRUE(logged[0].body.empty()) << logged[0].body.size() << " bytes kept";
        EXPECT_TRUE(logged[0].parts.empty()) << logged[0].parts.size() << " parts kept";
        EXPECT_EQ(logged[0].answerStart, unread ? "a request's body needs a Content-Length or chunked transfer coding"
                                                : kRefusal);
      } else if (framing == Framing::Multipart) {
        ASSERT_EQ(logged[0].parts.size(), 1u);
        EXPECT_EQ(logged[0].parts[0].content.size(), size);
      } else {
        EXPECT_EQ(logged[0].body.size(), size);
        EXPECT_EQ(logged[0].body.find_first_not_of('v'), std::string::npos);
      }
    }
  }
  server.clearLog();
}

// A logged body is kept once, shared by every copy of its request, and handed out from there:
// readers of it and looks at the log, many at once, copy none of it, whatever its size.
TEST(ScriptedServerBodies, ALoggedBodyIsKeptOnceAndReadersAndLooksCopyNoneOfIt) {
  sandbox::OperatorSandbox services;
  sandbox::ControlServer control{services};
  ScriptedServer& portal = services.server();
  const std::size_t size = kSanitized ? kLimit : 32u << 20;
  {
    std::string body(size, 'v');
    body.front() = '<';
    body.back() = '>';
    httplib::Client client("127.0.0.1", portal.port());
    client.set_write_timeout(60);
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(client.Post("/blob", body, "application/octet-stream"));
  }
  const auto logged = portal.requests("/blob");
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[0].body.data(), portal.requests("/blob")[0].body.data()) << "two copies of a request hold one body";
  std::vector<RecordedRequest> inLook;
  portal.requestsAfter(0, 10, inLook);
  ASSERT_EQ(inLook.size(), 2u);
  EXPECT_EQ(inLook[1].body.data(), logged[1].body.data()) << "a look at the log holds the logged body, not a copy";
  const std::uint64_t serial = logged[0].serial;

  const bool measure = !kSanitized && resetPeak();
  const long before = statusKB("VmRSS:");
  constexpr int kReaders = 8;
  std::atomic<int> whole{0}, looked{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < kReaders; ++i) {
    readers.emplace_back([&] {
      httplib::Client client(control.baseURL());
      client.set_read_timeout(60);
      // What comes is checked as it comes, and not kept: this process's size is the sandbox's.
      std::size_t at = 0;
      bool asSent = true;
      const auto read = client.Get("/body?listener=portal&serial=" + std::to_string(serial), [&](const char* data, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i, ++at)
          asSent = asSent && data[i] == (at == 0 ? '<' : at == size - 1 ? '>' : 'v');
        return true;
      });
      whole += read && read->status == 200 && at == size && asSent;
      const auto look = client.Get("/requests?listener=portal&path=/blob");
      looked += look && look->status == 200 && look->body.find("\t" + std::to_string(size) + "\t") != std::string::npos;
    });
  }
  for (auto& t : readers) t.join();
  EXPECT_EQ(whole, kReaders) << "readers that read the whole body as it came";
  EXPECT_EQ(looked, kReaders) << "looks that listed it";
  if (measure) {
    const long grew = statusKB("VmHWM:") - before;
    EXPECT_LT(grew, static_cast<long>(size / 2 / 1024))
        << "the resident size grew by " << grew / 1024 << " MiB while " << kReaders << " readers read a body of "
        << (size >> 20) << " MiB";
  }
}

// Past as many bytes again the server stops reading a refused body: the connection closes after the
// refusal, and the server goes on.
TEST(ScriptedServerBodies, ABodyFarPastTheLimitEndsItsConnectionAfterTheRefusal) {
  ScriptedServer server;
  server.setBodyLimit(kLimit);
  server.setDefault("/b", sandbox::reply(200, "ok", "text/plain"));
  for (Framing framing : {Framing::Chunked, Framing::Length, Framing::Gzip}) {
    SCOPED_TRACE(nameOf(framing));
    server.clearLog();
    const std::string status = post(server.port(), framing, 3 * kLimit);
    EXPECT_TRUE(status.empty() || status == "HTTP/1.1 413 Payload Too Large") << status;
    const auto logged = server.requests("/b");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].answerStatus, 413);
    EXPECT_TRUE(logged[0].body.empty());
  }
  httplib::Client client("127.0.0.1", server.port());
  auto res = client.Post("/b", "a=1", "application/x-www-form-urlencoded");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
}

// A compressed body is read to the end of its stream: one whose stream does not end (cut short, or
// a gzip member without its trailer) is refused with the reason and logged so, as one with bytes
// after its stream's end is; a whole one is read.
TEST(ScriptedServerBodies, ACompressedBodyIsReadOnlyWhenItsStreamEnds) {
  ScriptedServer server;
  server.setFallback([](const RecordedRequest& r) { return sandbox::reply(200, r.formParam("end"), "text/plain"); });
  const std::string form = "a=1&b=" + [] {
    std::string hellos;
    for (int i = 0; i < 2000; ++i) hellos += "hello";
    return hellos;
  }() + "&token=ZZZZSECRET&end=1";
  const std::string unended = "the request's body does not decode as its Content-Encoding says: its compressed stream does not end";
  const std::string undecodable = "the request's body does not decode as its Content-Encoding says";
  struct Case {
    const char* what;
    Framing encoding;
    std::function<std::string(const std::string&)> sent;  // of the whole compressed stream
    const std::string* reason;                              // null: read whole
  };
  const auto whole = [](const std::string& s) { return s; };
  const auto half = [](const std::string& s) { return s.substr(0, s.size() / 2); };
  const auto trailing = [](const std::string& s) { return s + "trailing"; };
  const std::vector<Case> cases = {
      {"gzip whole", Framing::Gzip, whole, nullptr},
      {"deflate whole", Framing::Deflate, whole, nullptr},
      {"br whole", Framing::Brotli, whole, nullptr},
      {"gzip cut in half", Framing::Gzip, half, &unended},
      {"deflate cut in half", Framing::Deflate, half, &unended},
      {"br cut in half", Framing::Brotli, half, &unended},
      {"br without its last byte", Framing::Brotli, [](const std::string& s) { return s.substr(0, s.size() - 1); },
       &unended},
      {"a gzip member without its trailer", Framing::Gzip, [](const std::string& s) { return s.substr(0, s.size() - 8); },
       &unended},
      {"gzip and bytes after its end", Framing::Gzip, trailing, &undecodable},
      {"deflate and bytes after its end", Framing::Deflate, trailing, &undecodable},
      {"br and bytes after its end", Framing::Brotli, trailing, &undecodable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server.clearLog();
    const std::string body = c.sent(compressed(c.encoding, form, form.size()));
    sandboxtest::RawConnection client(server.port());
    ASSERT_TRUE(client.send(std::string("POST /gz HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                                        "Content-Type: application/x-www-form-urlencoded\r\nContent-Encoding: ") +
                            nameOf(c.encoding) + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
                            body));
    const std::string answer = client.readAnswer();
    const auto logged = server.requests("/gz");
    ASSERT_EQ(logged.size(), 1u);
    if (!c.reason) {
      EXPECT_EQ(answer.rfind("HTTP/1.1 200 ", 0), 0u) << answer;
      EXPECT_TRUE(logged[0].body == form) << logged[0].body.size() << " bytes logged of " << form.size();
      EXPECT_EQ(logged[0].answerStatus, 200);
      continue;
    }
    EXPECT_EQ(answer.rfind("HTTP/1.1 400 ", 0), 0u) << answer;
    EXPECT_EQ(answer.substr(answer.find("\r\n\r\n") + 4), *c.reason);
    EXPECT_EQ(logged[0].answerStatus, 400) << logged[0].body.size() << " bytes logged";
    EXPECT_EQ(logged[0].answerStart, *c.reason);
  }
}
