/*
 * Encodes platform values as BER by testing each value's runtime kind and handing the work to the
 * matching category or to the tagged node itself. An encoding is built from a tag octet, length
 * octets and contents; the length octets are derived from berContentsLengthBytes, so that function
 * must agree with the bytes actually produced. Kinds that supply no answer of their own either
 * fall through to the shared length rules or raise the BER error. Parsing and decoding go the
 * other way and start from byte data.
 */
#include "foundation/NSObject+BasicEncodingRules.h"

#include "foundation/BERVisitor.h"
#include "foundation/BerTaggedObject.h"
#include "foundation/NSArray+BasicEncodingRules.h"
#include "foundation/NSData+BasicEncodingRules.h"
#include "foundation/NSNull+BasicEncodingRules.h"
#include "foundation/NSString+BasicEncodingRules.h"

namespace NSObjectBasicEncodingRules {

namespace {
// These probes return null when the value is of another kind, which lets the dispatchers below
// chain them as plain if tests.
const BerTaggedObject* tagged(const NSObject& v) { return dynamic_cast<const BerTaggedObject*>(&v); }
const NSString* text(const NSObject& v) { return dynamic_cast<const NSString*>(&v); }
const NSData* bytes(const NSObject& v) { return dynamic_cast<const NSData*>(&v); }
const NSArray* list(const NSObject& v) { return dynamic_cast<const NSArray*>(&v); }
const NSNull* null(const NSObject& v) { return dynamic_cast<const NSNull*>(&v); }
}  // namespace

void raiseBERError() { NSException::raise(kBERErrorName, kBERErrorReason); }

void raiseUnimplemented(const NSObject&) { raiseBERError(); }

// raiseBERError does not return, so the dereference is reached with a non-nil value. The reference
// stays valid just as long as something keeps the object alive.
const NSObject& receiver(const Id& value) {
  if (!value) raiseBERError();
  return *value;
}

std::string tagName(std::uint8_t tag) {
  static const char* const kUniversal[] = {
      "EOC",       "BOOL",        "INTEGER",      "BIT_STR",      "OCTET_STR",     "NULL",
      "OID",       "OBJ_DESC",    "EXTERNAL",     "REAL",         "ENUM",          "EMBED_PDV",
      "UTF8_STR",  "RELATIVE_OID", "RESERVED0x0E", "RESERVED0x0F", "SEQ",           "SET",
      "NUM_STR",   "PRINTABLE_STR", "T61_STR",    "VIDTEX_STR",   "IA5_STR",       "UTCTIME",
      "GEN_TIME",  "GRAPHIC_STR", "VIS_STR",      "GEN_STR",      "UNIV_STR",      "CHAR_STR",
      "BMP_STR",   "USE_LONG_FORM"};
  // The table has 32 entries, one for each tag from 0x00 to 0x1F, and this bound keeps the index
  // inside it. Entries must stay in tag order: 0x0C has to land on "UTF8_STR".
  if (tag < 0x20) return kUniversal[tag];
  switch (tag) {
    case 0x30: return "SEQ_CONSTR";
    case 0x31: return "SET_CONSTR";
    case 0xA0: return "A0";
    default: return "UNKNOWN";
  }
}

// Counts how many times the length can be shifted right by 8 before it reaches zero: 300 becomes
// 1, then 0, giving 2.
std::uint64_t octetsToHold(std::uint64_t contentsLength) {
  std::uint64_t n = 0;
  for (; contentsLength; contentsLength >>= 8) ++n;
  return n;
}

std::shared_ptr<NSData> lengthOctets(std::uint64_t contentsLength) {
  // The short form ends at 127 because the high bit of the first octet marks the long form: 127 is
  // 7F, but 128 is 81 80.
  if (contentsLength < 128) return NSData::make(std::vector<std::uint8_t>{static_cast<std::uint8_t>(contentsLength)});
  const std::uint64_t n = octetsToHold(contentsLength);
  if (n > kMaxLengthOctets)
    NSException::raise(kLengthErrorName,
                       "length storage greater than " + std::to_string(kMaxLengthOctets) + " bytes is invalid");
  std::vector<std::uint8_t> out{static_cast<std::uint8_t>(0x80 + n)};
  // Most significant octet first: for 300 (0x012C) n is 2, so the result is 82 01 2C.
  for (std::uint64_t i = n; i-- > 0;) out.push_back(static_cast<std::uint8_t>(contentsLength >> (8 * i)));
  return NSData::make(std::move(out));
}

// The 2 stands for the tag and the first length octet. Contents of 300 bytes give 300 + 2 + 2 =
// 304, and contents of 5 give 7. This must keep the same 128 boundary as lengthOctets.
std::uint64_t encodedLength(std::uint64_t contentsLength) {
  return contentsLength + 2 + (contentsLength >= 128 ? octetsToHold(contentsLength) : 0);
}

std::shared_ptr<NSData> joined(const NSData& a, const NSData& b) {
  std::vector<std::uint8_t> out;
  out.reserve(a.length() + b.length());
  out.insert(out.end(), a.bytes().begin(), a.bytes().end());
  out.insert(out.end(), b.bytes().begin(), b.bytes().end());
  return NSData::make(std::move(out));
}

// Text and the null marker are answered before the header-and-contents join because berContents
// has no branch for them and would raise. Lists and byte data take the join.
std::shared_ptr<NSData> berData(const NSObject& v) {
  if (auto* t = tagged(v)) return t->berData();
  if (auto* s = text(v)) return NSStringBasicEncodingRules::berData(*s);
  if (auto* n = null(v)) return NSNullBasicEncodingRules::berData(*n);
  return joined(*berHeader(v), *berContents(v));
}

std::shared_ptr<NSData> berHeader(const NSObject& v) {
  const std::uint8_t tag = berTag(v);
  return joined(NSData(std::vector<std::uint8_t>{tag}), *lengthStorageData(v));
}

// Tagged nodes are asked first here and in the other dispatchers, so their own operations take
// precedence over the category of a built-in kind.
std::uint8_t berTag(const NSObject& v) {
  if (auto* t = tagged(v)) return t->berTag();
  if (auto* s = text(v)) return NSStringBasicEncodingRules::berTag(*s);
  if (auto* d = bytes(v)) return NSDataBasicEncodingRules::berTag(*d);
  if (auto* a = list(v)) return NSArrayBasicEncodingRules::berTag(*a);
  if (auto* n = null(v)) return NSNullBasicEncodingRules::berTag(*n);
  raiseUnimplemented(v);
}

std::shared_ptr<NSData> berContents(const NSObject& v) {
  if (auto* t = tagged(v)) return t->berContents();
  if (auto* d = bytes(v)) return NSDataBasicEncodingRules::berContents(*d);
  if (auto* a = list(v)) return NSArrayBasicEncodingRules::berContents(*a);
  raiseUnimplemented(v);
}

std::uint64_t berContentsLengthBytes(const NSObject& v) {
  if (auto* t = tagged(v)) return t->berContentsLengthBytes();
  if (auto* s = text(v)) return NSStringBasicEncodingRules::berContentsLengthBytes(*s);
  if (auto* d = bytes(v)) return NSDataBasicEncodingRules::berContentsLengthBytes(*d);
  if (auto* a = list(v)) return NSArrayBasicEncodingRules::berContentsLengthBytes(*a);
  if (auto* n = null(v)) return NSNullBasicEncodingRules::berContentsLengthBytes(*n);
  raiseUnimplemented(v);
}

// Tagged nodes and the null marker report their own totals; the rest are computed from the
// contents length, without building the encoding here.
std::uint64_t berLengthBytes(const NSObject& v) {
  if (auto* t = tagged(v)) return t->berLengthBytes();
  if (auto* n = null(v)) return NSNullBasicEncodingRules::berLengthBytes(*n);
  return encodedLength(berContentsLengthBytes(v));
}

// This counts octets even when the short form applies: contents of 5 give 1, although
// encodedLength adds nothing extra for them.
std::uint64_t lengthBytesLog8(const NSObject& v) { return octetsToHold(berContentsLengthBytes(v)); }

std::shared_ptr<NSData> lengthStorageData(const NSObject& v) {
  if (auto* t = tagged(v)) return t->lengthStorageData();
  if (auto* n = null(v)) return NSNullBasicEncodingRules::lengthStorageData(*n);
  return lengthOctets(berContentsLengthBytes(v));
}

std::shared_ptr<NSData> zeroByteData(const NSObject&) { return NSData::make(std::vector<std::uint8_t>{0}); }

std::string berTagDescription(const NSObject& v) { return tagName(berTag(v)); }

// Lists, the null marker and unknown kinds get an empty string instead of the BER error, so
// describing a value does not fail on its kind.
std::string berContentsDescription(const NSObject& v) {
  if (auto* t = tagged(v)) return t->berContentsDescription();
  if (auto* s = text(v)) return NSStringBasicEncodingRules::berContentsDescription(*s);
  if (auto* d = bytes(v)) return NSDataBasicEncodingRules::berContentsDescription(*d);
  return "";
}

// Lists and tagged nodes choose their own visit; whatever remains is treated as a leaf, including
// kinds that berTag would reject.
void acceptBERVisitor(const NSObject& v, BERVisitor& visitor) {
  if (auto* t = tagged(v)) return t->acceptBERVisitor(visitor);
  if (auto* a = list(v)) return NSArrayBasicEncodingRules::acceptBERVisitor(*a, visitor);
  visitor.visitBERLeafNode(v);
}

Id berParse(const NSObject& v) {
  if (auto* d = bytes(v)) return NSDataBasicEncodingRules::berParse(*d);
  raiseUnimplemented(v);
}

Id berDecode(const NSObject& v) {
  if (auto* d = bytes(v)) return NSDataBasicEncodingRules::berDecode(*d);
  raiseUnimplemented(v);
}

}  // namespace NSObjectBasicEncodingRules
