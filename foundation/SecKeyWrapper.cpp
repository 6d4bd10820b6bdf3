/*
 * Turns hexadecimal modulus and exponent texts into an encoded RSA public key and keeps it in the
 * keychain under a peer name. The text goes through stringAsData, then the BER encoder, then
 * Keychain, and comes back as a key reference. The wrapper holds no key itself, so what is stored
 * lives in the keychain.
 */
#include "foundation/SecKeyWrapper.h"

#include "foundation/NSData+X.h"
#include "foundation/NSObject+BasicEncodingRules.h"
#include "platform/home/SharedObject.h"
#include "platform/core/Text.h"
#include "platform/services/Keychain.h"

std::shared_ptr<SecKeyWrapper> SecKeyWrapper::sharedWrapper() {
  static auto& slot = platform::SharedObject<SecKeyWrapper>::make();
  return slot.get();
}

std::shared_ptr<NSData> SecKeyWrapper::stringAsData(const std::string& text) {
  // Characters as the platform counts them (UTF-16 units); one that is not ASCII is no
  // hexadecimal digit, which "?" stands for.
  std::string digits;
  for (char16_t c : platform::text::toUtf16(text)) {
    if (c == ' ' || c == '<' || c == '>') continue;
    // The placeholder keeps its position, so the digits after a bad character still pair up as
    // written.
    digits += c < 0x80 ? static_cast<char>(c) : '?';
  }
  // "<0100 0>" leaves five digits, cut here to "0100", two bytes.
  digits.resize(digits.size() - digits.size() % 2);
  if (digits.empty()) return NSData::make(std::vector<std::uint8_t>{});
  return NSDataX::dataWithHexStringValue(digits);
}

std::shared_ptr<NSData> SecKeyWrapper::keyDataWithKeyexpKeymod(const std::string& exponent, const std::string& modulus) {
  // The modulus goes first, as the RSAPublicKey sequence demands, although the parameters come in
  // the other order.
  const auto key = NSArray::make({stringAsData(modulus), stringAsData(exponent)});
  return NSObjectBasicEncodingRules::berData(*key);
}

std::shared_ptr<SecKey> SecKeyWrapper::addPeerPublicKeyKeyexpKeymod(const std::string& peerName,
                                                                    const std::string& exponent,
                                                                    const std::string& modulus) {
  return addPeerPublicKeyKeyBits(peerName, *keyDataWithKeyexpKeymod(exponent, modulus));
}

std::shared_ptr<SecKey> SecKeyWrapper::addPeerPublicKeyKeyBits(const std::string& peerName, const NSData& keyBits) {
  std::shared_ptr<NSData> persistentRef;
  const OSStatus status = Keychain::addRSAPublicKey(peerName, keyBits.bytes(), &persistentRef);
  if (status == errSecSuccess && persistentRef) return getKeyRefWithPersistentKeyRef(*persistentRef);
  // The kept key is returned without being compared with keyBits; to replace a peer's key, call
  // removePeerPublicKey first.
  if (status == errSecDuplicateItem) return Keychain::copyRSAPublicKeyWithTag(peerName);
  return nullptr;
}

void SecKeyWrapper::removePeerPublicKey(const std::string& peerName) {
  // No key to delete is the state wanted; an I/O error has nobody to tell (removal reports nothing).
  (void)Keychain::deleteRSAPublicKeysWithTag(peerName);
}

std::shared_ptr<SecKey> SecKeyWrapper::getKeyRefWithPersistentKeyRef(const NSData& persistentRef) {
  return Keychain::copyKeyWithPersistentRef(persistentRef);
}
