// libFuzzer target: the registration gateway's answers (outside input) as the registration tasks
// read them: the code, the message and the typed members, and the picture code's key and type
// from a "Set-Cookie" header. Whatever the bytes, reading returns without throwing or crashing;
// a parsed answer always has a message, and an answer without a JSON body is -11.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "member/core/ZjRegisteProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (auto kind : {zjmember::ZjRegisteNoResultText::Table, zjmember::ZjRegisteNoResultText::NoWantedData}) {
    const zjmember::ZjRegisteAnswer answer = zjmember::readRegisteAnswer(true, text, kind);
    if ((answer.code == zjmember::RegisteResultNotJson) == (answer.json != nullptr)) std::abort();
    if (answer.message.empty()) std::abort();
    for (const char* name : {"uid", "sessionid", "usernewno", "verifyType", "binded", "need", "strength", "data"}) {
      (void)answer.text(name);
      (void)answer.integer(name);
    }
  }
  for (const char* name : {"VERIFY_KEY", "VERIFY_TYPE"}) {
    const std::string value = zjmember::extractCookieValue(text, name);
    if (value.size() > text.size()) std::abort();
  }
  return 0;
}
