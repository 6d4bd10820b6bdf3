#pragma once
// Imports an RSA public key into the keychain under a peer's name: the key is given as its
// modulus and exponent in hexadecimal text, built into the PKCS#1 RSAPublicKey structure
// (SEQUENCE { modulus INTEGER, publicExponent INTEGER }, by the BER codec) and kept as a key
// item whose application tag is the peer name's UTF-8 bytes. The key references it hands back
// serve NSDataX::RSAEncryptWithSecKeyRef.
//
//   auto key = SecKeyWrapper::sharedWrapper()->addPeerPublicKeyKeyexpKeymod("peer", "010001", modulusHex);
#include <memory>
#include <string>

#include "platform/core/Values.h"
#include "platform/services/SecKey.h"

class SecKeyWrapper : public NSObject {
  VELNORIA_OBJECT(SecKeyWrapper, NSObject)
 public:
  // Created on first use, under a lock.
  static std::shared_ptr<SecKeyWrapper> sharedWrapper();

  // The bytes of a hexadecimal text: spaces, "<" and ">" are dropped (so the platform's data
  // description reads too), then each pair of characters gives one byte (either case; a pair
  // holding another character reads as NSDataX::dataWithHexStringValue reads it); a character
  // left alone at the end is ignored.
  static std::shared_ptr<NSData> stringAsData(const std::string& text);
  // The RSAPublicKey encoding of the modulus and exponent texts.
  static std::shared_ptr<NSData> keyDataWithKeyexpKeymod(const std::string& exponent, const std::string& modulus);

  // The key reference of the imported key; when the peer has a key already, the one kept;
  // null on any other failure.
  std::shared_ptr<SecKey> addPeerPublicKeyKeyexpKeymod(const std::string& peerName, const std::string& exponent,
                                                       const std::string& modulus);
  std::shared_ptr<SecKey> addPeerPublicKeyKeyBits(const std::string& peerName, const NSData& keyBits);
  // Deletes the peer's key (whether there was one is not told).
  void removePeerPublicKey(const std::string& peerName);
  // The key reference of a persistent reference, or null.
  std::shared_ptr<SecKey> getKeyRefWithPersistentKeyRef(const NSData& persistentRef);
};
