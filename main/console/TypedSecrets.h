#pragma once
// The secrets the console was typed, kept for the rest of the run, so that no text it prints shows
// one in the clear however long after the line that typed it:
//
//   - the values of the secrets of each line it ran (ReadLine::secretValues), in each form its
//     command may print them, each as the line's echo shows it ("token=abcdef123456" typed, a
//     field that shows it later reads "token=abcd***");
//   - each text typed into a secure field, which is a secret wherever it stands as a word: in what
//     the console prints, in a later line's echo and in what a history keeps of such a line
//     ("tap Pass-1234" is echoed and kept as "tap Pass***"). It is masked by the rule of
//     masking/Secrets.h: its first 4 characters, then "***".
//
// A secret is masked only where it stands as a whole word: never inside a longer run of letters or
// digits, so that a short password ("123") leaves "portal#1234" as it is; and never in the
// console's own words (the parts of a text a caller spares: "ok" in "ok: ...", a point a line gave),
// so that a short password ("ok") leaves the console's vocabulary as it is. Where a text from
// outside shows a secret with escapes (a backslash as "\\": sandbox/ShownText.h), the secret so
// shown is masked too.
//
//   TypedSecrets secrets;
//   secrets.keepSecureText("Pass-1234");
//   secrets.masked("error: nothing to tap matches \"Pass-1234\"")  // ... "Pass***"
//   secrets.masked("portal#Pass-12345")                             // as it is
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "main/console/CommandReader.h"

namespace velnoria {

class TypedSecrets {
 public:
  // Keeps the values of the secrets of a line run, as ReadLine::secretValues gives them.
  void keep(const std::vector<QuotedSecret>& values);
  // Keeps a text typed into a secure field (none when empty).
  void keepSecureText(const std::string& text);
  bool empty() const { return secrets_.empty(); }

  // Parts of a text, [begin, end), that are the console's own words: a secret that stands wholly
  // inside one is left as it is ("ok" in "ok: tapped", "123" in a point "123,300" that a line gave).
  using Spared = std::vector<std::pair<std::size_t, std::size_t>>;

  // The text with every kept secret masked where it stands as a whole word, but in `spared`.
  std::string masked(std::string_view text, const Spared& spared = {}) const { return maskedWith(text, false, spared); }
  // The same for the texts typed into secure fields alone (what a history keeps of a line: a line
  // recalled runs as it ran, but for those).
  std::string maskedSecureTexts(std::string_view text, const Spared& spared = {}) const {
    return maskedWith(text, true, spared);
  }

  // Where a kept secret stands as a whole word in a text, and how it shows masked.
  struct Place {
    std::size_t begin, end;
    const std::string* shown;
  };
  // Those places, in the order of the text; a longer secret, found first, holds its place.
  std::vector<Place> places(std::string_view text, bool secureOnly = false) const;

 private:
  struct Secret {
    std::string typed, shown;
    bool secure = false;
  };
  // Keeps a secret, and the form a text from outside shows it in where that differs.
  void add(Secret secret);
  void addOne(Secret secret);
  std::string maskedWith(std::string_view text, bool secureOnly, const Spared& spared) const;

  std::vector<Secret> secrets_;  // the longest first: a secret inside a longer one is masked with it
};

// Whether the `length` bytes at `at` of a text stand there as a whole word: neither the character
// before them nor the one after them continues a run of letters or digits they start or end.
bool standsAsWord(std::string_view text, std::size_t at, std::size_t length);

}  // namespace velnoria
