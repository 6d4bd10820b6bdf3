#include "platform/xml/XMLFeed.h"

#include <libxml/encoding.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace platform::xml {

bool StartTagScanner::take(unsigned char c) {
  const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
  auto openQuote = [&] {
    quote_ = c;
    state_ = State::Quoted;
  };
  switch (state_) {
    case State::Quoted:
      if (c == quote_) state_ = State::BeforeAttribute;
      return true;
    case State::Unquoted:
      if (c == '>') return false;
      if (space) state_ = State::BeforeAttribute;
      return true;
    default:
      break;
  }
  if (c == '>') return false;
  switch (state_) {
    case State::Name:
      if (space || c == '/') state_ = State::BeforeAttribute;
      break;
    case State::BeforeAttribute:
      if (space || c == '/') break;
      if (c == '=') state_ = State::BeforeValue;  // a value without a name
      else if (c == '"' || c == '\'') openQuote();
      else {
        ++attributes_;
        state_ = State::AttributeName;
      }
      break;
    case State::AttributeName:
      if (space) state_ = State::AfterAttributeName;
      else if (c == '=') state_ = State::BeforeValue;
      else if (c == '/') state_ = State::BeforeAttribute;
      break;
    case State::AfterAttributeName:
      if (space) break;
      if (c == '=') state_ = State::BeforeValue;
      else if (c == '/') state_ = State::BeforeAttribute;
      else if (c == '"' || c == '\'') openQuote();
      else {
        ++attributes_;
        state_ = State::AttributeName;
      }
      break;
    case State::BeforeValue:
      if (space) break;
      if (c == '"' || c == '\'') openQuote();
      else state_ = State::Unquoted;
      break;
    default:
      break;
  }
  return true;
}

namespace {

// The start tag that libxml2 waits to finish, counted as far as its bytes have arrived. It is
// known by its place in the document, so each look goes on where the last one stopped.
struct PendingTag {
  unsigned long start = ULONG_MAX;
  std::size_t scanned = 0;  // bytes looked at after the "<"
  bool ended = false;
  StartTagScanner scanner;
};

// True when libxml2's unparsed bytes (UTF-8, whatever the document's encoding) begin with a start
// tag that holds more attributes than the bound.
bool pendingTagTooLarge(xmlParserCtxtPtr ctxt, PendingTag& tag) {
  xmlParserInputPtr in = ctxt->input;
  if (!in || !in->base || !in->cur || !in->end || in->end - in->cur < 2) return false;
  const xmlChar* cur = in->cur;
  if (cur[0] != '<' || cur[1] == '/' || cur[1] == '!' || cur[1] == '?') return false;
  const unsigned long start = in->consumed + static_cast<unsigned long>(cur - in->base);
  if (start != tag.start) {
    tag = PendingTag{};
    tag.start = start;
  }
  const std::size_t available = static_cast<std::size_t>(in->end - cur) - 1;
  while (!tag.ended && tag.scanned < available) {
    tag.ended = !tag.scanner.take(cur[1 + tag.scanned]);
    ++tag.scanned;
    if (tag.scanner.attributes() > kMaxAttributesPerElement) return true;
  }
  return false;
}

struct ContextFree {
  void operator()(xmlParserCtxtPtr c) const {
    if (c->myDoc) xmlFreeDoc(c->myDoc);
    c->myDoc = nullptr;
    xmlFreeParserCtxt(c);
  }
};
struct BufferFree {
  void operator()(xmlBufferPtr b) const { xmlBufferFree(b); }
};

// The name of the converter libxml2 picks for the document (from its first bytes and its
// declaration) when that converter is not one of libxml2's own; "" otherwise. Found by a parser
// that reads the start of the document byte by byte and reports nothing.
std::string outsideEncodingOf(std::string_view document) {
  xmlSAXHandler silent;
  std::memset(&silent, 0, sizeof silent);
  silent.initialized = 1;
  std::unique_ptr<xmlParserCtxt, ContextFree> probe(xmlCreatePushParserCtxt(&silent, nullptr, nullptr, 0, nullptr));
  if (!probe) return {};
  xmlCtxtUseOptions(probe.get(), XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  // The declaration ends within the first line; a document without one leaves the start at once.
  constexpr std::size_t kLookAt = 1024;
  for (std::size_t i = 0; i < std::min(document.size(), kLookAt) && probe->instate == XML_PARSER_START; ++i)
    if (xmlParseChunk(probe.get(), document.data() + i, 1, 0) != 0) break;
  xmlCharEncodingHandlerPtr encoder =
      probe->input && probe->input->buf ? probe->input->buf->encoder : nullptr;
  // libxml2's own converters have an input function; iconv's and ICU's have none.
  if (!encoder || encoder->input || !encoder->name) return {};
  return encoder->name;
}

// The document converted to UTF-8 whole, with libxml2's converter of that name.
std::optional<std::string> toUTF8(std::string_view document, const std::string& encoding) {
  xmlCharEncodingHandlerPtr handler = xmlFindCharEncodingHandler(encoding.c_str());
  if (!handler) return std::nullopt;
  std::unique_ptr<xmlBuffer, BufferFree> in(xmlBufferCreateSize(document.size() + 1));
  std::unique_ptr<xmlBuffer, BufferFree> out(xmlBufferCreateSize(document.size() * 2 + 64));
  bool ok = in && out && document.size() <= INT_MAX / 4 &&
            xmlBufferAdd(in.get(), reinterpret_cast<const xmlChar*>(document.data()), static_cast<int>(document.size())) == 0;
  // Each call converts what fits its output; a call that converts nothing fails.
  while (ok && xmlBufferLength(in.get()) > 0) {
    const int before = xmlBufferLength(in.get());
    ok = xmlCharEncInFunc(handler, out.get(), in.get()) >= 0 && xmlBufferLength(in.get()) < before;
  }
  xmlCharEncCloseFunc(handler);
  if (!ok) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(xmlBufferContent(out.get())),
                     static_cast<std::size_t>(xmlBufferLength(out.get())));
}

}  // namespace

FeedEnd feedDocument(_xmlParserCtxt* ctxt, std::string_view document, std::size_t pieceSize,
                     const std::function<bool(int result)>& afterChunk) {
  std::string converted;
  if (const std::string encoding = outsideEncodingOf(document); !encoding.empty()) {
    auto utf8 = toUTF8(document, encoding);
    if (!utf8) return FeedEnd::BadEncoding;
    converted = std::move(*utf8);
    document = converted;
    ctxt->options |= XML_PARSE_IGNORE_ENC;
  }
  // Larger pieces would let a start tag grow further past the bound before a look.
  const std::size_t piece = pieceSize ? std::min(pieceSize, kFeedPieceBytes) : kFeedPieceBytes;
  PendingTag tag;
  for (std::size_t offset = 0; offset < document.size(); offset += piece) {
    if (pendingTagTooLarge(ctxt, tag)) return FeedEnd::TooManyAttributes;
    const std::size_t length = std::min(piece, document.size() - offset);
    if (!afterChunk(xmlParseChunk(ctxt, document.data() + offset, static_cast<int>(length), 0))) return FeedEnd::Stopped;
  }
  if (pendingTagTooLarge(ctxt, tag)) return FeedEnd::TooManyAttributes;
  if (!afterChunk(xmlParseChunk(ctxt, nullptr, 0, 1))) return FeedEnd::Stopped;
  return FeedEnd::Ended;
}

}  // namespace platform::xml
