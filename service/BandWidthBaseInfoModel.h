#pragma once
// The fields every portal reply carries. errorCode stays -1 until a reply is read, so a reader
// tells a transport failure (errorMsg then holds the HTTP error's domain text) from a reply.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/core/Values.h"

class BandWidthBaseInfoModel : public NSObject {
  VELNORIA_OBJECT(BandWidthBaseInfoModel, NSObject)
 public:
  std::optional<std::string> errorMsg;     // "message"
  std::int32_t errorCode = -1;             // "errno"
  std::optional<std::string> timestamp;    // "timestamp"
  std::optional<std::string> richmessage;  // "richmessage": the server's text for the user
};
