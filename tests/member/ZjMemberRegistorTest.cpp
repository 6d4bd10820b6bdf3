// The registration core and its tasks against the sandbox's registration gateway: what goes
// over the wire, how answers become codes and messages, the picture and SMS codes, the
// statistics records and the device account.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "member/core/ZjMemberSettings.h"
#include "member/core/ZjMemberStore.h"
#include "member/core/ZjRegisteTasks.h"
#include "platform/home/AppHome.h"
#include "tests/member/RegistorTestSupport.h"
#include "zjexternal/src/ZjCrypto.h"

using namespace zjmember;
using namespace registortest;

namespace {

using Names = std::vector<std::string>;
// These five names are spliced into the expected lists as one run. Names are compared as ordered
// vectors, so the order here is part of the expectation. The deviceReg case is the exception that
// sends none of them.
const Names kCommon = {"appName", "sdkVersion", "clientVersion", "businessType", "deviceID"};

// Keeps the order of the parts and any duplicates, so a case can put names before and after the
// common run, for example "op", "from", then the five, then "sign".
Names joined(std::initializer_list<Names> parts) {
  Names all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Looks the documents folder up at each call instead of keeping it in a constant, so the path is
// taken while the test's world is in place.
std::string documentsPicture() {
  return platform::AppHome::lookUpFolder(platform::AppHome::documents()) + "/" + kVerifyPictureFileName;
}

// Binary mode keeps the picture's bytes untranslated. A file that cannot be opened gives an empty
// string and no error, so a missing picture shows up as a failed comparison with the expected
// text.
std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace

// All cases share one world, so a case's index is also the index of its answer in the listener and
// of its request in the gateway's log. Inserting or moving a case shifts the fixed indices used
// after the loop.
TEST(ZjMemberRegistor, EveryOperationSendsItsParametersInOrder) {
  struct Case {
    const char* op;
    const char* method;
    std::function<int64_t(ZjMemberRegistor&)> request;
    Names names;
  };
  // The overloads need care: registeWithPhone takes the code second when given two arguments, but
  // the password second and the code third when given three. sendSms adds its three picture
  // parameters after "sign" and only when a picture code is given, so "sign" is last in the
  // shorter form.
  const std::vector<Case> cases = {
      {"checkBind", "GET", [](auto& c) { return c.checkBind("a&b=c"); }, joined({{"op", "account", "type"}, kCommon})},
      {"needValidate", "GET", [](auto& c) { return c.checkIsNeedVerifyCode(); }, joined({{"op", "from"}, kCommon})},
      {"pwdStrength", "POST", [](auto& c) { return c.checkPassWordStrength("pw 1+2"); }, joined({{"op", "pwd"}, kCommon})},
      {"changePassword", "POST", [](auto& c) { return c.changePassword("new", "10001", "SID"); },
       joined({{"op", "from", "userid", "sessionid", "pwd"}, kCommon})},
      {"sendSmsSignLimit", "POST", [](auto& c) { return c.sendSms(kMobile, 1); },
       joined({{"op", "from", "mobile", "type"}, kCommon, {"sign"}})},
      {"sendSmsSignLimit", "POST", [](auto& c) { return c.sendSms(kMobile, 2, "1234", "KEY", "M"); },
       joined({{"op", "from", "mobile", "type"}, kCommon, {"sign", "verifyCode", "verifyKey", "verifyType"}})},
      {"mobileReg", "POST", [](auto& c) { return c.registeWithPhone(kMobile, "000000"); },
       joined({{"op", "from", "mobile", "code"}, kCommon})},
      {"mobileRegPwd", "POST", [](auto& c) { return c.registeWithPhone(kMobile, "Pass1234", "000000"); },
       joined({{"op", "from", "mobile", "code", "pwd"}, kCommon, {"checkPwdStrength"}})},
      {"emailReg", "POST", [](auto& c) { return c.registeWithEmail("a@b.cn", "Pass1234", "1234", "K", "T"); },
       joined({{"op", "from", "email", "pwd", "code", "verify_key", "verify_type"}, kCommon, {"checkPwdStrength"}})},
      {"usernameReg", "POST", [](auto& c) { return c.registWithUsername("name", "Pass1234", "", "", ""); },
       joined({{"op", "from", "username", "pwd", "code", "verify_key", "verify_type"}, kCommon, {"checkPwdStrength"}})},
      {"deviceReg", "GET", [](auto& c) { return c.registeByDeviceIdPkgOrderId("PKG-1"); }, {"op", "deviceid", "orderid"}},
      {"validateImg", "GET", [](auto& c) { return c.getVerifyCode("M"); }, joined({{"op", "from", "size"}, kCommon})},
  };
  RegistorWorld w;
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.op);
    // An accepted request returns a positive number and a refused one returns -1. The hard
    // assertion matters because a refused request would bring no answer for the next line to wait
    // for.
    ASSERT_GT(c.request(*w.core), 0);
    // Requests run asynchronously. Waiting for answer i first makes sure that the last recorded
    // request is the one this case made.
    w.listener.at(i);
    const sandbox::RecordedRequest r = w.lastRequest();
    EXPECT_EQ(r.method, c.method);
    EXPECT_EQ(namesOf(r), c.names);
    EXPECT_EQ(paramOf(r, "op"), c.op);
    EXPECT_EQ(r.header("User-Agent"), "iOS-async-http/zj-acc-sdk/version-1.1.12.54");
    if (std::string(c.method) == "POST") {
      EXPECT_EQ(r.target, "/regapi");
    }
    // Tells the deviceReg case, with 3 names and no common parameters, from the rest, whose
    // shortest lists have 2 + 5 = 7 names.
    if (c.names.size() > 3) {
      EXPECT_EQ(paramOf(r, "appName"), std::string("IOS-") + kBundle);
      EXPECT_EQ(paramOf(r, "sdkVersion"), "54");
      EXPECT_EQ(paramOf(r, "clientVersion"), kClientVersion);
      EXPECT_EQ(paramOf(r, "businessType"), "75");
      EXPECT_EQ(paramOf(r, "deviceID"), w.core->getDeviceSign());
    }
  }
  // Values are percent-encoded; the gateway reads them back as given.
  const auto all = w.requests();
  // Guards the fixed indices below, the highest being 10 for deviceReg. Reading past the end of
  // the vector would be undefined behaviour, so this must stop the test.
  ASSERT_GT(all.size(), 10u);
  // "&" becomes %26 and "=" becomes %3D, otherwise the value a&b=c would split into two
  // parameters. The "&" on both sides of the searched text proves that the whole value was
  // matched, and that "type" follows it.
  EXPECT_NE(all[0].target.find("&account=a%26b%3Dc&type=1&"), std::string::npos) << all[0].target;
  EXPECT_EQ(all[0].param("account"), "a&b=c");
  // In the body a space must be sent as %20 and a plus as %2B, so "pw 1+2" becomes pw%201%2B2. A
  // bare plus would be read as a space by a form decoder.
  EXPECT_NE(all[2].body.find("&pwd=pw%201%2B2&"), std::string::npos) << all[2].body;
  // The SMS sign covers the values as given.
  std::unique_ptr<zjexternal::ZjCrypto> crypto(zjexternal::createCrypto());
  // The sign is the MD5 of the sender, the mobile number and the key joined without separators.
  // Changing their order or signing the encoded values would give another digest.
  EXPECT_EQ(all[4].formParam("sign"),
            crypto->md5Hex(std::string(kFrom) + kMobile + settings::value(settings::kSmsSignKey)));
  EXPECT_EQ(all[5].formParam("verifyKey"), "KEY");
  EXPECT_EQ(all[10].param("deviceid"), makeDeviceId(kVendor));
  EXPECT_EQ(all[10].param("orderid"), "PKG-1");
  // The device sign: "div100.", the MD5 of the vendor identifier, then a digest (71 characters).
  const std::string sign = w.core->getDeviceSign();
  // The length adds up as 7 characters for "div100." plus two digests of 32 each, 71 in all. The
  // next check takes the first 7 + 32 = 39 characters; the content of the second digest is not
  // compared here.
  EXPECT_EQ(sign.size(), 71u);
  EXPECT_EQ(sign.substr(0, 39), "div100." + crypto->md5Hex(kVendor));
  // Every request passed the gateway's checks of the common parameters and the signs.
  for (const auto& h : w.listener.heard()) {
    // The results need not be 200, since several cases pass made-up codes. Only the three codes
    // named here are ruled out, and the loop covers all answers heard, not just the last.
    EXPECT_NE(h.result, 300) << h.what;
    EXPECT_NE(h.result, 301) << h.what;
    EXPECT_NE(h.result, 408) << h.what;
  }
}

