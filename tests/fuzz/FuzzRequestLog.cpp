// libFuzzer target: what the console reads from the sandbox's control path and shows (outside
// input to it): a line of the request log, and its bytes as text (the masks have a fuzzer of
// their own, FuzzSecretMask.cpp). Whatever the bytes, nothing crashes; a line that reads writes
// back to a line that reads the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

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
  (void)sandbox::shownBytes(bytes, size / 2);
  return 0;
}
