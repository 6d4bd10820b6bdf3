#include "sandbox/RequestBody.h"

#include <httplib.h>
#include <strings.h>
#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "sandbox/ConnectionSockets.h"
#include "sandbox/RecordedRequest.h"

namespace sandbox {
namespace {

constexpr const char* kLengthMissing = "a request's body needs a Content-Length or chunked transfer coding";

// The bytes of a body counted against the limit as they are read.
class BodyBudget {
 public:
  enum class Take { Keep, Drop, Stop };
  explicit BodyBudget(std::uint64_t limit) : limit_(limit) {}
  // A body known to be over the limit before it is read (its length as sent is its size):
  // nothing of it is kept.
  void refuse() { refused_ = true; }
  Take take(std::uint64_t bytes) {
    seen_ += bytes;
    if (!over()) return Take::Keep;
    return stopped() ? Take::Stop : Take::Drop;
  }
  bool over() const { return refused_ || seen_ > limit_; }
  bool stopped() const { return seen_ > 2 * limit_; }
  std::uint64_t limit() const { return limit_; }
  // The refusal's text: "the request's body is over 64 MiB".
  std::string refusal() const {
    constexpr std::uint64_t kMiB = 1024 * 1024;
    return "the request's body is over " +
           (limit_ % kMiB == 0 ? std::to_string(limit_ / kMiB) + " MiB" : std::to_string(limit_) + " bytes");
  }

 private:
  std::uint64_t limit_, seen_ = 0;
  bool refused_ = false;
};

// The length a request declares for its body, when it declares one in plain digits.
std::optional<std::uint64_t> declaredLength(const httplib::Request& req) {
  if (!req.has_header("Content-Length")) return std::nullopt;
  const std::string text = req.get_header_value("Content-Length");
  if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  return std::stoull(text);
}

// A body's bytes as they are read. Up to 1 MiB they grow in one string; past that they go into
// pieces of 1 MiB mapped on their own, so that a large body never lies in memory twice on its
// way: a string that grows doubles its room and copies what it held (some 120 MiB for a body of
// 64 MiB), and pieces taken from the heap stay with the process once freed.
class BodyPieces {
 public:
  BodyPieces() = default;
  ~BodyPieces() { clear(); }
  BodyPieces(const BodyPieces&) = delete;
  BodyPieces& operator=(const BodyPieces&) = delete;

  void append(const char* data, std::size_t length) {
    if (pieces_.empty() && small_.size() + length <= kPiece) {
      small_.append(data, length);
      return;
    }
    if (pieces_.empty()) {
      std::string small = std::move(small_);
      small_ = std::string();
      put(small.data(), small.size());
    }
    put(data, length);
  }
  void clear() {
    for (char* piece : pieces_) ::munmap(piece, kPiece);
    pieces_.clear();
    used_ = 0;
    std::string().swap(small_);
  }
  // Everything, as one string; each piece is unmapped once copied.
  std::string take() {
    if (pieces_.empty()) return std::move(small_);
    std::string all;
    all.reserve((pieces_.size() - 1) * kPiece + used_);
    for (std::size_t i = 0; i < pieces_.size(); ++i) {
      all.append(pieces_[i], i + 1 < pieces_.size() ? kPiece : used_);
      ::munmap(pieces_[i], kPiece);
    }
    pieces_.clear();
    used_ = 0;
    return all;
  }

 private:
  static constexpr std::size_t kPiece = 1024 * 1024;

