#include "sandbox/RequestBody.h"

#include <brotli/decode.h>
#include <httplib.h>
#include <strings.h>
#include <sys/mman.h>
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "sandbox/ConnectionSockets.h"
#include "sandbox/RecordedRequest.h"

namespace sandbox {
namespace {

constexpr const char* kLengthMissing = "a request's body needs a Content-Length or chunked transfer coding";
constexpr const char* kNotALength = "the request's Content-Length is not a decimal number of bytes";
constexpr const char* kLengthsDiffer = "the request's Content-Length headers differ";
constexpr const char* kUndecodable = "the request's body does not decode as its Content-Encoding says";
constexpr const char* kUnended =
    "the request's body does not decode as its Content-Encoding says: its compressed stream does not end";

// The refusal of a body over `limit` bytes: "the request's body is over 64 MiB".
std::string overLimit(std::uint64_t limit) {
  constexpr std::uint64_t kMiB = 1024 * 1024;
  return "the request's body is over " +
         (limit % kMiB == 0 ? std::to_string(limit / kMiB) + " MiB" : std::to_string(limit) + " bytes");
}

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

 private:
  std::uint64_t limit_, seen_ = 0;
  bool refused_ = false;
};

// What a request's Content-Length headers declare: nothing, a length (each header alike), or
// none that can be taken.
struct DeclaredLength {
  enum class Kind { None, Bytes, NotANumber, Differing };
  Kind kind = Kind::None;
  std::uint64_t bytes = 0;
};

DeclaredLength declaredLength(const httplib::Request& req) {
  DeclaredLength declared;
  const std::size_t count = req.get_header_value_count("Content-Length");
  for (std::size_t i = 0; i < count; ++i) {
    const std::string text = req.get_header_value("Content-Length", i);
    std::uint64_t bytes = 0;
    // Decimal digits alone: an unsigned reading takes no sign, blank or prefix, and tells of a
    // number past 2^64 - 1.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), bytes);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
      return {DeclaredLength::Kind::NotANumber};
    if (declared.kind == DeclaredLength::Kind::Bytes && bytes != declared.bytes) return {DeclaredLength::Kind::Differing};
    declared = {DeclaredLength::Kind::Bytes, bytes};
  }
  return declared;
}

bool chunked(const httplib::Request& req) {
  return strcasecmp(req.get_header_value("Transfer-Encoding").c_str(), "chunked") == 0;
}

// Whether the length a request declares is over `limit` and is its body's size: the body is not
// encoded (an encoded body's size is known only as it is decoded).
bool declaredOverLimit(const httplib::Request& req, const DeclaredLength& length, std::uint64_t limit) {
  return length.kind == DeclaredLength::Kind::Bytes && length.bytes > limit && !req.has_header("Content-Encoding");
}

// The decoder of a body's Content-Encoding, chosen as the HTTP library chooses its own: zlib's for
// "gzip" and "deflate" (either wrapper), brotli's for a coding whose name holds "br"; none for
// another, whose body is kept as it came. Unlike the library's, it tells whether the stream ended:
// a body whose stream is cut short (a gzip member without its trailer too) does not decode, nor do
// bytes after its end.
class ContentDecoder {
 public:
  explicit ContentDecoder(const std::string& coding) {
    if (coding == "gzip" || coding == "deflate") {
      // 32: a gzip or a zlib wrapper, told by its first bytes.
      if (inflateInit2(&zlib_, 32 + 15) == Z_OK) kind_ = Kind::Zlib;
      else failed_ = true;
    } else if (coding.find("br") != std::string::npos) {
      brotli_ = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
      if (brotli_) kind_ = Kind::Brotli;
      else failed_ = true;
    }
    if (kind_ != Kind::None) out_.resize(kOut);
  }
  ~ContentDecoder() {
    if (kind_ == Kind::Zlib) inflateEnd(&zlib_);
    if (brotli_) BrotliDecoderDestroyInstance(brotli_);
  }
  ContentDecoder(const ContentDecoder&) = delete;
  ContentDecoder& operator=(const ContentDecoder&) = delete;

