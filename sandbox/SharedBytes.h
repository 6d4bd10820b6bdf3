#pragma once
// Bytes kept once, read-only, and shared by every copy that holds them: a logged request's body is
// one. The handler's request, its log entry and every look at the log hold the same bytes, and a
// multipart form's parts are ranges of them, so that copying a request never copies its body.
//
// It reads as the std::string_view of its bytes (size, find, substr, ==, ...), valid while any
// copy lives; a std::string made from it is a copy of its own. It holds its view beside the bytes
// it keeps, and a move takes both: the one moved from is empty, and views nothing.
#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace sandbox {

class SharedBytes {
 public:
  using const_iterator = std::string_view::const_iterator;
  static constexpr std::size_t npos = std::string_view::npos;

  SharedBytes() = default;
  // Keeps `bytes` (taken over, not copied).
  explicit SharedBytes(std::string bytes)
      : SharedBytes(std::make_shared<const std::string>(std::move(bytes))) {}
  explicit SharedBytes(std::shared_ptr<const std::string> bytes)
      : view_(bytes ? std::string_view(*bytes) : std::string_view()), kept_(std::move(bytes)) {}

  SharedBytes(const SharedBytes&) = default;
  SharedBytes& operator=(const SharedBytes&) = default;
  SharedBytes(SharedBytes&& other) noexcept
      : view_(std::exchange(other.view_, std::string_view())), kept_(std::move(other.kept_)) {}
  SharedBytes& operator=(SharedBytes&& other) noexcept {
    if (this != &other) {
      view_ = std::exchange(other.view_, std::string_view());
      kept_ = std::move(other.kept_);
    }
    return *this;
  }

  std::string_view view() const { return view_; }
  operator std::string_view() const { return view_; }
  // A copy of the bytes, for a caller that needs a string of its own.
  operator std::string() const { return std::string(view_); }
  // The kept string itself, shared (null when none was kept: no bytes).
  const std::shared_ptr<const std::string>& bytes() const { return kept_; }

  const char* data() const { return view_.data(); }
  std::size_t size() const { return view_.size(); }
  bool empty() const { return view_.empty(); }
  const_iterator begin() const { return view_.begin(); }
  const_iterator end() const { return view_.end(); }
  char operator[](std::size_t at) const { return view_[at]; }
  std::string_view substr(std::size_t at, std::size_t count = npos) const { return view_.substr(at, count); }
  std::size_t find(std::string_view s, std::size_t from = 0) const { return view_.find(s, from); }
  std::size_t find(char c, std::size_t from = 0) const { return view_.find(c, from); }
  std::size_t find_first_of(std::string_view s, std::size_t from = 0) const { return view_.find_first_of(s, from); }
  std::size_t find_first_not_of(std::string_view s, std::size_t from = 0) const {
    return view_.find_first_not_of(s, from);
  }
  std::size_t find_first_not_of(char c, std::size_t from = 0) const { return view_.find_first_not_of(c, from); }

  friend bool operator==(const SharedBytes& a, std::string_view b) { return a.view_ == b; }
  friend std::ostream& operator<<(std::ostream& out, const SharedBytes& b) { return out << b.view_; }

 private:
  std::string_view view_;
  std::shared_ptr<const std::string> kept_;
};

}  // namespace sandbox
