#pragma once
// How a scripted server reads a request's body, and what of it it keeps.
//
// The server reads bodies itself, of any type, as they came (read by the HTTP library, a form body
// of more than 8 KiB would be refused, a limit compiled into it, and a multipart form would come
// only as its parts), and decodes their Content-Encoding itself, to the end of its stream. What it
// keeps is counted in decoded bytes (a multipart form's with an entry for each of its parts),
// whatever the framing and encoding: at most its limit. Past it nothing more is kept and the rest
// is read and dropped, up to as many bytes again, so that the client reads the refusal (413)
// rather than a reset in the middle of its sending; past that the reading stops and the connection
// closes after the answer. What the request's head alone refuses is refused before a byte of the
// body is read, and the connection closes after the answer: a Content-Length that is no decimal
// number or two that differ (400), neither a length nor chunks (411: the library would read the
// body until the client closes its side, and could then send no answer), a length over the limit
// of a body that is not encoded (413). A body that cannot be read is refused with the reason: cut
// short, late, undecodable (its compressed stream cut short too), or a multipart form that does
// not read as one.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "sandbox/RecordedRequest.h"
#include "sandbox/SharedBytes.h"

namespace httplib {
class ContentReader;
struct Request;
}  // namespace httplib

namespace sandbox {

// The longest a request's head or body may keep the server waiting for its next bytes (the
// listeners' read time-out), as long as a new connection may wait for its first ones.
constexpr int kReadSeconds = 60;

struct BodyRead {
  enum class Outcome {
    Read,           // read whole (or there was none): kept in the request
    BadLength,      // refused unread: a Content-Length that is no length, or two that differ: 400
    LengthMissing,  // refused unread: 411
    OverLimit,      // refused: 413, nothing of it kept
    Unreadable,     // cut short, late, undecodable or a malformed form: 400 (or the library's status)
  };
  Outcome outcome = Outcome::Read;
  // A refusal's status (400, 411, 413; 0 for an unreadable body, whose status the library chose)
  // and its reason, and whether the connection closes once the answer has gone, what is left of
  // the body being unread.
  int status = 0;
  std::string refusal;
  bool closeAfterAnswer = false;
};

// What the head of `req` alone refuses of its body, before a byte of it is read (Read: nothing), its
// body kept up to `limit` bytes; such a refusal closes the connection after the answer. A server
// asks it before a "100 Continue" too, which a refused body then never gets.
BodyRead refusalOfHead(const httplib::Request& req, std::uint64_t limit);

// Reads the body of `req` through `reader` (null: a method without a body) into `into`'s body as it
// came, and a multipart form's parts, as ranges of it, into its parts; at most `limit` bytes are
// kept, a form's parts counting an entry each beside its bytes. The library's request is handed
// back as it came, whatever ends the reading (an exception too).
BodyRead readBody(const httplib::Request& req, const httplib::ContentReader* reader, std::uint64_t limit,
                  RecordedRequest& into);

// The parts of a multipart form (RFC 7578) whose type, with its boundary, is `contentType`, each a
// range of `body`; false when the body is no such form: its type names no boundary, no delimiter
// opens it or none closes it (a body cut short), a part's header lines are not CRLF-ended or run
// past 8 KiB, or a part names no "form-data" with a name. What comes before the first delimiter
// and after the last is not read. `keep`, when given, is asked for each part as it is read: false
// stops the reading there (false, no parts).
bool readFormParts(const SharedBytes& body, std::string_view contentType, std::vector<RecordedPart>& parts,
                   const std::function<bool(const RecordedPart&)>& keep = {});

}  // namespace sandbox
