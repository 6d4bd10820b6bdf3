#pragma once
// Walks over a BER tree: a value's acceptBERVisitor calls visitBERLeafNode for a leaf and
// visitBERInteriorNode for a list or a tagged collection. BERVisitor itself is abstract: both of
// its visits raise the BER error.
//
// BERPrintVisitor renders a tree as indented text for inspection:
//   BERPrintVisitor printer;
//   NSObjectBasicEncodingRules::acceptBERVisitor(*tree, printer);
//   printer.string();   // "SEQ_CONSTR ( INTEGER 010001, INTEGER 03 )"
// An interior node whose contents take more than 20 octets puts each element on a line of its
// own, indented four spaces a level; a smaller one stays on one line, elements separated by
// ", ". A leaf's description longer than 80 characters goes on lines of its own below the tag.
#include <cstdint>
#include <string>

#include "platform/core/Values.h"

class BERVisitor : public NSObject {
  VELNORIA_OBJECT(BERVisitor, NSObject)
 public:
  virtual void visitBERLeafNode(const NSObject& node);
  virtual void visitBERInteriorNode(const NSObject& node);
};

class BERPrintVisitor : public BERVisitor {
  VELNORIA_OBJECT(BERPrintVisitor, BERVisitor)
 public:
  BERPrintVisitor() = default;

  void visitBERLeafNode(const NSObject& node) override;
  void visitBERInteriorNode(const NSObject& node) override;

  // Writes the indentation (indentLevel four-space units) while indenting.
  void berIndent();
  void increaseIndent() { ++indentLevel_; }
  void decreaseIndent() {
    if (indentLevel_ > 0) --indentLevel_;
  }

  std::uint64_t indentLevel() const { return indentLevel_; }
  void setIndentLevel(std::uint64_t level) { indentLevel_ = level; }
  bool isIndenting() const { return isIndenting_; }
  void setIsIndenting(bool indenting) { isIndenting_ = indenting; }
  const std::string& string() const { return string_; }
  void setString(std::string text) { string_ = std::move(text); }

 private:
  std::uint64_t indentLevel_ = 0;
  bool isIndenting_ = true;
  std::string string_;
};
