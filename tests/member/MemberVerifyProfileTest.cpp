// Picture verification codes and the profile services, through the member facade against the
// sandbox's verification, account and avatar services.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <json/json.h>

#include "member/ZjMemberIosAdapter.h"
#include "member/core/ZjMemberSettings.h"
#include "member/core/ZjVerifyTasks.h"
#include "platform/home/AtomicFile.h"
#include "platform/core/Dispatch.h"
#include "platform/core/NSFileManager.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/ui/UIKit.h"
#include "sandbox/OperatorSandbox.h"
#include "zjexternal/src/ZjOsProperty.h"
#include "zjexternal/src/ZjUtils.h"
#include "tests/member/MemberCoreTestSupport.h"

namespace {


// What the observer heard, in order.
struct Heard {
  // The kind of result, and the text that next() searches for; the observer's callbacks and the
  // tests must spell it alike.
  std::string what;
  int result = 0;
  Id value;         // the picture path, the cities, the image list
  std::string tip;  // the message; "YES"/"NO" for a check's isPerConfirm
};

class Observer : public NSObject, public ZjMemberEvents {
  VELNORIA_OBJECT(Observer, NSObject)
 public:
  // One list for the different kinds, so the order between them is kept and a test can also check
  // that a kind never came.
  std::vector<Heard> heard;
  void onLoginResult(int r) override { heard.push_back({"login", r, nullptr, ""}); }
  void onVerfyCodeResult(const Id& path) override { heard.push_back({"picture", 0, path, ""}); }
  // The flag is stored as text in tip, so a pre-check is told from a final check by "YES" or "NO".
  void onConfirmVerifyCodeResultIsPerConfirm(int r, bool perConfirm) override { heard.push_back({"check", r, nullptr, perConfirm ? "YES" : "NO"}); }
  void onReqCityListInfoResultCitiesInfo(int r, const std::shared_ptr<NSDictionary>& cities) override { heard.push_back({"cities", r, cities, ""}); }
  void onModifyUsrInfoResultTipMessage(int r, const std::string& tip) override { heard.push_back({"modify", r, nullptr, tip}); }
  void onReqRecmdUsrImageResultImageListTipMessage(int r, const std::shared_ptr<NSArray>& list,
                                                   const std::string& tip) override { heard.push_back({"images", r, list, tip}); }
  void onSetUsrSelectedImageResultTipMessage(int r, const std::string& tip) override { heard.push_back({"selected", r, nullptr, tip}); }
  void onSetUsrAvatarImageResultTipMessage(int r, const std::string& tip) override { heard.push_back({"avatar", r, nullptr, tip}); }
};

// Starts a core for each test in SetUp and stops it in TearDown, because the facade is one object
// shared by the tests. Settings are built from services.clientSettings(), so services must stay
// declared above settings.
struct VerifyAndProfile : ::testing::Test {
  platform::testkit::TestEnvironment env{platform::testkit::TestEnvironment::GlobalQueue::Threads};
  sandbox::OperatorSandbox services;
  membertest::ScopedSettings settings{services.clientSettings()};
  std::shared_ptr<ZjMemberIosAdapter> member = ZjMemberIosAdapter::instance();
  std::shared_ptr<Observer> observer = std::make_shared<Observer>();

  void SetUp() override {
    member->initZjMemberClientVersionPeerIdSignKey(75, membertest::kClientVersion, membertest::kPeer,
                                                   zjmember::settings::value(zjmember::settings::kSignKey));
    member->addObserver(observer);
  }
  void TearDown() override { member->uninitZjMember(); }

