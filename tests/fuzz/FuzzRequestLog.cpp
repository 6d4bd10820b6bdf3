// libFuzzer target: what the console reads from the sandbox's control path and shows (outside
// input to it): a line of the request log, and its bytes as text (the masks have a fuzzer of
// their own, FuzzSecretMask.cpp). Whatever the bytes, nothing crashes; a line that reads writes
// back to a line that reads the same; bytes shown as text hold no control character, on one line
// each backslash starts an escape, and a cut of them ends between characters and escapes.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "sandbox/RequestLogLine.h"
#include "sandbox/ShownText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  sandbox::RequestLogLine line;
  if (sandbox::RequestLogLine::read(bytes, line)) {
    std::string written;
    sandbox::RequestLogLine::write(written, line.listener, line.method, line.target, line.bodyBytes, line.status,
                                   line.answer, line.fields, line.serial, line.time, line.fieldsLeftOut);
    sandbox::RequestLogLine again;
    if (written.empty() || written.back() != '\n' ||
        !sandbox::RequestLogLine::read(std::string_view(written).substr(0, written.size() - 1), again))
      std::abort();
    if (again.listener != line.listener || again.method != line.method || again.target != line.target ||
        again.bodyBytes != line.bodyBytes || again.status != line.status || again.answer != line.answer ||
        again.fields != line.fields || again.serial != line.serial || again.fieldsLeftOut != line.fieldsLeftOut)
      std::abort();
  }
  // Shown, the bytes hold no control character (on one line not even a line end), and a cut ends
  // within its bound, between characters and escapes.
  const std::string shown = sandbox::shownBytes(bytes, size / 2), lines = sandbox::shownLines(bytes);
  const std::pair<std::string_view, bool> texts[] = {{shown, false}, {lines, true}};  // with line ends
  for (const auto& [text, lineEnds] : texts) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
      const auto third = i + 2 < text.size() ? static_cast<unsigned char>(text[i + 2]) : 0;
      if ((c < 0x20 && !(c == '\n' && lineEnds)) || c == 0x7F || (c == 0xC2 && next >= 0x80 && next < 0xA0) ||
          (c == 0xE2 && ((next == 0x80 && third >= 0xAA && third <= 0xAE) || (next == 0x81 && third >= 0xA6 && third <= 0xA9))))
        std::abort();
    }
  }
  // On one line every backslash starts an escape ("\\", "\xNN", "\uNNNN"), so that no text shows
  // as an escape of another.
  std::string insideAnEscape(shown.size() + 1, '\0');
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] != '\\') continue;
    const char kind = i + 1 < shown.size() ? shown[i + 1] : 0;
    const std::size_t length = kind == '\\' ? 2 : kind == 'x' ? 4 : kind == 'u' ? 6 : 0;
    if (length == 0 || i + length > shown.size()) std::abort();
    for (std::size_t k = i + 2; k < i + length; ++k)
      if (!std::isxdigit(static_cast<unsigned char>(shown[k]))) std::abort();
    for (std::size_t k = i + 1; k < i + length; ++k) insideAnEscape[k] = 1;
    i += length - 1;
  }
  const std::size_t cut = sandbox::shownCut(shown, size / 3);
  if (cut > shown.size() || (cut > size / 3 && cut != shown.size()) ||
      (cut < shown.size() && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80) || insideAnEscape[cut])
    std::abort();
  return 0;
}