  void put(const char* data, std::size_t length) {
    while (length > 0) {
      if (pieces_.empty() || used_ == kPiece) {
        void* piece = ::mmap(nullptr, kPiece, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (piece == MAP_FAILED) throw std::bad_alloc();
        pieces_.push_back(static_cast<char*>(piece));
        used_ = 0;
      }
      const std::size_t n = std::min(length, kPiece - used_);
      std::memcpy(pieces_.back() + used_, data, n);
      used_ += n;
      data += n;
      length -= n;
    }
  }

  std::string small_;
  std::vector<char*> pieces_;
  std::size_t used_ = 0;  // of the last piece
};

// A body as one text; false when the reading failed or stopped. `quietSeconds`: how long the
// reading went on after the last bytes came (from its start when none came).
bool readWhole(const httplib::ContentReader& reader, BodyBudget& budget, std::string& body, double& quietSeconds) {
  BodyPieces kept;
  auto lastBytes = std::chrono::steady_clock::now();
  const bool read = reader([&](const char* data, std::size_t length) {
    lastBytes = std::chrono::steady_clock::now();
    const auto take = budget.take(length);
    if (take == BodyBudget::Take::Keep) kept.append(data, length);
    else kept.clear();
    return take != BodyBudget::Take::Stop;
  });
  quietSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - lastBytes).count();
  body = kept.take();
  return read;
}

// Why the library could not read a body: its client left before the body's end, no byte came for
// the read time-out, or its bytes did not decode (a content coding, chunks).
std::string unreadableReason(const httplib::Request& req, double quietSeconds) {
  if (peerClosed(connectionSocket(req.local_port, req.remote_port)))
    return "the request's body was cut short: its client closed the connection before the body's end";
  // The library gives up on a read once nothing has come for the time-out.
  if (quietSeconds >= kReadSeconds - 1)
    return "the request's body came too late: nothing of it came for " + std::to_string(kReadSeconds) + " s";
  if (req.has_header("Content-Encoding")) return "the request's body does not decode as its Content-Encoding says";
  if (strcasecmp(req.get_header_value("Transfer-Encoding").c_str(), "chunked") == 0)
    return "the request's chunked body is malformed";
  return "the request's body could not be read";
}

// The values of one header taken off the library's request for as long as this lives, then put
// back as they came, in their order, whatever ends its life (an exception too). They are moved
// out and back as they lie, so putting them back allocates nothing.
class HeaderTakenOff {
 public:
  HeaderTakenOff(httplib::Headers& headers, const std::string& name) : headers_(headers) {
    auto [at, last] = headers_.equal_range(name);
    while (at != last) taken_.push_back(headers_.extract(at++));
  }
  ~HeaderTakenOff() {
    for (auto& node : taken_) headers_.insert(std::move(node));
  }
  HeaderTakenOff(const HeaderTakenOff&) = delete;
  HeaderTakenOff& operator=(const HeaderTakenOff&) = delete;

