#pragma once
// How a scripted server reads a request's body, and what of it it keeps.
//
// The server reads bodies itself, of any type (read by the HTTP library, a form body of more than
// 8 KiB would be refused, a limit compiled into it). What it keeps is counted in decoded bytes
// (a multipart form's parts with their entries), whatever the framing and encoding: at most its
// limit. Past it nothing more is kept and the rest is read and dropped, up to as many bytes
// again, so that the client reads the refusal (413) rather than a reset in the middle of its
// sending; past that the reading stops and the connection closes after the answer. A body with
// neither a length nor chunks is refused unread (411): the library would read it until the client
// closes its side, and could then send no answer.
#include <cstdint>
#include <string>

namespace httplib {
class ContentReader;
struct Request;
}  // namespace httplib

namespace sandbox {

struct RecordedRequest;

struct BodyRead {
  enum class Outcome {
    Read,           // read whole (or there was none): kept in the request
    LengthMissing,  // refused unread: 411
    OverLimit,      // refused: 413, nothing of it kept
    Unreadable,     // cut short, undecodable or a malformed form: the library chose a status
  };
  Outcome outcome = Outcome::Read;
  // A refusal's (411, 413) status and text, and whether the connection closes once the answer
  // has gone, what is left of the body being unread.
  int status = 0;
  std::string refusal;
  bool closeAfterAnswer = false;
};

// Reads the body of `req` through `reader` (null: a method without a body) into `into`'s body, or
// its parts for a multipart form, keeping at most `limit` bytes.
BodyRead readBody(const httplib::Request& req, const httplib::ContentReader* reader, std::uint64_t limit,
                  RecordedRequest& into);

}  // namespace sandbox
