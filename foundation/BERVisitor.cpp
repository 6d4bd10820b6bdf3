/*
 * Renders a BER tree as text by appending to one string while the tree calls back. An interior
 * node writes its tag and an opening parenthesis, sends the printer on to its elements in order
 * through acceptBERVisitor, then closes; a leaf writes its tag and contents. The indent level and
 * the indenting flag are shared by the nested visits, so a visit puts back what it changed before
 * it returns.
 */
#include "foundation/BERVisitor.h"

#include <unicode/utf8.h>

#include "foundation/BerTaggedObject.h"
#include "foundation/NSObject+BasicEncodingRules.h"

namespace ber = NSObjectBasicEncodingRules;

namespace {
constexpr std::size_t kLineLength = 80;
constexpr std::uint64_t kOneLineContents = 20;

// The text's characters (code points, each as its UTF-8 bytes).
std::vector<std::string> charactersOf(const std::string& text) {
  std::vector<std::string> out;
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  // U8_NEXT works on int32_t offsets, so bytes past INT32_MAX are left out.
  const int32_t length = static_cast<int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
  for (int32_t i = 0; i < length;) {
    const int32_t from = i;
    UChar32 c;
    // Moves i past one code point, or past an ill-formed sequence, so the slice from..i keeps the
    // original bytes either way.
    U8_NEXT(s, i, length, c);
    (void)c;
    out.emplace_back(text, static_cast<std::size_t>(from), static_cast<std::size_t>(i - from));
  }
  return out;
}
}  // namespace

void BERVisitor::visitBERLeafNode(const NSObject& node) { ber::raiseUnimplemented(node); }

void BERVisitor::visitBERInteriorNode(const NSObject& node) { ber::raiseUnimplemented(node); }

void BERPrintVisitor::berIndent() {
  if (!isIndenting_) return;
  for (std::uint64_t i = 0; i < indentLevel_; ++i) string_ += "    ";
}

void BERPrintVisitor::visitBERLeafNode(const NSObject& node) {
  berIndent();
  string_ += ber::berTagDescription(node) + " ";
  const auto characters = charactersOf(ber::berContentsDescription(node));
  const bool wrapped = characters.size() > kLineLength;
  if (wrapped) {
    string_ += "\n";
    increaseIndent();
    berIndent();
  }
  for (std::size_t i = 0; i < characters.size(); ++i) {
    string_ += characters[i];
    if (i > 0 && i % kLineLength == 0) {
      string_ += "\n";
      berIndent();
    }
  }
  if (wrapped) decreaseIndent();
}

void BERPrintVisitor::visitBERInteriorNode(const NSObject& node) {
  const bool wasIndenting = isIndenting_;
  std::string tail, separator;
  berIndent();
  if (ber::berContentsLengthBytes(node) > kOneLineContents) {
    tail = separator = "\n";
  } else {
    // A nested visit starts with berIndent, which now writes nothing, so the elements stay on this
    // line.
    isIndenting_ = false;
    separator = ", ";
  }
  string_ += ber::berTagDescription(node) + " ( " + tail;
  increaseIndent();
  const NSArray* elements = nullptr;
  std::shared_ptr<NSMutableArray> held;
  if (auto* tagged = dynamic_cast<const BerTaggedCollection*>(&node)) {
    held = tagged->collection();
    elements = held.get();
  } else {
    elements = dynamic_cast<const NSArray*>(&node);
  }
  if (elements)
    for (std::size_t i = 0; i < elements->count(); ++i) {
      if (i > 0) string_ += separator;
      ber::acceptBERVisitor(ber::receiver(elements->objectAtIndex(i)), *this);
    }
  decreaseIndent();
  string_ += " )";
  // Restores the flag found on entry rather than true, as this node may itself sit inside a
  // one-line node.
  isIndenting_ = wasIndenting;
}
