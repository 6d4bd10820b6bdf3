#include "sandbox/ShownText.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>

namespace sandbox {

namespace {

// The length of the UTF-8 character at `i` (1 to 4), or 0 when the bytes there are none: a byte
// that starts no character, a character cut short, an overlong form, a surrogate, or anything
// above U+10FFFF.
std::size_t characterAt(std::string_view bytes, std::size_t i) {
  const auto byte = static_cast<unsigned char>(bytes[i]);
  std::size_t length = 0;
  if (byte < 0x80) return 1;
  if (byte >= 0xC2 && byte <= 0xDF) length = 2;
  else if (byte >= 0xE0 && byte <= 0xEF) length = 3;
  else if (byte >= 0xF0 && byte <= 0xF4) length = 4;
  if (length == 0 || i + length > bytes.size()) return 0;
  for (std::size_t k = 1; k < length; ++k)
    if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return 0;
  const auto second = static_cast<unsigned char>(bytes[i + 1]);
  if ((byte == 0xE0 && second < 0xA0) || (byte == 0xED && second >= 0xA0) || (byte == 0xF0 && second < 0x90) ||
      (byte == 0xF4 && second >= 0x90))
    return 0;
  return length;
}

// The "name=value" pairs of text[begin, end), each secret-named one's value masked.
std::string maskedPairs(std::string_view text, std::size_t begin, std::size_t end) {
  std::string out(text.substr(0, begin));
  for (std::size_t pair = begin; pair <= end;) {
    const std::size_t pairEnd = std::min(text.find('&', pair), end);
    const std::string_view piece = text.substr(pair, pairEnd - pair);
    const std::size_t equals = piece.find('=');
    if (equals != std::string_view::npos &&
        isSecretName(httplib::detail::decode_url(std::string(piece.substr(0, equals)), true))) {
      out.append(piece.substr(0, equals + 1));
      out += maskedSecret(piece.substr(equals + 1));
    } else {
      out.append(piece);
    }
    if (pairEnd == end) break;
    out += '&';
    pair = pairEnd + 1;
  }
  out.append(text.substr(end));
  return out;
}

// Where the JSON text (string) that starts with the quote at `at` ends: after its closing quote,
// or at the text's end when it is cut inside.
std::size_t endOfString(std::string_view text, std::size_t at) {
  for (std::size_t i = at + 1; i < text.size(); ++i) {
    if (text[i] == '\\') ++i;
    else if (text[i] == '"') return i + 1;
  }
  return text.size();
}

// Where the JSON value that starts at `at` (not a text) ends: a number or word at the first
// delimiter, an object or array after its closing bracket; the text's end when it is cut inside.
std::size_t endOfValue(std::string_view text, std::size_t at) {
  int depth = 0;
  for (std::size_t i = at; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      i = endOfString(text, i) - 1;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      if (depth == 0) return i;
      if (--depth == 0) return i + 1;
    } else if (depth == 0 && (c == ',' || std::isspace(static_cast<unsigned char>(c)))) {
      return i;
    }
  }
  return text.size();
}

std::size_t afterBlanks(std::string_view text, std::size_t i) {
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  return i;
}

}  // namespace

std::string maskedSecret(std::string_view value) {
  if (value.empty()) return {};
  std::size_t end = 0;
  for (int characters = 0; characters < 4 && end < value.size(); ++characters) end += std::max<std::size_t>(1, characterAt(value, end));
  return std::string(value.substr(0, end)) + "***";
}

bool isSecretName(std::string_view name) {
  auto sameLetter = [](char a, char b) { return (a >= 'A' && a <= 'Z' ? static_cast<char>(a + ('a' - 'A')) : a) == b; };
  for (std::string_view word : {"session", "sessen", "passw", "pwd", "token", "key", "secret"})
    if (std::search(name.begin(), name.end(), word.begin(), word.end(), sameLetter) != name.end()) return true;
  return false;
}

std::string maskedQuery(std::string_view urlOrTarget) {
  const std::size_t question = urlOrTarget.find('?');
  if (question == std::string_view::npos) return std::string(urlOrTarget);
  return maskedPairs(urlOrTarget, question + 1, std::min(urlOrTarget.find('#', question), urlOrTarget.size()));
}

std::string maskedForm(std::string_view form) { return maskedPairs(form, 0, form.size()); }

std::string maskedJsonText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '"') {
      out += text[i++];
      continue;
    }
    const std::size_t nameEnd = endOfString(text, i);
    const std::string_view name = text.substr(i + 1, nameEnd - i - 1);
    out.append(text.substr(i, nameEnd - i));
    i = nameEnd;
    // A member's name is a text with a colon after it.
    std::size_t at = afterBlanks(text, i);
    if (at >= text.size() || text[at] != ':' || !isSecretName(name)) continue;
    at = afterBlanks(text, at + 1);
    out.append(text.substr(i, at - i));
    i = at;
    if (i >= text.size()) break;
    if (text[i] == '"') {
      const std::size_t end = endOfString(text, i);
      const bool closed = end - i >= 2 && text[end - 1] == '"';
      out += '"';
      out += maskedSecret(text.substr(i + 1, end - i - 1 - (closed ? 1 : 0)));
      if (closed) out += '"';
      i = end;
    } else {
      const std::size_t end = endOfValue(text, i);
      out += maskedSecret(text.substr(i, end - i));
      i = end;
    }
  }
  return out;
}

std::string shownBytes(std::string_view bytes, std::size_t most) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string shown;
  const std::size_t end = std::min(bytes.size(), most);
  shown.reserve(end);
  for (std::size_t i = 0; i < end;) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      shown += bytes[i++];
      continue;
    }
    if (const std::size_t length = characterAt(bytes, i)) {
      if (i + length > end) break;
      shown.append(bytes.substr(i, length));
      i += length;
      continue;
    }
    const auto byte = static_cast<unsigned char>(bytes[i]);
    shown += "\\x";
    shown += kHex[byte >> 4];
    shown += kHex[byte & 0xF];
    ++i;
  }
  return shown;
}

}  // namespace sandbox
