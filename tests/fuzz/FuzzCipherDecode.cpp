// libFuzzer target: the cipher's decoding path over outside input (stored and received
// encrypted texts). Whatever the bytes, decoding returns (an empty text when they do not
// decrypt) and never throws.
#include <cstddef>
#include <cstdint>
#include <string>

#include "zjexternal/src/Cipher.h"
#include "zjexternal/src/OpenSSLCrypto.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  zjexternal::OpenSSLCrypto crypto;
  (void)crypto.aesDecrypt("0A1B2C3D4E5F", text);
  (void)crypto.aesDecrypt("", text);
  (void)crypto.base64Decode(text);
  (void)crypto.aesEcbDecrypt("0123456789abcdef0123456789abcdef", 256, text);
  (void)crypto.aesEcbDecrypt("0123456789abcdef", 128, text);
  Cipher cipher;
  (void)cipher.decode_cipher(text);
  return 0;
}
