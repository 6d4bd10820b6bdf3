/*
 * Checks a BER encoder, parser and printer against octets written out by hand. Values go through
 * `berData` to octets, and octets come back two ways: `berParse` keeps tags and positions in
 * tagged nodes, while `berDecode` reduces them to plain lists, data and text. Failures in either
 * direction are expected as one and the same exception, which `raisesBERError` recognises. The
 * tests share only the small helpers at the top and keep no state between them, so they can run in
 * any order.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/BERVisitor.h"
#include "foundation/BerTaggedObject.h"
#include "foundation/NSData+BasicEncodingRules.h"
#include "foundation/NSData+X.h"
#include "foundation/NSObject+BasicEncodingRules.h"

namespace ber = NSObjectBasicEncodingRules;

namespace {

// Gives lower-case digits, so expected texts compared with it must be lower case too; the print
// visitor's digits are upper case.
std::string hex(const NSData& data) { return NSDataX::hexStringValue(data); }

// Bytes of a hexadecimal text with blanks.
std::vector<std::uint8_t> bytesOf(std::string text) {
  // `text` is a copy, so the blanks that make the samples readable can be erased in place before
  // the digits are paired.
  std::erase(text, ' ');
  return NSDataX::dataWithHexStringValue(text)->bytes();
}

// Exactly sized data, so a read past its end is one past the allocation.
std::shared_ptr<NSData> octets(const std::vector<std::uint8_t>& bytes) {
  return NSData::make(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

std::shared_ptr<NSData> repeated(std::uint8_t byte, std::size_t count) {
  return NSData::make(std::vector<std::uint8_t>(count, byte));
}

// `pair` is the two digits of one octet, so the same `count` given here and to `repeated`
// describes equal contents.
std::string repeatedHex(const std::string& pair, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += pair;
  return out;
}

// Whether `step` raises the BER error.
bool raisesBERError(const std::function<void()>& step) {
  try {
    step();
  } catch (const NSException& e) {
    // Both name and reason must match: another NSException gives false, and an exception of
    // another type passes through to the test.
    return e.name() == ber::kBERErrorName && e.reason() == ber::kBERErrorReason;
  }
  return false;
}

// `depth` lists, each holding the next, the innermost holding null.
std::vector<std::uint8_t> nestedLists(int depth) {
  std::vector<std::uint8_t> out{0x05, 0x00};
  for (int i = 0; i < depth; ++i) {
    // The length is taken before the header goes in, because it counts only what the new list will
    // hold. From 05 00, depth 1 gives 30 02 05 00 and depth 2 gives 30 04 30 02 05 00.
    auto header = ber::lengthOctets(out.size())->bytes();
    header.insert(header.begin(), 0x30);
    out.insert(out.begin(), header.begin(), header.end());
  }
  return out;
}

// The data cases sit on the edges of the length form: 127 octets still fit the single length octet
// 7f, 128 need 81 80, and 256 need 82 01 00. Plain data is written under tag 02 and plain text
// under 0c; a tagged node brings its own tag.
TEST(BERCodec, EncodesValuesAndTaggedNodes) {
  auto list = [](std::vector<Id> items) { return NSMutableArray::make(std::move(items)); };
  struct Case {
    const char* what;
    Id value;
    std::string octets;
  } cases[] = {
      {"text", NSString::make("abc"), "0c03616263"},
      {"text in UTF-8", NSString::make("加"), "0c03e58aa0"},
      {"null", NSNull::null(), "0500"},
      {"empty list", list({}), "3000"},
      {"data as it is", octets({0x01, 0x00, 0x01}), "0203010001"},
      {"data of 127 octets", repeated(0xab, 127), "027f" + repeatedHex("ab", 127)},
      {"data of 128 octets", repeated(0xab, 128), "028180" + repeatedHex("ab", 128)},
      {"data of 256 octets", repeated(0xcd, 256), "02820100" + repeatedHex("cd", 256)},
      {"nested lists", list({list({NSNull::null()})}), "3004" "3002" "0500"},
      {"a list of each", list({NSString::make("A"), octets({5}), NSNull::null()}), "3008" "0c0141" "020105" "0500"},
      {"tagged string", std::make_shared<BerTaggedString>(0x13, NSString::make("ab")), "13026162"},
      {"IA5 string", std::make_shared<BerTaggedString>(0x16, NSString::make("ab")), "16026162"},
      {"tagged data", std::make_shared<BerTaggedData>(0x04, NSData::make("hi")), "04026869"},
      {"tagged collection", std::make_shared<BerTaggedCollection>(0xA0, list({octets({5})})), "a003020105"},
      {"tagged node around a list", std::make_shared<BerTaggedCollection>(0x31, list({})), "3100"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto encoded = ber::berData(*c.value);
    EXPECT_EQ(hex(*encoded), c.octets);
    // The computed length covers tag, length octets and contents, so "abc" counts 5 and not 3. It
    // must agree with what the encoder really writes.
    EXPECT_EQ(ber::berLengthBytes(*c.value), encoded->length());
    // The expected text is cut to the header's own size, which checks that the header is a prefix
    // of the encoding without listing each header apart.
    EXPECT_EQ(hex(*ber::berHeader(*c.value)), c.octets.substr(0, hex(*ber::berHeader(*c.value)).size()));
  }
  // This counts the octets needed to hold the contents' length: 256 is 0x0100 and takes two, while
  // 0 takes none.
  EXPECT_EQ(ber::lengthBytesLog8(*repeated(0, 256)), 2u);
  EXPECT_EQ(ber::lengthBytesLog8(*repeated(0, 0)), 0u);
  EXPECT_EQ(hex(*ber::zeroByteData(*NSNull::null())), "00");
  EXPECT_EQ(ber::berTagDescription(*list({})), "SEQ_CONSTR");
  EXPECT_EQ(ber::tagName(0x1F), "USE_LONG_FORM");
  EXPECT_EQ(ber::tagName(0x32), "UNKNOWN");
}

// The steps are stored as functions and run one by one in the loop below, so an exception from one
// does not keep the others from being tried.
TEST(BERCodec, WhatCannotBeEncodedRaises) {
  const std::vector<std::pair<const char*, std::function<void()>>> cases = {
      {"a number", [] { ber::berData(*NSNumber::make(1)); }},
      {"a dictionary in a list", [] { ber::berData(*NSArray::make({NSDictionary::make()})); }},
      {"nil in a list", [] { ber::berData(*NSArray::make({nullptr})); }},
      {"a plain tagged node", [] { ber::berData(BerTaggedObject(0x04, NSData::make("x"))); }},
      {"a tagged node without a value", [] { ber::berData(BerTaggedObject(0x04, nullptr)); }},
      {"an IA5 string that is not ASCII", [] { ber::berData(BerTaggedString(0x16, NSString::make("é"))); }},
      {"decoding a text", [] { ber::berParse(*NSString::make("30")); }},
      {"the abstract visitor", [] {
         // The base visitor does not handle a text itself; visiting with it raises the same error
         // as a value that has no encoding.
         BERVisitor visitor;
         ber::acceptBERVisitor(*NSString::make("a"), visitor);
       }},
  };
  for (const auto& [what, step] : cases) EXPECT_TRUE(raisesBERError(step)) << what;
  // The same "é" passes under tag 0x0C as c3 a9, which shows that the refusal above hangs on tag
  // 0x16 and not on the text.
  EXPECT_EQ(hex(*ber::berData(BerTaggedString(0x0C, NSString::make("é")))), "0c02c3a9") << "UTF-8 under other tags";
}

TEST(BERCodec, DecodesIntoTaggedNodesAndPlainValues) {
  // Offsets used below: the list's tag is at 0, the integer fills 2 to 4 and the text 5 to 7.
  const auto sample = octets(bytesOf("30 06 02 01 05 0C 01 41"));
  auto tree = NSDataBasicEncodingRules::berParse(*sample);
  auto collection = std::dynamic_pointer_cast<BerTaggedCollection>(tree);
  ASSERT_TRUE(collection);
  EXPECT_EQ(collection->berTagValue(), 0x30);
  EXPECT_EQ(collection->start(), 0u);
  // `end` is the index of the element's last octet, not one past it: eight octets end at 7.
  EXPECT_EQ(collection->end(), 7u);
  auto data = cast<BerTaggedData>(collection->objectAtIndex(0));
  auto text = cast<BerTaggedString>(collection->objectAtIndex(1));
  ASSERT_TRUE(data && text);
  EXPECT_EQ(std::make_tuple(data->berTagValue(), data->start(), data->end()), std::make_tuple(0x02, 2u, 4u));
  EXPECT_EQ(std::make_tuple(text->berTagValue(), text->start(), text->end()), std::make_tuple(0x0C, 5u, 7u));
  EXPECT_EQ(tree->description(), "<SEQ_CONSTR (<INTEGER <05>>, UTF8_STR\"A\")>");
  // The second parse builds a separate tree, so equality has to come from the contents and not
  // from identity.
  EXPECT_TRUE(tree->isEqual(NSDataBasicEncodingRules::berParse(*sample).get()));
  EXPECT_EQ(hex(*ber::berData(*tree)), hex(*sample)) << "a parsed tree encodes as it was";

  struct Case {
    const char* what;
    std::string input;
    std::string decoded;  // the description of berDecode's result
  } cases[] = {
      {"the sample", "30 06 02 01 05 0C 01 41", "(<05>, A)"},
      {"nested lists, null as empty data", "30 04 30 02 05 00", "((<>))"},
      {"a tagged string", "13 02 61 62", "ab"},
      {"a long length", "04 81 81" + repeatedHex("ab", 129), NSData(std::vector<std::uint8_t>(129, 0xab)).description()},
      {"a two-octet length", "02 82 01 00" + repeatedHex("00", 256), NSData(std::vector<std::uint8_t>(256, 0)).description()},
      {"a non-minimal length", "0C 82 00 01 41", "A"},
      {"a set in a context tag", "A0 06 31 04 0C 02 68 69", "((hi))"},
      {"trailing octets are not read", "02 01 07 FF FF", "<07>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Decoding drops the tags, so a set or a context tag comes back as a list just like 30, and
    // null becomes empty data.
    auto decoded = NSDataBasicEncodingRules::berDecode(*octets(bytesOf(c.input)));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->description(), c.decoded);
  }
  auto decoded = cast<NSMutableArray>(NSDataBasicEncodingRules::berDecode(*sample));
  ASSERT_TRUE(decoded) << "plain mutable lists";
  EXPECT_TRUE(cast<NSData>(decoded->objectAtIndex(0)));
  EXPECT_TRUE(cast<NSString>(decoded->objectAtIndex(1)));
  // FF FE is not valid UTF-8. Parsing still returns a node, with a null string, so callers must
  // check `string()` before using it.
  auto invalid = NSDataBasicEncodingRules::berParse(*octets(bytesOf("0C 02 FF FE")));
  ASSERT_TRUE(cast<BerTaggedString>(invalid));
  EXPECT_FALSE(cast<BerTaggedString>(invalid)->string()) << "contents that are not UTF-8 give no text";
}

// Each case must end in the BER error and not in a partial result. The two huge lengths also guard
// the bounds arithmetic: adding 2^64 - 1 to a position would wrap round and seem to fit. Ten
// thousand lists check that depth is limited while descending.
TEST(BERCodec, MalformedInputRaisesWithoutReadingPastIt) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> input;
  } cases[] = {
      {"empty input", {}},
      {"a tag alone", bytesOf("30")},
      {"truncated contents", bytesOf("30 06 02 01 05 0C 01")},
      {"a length past the end", bytesOf("02 05 01 02")},
      {"an element past its list", bytesOf("30 03 02 05 01 02 03 04 05")},
      {"length octets cut short", bytesOf("02 82 01")},
      {"nine length octets", bytesOf("02 89 00 00 00 00 00 00 00 00 01 00")},
      {"a length of 2^64 - 1", bytesOf("02 88 FF FF FF FF FF FF FF FF 00")},
      {"the indefinite length", bytesOf("30 80 02 01 05 00 00")},
      {"REAL", bytesOf("09 01 00")},
      {"an unknown tag inside a list", bytesOf("30 03 32 01 00")},
      {"65 nested lists", nestedLists(NSDataBasicEncodingRules::kMaxDepth + 1)},
      {"ten thousand nested lists", nestedLists(10000)},
      {"an invalid text in a list, reduced", bytesOf("30 04 0C 02 FF FE")},
  };
  for (const auto& c : cases) {
    const auto data = octets(c.input);
    EXPECT_TRUE(raisesBERError([&] { NSDataBasicEncodingRules::berDecode(*data); })) << c.what;
  }
  // Exactly `kMaxDepth` lists parse, while one more raises in the table above, which pins the
  // limit from both sides.
  EXPECT_TRUE(NSDataBasicEncodingRules::berParse(*octets(nestedLists(NSDataBasicEncodingRules::kMaxDepth))))
      << "the deepest nesting allowed";
  // These are the octets of the table's last case: the failure there comes from reducing the tree,
  // where the missing text would have to go into a plain list.
  EXPECT_TRUE(NSDataBasicEncodingRules::berParse(*octets(bytesOf("30 04 0C 02 FF FE")))) << "parsing alone keeps it";

  // The readers of one element keep to the window they are given.
  const auto sample = octets(bytesOf("30 06 02 01 05 0C 01 41"));
  // The position goes in at the tag and comes out at the first contents octet: from 2, past tag 02
  // and length 01, to 4.
  std::uint64_t position = 2;
  EXPECT_EQ(NSDataBasicEncodingRules::berDecodeSizeAt(*sample, &position), 1u);
  EXPECT_EQ(position, 4u);
  EXPECT_EQ(hex(*NSDataBasicEncodingRules::berDecodeAsDataFromTo(*sample, 2, 4)), "05");
  EXPECT_EQ(NSDataBasicEncodingRules::berDecodeAsStringFromTo(*sample, 5, 7)->str(), "A");
  // The window's end is inclusive, so 2 to 3 holds only the tag and length and leaves out the
  // contents octet at 4.
  EXPECT_TRUE(raisesBERError([&] { NSDataBasicEncodingRules::berDecodeAsDataFromTo(*sample, 2, 3); }));
  // Index 8 is one past the sample's last octet, so the window itself is refused although the
  // element at 5 would fit.
  EXPECT_TRUE(raisesBERError([&] { NSDataBasicEncodingRules::berDecodeFromStartToIterator(*sample, 5, 8, nullptr); }));
  // The list's header claims octets up to 7; a window ending at 6 must raise even though the data
  // goes on.
  EXPECT_TRUE(raisesBERError([&] { NSDataBasicEncodingRules::berDecodeAsCollectionFromTo(*sample, nullptr, 0, 6); }));
}

TEST(BERCodec, PrintVisitor) {
  // Each call has a printer of its own, so no text or indentation carries over from the tree
  // before.
  auto print = [](const NSObject& tree) {
    BERPrintVisitor printer;
    ber::acceptBERVisitor(tree, printer);
    return printer.string();
  };
  EXPECT_EQ(print(*NSArray::make({octets({0x01, 0x00, 0x01}), octets({0x03})})),
            "SEQ_CONSTR ( INTEGER 010001, INTEGER 03 )");
  // More than 20 octets: one element a line; a short list inside stays on its line.
  std::vector<std::uint8_t> sixteen;
  // These 16 octets bring the outer list's contents to 30 (18 + 5 + 7), over the limit, while the
  // inner list takes 5 and stays on one line.
  for (int i = 0; i < 16; ++i) sixteen.push_back(static_cast<std::uint8_t>(i));
  EXPECT_EQ(print(*NSArray::make({octets(sixteen), NSArray::make({octets({1})}), NSString::make("hello")})),
            "SEQ_CONSTR ( \n"
            "    INTEGER 000102030405060708090A0B0C0D0E0F\n"
            "    SEQ_CONSTR ( INTEGER 01 )\n"
            "    UTF8_STR hello )");
  // A description of more than 80 characters goes below its tag, cut after character 80.
  const auto fifty = repeated(0xab, 50);
  const std::string digits = repeatedHex("AB", 50);
  // Characters are counted from 0, so the cut after character 80 leaves 81 digits on the first
  // line and the other 19 of the 100 on the second.
  EXPECT_EQ(print(*fifty), "INTEGER \n    " + digits.substr(0, 81) + "\n    " + digits.substr(81));
  // Inside a list the digits move four blanks further in but are cut at the same place:
  // indentation does not count towards the width.
  EXPECT_EQ(print(*NSArray::make({fifty})),
            "SEQ_CONSTR ( \n    INTEGER \n        " + digits.substr(0, 81) + "\n        " + digits.substr(81) + " )");
  // A parsed node prints under the tag it was read with, here A0 as bare digits, and at 7 octets
  // in all it stays on one line.
  EXPECT_EQ(print(*NSDataBasicEncodingRules::berParse(*octets(bytesOf("A0 05 13 03 61 62 63")))),
            "A0 ( PRINTABLE_STR abc )");
}

}  // namespace