TEST(ZjMemberRegistor, AnswersBecomeCodesAndMessages) {
  struct Case {
    const char* what;
    std::function<int64_t(ZjMemberRegistor&)> request;
    std::string body;
    int status;
    int32_t result;
    std::string message;
    int32_t value;  // bind, need or strength
    // Compared exactly, so a map whose values are empty strings and a map without entries are
    // different outcomes.
    ZjRegisteResultMap map;
  };
  auto email = [](auto& c) { return c.registeWithEmail("a@b.cn", "Pass1234", "1", "", ""); };
  auto sms = [](auto& c) { return c.sendSms(kMobile, 1); };
  auto bind = [](auto& c) { return c.checkBind(kMobile); };
  auto mobile = [](auto& c) { return c.registeWithPhone(kMobile, "1"); };
  auto mobilePwd = [](auto& c) { return c.registeWithPhone(kMobile, "Pass1234", "1"); };
  auto user = [](auto& c) { return c.registWithUsername("name", "Pass1234", "", "", ""); };
  // This is what a registration reports when the body was parsed but gave no account: the keys are
  // present with empty values. A body that is not JSON or a wrong HTTP status gives a map with no
  // keys at all.
  const ZjRegisteResultMap noPhone = {{"sessionid", ""}, {"uid", ""}, {"usernewno", ""}};
  // The HTTP status is judged before the body: status 500 gives -10 even with "result":200 inside.
  // Then a body that does not parse gives -11, and one without an integer "result" gives -12, so
  // the text "200" counts as missing. Members that are absent keep a default, which is -1 for bind
  // and need but 0 for strength. An absent "usernewno" is reported as "-1" for a user name but as
  // an empty string for a phone, and a number in its place also reads as empty there.
  const std::vector<Case> cases = {
      {"empty object, registration", email, "{}", 200, -12, "无法解析正确的数据", 0, noPhone},
      {"empty object, SMS", sms, "{}", 200, -12, "No wanted data!", 0, {}},
      {"not JSON", email, "<html>", 200, -11, "parse json error!", 0, {}},
      {"a text result is no result", bind, R"({"result":"200","binded":0})", 200, -12, "No wanted data!", -1, {}},
      {"mobileReg takes 201", mobile, R"({"result":201,"uid":"9","sessionid":"S"})", 201, 201, "成功，无注册", 0,
       {{"sessionid", "S"}, {"uid", "9"}}},
      {"mobileRegPwd does not", mobilePwd, R"({"result":201,"uid":"9"})", 201, -10, "网络错误，返回不是200", 0, {}},
      {"status 500", bind, R"({"result":200})", 500, -10, "网络错误，返回不是200", -1, {}},
      {"405", mobilePwd, R"({"result":405})", 200, 405, "修改初始密码时查不到对应记录", 0, noPhone},
      {"304", email, R"({"result":304})", 200, 304, "not modified", 0, noPhone},
      {"999", email, R"({"result":999})", 200, 999, "未知错误", 0, noPhone},
      {"bound", bind, R"({"result":200,"binded":1})", 200, 200, "", 1, {}},
      {"no binded member", bind, R"({"result":200})", 200, 200, "", -1, {}},
      {"gateway code on a check", bind, R"({"result":401})", 200, 401, "", -1, {}},
      {"no need member", [](auto& c) { return c.checkIsNeedVerifyCode(); }, R"({"result":200})", 200, 200, "操作成功",
       -1, {}},
      {"no strength member", [](auto& c) { return c.checkPassWordStrength("p"); }, R"({"result":200})", 200, 200,
       "操作成功", 0, {}},
      {"strength", [](auto& c) { return c.checkPassWordStrength("p"); }, R"({"result":200,"strength":3})", 200, 200,
       "操作成功", 3, {}},
      {"user name without usernewno", user, R"({"result":200,"uid":"7","sessionid":"S"})", 200, 200, "操作成功", 0,
       {{"sessionid", "S"}, {"uid", "7"}, {"username", "name"}, {"usernewno", "-1"}}},
      {"phone without usernewno", mobilePwd, R"({"result":200,"uid":"7","sessionid":"S"})", 200, 200, "操作成功", 0,
       {{"sessionid", "S"}, {"uid", "7"}, {"usernewno", ""}}},
      {"phone, usernewno a number", mobilePwd, R"({"result":200,"uid":"7","usernewno":5})", 200, 200, "操作成功", 0,
       {{"sessionid", ""}, {"uid", "7"}, {"usernewno", ""}}},
  };
  RegistorWorld w;
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    // The scripted answer has to be queued before the request goes out, or the gateway would reply
    // with an answer of its own. One answer is queued for each request, which keeps the cases in
    // step.
    w.enqueue(c.body, c.status);
    ASSERT_GT(c.request(*w.core), 0);
    const Heard h = w.listener.at(i);
    EXPECT_EQ(h.result, c.result);
    EXPECT_EQ(h.message, c.message);
    EXPECT_EQ(h.value, c.value);
    EXPECT_EQ(h.map, c.map);
  }
}

