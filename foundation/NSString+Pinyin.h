#pragma once
// Pinyin: Chinese text spelled in upper-case pinyin syllables without tones, the index letter of
// a text (A to Z, or '#'), the class of its first character, and an order for lists that mix
// punctuation, digits, Latin letters and Chinese the way a Chinese contact list sorts them.
//
// Texts are UTF-8; a missing (nil) text is passed as the empty one. Malformed UTF-8 is read
// without reading past the text: a malformed sequence is no character and adds nothing.
// The tables are constant data (foundation/PinyinTables.h); nothing is built at run time.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The syllable of a GB 2312 area code (row * 100 + column, each 1 to 94): level 1 (1601 to
// 5589) by its pinyin runs, level 2 (5601 to 8794) by its table; the empty text for any code
// without one (punctuation rows 1 to 15, 5590 to 5600, rows 88 to 94, level-2 characters the
// reading list has no syllable for).
std::string_view pinyinSyllableForGBCode(unsigned int code);

namespace NSStringPinyin {

// The text spelled in pinyin, read in its GB 18030 form: a byte below 0x80 as itself, lowered
// by 32 above 95 (so a to z become A to Z, and ` { | } ~ DEL become @ [ \ ] ^ _); a two-byte
// character of bytes 0xA1 and above as the syllable of its area code; anything else (full-width
// forms without a syllable, four-byte forms, characters outside GB 2312) adds nothing.
// Nullopt for the empty text.
std::optional<std::string> pinyinStringFromChinise(std::string_view s);

// 'A' to 'Z' for a text starting with a Latin letter or with a character from U+4E00 to U+9FA5
// that has a reading (the upper-case initial of its pinyin); '#' for anything else.
char firstLetter(std::string_view s);

// The class of the text's first character, in sort order: 0 ASCII punctuation and space, 1 ASCII
// digits, 2 ASCII letters, 3 U+4E00 to U+9FA6, 4 anything else and the empty text.
std::int32_t StringStartWithWhat(std::string_view s);

// -1 when a sorts before b, 0 when they sort together, 1 when a sorts after b; a strict weak
// order, suited to sorting. By the class of the first characters first; within classes 0 to 2 by
// the first characters (letters without regard to case, then capitals first; digits and
// punctuation by code point), then by the remainders in the same way (an empty remainder being
// of class 4); within classes 3 and 4 by the pinyin texts, byte by byte, the empty text first.
// As an empty remainder is of class 4, a text sorts after the texts that extend it by
// punctuation, digits, letters or Chinese: "ab" and "a1" sort before "a".
std::int32_t compare_with_english_and_number_and_hanzi(std::string_view a, std::string_view b);

}  // namespace NSStringPinyin
