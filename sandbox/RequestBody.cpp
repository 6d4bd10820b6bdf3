#include "sandbox/RequestBody.h"

#include <httplib.h>
#include <strings.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "sandbox/ScriptedServer.h"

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

// A multipart form's parts, each with its content; false when the reading failed or stopped.
bool readParts(const httplib::ContentReader& reader, BodyBudget& budget, std::vector<RecordedPart>& parts) {
  BodyPieces content;  // the last part's
  auto endPart = [&] {
    if (!parts.empty()) parts.back().content = content.take();
  };
  const bool read = reader(
      [&](const httplib::MultipartFormData& part) {
        endPart();
        // A part's entry counts too, so that a form of many empty parts is bounded as well.
        const auto take =
            budget.take(sizeof(RecordedPart) + part.name.size() + part.filename.size() + part.content_type.size());
        if (take == BodyBudget::Take::Keep) parts.push_back({part.name, part.filename, part.content_type, ""});
        else std::vector<RecordedPart>().swap(parts);
        return take != BodyBudget::Take::Stop;
      },
      [&](const char* data, std::size_t length) {
        if (parts.empty() && !budget.over()) return false;
        const auto take = budget.take(length);
        if (take == BodyBudget::Take::Keep) {
          content.append(data, length);
        } else {
          content.clear();
          std::vector<RecordedPart>().swap(parts);
        }
        return take != BodyBudget::Take::Stop;
      });
  endPart();
  return read;
}

// Any other body, as one text; false when the reading failed or stopped.
bool readWhole(const httplib::ContentReader& reader, BodyBudget& budget, std::string& body) {
  BodyPieces kept;
  const bool read = reader([&](const char* data, std::size_t length) {
    const auto take = budget.take(length);
    if (take == BodyBudget::Take::Keep) kept.append(data, length);
    else kept.clear();
    return take != BodyBudget::Take::Stop;
  });
  body = kept.take();
  return read;
}

}  // namespace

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
  // A plain body whose length as sent is over the limit is refused from its first byte. (A
  // form's parts count otherwise, and an encoded body's size is known only once decoded.)
  if (const auto length = declaredLength(req);
      length && *length > budget.limit() && !req.has_header("Content-Encoding") && !req.is_multipart_form_data())
    budget.refuse();
  bool read = true;
  if (reader && req.is_multipart_form_data()) read = readParts(*reader, budget, into.parts);
  else if (reader) read = readWhole(*reader, budget, into.body);
  if (budget.over()) {
    result.outcome = BodyRead::Outcome::OverLimit;
    result.status = 413;
    result.refusal = budget.refusal();
    result.closeAfterAnswer = budget.stopped();
  } else if (!read) {
    result.outcome = BodyRead::Outcome::Unreadable;
  }
  return result;
}

}  // namespace sandbox
