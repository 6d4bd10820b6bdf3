// libFuzzer target: a multipart form's body as the sandbox reads it once it has come whole
// (outside input: any client's upload). The input's first line is the body's content type, the
// rest its body. Whatever the bytes, nothing crashes, and a form that reads has parts that are
// ranges of its body, in order, each kept with it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "sandbox/RecordedRequest.h"
#include "sandbox/RequestBody.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t lineEnd = std::min(bytes.find('\n'), bytes.size());
  const std::string_view type = bytes.substr(0, lineEnd);
  const sandbox::SharedBytes body(std::string(bytes.substr(std::min(lineEnd + 1, bytes.size()))));
  std::vector<sandbox::RecordedPart> parts;
  const bool read = sandbox::readFormParts(body, type, parts);
  if (!read && !parts.empty()) std::abort();
  const char* after = body.data();
  for (const sandbox::RecordedPart& part : parts) {
    if (part.body.data() != body.data() || part.content.data() < after ||
        part.content.data() + part.content.size() > body.data() + body.size())
      std::abort();
    after = part.content.data() + part.content.size();
  }
  return 0;
}