 private:
  httplib::Headers& headers_;
  std::vector<httplib::Headers::node_type> taken_;
};

// A part's entry in the log, counted against the limit beside the body's bytes (each as it is
// read), so that a form of many empty parts is bounded as well.
std::uint64_t entryBytes(const RecordedPart& part) {
  return sizeof(RecordedPart) + part.name.size() + part.filename.size() + part.contentType.size();
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The parameters of a header's value after its first item ("form-data; name=\"a\"; filename=b"),
// each handed to `each` by its name and value (a quoted value without its quotes, up to the next
// quote, as the HTTP library read them). False when one is not NAME=VALUE.
template <typename Each>
bool headerParameters(std::string_view value, std::string_view& first, Each each) {
  std::size_t at = std::min(value.find(';'), value.size());
  first = trimmed(value.substr(0, at));
  while (at < value.size()) {
    at = value.find_first_not_of(" \t", at + 1);  // past the ";"
    if (at == std::string_view::npos) break;
    const std::size_t equals = value.find_first_of("=;", at);
    if (equals == std::string_view::npos || value[equals] == ';') return false;
    const std::string_view name = trimmed(value.substr(at, equals - at));
    const std::size_t start = value.find_first_not_of(" \t", equals + 1);
    std::string_view parameter;
    if (start != std::string_view::npos && value[start] == '"') {
      const std::size_t end = value.find('"', start + 1);
      if (end == std::string_view::npos) return false;
      parameter = value.substr(start + 1, end - start - 1);
      at = std::min(value.find(';', end), value.size());
      if (!trimmed(value.substr(end + 1, at - end - 1)).empty()) return false;
    } else {
      at = std::min(value.find(';', equals), value.size());
      parameter = trimmed(value.substr(equals + 1, at - equals - 1));
    }
    if (name.empty()) return false;
    each(name, parameter);
  }
  return true;
}

// The boundary a multipart type names ("multipart/form-data; boundary=xyz"); empty when none.
std::string_view boundaryOf(std::string_view contentType) {
  std::string_view type, boundary;
  const bool read = headerParameters(contentType, type, [&](std::string_view name, std::string_view value) {
    if (equalsIgnoringCase(name, "boundary")) boundary = value;
  });
  return read ? boundary : std::string_view();
}

// A part's header line, read into `part`: its name and file name from "Content-Disposition", its
// type from "Content-Type"; others are not read. False when it is not a header, or its disposition
// is no "form-data" with a name.
bool readPartHeader(std::string_view line, RecordedPart& part, bool& named) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view name = trimmed(line.substr(0, colon)), value = trimmed(line.substr(colon + 1));
  if (equalsIgnoringCase(name, "Content-Type")) {
    part.contentType = value;
  } else if (equalsIgnoringCase(name, "Content-Disposition")) {
    std::string_view disposition;
    const bool read = headerParameters(value, disposition, [&](std::string_view key, std::string_view text) {
      if (equalsIgnoringCase(key, "name")) {
        part.name = text;
        named = true;
      } else if (equalsIgnoringCase(key, "filename")) {
        part.filename = text;
      }
    });
    if (!read || !equalsIgnoringCase(disposition, "form-data")) return false;
  }
  return true;
}

// Longest a part's header lines may run, together (the HTTP library's limit on a header).
constexpr std::size_t kPartHeadersMost = 8192;

}  // namespace

bool readFormParts(const SharedBytes& body, std::string_view contentType, std::vector<RecordedPart>& parts,
                   const std::function<bool(const RecordedPart&)>& keep) {
  parts.clear();
  const std::string_view boundary = boundaryOf(contentType);
  if (boundary.empty()) return false;
  // Each delimiter but one at the very start follows a line end.
  const std::string delimiter = "\r\n--" + std::string(boundary);
  const std::boyer_moore_searcher findDelimiter(delimiter.begin(), delimiter.end());
  auto delimiterFrom = [&](std::size_t from) {
    const auto at = std::search(body.begin() + static_cast<std::ptrdiff_t>(from), body.end(), findDelimiter);
    return at == body.end() ? std::string_view::npos : static_cast<std::size_t>(at - body.begin());
  };
  std::size_t at = body.substr(0, delimiter.size() - 2) == std::string_view(delimiter).substr(2) ? 0 : delimiterFrom(0);
  if (at == std::string_view::npos) return false;
  at += at == 0 ? delimiter.size() - 2 : delimiter.size();
  for (;;) {
    // After a delimiter: "--" ends the form; else blanks, then the line's end.
    if (body.substr(at, 2) == "--") return true;
    at = std::min(body.find_first_not_of(" \t", at), body.size());
    if (body.substr(at, 2) != "\r\n") break;
    at += 2;
    RecordedPart part;
    bool named = false, headersRead = false;
    for (const std::size_t headersStart = at; !headersRead;) {
      const std::size_t end = body.find("\r\n", at);
      if (end == std::string_view::npos || end - headersStart > kPartHeadersMost) break;
      if (end == at) headersRead = true;
      else if (!readPartHeader(body.substr(at, end - at), part, named)) break;
      at = end + 2;
    }
    if (!headersRead || !named) break;
    const std::size_t end = delimiterFrom(at);
    if (end == std::string_view::npos) break;
    part.content = body.substr(at, end - at);
    part.body = body;
    if (keep && !keep(part)) break;
    parts.push_back(std::move(part));
    at = end + delimiter.size();
  }
  parts.clear();
  return false;
}

BodyRead readBody(const httplib::Request& req, const httplib::ContentReader* reader, std::uint64_t limit,
                  RecordedRequest& into) {
  BodyRead result;
  // Without a length or chunks the library would read a body until the client closes its side,
  // and could then send no answer (it writes nothing to a connection its client has half
  // closed): such a body is refused unread (HTTP gives a request without either no body at all).
  if (reader && req.method != "DELETE" && !req.has_header("Content-Length") &&
      strcasecmp(req.get_header_value("Transfer-Encoding").c_str(), "chunked") != 0) {
    result.outcome = BodyRead::Outcome::LengthMissing;
    result.status = 411;
    result.refusal = kLengthMissing;
    result.closeAfterAnswer = true;
    return result;
  }
  BodyBudget budget(limit);
  // A body whose length as sent is over the limit is refused from its first byte. (An encoded
  // body's size is known only once decoded.)
  if (const auto length = declaredLength(req); length && *length > budget.limit() && !req.has_header("Content-Encoding"))
    budget.refuse();
  into.contentType = req.get_header_value("Content-Type");
  const bool form = isFormType(into.contentType);
  bool read = true;
  double quietSeconds = 0;
  std::string body;
  if (reader && form) {
    // The library reads a multipart form with a parser of its own, whichever reader is called, and
    // hands over its parts alone: its type is taken off the library's request while the body is
    // read, so that the body comes as it was sent. (The request is the library's own, handed over
    // for this call.)
    const HeaderTakenOff type(const_cast<httplib::Request&>(req).headers, "Content-Type");
    read = readWhole(*reader, budget, body, quietSeconds);
  } else if (reader) {
    read = readWhole(*reader, budget, body, quietSeconds);
  }
  const bool bodyRead = read;
  into.body = SharedBytes(std::move(body));
  if (read && !budget.over() && form && reader) {
    read = readFormParts(into.body, into.contentType, into.parts, [&](const RecordedPart& part) {
      return budget.take(entryBytes(part)) == BodyBudget::Take::Keep;
    });
  }
  if (budget.over()) {
    into.body = SharedBytes();
    into.parts.clear();
    result.outcome = BodyRead::Outcome::OverLimit;
    result.status = 413;
    result.refusal = budget.refusal();
    result.closeAfterAnswer = budget.stopped();
  } else if (!read) {
    result.outcome = BodyRead::Outcome::Unreadable;
    result.refusal = bodyRead ? "the request's body does not read as the multipart form its Content-Type names"
                              : unreadableReason(req, quietSeconds);
  }
  return result;
}

}  // namespace sandbox
