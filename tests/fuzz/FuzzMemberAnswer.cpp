// libFuzzer target: the member service's answers (outside input) as the member core reads them:
// the result, the error record, the keep-alive members, the user record and the server lists.
// Whatever the bytes, reading returns without throwing or crashing, and the result is 104 or a
// parsed answer's code.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "member/core/ZjMemberProtocol.h"
#include "member/core/ZjUserInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  zjmember::ZjMemberAnswer answer = zjmember::readMemberAnswer(200, text);
  if ((answer.result == zjmember::MemberResultNotJson) == (answer.json != nullptr)) std::abort();
  (void)zjmember::makeLoginErrorInfo(answer);
  (void)zjmember::readKeepAliveAnswer(answer);
  if (answer.json) {
    zjmember::ZjUserInfo user;
    user.readAnswer(*answer.json);
    user.readAnswer(*answer.json);
  }
  auto list = zjmember::parseServerList(text);
  if (list && list->empty()) std::abort();
  return 0;
}
