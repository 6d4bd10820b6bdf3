#pragma once
// The texts the console composes to print, marked for what each part is: its own words, a text
// that came from outside it, and the rest.
//
//   - Its own words (ownWords): the result word, a command's name, the fixed words of an answer
//     and what it composes or reads as a number or a name (a point, seconds, a count, "@N", a
//     class name, a frame, a date). A secret typed earlier that stands there as a word is printed
//     as it is: the console's vocabulary is no secret, whatever the user typed.
//   - A text from outside (outsideText, outsideLines): a screen's text, a toast, an alert, an
//     answer of the application's. Every secret masked; its control characters and backslashes
//     show as escapes (sandbox/ShownText.h), so that nothing in it passes for the console's own
//     lines; on one line its line ends too, and of a text of several lines each line after the
//     first is printed indented under where the text began.
//   - The rest (a quote of the line typed, a sandbox's answer, an answer the console was given):
//     every secret masked.
//
// The marks are control characters: two around the console's own words, and one before a text
// from outside with its length, so that the text is carried as it came, whatever bytes it holds,
// and its secrets are found in it before it is shown. printedText takes them out as it prints,
// and withoutMarks where a text is kept as composed.
//
//   console.ok(ownWords("tapped " + className + " at ") + ownWords(point));
//   record.show(ownWords("toast: ") + outsideLines(toast->text()) + "\n");
#include <string>
#include <string_view>
#include <vector>

#include "main/console/CommandReader.h"
#include "main/console/TypedSecrets.h"

namespace velnoria {

// The console's own words: printed as they are, but for a secret of the line now run.
std::string ownWords(std::string_view words);
// A text from outside that stands on one line (a field, a label's text, a quote): masked, its line
// ends shown as \x0A, its other control characters and its backslashes as escapes.
std::string outsideText(std::string_view text);
// A text from outside of several lines by design (a toast's, an alert's): each line as
// outsideText shows it, each after the first printed indented under where the text began.
std::string outsideLines(std::string_view text);
// The text as composed, without its marks.
std::string withoutMarks(std::string_view text);

// The text as the console prints it: without its marks; each part of the line now run that holds
// a secret masked as the line's echo shows it (`lineSecrets`, wherever it stands), and every secret
// typed earlier masked where it stands as a word but in the console's own words; an outside text's
// later lines indented under its first; every control character but the line end as its escape.
std::string printedText(std::string_view text, const std::vector<QuotedSecret>& lineSecrets, const TypedSecrets& typed);

}  // namespace velnoria
