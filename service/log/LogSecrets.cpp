/*
 * Hides the values of secrets in text bound for a log. The scan in maskSecretsInText walks the
 * text once from left to right, takes each run of name characters as a whole and asks isSecretName
 * about it. The value behind a secret name goes through maskedSecret; everything else is copied as
 * it stands. No state is kept between calls.
 */
#include "service/log/LogSecrets.h"

#include <algorithm>
#include <cctype>

#include "platform/core/Text.h"

namespace service::log {
namespace {
bool isNameChar(unsigned char c) { return std::isalnum(c) || c == '_' || c == '-'; }
bool endsValue(unsigned char c) {
  return std::isspace(c) || c == '&' || c == ';' || c == ',' || c == '}' || c == ')' || c == ']' || c == '"' ||
         c == '\'';
}
std::size_t skipBlanks(const std::string& s, std::size_t i) {
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return i;
}
}  // namespace

std::string maskedSecret(const std::string& value) {
  if (value.empty()) return value;
  // Valid text is cut by UTF-16 units, because four raw bytes could end in the middle of a
  // multi-byte character.
  std::string head = platform::text::isValidUtf8(value) ? platform::text::utf16Substring(value, 0, 4)
                                                        : value.substr(0, 4);
  return head + "***";
}

bool isSecretName(std::string_view name) {
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const char* word : {"session", "sessen", "passw", "pwd", "token", "secret"})
    if (lower.find(word) != std::string::npos) return true;
  return lower.size() >= 3 && lower.compare(lower.size() - 3, 3, "key") == 0;
}

std::string maskSecretsInText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!isNameChar(c) || (i > 0 && isNameChar(static_cast<unsigned char>(text[i - 1])))) {
      out += text[i++];
      continue;
    }
    std::size_t end = i;
    while (end < n && isNameChar(static_cast<unsigned char>(text[end]))) ++end;
    out.append(text, i, end - i);
    if (!isSecretName(std::string_view(text).substr(i, end - i))) {
      i = end;
      continue;
    }
    // A name, an optional closing quote, "=" or ":", then the value (quoted or bare).
    std::size_t k = end;
    if (k < n && text[k] == '"') ++k;
    k = skipBlanks(text, k);
    if (k >= n || (text[k] != '=' && text[k] != ':')) {
      // The scan goes back to the end of the name, not to k, so that a quote or blanks passed
      // while looking ahead are still copied.
      i = end;
      continue;
    }
    k = skipBlanks(text, k + 1);
    const bool quoted = k < n && text[k] == '"';
    if (quoted) ++k;
    const std::size_t valueStart = k;
    // Inside quotes a backslash takes the next character with it, so an escaped quote does not end
    // the value.
    if (quoted) {
      while (k < n && text[k] != '"') k += (text[k] == '\\' && k + 1 < n) ? 2 : 1;
      k = std::min(k, n);
    } else {
      while (k < n && !endsValue(static_cast<unsigned char>(text[k]))) ++k;
    }
    // For "token = abcdef;" this copies " = ", the next line adds "abcd***", and the scan goes on
    // at ";".
    out.append(text, end, valueStart - end);
    out += maskedSecret(text.substr(valueStart, k - valueStart));
    i = k;
  }
  return out;
}

}  // namespace service::log
