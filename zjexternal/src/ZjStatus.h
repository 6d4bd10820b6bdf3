#pragma once
// The outcome of a native-layer step that can fail where nothing else would tell: ok, or an
// error code with a message for the log. A caller that drops one gets a compiler warning.
//
//   const zjexternal::ZjStatus stored = withStore(name, write);
//   if (!stored) return fail(stored.message());
#include <cstdint>
#include <string>
#include <utility>

namespace zjexternal {

enum ZjStatusCode : int32_t {
  ZjStatusOk = 0,
  ZjStatusStoreNotOpened = 1,   // a store could not be opened (a name that leaves its folder)
  ZjStatusStoreNotWritten = 2,  // a store's changes could not be written to its file
};

class [[nodiscard]] ZjStatus {
 public:
  ZjStatus() = default;  // ok
  static ZjStatus error(ZjStatusCode code, std::string message) { return ZjStatus(code, std::move(message)); }

  bool ok() const { return code_ == ZjStatusOk; }
  explicit operator bool() const { return ok(); }
  ZjStatusCode code() const { return code_; }
  const std::string& message() const { return message_; }

 private:
  ZjStatus(ZjStatusCode code, std::string message) : code_(code), message_(std::move(message)) {}

  ZjStatusCode code_ = ZjStatusOk;
  std::string message_;
};

}  // namespace zjexternal
