/*
 * Encodes byte data as an INTEGER and decodes BER octets into tagged nodes. The decode functions
 * run on a Decoder made for one call. Its element method picks the node kind by tag, sizeAt reads
 * a length and moves to the contents, and collection walks the contents, calling element again for
 * each member with a narrower window. berDecode goes one step further and strips the tags from the
 * finished tree.
 */
#include "foundation/NSData+BasicEncodingRules.h"

#include <algorithm>
#include <cctype>

#include "foundation/NSData+X.h"
#include "foundation/NSObject+BasicEncodingRules.h"
#include "platform/core/TextEncoding.h"

namespace NSDataBasicEncodingRules {

using NSObjectBasicEncodingRules::raiseBERError;

namespace {

// Reads elements of one input. Offsets are inclusive: an element lies within [start, end], and
// nothing outside the window its container gives it is read.
class Decoder {
 public:
  // Keeps a reference to the bytes, so the data must outlive the Decoder.
  explicit Decoder(const NSData& data) : bytes_(data.bytes()) {}

  // The window must lie within the data.
  void checkWindow(std::uint64_t start, std::uint64_t end) const {
    if (bytes_.empty() || start > end || end >= bytes_.size()) raiseBERError();
  }

  // The contents length of the element whose tag is at `position` within [position, end], its
  // contents lying within the window too; `position` moves to the first contents octet.
  std::uint64_t sizeAt(std::uint64_t& position, std::uint64_t end) const {
    checkWindow(position, end);
    // The check above keeps position at or below end, so the subtractions here cannot wrap below
    // zero.
    if (end - position < 1) raiseBERError();  // no length octet
    const std::uint8_t first = bytes_[position + 1];
    std::uint64_t length = first;
    std::uint64_t contents = position + 2;
    if (first >= 0x80) {
      const std::uint64_t n = first - 0x80u;
      // 0x80 is the indefinite form; more than 8 octets cannot be a length here.
      if (n == 0 || n > NSObjectBasicEncodingRules::kMaxLengthOctets) raiseBERError();
      if (end - (position + 1) < n) raiseBERError();
      length = 0;
      // Big-endian: length octets 82 01 00 give n = 2 and length 0x0100 = 256, with the contents
      // starting 4 octets after the tag. Eight octets just fill the 64 bits.
      for (std::uint64_t i = 0; i < n; ++i) length = (length << 8) | bytes_[position + 2 + i];
      contents = position + 2 + n;
    }
    // contents <= end + 1 here; the contents octets must end within the window.
    if (length > end + 1 - contents) raiseBERError();
    // Moved only once the checks have passed, so a raise leaves the caller's position as it was.
    position = contents;
    return length;
  }

  std::shared_ptr<BerTaggedObject> element(std::uint64_t start, std::uint64_t end) {
    checkWindow(start, end);
    const std::uint8_t tag = bytes_[start];
    if (tag == 0x0C || (tag >= 0x12 && tag <= 0x1E)) return taggedString(tag, start, end);
    if (tag <= 0x07 || tag == 0x0D) return taggedData(tag, start, end);
    if (tag == 0x10 || tag == 0x11 || tag == 0x30 || tag == 0x31 || tag == 0xA0)
      return taggedCollection(tag, start, end);
    raiseBERError();
  }

  std::shared_ptr<NSMutableArray> collection(std::shared_ptr<NSMutableArray> list, std::uint64_t start,
                                             std::uint64_t end) {
    // The outermost constructed element counts as 1, so level kMaxDepth still decodes and the next
    // one raises.
    if (++depth_ > kMaxDepth) raiseBERError();
    std::uint64_t contents = start;
    const std::uint64_t length = sizeAt(contents, end);
    const std::uint64_t limit = contents + length;  // one past the last contents octet
    if (!list) list = NSMutableArray::make();
    // For 30 08 02 03 01 00 01 02 01 03, contents is 2 and limit 10. The member at q = 2 has f = 4
    // and e = 3, so it spans 2 to 6; the next, at q = 7, spans 7 to 9, and q = 10 ends the loop.
    // Empty contents skip the loop.
    for (std::uint64_t q = contents; q < limit;) {
      std::uint64_t f = q;
      // Bounded by this element's last contents octet, so a member cannot run into what follows. f
      // ends at least two octets past q, so the loop always advances.
      const std::uint64_t e = sizeAt(f, limit - 1);
      list->addObject(element(q, f + e - 1));
      q = f + e;
    }
    --depth_;
    return list;
  }