// Covers the two ways a transfer can end with no HTTP status, a connection closed by the server
// and a connection that cannot be made. Both end in the same code and message as a wrong status.
TEST(ZjMemberRegistor, TransfersThatEndWithoutAnAnswerGiveMinusTen) {
  RegistorWorld w;
  sandbox::Answer dropped;
  dropped.dropConnection = true;
  w.gateway().enqueue("/regapi", dropped);
  ASSERT_GT(w.core->registeWithEmail("a@b.cn", "Pass1234", "1", "", ""), 0);
  Heard h = w.listener.at(0);
  EXPECT_EQ(h.result, -10);
  EXPECT_EQ(h.message, "网络错误，返回不是200");
  EXPECT_TRUE(h.map.empty());

  // No server at all: the gateway's listener is gone.
  w.gateway().stop();
  // The call is still accepted with a positive number although no server listens. The failure
  // arrives through the listener only, so callers cannot rely on the return value to learn of it.
  ASSERT_GT(w.core->checkBind(kMobile), 0);
  h = w.listener.at(1);
  EXPECT_EQ(h.result, -10);
  EXPECT_EQ(h.value, -1);
  EXPECT_EQ(h.message, "网络错误，返回不是200");
}

TEST(ZjMemberRegistor, CookieValues) {
  struct Case {
    const char* what;
    std::string header;
    std::string key, type;
  };
  // A value runs from after "name=" to the next ";" or the end of the text, so "Path=/;
  // VERIFY_TYPE=M" gives "M". If the name does not occur, the whole header comes back unchanged,
  // so a non-empty result does not prove that the cookie was there. A name without "=" gives an
  // empty string. Several cookie lines may be joined by line ends, and the name is found in later
  // lines too.
  const std::vector<Case> cases = {
      {"first piece", "VERIFY_KEY=AB12; Path=/", "AB12", "VERIFY_KEY=AB12; Path=/"},
      {"second piece", "Path=/; VERIFY_TYPE=M", "Path=/; VERIFY_TYPE=M", "M"},
      {"joined lines", "VERIFY_KEY=AB12; Path=/; HttpOnly\r\nVERIFY_TYPE=M; Path=/\r\n", "AB12", "M"},
      {"the key after a line end", "a=b; Path=/\r\nVERIFY_KEY=K9; Path=/\r\n", "K9", "a=b; Path=/\r\nVERIFY_KEY=K9; Path=/\r\n"},
      {"none", "", "", ""},
      {"name without value", "VERIFY_KEY", "", "VERIFY_KEY"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(extractCookieValue(c.header, "VERIFY_KEY"), c.key);
    EXPECT_EQ(extractCookieValue(c.header, "VERIFY_TYPE"), c.type);
  }
  EXPECT_EQ(replaceAll("a\r\nb\r\n", "\r\n", ""), "ab");
  // The replacement contains the searched text. The search must go on behind what was just
  // inserted: each of the three letters is doubled once, giving six, where a search that looked at
  // the inserted text again would not end.
  EXPECT_EQ(replaceAll("aaa", "a", "aa"), "aaaaaa");
}

TEST(ZjMemberRegistor, StartsOnceStopsOnceAndRefusesWhileStopped) {
  RegistorWorld w;
  w.core->init(99, "other", "9.9", "Other", "OTHER");  // started: nothing changes
  ASSERT_GT(w.core->checkIsNeedVerifyCode(), 0);
  w.listener.at(0);
  // The sender and the business type are still those of the first start, which shows that the
  // second init with 99 and "other" was ignored as a whole and not merged.
  EXPECT_EQ(w.lastRequest().param("from"), kFrom);
  EXPECT_EQ(w.lastRequest().param("businessType"), "75");

  w.core->uninit();
  w.core->uninit();
  EXPECT_FALSE(w.core->isStarted());
  // A stopped core refuses at once with -1 and posts no task, so no listener is told. A caller has
  // to check the return value here.
  EXPECT_EQ(w.core->checkBind(kMobile), -1);
  EXPECT_EQ(w.core->getVerifyCode("M"), -1);
  EXPECT_EQ(w.core->registeWithPhone(kMobile, "1"), -1);
  EXPECT_EQ(w.core->registeByDeviceIdPkgOrderId("P"), -1);
  // The refused picture request must not leave its pending mark behind, or picture requests after
  // the next start would be turned away.
  EXPECT_FALSE(w.core->isPictureRequestPending());

  // Started again, with a new executor.
  w.core->init(75, kFrom, kClientVersion, membertest::kAppName, kVendor);
  ASSERT_GT(w.core->checkBind(kMobile), 0);
  // The listener was not added again after the restart, so registrations outlive uninit. Its index
  // is 1 because the refused calls reported nothing, and the gateway's count of two requests
  // confirms that they sent nothing.
  EXPECT_EQ(w.listener.at(1).what, "CheckBind");
  EXPECT_EQ(w.requests().size(), 2u);

  ZjMemberRegistor never;
  never.uninit();  // never started: nothing
}

TEST(ZjMemberRegistor, ListenersAreToldOnceEachInAddressOrder) {
  RegistorWorld w;
  std::vector<std::string> order;
  RecordingRegisteListener first(&order, "first"), second(&order, "second");
  // Which of the two local objects has the lower address is up to the compiler, so the expected
  // order is worked out at run time.
  RecordingRegisteListener* low = &first < &second ? &first : &second;
  RecordingRegisteListener* high = low == &first ? &second : &first;
  w.core->removeListener(&w.listener);
  // The higher address is added first and the lower one twice. Calling in order of addition would
  // put the higher one first, and keeping duplicates would add a third entry to the order.
  w.core->addListener(high);
  w.core->addListener(low);
  w.core->addListener(low);
  ASSERT_GT(w.core->checkBind(kMobile), 0);
  // Both listeners must have been told before the shared order is read, because they write to it
  // while the request is being answered.
  ASSERT_TRUE(high->waitFor(1));
  ASSERT_TRUE(low->waitFor(1));
  EXPECT_EQ(order, (std::vector<std::string>{low == &first ? "first" : "second", high == &first ? "first" : "second"}));
  // Both objects are destroyed before the world, as they are declared after it. Removing them
  // keeps the core from holding pointers to listeners that are gone.
  w.core->removeListener(low);
  w.core->removeListener(high);
  w.core->addListener(&w.listener);
  ASSERT_GT(w.core->checkBind(kMobile), 0);
  w.listener.at(0);
  // The second request was heard by the world's listener alone, so a count of 1 shows that removal
  // took effect.
  EXPECT_EQ(low->count(), 1u);
  EXPECT_EQ(high->count(), 1u);
}

TEST(ZjMemberRegistor, OnePictureRequestAtATimeAndItsKeyAndTypeAreKept) {
  RegistorWorld w;
  // Before any picture the request without a size sends an empty size.
  const int64_t first = w.core->getVerifyCode();
  ASSERT_GT(first, 0);
  // The pending mark is set by the call itself, not when the task starts, so the refusal applies
  // to both forms of the request, with and without a size.
  EXPECT_EQ(w.core->getVerifyCode("M"), -1);
  EXPECT_EQ(w.core->getVerifyCode(), -1);
  const Heard h = w.listener.at(0);
  EXPECT_EQ(h.what, "VerifyProtocol");
  EXPECT_EQ(h.message, documentsPicture());
  EXPECT_EQ(w.lastRequest().param("size"), "");
  const auto picture = w.gatewayState().lastPictureCode();
  ASSERT_TRUE(picture);
  EXPECT_NE(fileBytes(h.message).find("verify code " + picture->code), std::string::npos);
  EXPECT_EQ(w.core->getPictureKey(), picture->key);
  // No size was asked for, so this type can only come from the answer.
  EXPECT_EQ(w.core->getPictureType(), "M");

  // Taken once the answer is in; the size is now the kept type.
  w.gateway().enqueue("/regapi", [] {
    sandbox::Answer a = membertest::raw("PICTURE");
    a.contentType = "image/jpeg";
    a.setCookies = {"VERIFY_KEY=K2; Path=/", "VERIFY_TYPE=L; Path=/"};
    return a;
  }());
  // Request numbers grow, so the later request must have a higher one than the first.
  ASSERT_GT(w.core->getVerifyCode(), first);
  EXPECT_EQ(w.listener.at(1).message, documentsPicture());
  // The size was fixed when the request was made, so it is the "M" kept from the first picture.
  // The "L" from this answer is kept only afterwards and would serve the next request without a
  // size.
  EXPECT_EQ(w.lastRequest().param("size"), "M");
  EXPECT_EQ(fileBytes(documentsPicture()), "PICTURE");
  EXPECT_EQ(w.core->getPictureKey(), "K2");
  EXPECT_EQ(w.core->getPictureType(), "L");

  // A failed download reports the empty path and leaves the picture as it was.
  w.enqueue("not found", 404);
  // A given size takes the place of the kept type. The 404 body must not reach the picture file,
  // and the key must stay with the picture it belongs to, so K2 and the old bytes remain together.
  ASSERT_GT(w.core->getVerifyCode("S"), 0);
  EXPECT_EQ(w.listener.at(2).message, "");
  EXPECT_EQ(fileBytes(documentsPicture()), "PICTURE");
  EXPECT_EQ(w.core->getPictureKey(), "K2");
  // No temporary file is left beside it.
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(documentsPicture()).parent_path())) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 1u);
  // A failed download has to clear the mark as well, or one error would block later pictures.
  EXPECT_FALSE(w.core->isPictureRequestPending());
}

