#pragma once
// Base64 texts and what a strict reader makes of them (padding only at the end, at most two
// "=", the length a multiple of four), for the two readers of reported receipts: the client's
// store receipt and the sandbox's receipt service, each with its own code.
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct Base64Row {
  std::string text;
  std::optional<std::string> bytes;  // nullopt: refused
};

inline const std::vector<Base64Row>& base64Rows() {
  static const std::vector<Base64Row> rows = {
      {"QQ==", "A"},
      {"QUI=", "AB"},
      {"QUJD", "ABC"},
      {"QUJDRA==", "ABCD"},
      {"AAA=", std::string(2, '\0')},
      {"+/+/", "\xfb\xff\xbf"},
      {"", std::nullopt},
      {"====", std::nullopt},      // padding alone
      {"A===", std::nullopt},      // three "="
      {"AA=A", std::nullopt},      // "=" before a digit
      {"=AAA", std::nullopt},
      {"AAAA====", std::nullopt},  // a block of padding alone
      {"QQ==QQ==", std::nullopt},  // padding inside
      {"QQ=", std::nullopt},       // length not a multiple of four
      {"QQ", std::nullopt},
      {"QQ=\n", std::nullopt},
      {"Q-_=", std::nullopt},      // the URL alphabet
  };
  return rows;
}

}  // namespace testsupport
