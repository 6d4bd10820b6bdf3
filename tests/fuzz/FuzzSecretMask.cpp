// libFuzzer target: the masking of secrets (masking/Secrets.h), which every text the console and
// the application's log show goes through, whatever its bytes. Nothing crashes; judging names
// once changes nothing; and a secret written as a pair between blanks never shows, whatever text
// stands around it (inside a JSON string, an element, a quoted value, cut anywhere).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "masking/Secrets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string masked = masking::maskedText(bytes);
  masking::SecretNames names;
  if (names.maskedText(bytes) != masked || names.maskedText(bytes) != masked) std::abort();
  (void)masking::maskedSecret(bytes);
  (void)masking::maskedValue(bytes, bytes);
  if (names.isSecret(bytes) != masking::isSecretName(bytes)) std::abort();

  static const std::string kSecret = "Q7f3Vx9Kp2Zw8Rt4";
  if (bytes.find(kSecret) == std::string_view::npos) {
    for (const char* name : {"token", "sessionID", "pass%77ord"}) {
      const std::string text = std::string(bytes) + " " + name + "=" + kSecret + " " + std::string(bytes);
      if (masking::maskedText(text).find(kSecret) != std::string::npos) std::abort();
    }
  }
  return 0;
}