TEST(ZjMemberRegistor, ACancelledPictureRequestEndsThePendingRequest) {
  RegistorWorld w;
  w.gateway().hold("/regapi");
  ASSERT_GT(w.core->getVerifyCode("M"), 0);
  // The cancel must meet a transfer that is under way. Without this wait it could come before the
  // request had reached the gateway.
  ASSERT_TRUE(w.gateway().waitForHeld("/regapi", 1));
  EXPECT_EQ(w.core->getVerifyCode("M"), -1);
  w.core->cancel();
  w.gateway().release("/regapi");
  // The cancelled task tells nobody; once it is gone (the next task has run) a new request is
  // taken.
  ASSERT_GT(w.core->checkBind(kMobile), 0);
  // Had the cancelled picture request reported anything, it would be entry 0 here, ahead of this
  // one.
  EXPECT_EQ(w.listener.at(0).what, "CheckBind");
  EXPECT_FALSE(w.core->isPictureRequestPending());
  ASSERT_GT(w.core->getVerifyCode("M"), 0);
  const Heard h = w.listener.at(1);
  EXPECT_EQ(h.message, documentsPicture());
  EXPECT_EQ(w.listener.count(), 2u);
}

TEST(ZjMemberRegistor, SmsCodesKeepTheAnswersVerifyTypeAndFillInThePictureCode) {
  RegistorWorld w;
  w.gatewayState().setSmsNeedsPicture(true);
  // Without a picture code the gateway asks for one; its type is kept.
  ASSERT_GT(w.core->sendSms(kMobile, 1), 0);
  EXPECT_EQ(w.listener.at(0).result, 409);
  EXPECT_EQ(w.listener.at(0).message, "注册需要验证码");
  // No picture has been fetched yet, so the kept type comes from the SMS answer alone. A picture
  // download is not the only place that sets it.
  EXPECT_EQ(w.core->getPictureType(), "M");
  // A kept key goes with a code only; an empty code sends no picture parameters.
  ASSERT_GT(w.core->getVerifyCode(), 0);
  w.listener.at(1);
  // All picture arguments are empty, although a key is now kept from the download. The key is
  // useless without its code, so it is held back and the gateway asks again.
  ASSERT_GT(w.core->sendSms(kMobile, 1, "", "", ""), 0);
  EXPECT_EQ(w.listener.at(2).result, 409);
  EXPECT_EQ(w.lastRequest().formParam("verifyKey"), "");
  const auto picture = w.gatewayState().lastPictureCode();
  // Only the code is given. The empty key and type are filled in from the values kept with the
  // last picture, and the gateway accepts the pair.
  ASSERT_GT(w.core->sendSms(kMobile, 1, picture->code, "", ""), 0);
  EXPECT_EQ(w.listener.at(3).result, 200);
  EXPECT_EQ(w.lastRequest().formParam("verifyKey"), picture->key);
  EXPECT_EQ(w.lastRequest().formParam("verifyType"), "M");
  EXPECT_EQ(w.gatewayState().smsCode(kMobile).size(), 6u);
}

