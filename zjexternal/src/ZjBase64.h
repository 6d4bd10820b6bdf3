#pragma once
#include <string>

// Base64 through OpenSSL's Base64 filter (BIO chains), shared by the cipher and the crypto object.
namespace zjexternal {

enum class Base64Result { Ok, NoMemory, WriteFailed, FlushFailed };

// Writes the Base64 text of the bytes into out, with a line break after every 64 characters and
// one at the end (nothing for no bytes). out is changed only on success.
Base64Result base64EncodeLines(const std::string& bytes, std::string& out);

// Decodes Base64 text whose lines may be broken by "\n" or "\r\n" anywhere (as
// base64EncodeLines writes them, or not at all). False, with out empty, when the text is not
// Base64: a character outside the alphabet, a length that is not a multiple of 4 once the line
// breaks are out, or "=" anywhere but in the last two places.
bool base64DecodeLines(const std::string& text, std::string& out);

}  // namespace zjexternal
