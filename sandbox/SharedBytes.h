#pragma once
// Bytes kept once, read-only, and shared by every copy that holds them: a logged request's body is
// one. The handler's request, its log entry and every look at the log hold the same bytes, and a
// multipart form's parts are ranges of them, so that copying a request never copies its body.
//
// It reads as the std::string_view of its bytes (size, find, compare, ...), valid while any copy
// lives; a std::string made from it is a copy of its own.
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace sandbox {

class SharedBytes : public std::string_view {
 public:
  SharedBytes() = default;
  // Keeps `bytes` (taken over, not copied).
  explicit SharedBytes(std::string bytes)
      : SharedBytes(std::make_shared<const std::string>(std::move(bytes))) {}
  explicit SharedBytes(std::shared_ptr<const std::string> bytes)
      : std::string_view(bytes ? std::string_view(*bytes) : std::string_view()), kept_(std::move(bytes)) {}

  // A copy of the bytes, for a caller that needs a string of its own.
  operator std::string() const { return std::string(data(), size()); }
  // The kept string itself, shared (null when none was kept: no bytes).
  const std::shared_ptr<const std::string>& bytes() const { return kept_; }

 private:
  std::shared_ptr<const std::string> kept_;
};

}  // namespace sandbox