TEST(ZjMemberRegistor, StatisticsRecordsAndTheSmsTiming) {
  RegistorWorld w;
  // A phone registration without an SMS answer before it: no timing record.
  ASSERT_GT(w.core->registeWithPhone(kMobile, "Pass1234", "000000"), 0);
  EXPECT_EQ(w.listener.at(0).result, 600);
  // Records are written by separate tasks after the listener is told. Waiting for the count keeps
  // their order fixed and the clock steady until they are done.
  ASSERT_TRUE(w.core->waitStatRuns(1));
  // One SMS answer, then two phone registrations: one timing record, with the time between.
  const std::string code = w.smsCodeFor(kMobile);
  ASSERT_TRUE(w.core->waitStatRuns(2));
  // The clock is moved between the SMS answer and the registration, and this 1500 is the value
  // expected in the timing record below.
  w.clock.advanceMs(1500);
  ASSERT_GT(w.core->registeWithPhone(kMobile, "Pass1234", code), 0);
  const Heard registered = w.listener.at(2);
  EXPECT_EQ(registered.result, 200);
  ASSERT_GT(w.core->registeWithPhone(kMobile, "again"), 0);
  EXPECT_EQ(w.listener.at(3).result, 600);
  // Five runs are three phone registrations, one SMS request and one timing record. The last
  // registration adds no timing of its own, because the first one after the SMS answer used up the
  // stored time.
  ASSERT_TRUE(w.core->waitStatRuns(5));

  // The fifth record sends the batch to the statistics service.
  const auto reports = w.services.statReports();
  ASSERT_EQ(reports.size(), 1u);
  const auto& records = reports[0].records;
  ASSERT_EQ(records.size(), 5u);
  struct Expected {
    std::string cmdId, errorCode, userId;
  };
  // The timing record, 200010, comes before the record of the registration that ended the wait.
  // Only the successful registration carries a user id; the timing record has "0" in both fields.
  const std::vector<Expected> expected = {{"200000", "600", ""},
                                          {"200006", "200", ""},
                                          {"200010", "0", "0"},
                                          {"200000", "200", registered.map.at("uid")},
                                          {"200000", "600", ""}};
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    // An absent field reads as an empty string, so an expected empty user id accepts both an
    // absent and an empty one.
    auto field = [&](const char* name) {
      auto it = records[i].find(name);
      return it == records[i].end() ? std::string() : it->second;
    };
    EXPECT_EQ(field("cmdid"), expected[i].cmdId);
    EXPECT_EQ(field("errorcode"), expected[i].errorCode);
    EXPECT_EQ(field("uid"), expected[i].userId);
    EXPECT_EQ(field("url"), w.services.secureBaseURL() + "/");
    EXPECT_EQ(field("domain"), "127.0.0.1");
    EXPECT_EQ(field("serverip"), "127.0.0.1");
    EXPECT_EQ(field("sdkversion"), "1.1.12.54");
    EXPECT_EQ(field("b_type"), "75");
    EXPECT_EQ(field("platform"), "3");
    EXPECT_EQ(field("retrynum"), "0");
    EXPECT_EQ(field("mac"), kVendor);
    EXPECT_EQ(field("appname"), membertest::kAppName);
  }
  EXPECT_EQ(records[2].at("responsetime"), "1500");
}

