/*
 * Encodes text as a header joined to its bytes, with UTF-8 as the default encoding. The length and
 * data functions convert through one helper, so text that cannot be converted raises the BER error
 * before any result is returned.
 */
#include "foundation/NSString+BasicEncodingRules.h"

#include "foundation/NSObject+BasicEncodingRules.h"

namespace NSStringBasicEncodingRules {

namespace {
std::string encoded(const NSString& text, NSStringEncoding encoding) {
  auto bytes = platform::text::encode(text.str(), encoding);
  // The dereference below needs a value, so raiseBERError must not return to this point.
  if (!bytes) NSObjectBasicEncodingRules::raiseBERError();
  return *bytes;
}
}  // namespace

std::uint8_t berTag(const NSString&) { return 0x0C; }

std::uint64_t berContentsLengthBytes(const NSString& text) {
  return berContentsLengthBytesUsingEncoding(text, NSStringEncoding::UTF8);
}

std::uint64_t berContentsLengthBytesUsingEncoding(const NSString& text, NSStringEncoding encoding) {
  return encoded(text, encoding).size();
}

std::shared_ptr<NSData> berData(const NSString& text) { return berDataUsingEncoding(text, NSStringEncoding::UTF8); }

std::shared_ptr<NSData> berDataUsingEncoding(const NSString& text, NSStringEncoding encoding) {
  const std::string contents = encoded(text, encoding);
  return NSObjectBasicEncodingRules::joined(*NSObjectBasicEncodingRules::berHeader(text), NSData(contents));
}

std::string berContentsDescription(const NSString& text) { return text.str(); }

}  // namespace NSStringBasicEncodingRules
