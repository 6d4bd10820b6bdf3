#pragma once
// Bounds on what one XML or HTML document may make libxml2 do, and feeding a document to a
// libxml2 push parser with them. The platform's event-driven parser (NSXMLParser) and
// foundation's XMLParser read through feedDocument; the page engine's HTML reader counts the
// attributes of its start tags with StartTagScanner before libxml2 reads the page.
//
// libxml2 compares each attribute of a start tag with every one before it, so one element with
// 100,000 attributes costs it many seconds, and nothing stops it once it parses the tag. The
// feeder hands the document over in pieces and, before each piece, looks at the start tag libxml2
// waits to finish: one that already holds more than kMaxAttributesPerElement attributes ends the
// feeding (a tag that arrives within one piece is at most one piece larger; the readers count
// each element's attributes again when it starts).
//
// libxml2's converters for encodings it does not handle itself (iconv's and ICU's) refuse or lose
// a character cut between two pieces. A document in such an encoding is converted to UTF-8 whole
// first and read with its declared encoding ignored, so what a reader reports never depends on
// how the document was cut.
#include <cstddef>
#include <functional>
#include <string_view>

struct _xmlParserCtxt;

namespace platform::xml {

// At most this many attributes in one element.
inline constexpr std::size_t kMaxAttributesPerElement = 1024;
// At most this many bytes in one run of character data that a reader hands on.
inline constexpr std::size_t kMaxTextBytes = 1024 * 1024;
// The largest pieces a document goes to libxml2 in.
inline constexpr std::size_t kFeedPieceBytes = 4096;

// Counts the attributes of one start tag, byte by byte from just after its "<": attribute names
// separated by white space, with values quoted or not (the tokens libxml2's XML and HTML readers
// take for attributes).
class StartTagScanner {
 public:
  // Takes the next byte; false once the tag has ended (its ">" outside a quoted value).
  bool take(unsigned char c);
  std::size_t attributes() const { return attributes_; }

 private:
  enum class State { Name, BeforeAttribute, AttributeName, AfterAttributeName, BeforeValue, Quoted, Unquoted };
  State state_ = State::Name;
  unsigned char quote_ = 0;
  std::size_t attributes_ = 0;
};

enum class FeedEnd {
  Ended,              // every byte went in and the document was ended
  Stopped,            // the caller's check after a chunk stopped the feeding
  TooManyAttributes,  // a start tag with more than kMaxAttributesPerElement attributes
  BadEncoding,        // the bytes do not convert from the document's encoding
};

// Feeds `document` to `context`, a push parser made with no bytes, in pieces of `pieceSize` bytes
// (0 or more than kFeedPieceBytes: kFeedPieceBytes), then ends the document. `afterChunk` gets the result of each
// xmlParseChunk call; false stops the feeding.
FeedEnd feedDocument(_xmlParserCtxt* context, std::string_view document, std::size_t pieceSize,
                     const std::function<bool(int result)>& afterChunk);

}  // namespace platform::xml