TEST(ZjMemberRegistor, ADeviceAccountIsStoredAndTheMemberCoreSignsInWithIt) {
  RegistorWorld w;
  ASSERT_GT(w.core->registeByDeviceIdPkgOrderId("PKG-1"), 0);
  const Heard first = w.listener.at(0);
  ASSERT_EQ(first.result, 200) << first.message;
  const auto account = w.gatewayState().deviceAccount("PKG-1");
  ASSERT_TRUE(account);
  const std::string firstId = std::to_string(*account);
  EXPECT_EQ(first.map.at("userid"), firstId);
  EXPECT_EQ(first.map.at("psw"), w.services.memberService().account(*account)->password);

  // The record: the user id, the password wrapped and encrypted under the user id's text, the
  // version and the digest over the wrapped password and the device id.
  using membertest::storedInteger;
  using membertest::storedString;
  std::unique_ptr<zjexternal::ZjCrypto> crypto(zjexternal::createCrypto());
  // The check encrypts the password again and compares the results, so it relies on rsaEncrypt
  // giving the same text for the same input and modulus. Random padding would break this test and
  // the stored digest check.
  const std::string wrapped = crypto->rsaEncrypt(first.map.at("psw"), loginServerModulus());
  EXPECT_EQ(storedInteger(kRegisterStoreName, kUserIdKey), static_cast<int64_t>(*account));
  EXPECT_EQ(decryptStoredText(storedString(kRegisterStoreName, firstId)), wrapped);
  EXPECT_EQ(storedInteger(kRegisterStoreName, kStorageVersionKey), 101);
  EXPECT_EQ(storedString(kRegisterStoreName, kSignDeviceDataKey), makeSignDeviceData(firstId, wrapped, makeDeviceId(kVendor)));

  // The member core's device sign-in signs in as that account.
  membertest::RecordingListener members;
  // This is a separate core that gets neither user id nor password from the test. It can sign in
  // only with what the registration left in the store.
  ZjMember member;
  member.setBundleId(kBundle);
  member.addListener(&members);
  member.init(75, kClientVersion, membertest::kPeer, membertest::kAppName, kVendor,
              settings::value(settings::kSignKey));
  ASSERT_GT(member.loginByDeviceInfo(), 0);
  EXPECT_EQ(members.at(0).result, 0) << members.at(0).error.errorDesc;
  EXPECT_EQ(member.getUserInfo().getUserID(), *account);
  member.removeListener(&members);
  member.uninit();

  // A second order: "userId" and the digest move to its account, the first password stays.
  ASSERT_GT(w.core->registeByDeviceIdPkgOrderId("PKG-2"), 0);
  const Heard second = w.listener.at(1);
  ASSERT_EQ(second.result, 200);
  const std::string secondId = second.map.at("userid");
  EXPECT_NE(secondId, firstId);
  EXPECT_EQ(std::to_string(storedInteger(kRegisterStoreName, kUserIdKey)), secondId);
  // Passwords are stored under their own user id, so records of several accounts can lie side by
  // side, while the user id entry and the digest describe the latest one. Those two must change
  // together, or the digest would not match the account.
  EXPECT_EQ(decryptStoredText(storedString(kRegisterStoreName, firstId)), wrapped);
  const std::string wrappedSecond = crypto->rsaEncrypt(second.map.at("psw"), loginServerModulus());
  EXPECT_EQ(storedString(kRegisterStoreName, kSignDeviceDataKey),
            makeSignDeviceData(secondId, wrappedSecond, makeDeviceId(kVendor)));

  // 200 without "data", or with a part missing, stores nothing and reports empty values.
  struct Case {
    const char* what;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"no data", R"({"result":200})"},
      {"no password", R"({"result":200,"data":{"userid":"77"}})"},
      {"data not an object", R"({"result":200,"data":"77"})"},
      {"not 200", R"({"result":500,"data":{"userid":"77","psw":"p"}})"},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    w.enqueue(cases[i].body);
    ASSERT_GT(w.core->registeByDeviceIdPkgOrderId("PKG-3"), 0);
    const Heard h = w.listener.at(2 + i);
    // In the last case the body does carry a password, yet it is reported as empty, so the data is
    // read only when the result is 200.
    EXPECT_EQ(h.map.at("psw"), "");
    // The user id entry still names the second account, so an incomplete answer does not disturb
    // an account already stored.
    EXPECT_EQ(std::to_string(storedInteger(kRegisterStoreName, kUserIdKey)), secondId);
    EXPECT_EQ(storedString(kRegisterStoreName, "77"), "");
  }
  // Entry 3 is the second case, 2 + 1, where the user id is given and the password is missing.
  EXPECT_EQ(w.listener.at(3).map.at("userid"), "77") << "read, though nothing is stored";
}
