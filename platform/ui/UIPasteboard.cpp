/*
 * Keeps the last copied text behind a mutex; readers get their own copy, so a later setString
 * cannot change what they hold.
 */
#include "platform/ui/UIPasteboard.h"

#include "platform/home/SharedObject.h"

std::shared_ptr<UIPasteboard> UIPasteboard::generalPasteboard() {
  static auto& slot = platform::SharedObject<UIPasteboard>::make();
  return slot.get();
}

std::optional<std::string> UIPasteboard::string() const {
  std::lock_guard<std::mutex> g(m_);
  return string_;
}

void UIPasteboard::setString(const std::string& text) {
  std::lock_guard<std::mutex> g(m_);
  string_ = text;
}