  std::shared_ptr<NSData> contents(std::uint64_t start, std::uint64_t end) const {
    std::uint64_t first = start;
    const std::uint64_t length = sizeAt(first, end);
    // When empty contents end the data, first is one past the last octet and the range is empty.
    const auto begin = bytes_.begin() + static_cast<std::ptrdiff_t>(first);
    return NSData::make(std::vector<std::uint8_t>(begin, begin + static_cast<std::ptrdiff_t>(length)));
  }

  std::shared_ptr<NSString> text(std::uint64_t start, std::uint64_t end) const {
    const auto octets = contents(start, end);
    auto decoded = platform::text::decode(
        std::string_view(reinterpret_cast<const char*>(octets->bytes().data()), octets->length()),
        NSStringEncoding::UTF8);
    return decoded ? NSString::make(std::move(*decoded)) : nullptr;
  }

  std::shared_ptr<BerTaggedCollection> taggedCollection(std::uint8_t tag, std::uint64_t start, std::uint64_t end) {
    auto node = std::make_shared<BerTaggedCollection>(tag, NSMutableArray::make(), start, end);
    // Fills the list the node already holds, so the returned pointer is not needed.
    collection(node->collection(), start, end);
    return node;
  }
  std::shared_ptr<BerTaggedData> taggedData(std::uint8_t tag, std::uint64_t start, std::uint64_t end) const {
    return std::make_shared<BerTaggedData>(tag, contents(start, end), start, end);
  }
  std::shared_ptr<BerTaggedString> taggedString(std::uint8_t tag, std::uint64_t start, std::uint64_t end) const {
    return std::make_shared<BerTaggedString>(tag, text(start, end), start, end);
  }

 private:
  const std::vector<std::uint8_t>& bytes_;
  int depth_ = 0;
};

}  // namespace

std::uint8_t berTag(const NSData&) { return 0x02; }

std::shared_ptr<NSData> berContents(const NSData& data) { return NSData::make(data.bytes()); }

std::uint64_t berContentsLengthBytes(const NSData& data) { return data.length(); }

std::string berContentsDescription(const NSData& data) {
  std::string out = NSDataX::hexStringValue(data);
  // toupper needs a value in the unsigned char range, hence the parameter type.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::toupper(c); });
  return out;
}

std::shared_ptr<BerTaggedObject> berParse(const NSData& data) {
  // Has to come before length() - 1, which would wrap for empty data.
  if (data.length() == 0) raiseBERError();
  return Decoder(data).element(0, data.length() - 1);
}

Id berDecode(const NSData& data) {
  auto tree = berParse(data);
  tree->beMutable();
  // A lone text that was not UTF-8 comes back as null; inside a list it raises.
  return tree->unwrapped();
}

std::shared_ptr<BerTaggedObject> berDecodeFromStartToIterator(const NSData& data, std::uint64_t start,
                                                              std::uint64_t end, std::uint64_t*) {
  return Decoder(data).element(start, end);
}

std::uint64_t berDecodeSizeAt(const NSData& data, std::uint64_t* position) {
  if (!position || data.length() == 0) raiseBERError();
  // The moved position plus the returned length is the offset of the next element's tag, if one
  // follows.
  return Decoder(data).sizeAt(*position, data.length() - 1);
}

std::shared_ptr<NSMutableArray> berDecodeAsCollectionFromTo(const NSData& data, std::shared_ptr<NSMutableArray> list,
                                                            std::uint64_t from, std::uint64_t to) {
  // A list passed in keeps the elements added before a raise; for a null one a new list is made.
  return Decoder(data).collection(std::move(list), from, to);
}

std::shared_ptr<BerTaggedCollection> berDecodeAsCollectionTaggedFromTo(const NSData& data, std::uint8_t tag,
                                                                       std::uint64_t from, std::uint64_t to) {
  // The tag is stored as given and not compared with the octet at from.
  return Decoder(data).taggedCollection(tag, from, to);
}

std::shared_ptr<NSData> berDecodeAsDataFromTo(const NSData& data, std::uint64_t from, std::uint64_t to) {
  return Decoder(data).contents(from, to);
}

std::shared_ptr<BerTaggedData> berDecodeAsDataTaggedFromTo(const NSData& data, std::uint8_t tag, std::uint64_t from,
                                                           std::uint64_t to) {
  return Decoder(data).taggedData(tag, from, to);
}

std::shared_ptr<NSString> berDecodeAsStringFromTo(const NSData& data, std::uint64_t from, std::uint64_t to) {
  return Decoder(data).text(from, to);
}

std::shared_ptr<BerTaggedString> berDecodeAsStringTaggedFromTo(const NSData& data, std::uint8_t tag,
                                                               std::uint64_t from, std::uint64_t to) {
  // Here too the tag just labels the node; its text is null when the contents are not UTF-8.
  return Decoder(data).taggedString(tag, from, to);
}

}  // namespace NSDataBasicEncodingRules
