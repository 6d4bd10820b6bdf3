#pragma once
// Tree nodes of the BER codec that carry an explicit one-octet tag: what the decoder builds, and
// what a caller builds to encode a tag other than the plain values' own.
//
// A node wraps one value (`obj`) and remembers the offsets of its element's first and last
// octet in the decoded input (0 for nodes built by hand). Its encoding is its own tag with the
// length and contents of the value it wraps; the plain BerTaggedObject has no contents of its
// own (berContents raises the BER error), the subclasses do:
// - BerTaggedCollection: a list of nodes or values, encoded one after another;
// - BerTaggedData: byte data;
// - BerTaggedString: a text, in ASCII under tag 0x16 (IA5String, where a text that is not ASCII
//   raises the BER error) and in UTF-8 under every other tag.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/TextEncoding.h"
#include "platform/core/Values.h"

class BERVisitor;

class BerTaggedObject : public NSObject {
  VELNORIA_OBJECT(BerTaggedObject, NSObject)
 public:
  BerTaggedObject() = default;
  BerTaggedObject(std::uint8_t tag, Id obj, std::uint64_t start = 0, std::uint64_t end = 0)
      : tag_(tag), obj_(std::move(obj)), start_(start), end_(end) {}

  std::uint8_t berTagValue() const { return tag_; }
  void setBerTagValue(std::uint8_t tag) { tag_ = tag; }
  const Id& obj() const { return obj_; }
  void setObj(Id obj) { obj_ = std::move(obj); }
  std::uint64_t start() const { return start_; }
  void setStart(std::uint64_t start) { start_ = start; }
  std::uint64_t end() const { return end_; }
  void setEnd(std::uint64_t end) { end_ = end; }

  // The encoding operations (see NSObject+BasicEncodingRules.h); those of `obj` where the node
  // has one, else the defaults.
  std::uint8_t berTag() const { return tag_; }
  virtual std::shared_ptr<NSData> berData() const;
  virtual std::shared_ptr<NSData> berContents() const;
  virtual std::uint64_t berContentsLengthBytes() const;
  virtual std::uint64_t berLengthBytes() const;
  virtual std::shared_ptr<NSData> lengthStorageData() const;
  virtual std::string berContentsDescription() const;
  virtual void acceptBERVisitor(BERVisitor& visitor) const;

  // The wrapped value; a collection gives its list with every element unwrapped in place.
  virtual Id unwrapped();
  // A collection makes its list a new mutable list and passes the call on to its elements.
  virtual void beMutable() {}

  // The same tag octet and an equal value (any subclass).
  bool isEqual(const NSObject* other) const override;
  std::size_t hash() const override;
  // The tag name without a value; else the format filled with the tag name and the value.
  std::string description() const override;
  // "<%@ %@>"
  virtual std::string descriptionFormat() const { return "<%@ %@>"; }

 private:
  std::uint8_t tag_ = 0;
  Id obj_;
  std::uint64_t start_ = 0;
  std::uint64_t end_ = 0;
};

class BerTaggedCollection : public BerTaggedObject {
  VELNORIA_OBJECT(BerTaggedCollection, BerTaggedObject)
 public:
  BerTaggedCollection() = default;
  BerTaggedCollection(std::uint8_t tag, std::shared_ptr<NSMutableArray> list, std::uint64_t start = 0,
                      std::uint64_t end = 0)
      : BerTaggedObject(tag, std::move(list), start, end) {}

  std::shared_ptr<NSMutableArray> collection() const { return cast<NSMutableArray>(obj()); }
  void setCollection(std::shared_ptr<NSMutableArray> list) { setObj(std::move(list)); }
  // Adds to the list (made on first use).
  void addObject(Id value);
  // Null when out of range.
  Id objectAtIndex(std::size_t index) const;

  std::shared_ptr<NSData> berContents() const override;
  void acceptBERVisitor(BERVisitor& visitor) const override;
  Id unwrapped() override;
  void beMutable() override;
};

class BerTaggedData : public BerTaggedObject {
  VELNORIA_OBJECT(BerTaggedData, BerTaggedObject)
 public:
  BerTaggedData() = default;
  BerTaggedData(std::uint8_t tag, std::shared_ptr<NSData> data, std::uint64_t start = 0, std::uint64_t end = 0)
      : BerTaggedObject(tag, std::move(data), start, end) {}

  std::shared_ptr<NSData> data() const { return cast<NSData>(obj()); }
  void setData(std::shared_ptr<NSData> data) { setObj(std::move(data)); }
  std::shared_ptr<NSData> berContents() const override;
};

class BerTaggedString : public BerTaggedObject {
  VELNORIA_OBJECT(BerTaggedString, BerTaggedObject)
 public:
  BerTaggedString() = default;
  BerTaggedString(std::uint8_t tag, std::shared_ptr<NSString> text, std::uint64_t start = 0, std::uint64_t end = 0)
      : BerTaggedObject(tag, std::move(text), start, end) {}

  std::shared_ptr<NSString> string() const { return cast<NSString>(obj()); }
  void setString(std::shared_ptr<NSString> text) { setObj(std::move(text)); }
  // ASCII for tag 0x16, UTF-8 for every other tag.
  NSStringEncoding berStringEncoding() const;

  // The text's byte count in its encoding.
  std::uint64_t berContentsLengthBytes() const override;
  // The text's encoding in its string encoding, the first octet replaced by this node's tag.
  std::shared_ptr<NSData> berData() const override;
  // The tag name directly followed by the text between double quotes.
  std::string descriptionFormat() const override { return "%@\"%@\""; }
};