  // Whether the body is decoded (false: kept as it came).
  bool decodes() const { return kind_ != Kind::None || failed_; }
  // Decodes the next `length` bytes of the body, handing each decoded piece to `sink` (which
  // answers false to stop the reading); false when they do not decode, or the sink stopped.
  template <typename Sink>
  bool decode(const char* data, std::size_t length, Sink&& sink) {
    if (failed_ || (ended_ && length > 0)) return fail();
    seen_ = seen_ || length > 0;
    if (kind_ == Kind::Zlib) return inflateSome(data, length, sink);
    return decompressSome(data, length, sink);
  }
  // Whether the stream reached its end; a body of no bytes at all has nothing to end.
  bool ended() const { return ended_ || !seen_; }
  // Whether its bytes did not decode (not the sink's stop).
  bool failed() const { return failed_; }

 private:
  enum class Kind { None, Zlib, Brotli };
  static constexpr std::size_t kOut = 64 * 1024;

  bool fail() {
    failed_ = true;
    return false;
  }
  template <typename Sink>
  bool inflateSome(const char* data, std::size_t length, Sink& sink) {
    while (length > 0) {
      const auto in = static_cast<uInt>(std::min<std::size_t>(length, std::numeric_limits<uInt>::max()));
      zlib_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
      zlib_.avail_in = in;
      while (zlib_.avail_in > 0 && !ended_) {
        zlib_.next_out = reinterpret_cast<Bytef*>(out_.data());
        zlib_.avail_out = static_cast<uInt>(out_.size());
        const int status = inflate(&zlib_, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END) return fail();
        ended_ = status == Z_STREAM_END;
        const std::size_t made = out_.size() - zlib_.avail_out;
        if (made > 0 && !sink(out_.data(), made)) return false;
      }
      if (zlib_.avail_in > 0) return fail();  // bytes after the stream's end
      data += in;
      length -= in;
    }
    return true;
  }
  template <typename Sink>
  bool decompressSome(const char* data, std::size_t length, Sink& sink) {
    auto next = reinterpret_cast<const std::uint8_t*>(data);
    std::size_t left = length;
    for (;;) {
      auto* out = reinterpret_cast<std::uint8_t*>(out_.data());
      std::size_t room = out_.size();
      const BrotliDecoderResult result = BrotliDecoderDecompressStream(brotli_, &left, &next, &room, &out, nullptr);
      if (result == BROTLI_DECODER_RESULT_ERROR) return fail();
      const std::size_t made = out_.size() - room;
      if (made > 0 && !sink(out_.data(), made)) return false;
      if (result == BROTLI_DECODER_RESULT_SUCCESS) {
        ended_ = true;
        return left == 0 || fail();  // bytes after the stream's end
      }
      if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) return true;  // all of these taken
    }
  }

  Kind kind_ = Kind::None;
  z_stream zlib_{};
  BrotliDecoderState* brotli_ = nullptr;
  std::vector<char> out_;
  bool seen_ = false, ended_ = false, failed_ = false;
};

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

// A body as one text, decoded by `decoder` where it decodes one; false when the reading failed or
// stopped. `quietSeconds`: how long the reading went on after the last bytes came (from its start
// when none came).
bool readWhole(const httplib::ContentReader& reader, ContentDecoder& decoder, BodyBudget& budget, std::string& body,
               double& quietSeconds) {
  BodyPieces kept;
  auto lastBytes = std::chrono::steady_clock::now();
  auto keep = [&](const char* data, std::size_t length) {
    const auto take = budget.take(length);
    if (take == BodyBudget::Take::Keep) kept.append(data, length);
    else kept.clear();
    return take != BodyBudget::Take::Stop;
  };
  const bool read = reader([&](const char* data, std::size_t length) {
    lastBytes = std::chrono::steady_clock::now();
    return decoder.decodes() ? decoder.decode(data, length, keep) : keep(data, length);
  });
  quietSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - lastBytes).count();
  body = kept.take();
  return read;
}

