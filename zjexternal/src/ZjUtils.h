#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Small helpers shared by the native layers. Strings are byte strings (UTF-8 where text).
namespace zjexternal {

// The calendar time in whole seconds since 1970-01-01 UTC (for time stamps, not intervals:
// intervals are measured on ZjClock): the current clock's calendar (ZjClock::calendarSeconds),
// so a program that owns the application's time moves it too.
int64_t currentTimeSeconds();

// Remove the leading / trailing run of spaces and tabs in place and return the same text.
// A text made only of spaces and tabs is left as it is.
std::string& trimLeft(std::string& text);
std::string& trimRight(std::string& text);
std::string& trim(std::string& text);

bool startsWith(const std::string& text, const std::string& prefix);

// The pieces between occurrences of separator, empty pieces left out. An empty separator
// gives the whole text as one piece (none for an empty text).
std::vector<std::string> splitString(const std::string& text, const std::string& separator);

// directory + "/" + name; no "/" when the directory is empty or ends in "/" or "\".
std::string appendPath(const std::string& directory, const std::string& name);

std::string longToString(int64_t value);
std::string intToString(int32_t value);
// The number read from the start of the text as a stream reads it (leading white space
// skipped, reading stops at the first character that cannot continue it); 0 when none.
int64_t stringToLong(const std::string& text);
// The default stream format: at most six significant digits (0.5, 1.23457e+06).
std::string doubleToString(double value);

// The first IPv4 address of a host name as dotted text; empty when it does not resolve to one.
std::string hostToIpString(const std::string& host);

// Two upper-case hexadecimal digits per byte; empty for no bytes.
std::string bytesToHexString(const unsigned char* bytes, int32_t length);

// The text for a value in a URL query or form body: every byte but RFC 3986's unreserved
// characters (letters, digits, "-", ".", "_", "~") as "%" and two upper-case hex digits. Digits,
// letters and hex come out unchanged. `keptMarks` names the marks kept besides ASCII letters and
// digits ("" escapes every other byte, as some services want).
std::string percentEncode(const std::string& value, std::string_view keptMarks = "-._~");

}  // namespace zjexternal