  // The next thing heard of that kind (waits for it).
  Heard next(const std::string& what) {
    // Entries already heard are counted first and don't satisfy the wait. Call this right after
    // the request, before env runs again; a result that has already been heard would leave it
    // waiting for another one.
    std::size_t seen = 0;
    for (const Heard& h : observer->heard) seen += h.what == what ? 1 : 0;
    EXPECT_TRUE(env.runUntil([&] {
      std::size_t n = 0;
      for (const Heard& h : observer->heard) n += h.what == what ? 1 : 0;
      return n > seen;
    })) << "never heard " << what;
    // Searched from the back, because the newest entry of that kind is the one just waited for.
    for (auto it = observer->heard.rbegin(); it != observer->heard.rend(); ++it)
      if (it->what == what) return *it;
    // Reached when nothing of that kind was ever heard: the test has already failed, and the
    // caller gets an entry with no value to check against.
    return {};
  }
  void signIn(const std::string& name, const std::string& password, std::optional<std::string> code = std::nullopt,
              int expected = 0) {
    // Unlike next(), this is satisfied by a new entry of any kind and then insists that the last
    // one is a login, so no other request may be pending when it is called.
    std::size_t before = observer->heard.size();
    ASSERT_TRUE(member->loginByUserNamePasswordVerifyCode(name, password, code));
    ASSERT_TRUE(env.runUntil([&] { return observer->heard.size() > before; }));
    ASSERT_EQ(observer->heard.back().what, "login");
    ASSERT_EQ(observer->heard.back().result, expected);
  }
  void signInMember() { signIn(sandbox::MemberService::kMemberName, sandbox::MemberService::kMemberPassword); }
  Json::Value lastBody(const std::string& request) {
    auto requests = services.secureServer().requests("/service/user_info");
    Json::Value body;
    // Newest first: the city and the change requests share this path, and the "request" parameter
    // in the URL tells them apart. With no match the body stays a null value, which has no
    // members.
    for (auto it = requests.rbegin(); it != requests.rend(); ++it) {
      if (it->param("request") != request) continue;
      Json::Reader().parse(it->body, body);
      break;
    }
    return body;
  }
  std::string picturePath() const {
    // Built from the same documents folder and file name constant the core's headers offer, not
    // from what the facade reports, so the comparison with the reported path is a real check.
    std::unique_ptr<zjexternal::ZjOsProperty> os(zjexternal::createOsProperty());
    return zjexternal::appendPath(os->getDocumentsPath(), zjmember::kVerifyCodeFileName);
  }
};

// A small picture with pixels.
std::shared_ptr<UIImage> drawnImage() {
  UIGraphicsBeginImageContextWithOptions({8, 8}, true, 1);
  if (auto ctx = UIGraphicsGetCurrentContext()) {
    ctx->setFillColorWithColor(UIColor::redColor());
    ctx->fillRect({{0, 0}, {8, 8}});
  }
  // The image has to be taken before the context is ended, since afterwards there is no current
  // context to take it from.
  auto image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return image;
}

std::string fileText(const std::string& path) {
  std::string bytes;
  (void)platform::readWholeFile(path, bytes);
  return bytes;
}

// ---- the pieces of the protocol

TEST(VerifyCodeProtocol, TheKeyComesFromTheVerifyKeyPieceOfTheCookieOrIsTheWholeHeader) {
  const struct {
    // The key piece may stand first, later, or after stray blanks and semicolons, and blanks
    // around its value go: "VERIFY_KEY=ghi " gives "ghi". A header without that piece is used
    // whole.
    std::string header, key;
  } cases[] = {
      {"VERIFY_KEY=abc123; Path=/", "abc123"},
      {"JSESSIONID=x1; VERIFY_KEY=def456; Path=/", "def456"},
      {"  ;VERIFY_KEY=ghi ; Path=/", "ghi"},
      {"SESSION=zz; Path=/", "SESSION=zz; Path=/"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(zjmember::verifyKeyFromCookie(c.header), c.key) << c.header;
}

TEST(VerifyCodeProtocol, TheCheckReadsTheDigitsOfA200BodyAndAnythingElseIsANetworkError) {
  // Two kinds of failure stay apart: a 200 answer without leading digits gives 0, while another
  // status gives -10 whatever the body says, so status 500 with body "200" is -10. The line break
  // after "200" is ignored.
  const struct {
    int64_t status;
    std::string body;
    int32_t result;
  } cases[] = {{200, "200\r\n", 200}, {200, "403", 403}, {200, "", 0}, {200, "ok", 0}, {500, "200", -10},
               {0, "", -10}};
  for (const auto& c : cases) EXPECT_EQ(zjmember::verifyCheckResult(c.status, c.body), c.result) << c.body;
}

TEST(VerifyCodeProtocol, CodeAndKeyGoOutAsOnePathSegmentEachAndTodaysValuesUnchanged) {
  EXPECT_EQ(zjmember::verifyCheckUrl("http://h/", "AB12", "0a1b2c", "MEA", false),
            "http://h/verify/AB12/0a1b2c?t=MEA&header=true");
  // A pre-check differs from a final check by the added p=true alone.
  EXPECT_EQ(zjmember::verifyCheckUrl("http://h/", "AB12", "0a1b2c", "MEA", true),
            "http://h/verify/AB12/0a1b2c?t=MEA&header=true&p=true");
  // Characters that would end the segment are escaped, so "a/b?c#d" becomes a%2Fb%3Fc%23d. The
  // dots are escaped as well, because a plain ".." reads as a step up the path.
  EXPECT_EQ(zjmember::verifyCheckUrl("http://h/", "a/b?c#d", "..", "MEA", false),
            "http://h/verify/a%2Fb%3Fc%23d/%2E%2E?t=MEA&header=true");
  // Before any picture: empty parts and no server.
  EXPECT_EQ(zjmember::verifyCheckUrl("", "AB12", "", "", true), "verify/AB12/?t=&header=true&p=true");
}

// ---- verification codes end to end

TEST_F(VerifyAndProfile, TheFirstServerThatAnswersGivesThePictureAndAFailedRoundKeepsThePreviousOne) {
  // The counts show that the servers are asked in turn and that the round ends at the first
  // success: with only the first one failing they are 1, 1, 0. The order of the rows matters, as
  // the last one needs a picture left by an earlier row.
  const struct {
    std::vector<bool> failing;
    bool picture;
    std::vector<std::size_t> asked;  // image requests per server
  } cases[] = {
      {{false, false, false}, true, {1, 0, 0}},
      {{true, false, false}, true, {1, 1, 0}},
      {{true, true, false}, true, {1, 1, 1}},
      {{true, true, true}, false, {1, 1, 1}},
  };
  std::string previous;
  for (const auto& c : cases) {
    for (int i = 0; i < 3; ++i) {
      services.verifyCodeService().setFailing(i, c.failing[i]);
      // The counts are per round, so the log of the round before has to go.
      services.verifyCodeService().server(i).clearLog();
    }
    ASSERT_TRUE(member->requestVerifyCode());
    const Heard h = next("picture");
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(services.verifyCodeService().server(i).requestCount("/image"), c.asked[i]) << i;
    if (c.picture) {
      ASSERT_TRUE(h.value);
      // The observer gets the picture's path, not its bytes; the file is read separately below.
      EXPECT_EQ(h.value->description(), picturePath());
      const std::string key = services.verifyCodeService().lastKey();
      // The sandbox's picture file holds its characters as plain bytes, so finding them proves the
      // file belongs to the newest key and isn't left from the round before.
      EXPECT_NE(fileText(picturePath()).find(services.verifyCodeService().charactersOf(key)), std::string::npos);
      previous = fileText(picturePath());
    } else {
      // A failed round is still reported, with no path, and the file on disk keeps its old
      // contents byte for byte.
      EXPECT_FALSE(h.value);
      EXPECT_EQ(fileText(picturePath()), previous);
    }
  }
}

TEST_F(VerifyAndProfile, AFlaggedAccountSignsInWithTheCharactersOfThePictureOfTheTypeItWasAskedFor) {
  sandbox::MemberAccount flagged;
  flagged.userId = 20001;
  flagged.name = "flagged_user";
  flagged.password = "flagged-pass";
  flagged.needsVerifyCode = true;
  flagged.verifyCode = "";  // only the verification service's codes
  flagged.verifyType = "MEA";
  services.memberService().addAccount(flagged);

  // Result 6 asks for a code, and its answer carries the type "MEA" that the picture request below
  // has to repeat. Without this sign-in the client would not have been told the type.
  signIn(flagged.name, flagged.password, std::nullopt, 6);
  ASSERT_TRUE(member->requestVerifyCode());
  ASSERT_TRUE(next("picture").value);
  ASSERT_FALSE(services.verifyCodeService().server(0).requests("/image").empty());
  EXPECT_EQ(services.verifyCodeService().server(0).requests("/image").back().param("t"), "MEA");
  const std::string characters = services.verifyCodeService().charactersOf(services.verifyCodeService().lastKey());

  // A pre-check: a wrong code gets the service's answer, the right one 200 (and stays usable).
  ASSERT_TRUE(member->perConfirmVerifyCode(std::string("WRONG")));
  Heard h = next("check");
  EXPECT_EQ(h.result, 403);
  // "YES" is how the observer writes the pre-check flag, so the result was reported as a pre-check
  // and not as a final one.
  EXPECT_EQ(h.tip, "YES");
  ASSERT_FALSE(services.verifyCodeService().server(0).requests().empty());
  EXPECT_EQ(services.verifyCodeService().server(0).requests().back().param("p"), "true");
  ASSERT_TRUE(member->perConfirmVerifyCode(characters));
  EXPECT_EQ(next("check").result, 200);

  // A refused sign-in leaves the picture's code usable: the sign-in after it succeeds with the
  // same characters, and no picture is requested in between.
  signIn(flagged.name, flagged.password, std::string("WRONG"), 6);
  // The failed sign-in used no code; a new picture for the right one.
  signIn(flagged.name, flagged.password, characters, 0);
  // An empty or missing code is refused by the return value itself, so there is no result to wait
  // for.
  EXPECT_FALSE(member->perConfirmVerifyCode(std::string("")));
  EXPECT_FALSE(member->perConfirmVerifyCode(std::nullopt));
}

TEST(VerifyCodeService, TheCheckAnswersTheServicesCodes) {
  sandbox::VerifyCodeService service;
  // The codes below depend on what has already happened to a key, so a group of checks that needs
  // an untouched one issues its own.
  auto fresh = [&] { return service.issue("MEA"); };
  std::string key = fresh();
  std::string chars = service.charactersOf(key);
  EXPECT_EQ(service.check("x", "no-such-key", "MEA", false), 406);
  // A type the service doesn't know gives 407, while "MOD", a known type that isn't this key's,
  // gives 408. Neither attempt uses the code up, as the later 200 shows.
  EXPECT_EQ(service.check(chars, key, "NOPE", false), 407);
  EXPECT_EQ(service.check(chars, key, "MOD", false), 408);
  EXPECT_EQ(service.check("wrong", key, "MEA", false), 403);
  EXPECT_EQ(service.check(chars, key, "MEA", true), 200);   // a pre-check leaves it unused
  EXPECT_EQ(service.check(chars, key, "MEA", false), 200);
  // The final check just above used the code, so the same characters now give 404, and consume()
  // refuses them too.
  EXPECT_EQ(service.check(chars, key, "MEA", false), 404);
  EXPECT_FALSE(service.consume(key, chars));

  key = fresh();
  chars = service.charactersOf(key);
  // Wrong pre-checks count against the key. Once the limit is reached even the right characters
  // give 504, so the refusal is about the number of tries and not the text.
  for (int i = 0; i < sandbox::VerifyCodeService::kMaxPreChecks; ++i) EXPECT_EQ(service.check("w", key, "MEA", true), 403);
  EXPECT_EQ(service.check(chars, key, "MEA", true), 504);

  key = fresh();
  // Only the service's own time moves, past the life of the code; the right characters then give
  // 405.
  service.advance(601);
  EXPECT_EQ(service.check(service.charactersOf(key), key, "MEA", false), 405);
}

// ---- profile services

TEST_F(VerifyAndProfile, SignedOutTheProfileRequestsAreRefusedButTheCityListIsTakenAndNothingArrives) {
  // The refusals also say why on the console, so the output is captured before the first call and
  // read before the city list is asked for.
  testing::internal::CaptureStdout();
  EXPECT_FALSE(member->modifyUserInfoVerifyCode(NSMutableDictionary::make(), std::nullopt));
  EXPECT_FALSE(member->requestRecomendUserImageList());
  EXPECT_FALSE(member->setRecomendUserImage(101));
  EXPECT_FALSE(member->setUserAvatarImage(UIImage::imageWithSize({4, 4})));
  // A null image gets its own call because the facade has a message for it beside the signed-out
  // one.
  EXPECT_FALSE(member->setUserAvatarImage(nullptr));
  const std::string console = testing::internal::GetCapturedStdout();
  EXPECT_NE(console.find("未登录..."), std::string::npos);
  EXPECT_NE(console.find("未初始化或image为nil"), std::string::npos);

  // Here true means only that the request was taken: no answer reaches the observer and nothing
  // reaches /service/user_info, so a caller can't wait for a result while signed out.
  EXPECT_TRUE(member->requestCityList());
  // The picture download runs whatever the status; once it is heard the city list would have been.
  ASSERT_TRUE(member->requestVerifyCode());
  next("picture");
  for (const Heard& h : observer->heard) EXPECT_NE(h.what, "cities");
  EXPECT_EQ(services.secureServer().requestCount("/service/user_info"), 0u);
}

TEST_F(VerifyAndProfile, TheCityListArrivesAsADictionaryWithTheUsersBody) {
  signInMember();
  ASSERT_TRUE(member->requestCityList());
  const Heard h = next("cities");
  EXPECT_EQ(h.result, 0);
  auto cities = cast<NSDictionary>(h.value);
  ASSERT_TRUE(cities);
  // A key outside ASCII shows that the names came through the decoding whole.
  EXPECT_TRUE(cities->objectForKey("湖北"));
  const Json::Value body = lastBody("city");
  EXPECT_EQ(body["userid"].asUInt64(), sandbox::MemberService::kMemberUserId);
  // The session and user in the body must be those of the sign-in just made, or the service could
  // not tell whose request it is.
  EXPECT_EQ(body["sessionid"].asString(), member->sessionId().value_or(""));
  EXPECT_EQ(body["protocolversion"].asInt(), 100);
  // The platform goes out as text while the protocol version and the business type are numbers. It
  // is a default: the profile change test replaces it with "9".
  EXPECT_EQ(body["platform"].asString(), "3");
  EXPECT_EQ(body["businesstype"].asInt(), 75);
  // No picture has been fetched and no code given, so the key must stay out of the body.
  EXPECT_FALSE(body.isMember("verifykey"));
}

TEST_F(VerifyAndProfile, AnswersWithoutResultOrDataAndFailuresReadAsEachServiceSays) {
  signInMember();
  // City list and profile changes go to the secure server, the avatar requests to the plain one.
  // An answer queued on the wrong one would never be used, and the sandbox would answer by itself.
  auto& secure = services.secureServer();
  auto& plain = services.server();
  // A missing result reads differently by service: -1 for the city list, 1 for a change, 0 for the
  // avatar list. A result sent as the text "7" reads as 7, a 500 status gives 105, and a body that
  // isn't JSON gives 104.
  const struct {
    std::function<void()> script;
    std::function<bool()> request;
    std::string what;
    int result;
    std::string tip;
  } cases[] = {
      {[&] { secure.enqueue("/service/user_info", sandbox::reply(200, R"({"cities":{}})")); },
       [&] { return member->requestCityList(); }, "cities", -1, ""},
      {[&] { secure.enqueue("/service/user_info", sandbox::reply(200, R"({"message":"m"})")); },
       [&] { return member->modifyUserInfoVerifyCode(NSMutableDictionary::make(), std::nullopt); }, "modify", 1, "m"},
      {[&] { plain.enqueue("/back/36063/avatar/get_recommend_avatars", sandbox::reply(200, R"({"message":"m2"})")); },
       [&] { return member->requestRecomendUserImageList(); }, "images", 0, "m2"},
      {[&] { plain.enqueue("/back/36063/avatar/get_recommend_avatars", sandbox::reply(200, R"({"result":"7","message":"x"})")); },
       [&] { return member->requestRecomendUserImageList(); }, "images", 7, "x"},
      {[&] { plain.enqueue("/back/36063/avatar/select_recommend_avatar", sandbox::reply(500, "")); },
       [&] { return member->setRecomendUserImage(101); }, "selected", 105, ""},
      {[&] { secure.enqueue("/service/user_info", sandbox::reply(200, "not json")); },
       [&] { return member->modifyUserInfoVerifyCode(NSMutableDictionary::make(), std::nullopt); }, "modify", 104, ""},
  };
  for (const auto& c : cases) {
    // The answer must be queued before the request goes out. It waits on that service's own path,
    // so the sign-in's keep-alive, which goes to "/", can't take it.
    c.script();
    ASSERT_TRUE(c.request());
    const Heard h = next(c.what);
    EXPECT_EQ(h.result, c.result) << c.what;
    EXPECT_EQ(h.tip, c.tip) << c.what;
    if (c.what == "images") {
      auto list = cast<NSArray>(h.value);
      // Without data the observer still gets a list, an empty one and not null, so it may ask for
      // the count unchecked.
      ASSERT_TRUE(list);
      EXPECT_EQ(list->count(), 0u);
    }
  }
}

TEST_F(VerifyAndProfile, AProfileChangeAnswered204FetchesAPictureOfItsTypeAndGoesThroughWithTheCode) {
  signInMember();
  const uint64_t user = sandbox::MemberService::kMemberUserId;
  // From here on the account service answers a change without a valid code with 204 and names the
  // type "MOD".
  services.accountService().requireCodeForChanges(user, "MOD");
  auto info = NSMutableDictionary::make();
  info->setObjectForKey(platform::str("Nick"), "nickName");
  // A value from the caller wins over the default: this "9" arrives in the body where the city
  // request sends "3".
  info->setObjectForKey(platform::str("9"), "platform");

  // A code but no key yet: neither goes out, and the server asks for one.
  ASSERT_TRUE(member->modifyUserInfoVerifyCode(info, std::string("ABCD")));
  Heard h = next("modify");
  EXPECT_EQ(h.result, 204);
  Json::Value body = lastBody("set");
  // Key and code travel as a pair. The client has a code here but has fetched no picture, so it
  // holds no key to send with it.
  EXPECT_FALSE(body.isMember("verifykey"));
  EXPECT_FALSE(body.isMember("verifycode"));
  EXPECT_EQ(body["platform"].asString(), "9");
  EXPECT_EQ(body["nickName"].asString(), "Nick");

  ASSERT_TRUE(member->requestVerifyCode());
  ASSERT_TRUE(next("picture").value);
  ASSERT_FALSE(services.verifyCodeService().server(0).requests("/image").empty());
  // The picture is asked for with the type from the 204 answer, so the change has to be tried once
  // before its picture is requested.
  EXPECT_EQ(services.verifyCodeService().server(0).requests("/image").back().param("t"), "MOD");
  const std::string key = services.verifyCodeService().lastKey();

  // With the key but an empty code: still neither.
  ASSERT_TRUE(member->modifyUserInfoVerifyCode(info, std::string("")));
  EXPECT_EQ(next("modify").result, 204);
  EXPECT_FALSE(lastBody("set").isMember("verifykey"));

  // The same dictionary is sent a third time; only the code differs from the two attempts answered
  // 204.
  ASSERT_TRUE(member->modifyUserInfoVerifyCode(info, services.verifyCodeService().charactersOf(key)));
  h = next("modify");
  EXPECT_EQ(h.result, 0);
  EXPECT_EQ(lastBody("set")["verifykey"].asString(), key);
  // Read from the member service's account, so the change is shown to have been stored and not
  // just answered with 0.
  EXPECT_EQ(services.memberService().account(user)->profile["nickName"].asString(), "Nick");
}

TEST_F(VerifyAndProfile, TheRecommendedAvatarsArriveDecodedAndTheChoiceAndTheUploadBecomeTheUsersPicture) {
  signInMember();
  const uint64_t user = sandbox::MemberService::kMemberUserId;
  ASSERT_TRUE(member->requestRecomendUserImageList());
  Heard h = next("images");
  EXPECT_EQ(h.result, 0);
  auto list = cast<NSArray>(h.value);
  ASSERT_TRUE(list);
  const auto expected = sandbox::AccountService::recommendedAvatars();
  ASSERT_EQ(list->count(), expected.size());
  auto first = cast<NSDictionary>(list->objectAtIndex(0));
  ASSERT_TRUE(first);
  // In the expected pairs the ID is first and the URL second.
  EXPECT_EQ(platform::stringValue(first->objectForKey("url")), expected[0].second);
  EXPECT_EQ(platform::stringValue(first->objectForKey("id")), expected[0].first);

  ASSERT_TRUE(member->setRecomendUserImage(102));
  EXPECT_EQ(next("selected").result, 0);
  // The ID 102 belongs to the second recommended avatar, hence expected[1].
  EXPECT_EQ(services.memberService().account(user)->profile["imgURL"].asString(), expected[1].second);
  ASSERT_FALSE(services.server().requests("/back/36063/avatar/select_recommend_avatar").empty());
  auto form = services.server().requests("/back/36063/avatar/select_recommend_avatar").back().parts;
  std::map<std::string, std::string> fields;
  for (const auto& p : form) fields[p.name] = p.content;
  EXPECT_EQ(fields["recommendid"], "102");
  EXPECT_EQ(fields["clientVersion"], membertest::kClientVersion);

  ASSERT_TRUE(member->setUserAvatarImage(drawnImage()));
  // Taken before the wait, while the upload is under way. By the time the result is heard the
  // temporary JPEG must be gone.
  const std::string temp = member->avatarJpgFilePath();
  EXPECT_EQ(next("avatar").result, 0);
  EXPECT_FALSE(NSFileManager::defaultManager()->fileExistsAtPath(temp));
  ASSERT_EQ(services.server().requestCount("/back/36063/avatar/set_avatar"), 1u);
  auto upload = services.server().requests("/back/36063/avatar/set_avatar").back().parts;
  std::map<std::string, std::string> parts;
  // The file's bytes are replaced by a marker so the whole form can be compared at once; a missing
  // or an extra field name fails the test too.
  for (const auto& p : upload) parts[p.name] = p.name == "upload_file" ? "<file>" : p.content;
  EXPECT_EQ(parts, (std::map<std::string, std::string>{{"businesstype", "75"},
                                                       {"sessionid", member->sessionId().value_or("")},
                                                       {"upload_file", "<file>"},
                                                       {"userid", std::to_string(user)}}));
  const auto uploaded = services.accountService().uploadedAvatar(user);
  ASSERT_TRUE(uploaded);
  // A JPEG starts with the bytes FF D8, so the drawn image was encoded before it was sent. The
  // length 2 is given so that exactly these two bytes are compared.
  EXPECT_EQ(uploaded->substr(0, 2), std::string("\xFF\xD8", 2));  // a JPEG
  // The upload replaces the choice made above: the profile now points at the service's own avatar
  // folder.
  EXPECT_NE(services.memberService().account(user)->profile["imgURL"].asString().find("/avatars/"),
            std::string::npos);
}

}  // namespace
