// The pictures of the picture verification codes, as the registration gateway and the sign-in
// verification service serve them: JPEGs a decoder reads whole, that show each character of the
// code dark on a pale ground in a place of its own, and that name the code in a comment segment.
#include <gtest/gtest.h>
#include <httplib.h>

#include <string>
#include <thread>
#include <vector>

#include "sandbox/CodePicture.h"
#include "sandbox/OperatorSandbox.h"
#include "tests/sandbox/CodePictureCheck.h"

namespace {

using codepicture::decode;
using codepicture::Decoded;
using codepicture::expectLegibleCode;

TEST(CodePicture, ShowsEachCharacterInAPlaceOfItsOwn) {
  for (const std::string characters : {"0000", "8", "1111", "WMWM", "A2B3C4D5", "9_~a"}) {
    SCOPED_TRACE(characters);
    const std::string picture = sandbox::codePicture(characters, "verify code " + characters);
    expectLegibleCode(picture, characters);
    EXPECT_EQ(sandbox::codePicture(characters, "verify code " + characters), picture) << "the same code, the same picture";
  }
  EXPECT_NE(sandbox::codePicture("1234", "c"), sandbox::codePicture("1235", "c"));
}

// The services draw on their servers' threads, several at once.
TEST(CodePicture, PicturesDrawnAtOnceOnSeveralThreadsAreEachTheirCodes) {
  const std::vector<std::string> codes = {"1234", "5678", "ABCD", "EFGH", "2345", "WXYZ", "9876", "KLMN"};
  std::vector<std::string> alone;
  for (const auto& code : codes) alone.push_back(sandbox::codePicture(code, "verify code " + code));
  std::vector<std::string> together(codes.size());
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < codes.size(); ++i)
    threads.emplace_back([&, i] {
      for (int round = 0; round < 5; ++round) together[i] = sandbox::codePicture(codes[i], "verify code " + codes[i]);
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(together, alone);
}

TEST(CodePicture, NoPictureOfWhatIsNoCode) {
  for (const std::string& characters : {std::string(), std::string("123456789"), std::string("12 4"), std::string("1\n"),
                                       std::string("\xE5\xA2\xA8")})
    EXPECT_EQ(sandbox::codePicture(characters, "c"), "") << characters;
  // A comment longer than a segment holds is cut to what it holds.
  const Decoded d = decode(sandbox::codePicture("12", std::string(70000, 'x')));
  ASSERT_TRUE(d.ok) << d.error;
  ASSERT_EQ(d.comments.size(), 1u);
  EXPECT_EQ(d.comments[0].size(), 65533u);
}

// The sign-in verification service serves such pictures of the codes it issues, on each of its
// servers (the registration gateway's test looks at the gateway's).
TEST(CodePicture, TheVerificationServiceServesLegiblePicturesOfItsCodes) {
  sandbox::OperatorSandbox services;
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    httplib::Client verify("127.0.0.1", services.verifyCodeService().server(i).port());
    auto picture = verify.Get("/image?t=MEA");
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->status, 200);
    EXPECT_EQ(picture->get_header_value("Content-Type"), "image/jpeg");
    const std::string key = services.verifyCodeService().lastKey();
    expectLegibleCode(picture->body, services.verifyCodeService().charactersOf(key));
  }
}

}  // namespace
