#pragma once
// The reply parser of the operator's JSON services, adopted by the servers whose replies carry
// a status code ("errno", or "error_code"):
//
//   the reply                                        error domain              code         retry
//   is not a dictionary                              "un-parserable result"    -2000        no
//   has neither "errno" nor "error_code"             "un-parserable result"    -2001        no
//   has a status code other than 0                   "Server respond error"    the code     yes
//   has status code 0                                no error                               no
//
// "errno" wins over "error_code". A code is a whole number in the 32-bit range or a text that is
// exactly such a number (replyCode); a member holding anything else (null, a boolean, 0.5,
// "abc", "0x10", 4294967296, any other kind) counts as absent. A server error
// carries "msg" (the reply's "message"), "richMsg" (its "richmessage" when not the empty text)
// and, for 812, "client_type" in its user information.
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/core/Values.h"

inline constexpr const char* kZJUnparserableResultDomain = "un-parserable result";
inline constexpr const char* kZJServerRespondErrorDomain = "Server respond error";

class ZJServerDataProcessProtocol {
 public:
  virtual ~ZJServerDataProcessProtocol() = default;
  // The reply object (a dictionary; raw bytes or text are read as JSON first). Fills `error`
  // only on failure; always sets `shouldRetry`. Either slot may be null.
  virtual void handleDataErrorShouldRetry(const Id& data, std::shared_ptr<NSError>* error, bool* shouldRetry) const;

  // A reply member read as a status code: a whole number in the 32-bit range (a JSON integer, or
  // a real with no fraction), or a text that is exactly such a number in decimal (an optional
  // "-", then digits). Anything else is no code.
  static std::optional<std::int32_t> replyCode(const Id& value);
};
