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
// "errno" wins over "error_code". A code is a number or a numeric text (a text that is not a
// number reads as 0); a member holding null or any other kind counts as absent. A server error
// carries "msg" (the reply's "message"), "richMsg" (its "richmessage" when not the empty text)
// and, for 812, "client_type" in its user information.
#include <memory>

#include "platform/core/Values.h"

inline constexpr const char* kZJUnparserableResultDomain = "un-parserable result";
inline constexpr const char* kZJServerRespondErrorDomain = "Server respond error";

class ZJServerDataProcessProtocol {
 public:
  virtual ~ZJServerDataProcessProtocol() = default;
  // The reply object (a dictionary; raw bytes or text are read as JSON first). Fills `error`
  // only on failure; always sets `shouldRetry`. Either slot may be null.
  virtual void handleDataErrorShouldRetry(const Id& data, std::shared_ptr<NSError>* error, bool* shouldRetry) const;
};
