#pragma once
// The general pasteboard: what the user copied, as one text, for the whole handset (the
// applications the user goes on to open read it there). Any thread.
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/core/Object.h"

class UIPasteboard : public NSObject {
  VELNORIA_OBJECT(UIPasteboard, NSObject)
 public:
  // The one general pasteboard (empty at the start).
  static std::shared_ptr<UIPasteboard> generalPasteboard();

  // The text copied last; none before any.
  std::optional<std::string> string() const;
  void setString(const std::string& text);

 private:
  mutable std::mutex m_;
  std::optional<std::string> string_;
};