// Why the library could not read a body: its bytes did not decode as its coding says, its client
// left before the body's end, no byte came for the read time-out, or its chunks are malformed.
std::string unreadableReason(const httplib::Request& req, const ContentDecoder& decoder, double quietSeconds) {
  if (decoder.failed()) return kUndecodable;
  if (peerClosed(connectionSocket(req.local_port, req.remote_port)))
    return "the request's body was cut short: its client closed the connection before the body's end";
  // The library gives up on a read once nothing has come for the time-out.
  if (quietSeconds >= kReadSeconds - 1)
    return "the request's body came too late: nothing of it came for " + std::to_string(kReadSeconds) + " s";
  if (chunked(req)) return "the request's chunked body is malformed";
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

BodyRead refusalOfHead(const httplib::Request& req, std::uint64_t limit) {
  BodyRead result;
  // Whatever the head refuses, the body is left unread: the connection closes after the answer
  // (the library would take what comes of it for the next request).
  auto refused = [&](BodyRead::Outcome outcome, int status, std::string reason) {
    result.outcome = outcome;
    result.status = status;
    result.refusal = std::move(reason);
    result.closeAfterAnswer = true;
    return result;
  };
  // A length that is no number leaves the body's end unknown (RFC 9112, 6.3), and so do two that
  // differ: the library would take the first, or wait for ever for a length past what comes.
  const DeclaredLength length = declaredLength(req);
  if (length.kind == DeclaredLength::Kind::NotANumber) return refused(BodyRead::Outcome::BadLength, 400, kNotALength);
  if (length.kind == DeclaredLength::Kind::Differing) return refused(BodyRead::Outcome::BadLength, 400, kLengthsDiffer);
  // Without a length or chunks the library would read a body until the client closes its side,
  // and could then send no answer (it writes nothing to a connection its client has half
  // closed): such a body is refused unread (HTTP gives a request without either no body at all).
  if (req.method != "DELETE" && length.kind == DeclaredLength::Kind::None && !chunked(req))
    return refused(BodyRead::Outcome::LengthMissing, 411, kLengthMissing);
  // A body whose length says it is over the limit is refused before a byte of it comes (a chunked
  // one, whose length the chunks give, is refused from its first byte).
  if (declaredOverLimit(req, length, limit) && !chunked(req))
    return refused(BodyRead::Outcome::OverLimit, 413, overLimit(limit));
  return result;
}

BodyRead readBody(const httplib::Request& req, const httplib::ContentReader* reader, std::uint64_t limit,
                  RecordedRequest& into) {
  if (reader) {
    if (BodyRead refused = refusalOfHead(req, limit); refused.outcome != BodyRead::Outcome::Read) return refused;
  }
  BodyRead result;
  BodyBudget budget(limit);
  if (declaredOverLimit(req, declaredLength(req), limit)) budget.refuse();
  into.contentType = req.get_header_value("Content-Type");
  const bool form = isFormType(into.contentType);
  ContentDecoder decoder(req.get_header_value("Content-Encoding"));
  bool read = true;      // the body came whole, as its framing says
  bool unended = false;  // but its compressed stream did not end
  double quietSeconds = 0;
  std::string body;
  if (reader) {
    // The request is the library's own, handed over for this call: what it would read itself is
    // taken off it while the body is read. It reads a multipart form with a parser of its own,
    // whichever reader is called, and hands over its parts alone: its type goes, so that the body
    // comes as it was sent. It decodes a coding without telling whether the stream ended: the
    // coding goes, and the body is decoded here.
    httplib::Headers& headers = const_cast<httplib::Request&>(req).headers;
    std::optional<HeaderTakenOff> type, coding;
    if (form) type.emplace(headers, "Content-Type");
    if (decoder.decodes()) coding.emplace(headers, "Content-Encoding");
    read = readWhole(*reader, decoder, budget, body, quietSeconds);
    unended = read && !decoder.ended();
  }
  into.body = SharedBytes(std::move(body));
  bool formRead = true;
  if (read && !unended && !budget.over() && form && reader) {
    formRead = readFormParts(into.body, into.contentType, into.parts, [&](const RecordedPart& part) {
      return budget.take(entryBytes(part)) == BodyBudget::Take::Keep;
    });
  }
  if (budget.over()) {
    into.body = SharedBytes();
    into.parts.clear();
    result.outcome = BodyRead::Outcome::OverLimit;
    result.status = 413;
    result.refusal = overLimit(budget.limit());
    result.closeAfterAnswer = budget.stopped();
  } else if (!read || unended || !formRead) {
    result.outcome = BodyRead::Outcome::Unreadable;
    result.refusal = !read    ? unreadableReason(req, decoder, quietSeconds)
                     : unended ? kUnended
                               : "the request's body does not read as the multipart form its Content-Type names";
  }
  return result;
}

}  // namespace sandbox
