/*
 * Downloads images from a scripted local server and checks when a picture comes back and when null
 * does. The fixture holds the server and a small valid PNG; its fetch runs the blocking download
 * in the background and keeps the main queue turning until the result is handed over. Failures of
 * status, content, size, time and certificate all show as null.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include "foundation/NSObject+X.h"
#include "foundation/UIImage+X.h"
#include "platform/home/Settings.h"
#include "platform/testing/TestEnvironment.h"
#include "sandbox/ScriptedServer.h"
#include "sandbox/TestCA.h"
#include "tests/support/ClientSettings.h"
#include "tests/support/RefusedAddress.h"

using sandbox::Answer;
using sandbox::ScriptedServer;

namespace {
struct DownloadFixture : ::testing::Test {
  platform::testkit::TestEnvironment env;
  ScriptedServer server;
  const std::string png = *platform::image::encodePNG(
      *CGImage::createFromStraightRGBA(6, 4, std::vector<std::uint8_t>(6 * 4 * 4, 200)));

  static Answer answer(int status, std::string body, std::string type = "image/png") {
    Answer a;
    a.status = status;
    a.body = std::move(body);
    a.contentType = std::move(type);
    return a;
  }
  // As the screens fetch the avatar: on a background queue, the result handed to the main queue.
  std::shared_ptr<UIImage> fetch(const std::string& url, double timeout = UIImageX::kURLTimeoutSeconds,
                                 std::size_t maxBytes = UIImageX::kURLMaxBytes) {
    bool done = false;
    std::shared_ptr<UIImage> image;
    NSObjectX::asyncTaskReturnOnMain(
        nullptr, [&] { image = UIImageX::imageWithURLTimeoutMaxBytes(url, timeout, maxBytes); }, [&] { done = true; });
    // The image is set before done, which the main queue sets while runUntil drives it. Both
    // callbacks write to locals of this call, so the 30 seconds must outlast the download's own
    // time-out.
    EXPECT_TRUE(env.runUntil([&] { return done; }, 30));
    return image;
  }
};
}  // namespace

TEST_F(DownloadFixture, TheImageComesOnlyWithStatus200AndAnImageBody) {
  server.setDefault("/avatar.png", answer(200, png));
  server.setDefault("/missing.png", answer(404, png));
  server.setDefault("/page", answer(200, "<html></html>", "text/html"));
  // The 20 missing bytes are more than the 12-byte IEND chunk that closes a PNG, so the picture
  // starts well but is incomplete.
  server.setDefault("/cut.png", answer(200, png.substr(0, png.size() - 20)));

  bool done = false;
  std::shared_ptr<UIImage> avatar;
  NSObjectX::asyncTaskReturnOnMain(
      nullptr, [&] { avatar = UIImageX::imageWithURL(server.baseURL() + "/avatar.png"); }, [&] { done = true; });
  ASSERT_TRUE(env.runUntil([&] { return done; }));
  ASSERT_TRUE(avatar);
  EXPECT_EQ(avatar->size(), CGSizeMake(6, 4));
  EXPECT_EQ(server.requests("/avatar.png").at(0).method, "GET");

  EXPECT_EQ(fetch(server.baseURL() + "/missing.png"), nullptr) << "404, even with a picture in the body";
  EXPECT_EQ(fetch(server.baseURL() + "/page"), nullptr) << "not an image";
  EXPECT_EQ(fetch(server.baseURL() + "/cut.png"), nullptr) << "a cut picture";
  // The bound is one byte less than the body, the closest case that must be refused.
  EXPECT_EQ(fetch(server.baseURL() + "/avatar.png", 5, png.size() - 1), nullptr) << "larger than the bound";
  EXPECT_EQ(fetch("http://[not a url"), nullptr);
}

TEST_F(DownloadFixture, AServerThatNeverAnswersEndsInTheTimeOut) {
  server.setDefault("/slow.png", answer(200, png));
  server.hold("/slow.png");  // answered never: the client's time-out ends the wait
  // Half a second is far below the 30 that fetch waits, so it is the download's time-out that ends
  // this.
  EXPECT_EQ(fetch(server.baseURL() + "/slow.png", 0.5), nullptr);
  const testsupport::RefusedAddress closed;
  const std::string refused = closed.baseURL() + "/a.png";
  EXPECT_EQ(fetch(refused, 0.5), nullptr) << "nobody listening";
}

TEST_F(DownloadFixture, HTTPSPeersAreVerified) {
  ScriptedServer tls(ScriptedServer::Scheme::Https);
  tls.setDefault("/avatar.png", answer(200, png));
  platform::Settings::withhold("VELNORIA_CA_FILE");
  EXPECT_EQ(fetch(tls.baseURL() + "/avatar.png", 5), nullptr) << "a certificate nobody vouches for";
  // Server, path and picture stay the same and only the trust changes, so the null above comes
  // from the certificate. The setting is withheld again at the end, so that the trust does not
  // carry over to later tests.
  testsupport::trustTestCA();
  EXPECT_TRUE(fetch(tls.baseURL() + "/avatar.png", 5));
  platform::Settings::withhold("VELNORIA_CA_FILE");
}
