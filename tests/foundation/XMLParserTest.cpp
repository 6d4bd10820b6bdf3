/*
 * Tests XMLParser in its two modes: events sent to a delegate, and a tree of XMLDomElement nodes
 * returned to the caller. Recorder turns the events into strings that can be compared in one go,
 * while child, childCount, depthOf and everything walk the trees. The error code is never set back
 * to 0 by a later parse, so the tests that try many inputs make a new parser for each. Beyond
 * well-formed input they cover entities, nesting depth, size limits, cut documents and random
 * damage, in most cases checking what must not come out as well as the error.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "foundation/XMLParser.h"
#include "platform/core/NSBundle.h"
#include "platform/testing/TestEnvironment.h"
#include "platform/xml/XMLFeed.h"

using platform::testkit::TestEnvironment;

namespace {

// Writes every delegate call as one line.
class Recorder : public XMLParserDelegate {
 public:
  void parserDidStartDocument(XMLParser&) override { events.push_back("start document"); }
  void parserDidEndDocument(XMLParser&) override { events.push_back("end document"); }
  void parserDidStartElementAttributes(XMLParser&, const std::string& name,
                                       const std::shared_ptr<NSDictionary>& attributes) override {
    // Attributes are written only when there are some: "start a" for a bare element, "start b {k =
    // v}" for one with an attribute.
    events.push_back("start " + name + (attributes->count() ? " " + attributes->description() : ""));
  }
  void parserDidEndElement(XMLParser&, const std::string& name) override { events.push_back("end " + name); }
  void parserFoundText(XMLParser&, const std::string& text) override { events.push_back("text " + text); }
  void parseErrorOccurred(XMLParser&) override { events.push_back("error"); }
  // A bar follows each event, the last one included, so expected strings end in a bar and an empty
  // log gives an empty string.
  std::string joined() const {
    std::string out;
    for (const auto& e : events) out += e + "|";
    return out;
  }
  std::vector<std::string> events;
};

// Null when the element is null, has no children list, or holds something other than an
// XMLDomElement there. The index is passed on unchecked, so it must be below childCount.
std::shared_ptr<XMLDomElement> child(const std::shared_ptr<XMLDomElement>& e, std::size_t i) {
  return e && e->children() ? cast<XMLDomElement>(e->children()->objectAtIndex(i)) : nullptr;
}

// An element without children has no list at all, which counts as 0. The element itself must not
// be null.
std::size_t childCount(const std::shared_ptr<XMLDomElement>& e) { return e->children() ? e->children()->count() : 0; }

// Follows first children only, which is the full depth for the single chains nested builds. A text
// node counts as a level, so <a>t</a> gives 2; a null root gives 0.
int depthOf(const std::shared_ptr<XMLDomElement>& e) {
  int depth = 0;
  for (auto node = e; node; node = child(node, 0)) ++depth;
  return depth;
}

// Everything a tree says, to look for a text that must not be there.
std::string everything(const std::shared_ptr<XMLDomElement>& e) {
  if (!e) return "";
  // An element's description already covers its descendants but leaves out attributes, so the walk
  // is needed to reach those. Inner text therefore appears more than once, which is harmless when
  // looking for something absent.
  std::string out = e->description() + (e->attributes() ? e->attributes()->description() : "");
  for (std::size_t i = 0; i < childCount(e); ++i) out += everything(child(e, i));
  return out;
}

// nested(2) gives <a><a></a></a>.
std::string nested(int depth) {
  std::string open, close;
  for (int i = 0; i < depth; ++i) {
    open += "<a>";
    close += "</a>";
  }
  return open + close;
}

TEST(XMLParser, TreeOfADocument) {
  auto parser = std::make_shared<XMLParser>();
  auto root = parser->parseStringForDomTree("<a x=\"1\"><b>hi</b><b/>  </a>");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->name(), "a");
  EXPECT_EQ(root->valueOfAttribute("x"), "1");
  EXPECT_EQ(root->valueOfAttribute("y"), std::nullopt);
  ASSERT_EQ(childCount(root), 2u) << "the two spaces make no node";
  auto first = child(root, 0), second = child(root, 1);
  EXPECT_EQ(first->name(), "b");
  EXPECT_EQ(first->parent(), root);
  ASSERT_EQ(childCount(first), 1u);
  EXPECT_TRUE(child(first, 0)->isText());
  EXPECT_EQ(first->textForFirstChild(), "hi");
  EXPECT_EQ(second->name(), "b");
  EXPECT_FALSE(second->children()) << "an empty element has no children list";
  // Unlike children(), which is null for an empty element, a search by name returns an empty list.
  EXPECT_EQ(second->childrenOfName("c")->count(), 0u);
  EXPECT_EQ(second->textForFirstChild(), std::nullopt);
  // The notation used by the tree tests: a name, then its children in brackets, text as it stands,
  // and (null) for an element with no children list.
  EXPECT_EQ(root->description(), "a[(b[(hi)], b[(null)])]");
  EXPECT_EQ(parser->errorCode(), 0);

  // Text is whole between two boundaries, trimmed, with entities, references and CDATA resolved;
  // names keep their prefix.
  root = parser->parseStringForDomTree(
      "<?xml version=\"1.0\"?>\n<p:a xmlns:p=\"urn:x\">\n  x &amp; &#x41;<![CDATA[<c>]]>\n<p:b/>tail</p:a>");
  ASSERT_TRUE(root);
  // The entity, the reference &#x41; (the letter A) and the CDATA section join into one text, "x &
  // A<c>". The line breaks and spaces around it are trimmed, those inside are kept. The <c> from
  // CDATA stays text and opens no element.
  EXPECT_EQ(root->description(), "p:a[(x & A<c>, p:b[(null)], tail)]");
  EXPECT_EQ(root->valueOfAttribute("xmlns:p"), "urn:x");
}

TEST(XMLParser, EventsInDocumentOrder) {
  auto parser = std::make_shared<XMLParser>();
  auto recorder = std::make_shared<Recorder>();
  parser->setDelegate(recorder);
  parser->parseString("<a>hi<b k=\"v\">yo</b></a>");
  EXPECT_EQ(recorder->joined(),
            "start document|start a|text hi|start b {k = v}|text yo|end b|end a|end document|");
  EXPECT_EQ(parser->errorCode(), 0);

  // A NUL ends a text; data and files go in whole.
  recorder->events.clear();
  // The length is given because the literal contains a NUL: 4 + 1 + 4 = 9 characters. Without it
  // the string itself would stop at the NUL and the parser would never be put to the test. No
  // event for b may appear.
  parser->parseString(std::string("<a/>\0<b/>", 9));
  EXPECT_EQ(recorder->joined(), "start document|start a|end a|end document|");
  recorder->events.clear();
  parser->parseData(NSData("<c>1</c>"));
  EXPECT_EQ(recorder->joined(), "start document|start c|text 1|end c|end document|");
}

TEST(XMLParser, Searches) {
  auto parser = std::make_shared<XMLParser>();
  auto a = parser->parseStringForDomTree("<a><b><c id='deep'/></b><c id='direct'/></a>");
  ASSERT_TRUE(a);
  // The c inside b comes first in the document, yet the direct child wins. Started from b, as
  // below, the same search finds the deeper one.
  EXPECT_EQ(a->searchFirstChildWithName("c")->valueOfAttribute("id"), "direct")
      << "all direct children before any subtree";
  EXPECT_EQ(a->firstChildOfName("b")->searchFirstChildWithName("c")->valueOfAttribute("id"), "deep");
  EXPECT_FALSE(a->searchFirstChildWithName("z"));

  a = parser->parseStringForDomTree("<a><b><c n='1'/><c n='2'/></b><d><c n='3'/></d></a>");
  ASSERT_TRUE(a);
  // The root has no c of its own, so the search goes down. It takes both matches under b and
  // stops; n = 3 under d is left out.
  auto found = a->searchChildrenWithName("c");
  ASSERT_TRUE(found);
  ASSERT_EQ(found->count(), 2u) << "matches from the first branch only";
  ASSERT_TRUE(cast<XMLDomElement>(found->objectAtIndex(1)));
  EXPECT_EQ(cast<XMLDomElement>(found->objectAtIndex(1))->valueOfAttribute("n"), "2");
  EXPECT_EQ(a->searchChildrenWithName("z")->count(), 0u);
  // Looks at direct children only, so the c elements one level down don't count.
  EXPECT_EQ(a->childrenOfName("c")->count(), 0u);
}

TEST(XMLParser, ErrorsStayAndTheNextParseStartsClean) {
  auto parser = std::make_shared<XMLParser>();
  auto recorder = std::make_shared<Recorder>();
  parser->setDelegate(recorder);
  // The input ends while "open" is still being gathered. No closing boundary arrives, so the text
  // is never reported, in events or in the tree below. The end of the document is still announced
  // after the error.
  parser->parseString("<a><b>open");
  EXPECT_EQ(parser->errorCode(), 1);
  EXPECT_EQ(recorder->joined(), "start document|start a|start b|error|end document|")
      << "text is handed on at element boundaries only";
  parser->parseString("<ok/>");
  EXPECT_EQ(parser->errorCode(), 1) << "never set back";

  // A tree parse after one that stopped inside an element returns its own root.
  auto partial = parser->parseStringForDomTree("<a><b>open");
  ASSERT_TRUE(partial);
  EXPECT_EQ(partial->description(), "a[(b[(null)])]") << "a partial tree";
  // The parse before this one stopped inside b. If the parser still held that place, c would be
  // hung beneath it and have a parent.
  auto next = parser->parseStringForDomTree("<c>t</c>");
  ASSERT_TRUE(next);
  EXPECT_EQ(next->description(), "c[(t)]");
  EXPECT_FALSE(next->parent());
  EXPECT_FALSE(parser->parseStringForDomTree("")) << "no element, no root (not the previous one)";
  // A file that can't be read gives no root either.
  EXPECT_FALSE(parser->parseFileForDomTree("/nonexistent/file.xml"));
}

TEST(XMLParser, HostileDocuments) {
  TestEnvironment env;
  const std::string secretPath = env.homeFolder() + "/secret.txt";
  // The stream is a temporary, closed at the end of the statement, so the text is on disk before a
  // parser looks for it.
  std::ofstream(secretPath) << "TOP-SECRET";
  const std::string dtdPath = env.homeFolder() + "/evil.dtd";
  // Puts the entity one step further away: the document names the DTD, and the DTD names the
  // secret file. Reaching the text would take two file reads.
  std::ofstream(dtdPath) << "<!ENTITY leak SYSTEM \"file://" + secretPath + "\">";
  const std::string file = "file://" + secretPath;
  struct Case {
    const char* what;
    std::string document;
  } cases[] = {
      {"external entity", "<!DOCTYPE a [<!ENTITY x SYSTEM \"" + file + "\">]><a>&x;</a>"},
      {"external entity in an attribute", "<!DOCTYPE a [<!ENTITY x SYSTEM \"" + file + "\">]><a v=\"&x;\"/>"},
      {"external parameter entity", "<!DOCTYPE a [<!ENTITY % p SYSTEM \"" + file + "\"> %p;]><a/>"},
      {"external DTD", "<!DOCTYPE a SYSTEM \"file://" + dtdPath + "\"><a>&leak;</a>"},
      {"network DTD", "<!DOCTYPE a SYSTEM \"http://127.0.0.1:9/x.dtd\"><a>&leak;</a>"},
      {"nested internal entities",
       "<!DOCTYPE a [<!ENTITY l0 \"TOP-SECRET\"><!ENTITY l1 \"&l0;&l0;&l0;\"><!ENTITY l2 \"&l1;&l1;&l1;\">]>"
       "<a>&l2;</a>"},
      {"internal entity in an attribute", "<!DOCTYPE a [<!ENTITY l0 \"TOP-SECRET\">]><a v=\"&l0;\"/>"},
      {"too deep", nested(XMLParser::kMaxDepth + 1)},
      {"far too deep", nested(100000)},
      {"bytes that do not convert from the declared encoding",
       "<?xml version=\"1.0\" encoding=\"UTF-7\"?>\n<a>x\x1c</a>"},
  };
  // Each document goes through both modes with separate parsers and must fail in both. An error
  // alone isn't enough: the marker text must also be missing from whatever was delivered before
  // the parse stopped.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto parser = std::make_shared<XMLParser>();
    auto recorder = std::make_shared<Recorder>();
    parser->setDelegate(recorder);
    parser->parseString(c.document);
    EXPECT_EQ(parser->errorCode(), 1);
    // The marker is forbidden for internal entities too, where it stands in the document itself.
    // In the nested case l2 would expand to three l1 and so to nine copies of l0.
    EXPECT_EQ(recorder->joined().find("TOP-SECRET"), std::string::npos) << recorder->joined();
    EXPECT_NE(recorder->joined().find("error"), std::string::npos);
    auto tree = std::make_shared<XMLParser>();
    auto root = tree->parseStringForDomTree(c.document);
    EXPECT_EQ(tree->errorCode(), 1);
    EXPECT_EQ(everything(root).find("TOP-SECRET"), std::string::npos);
    // Holds even for 100,000 levels: the tree that was built up to the error stays within the
    // limit.
    EXPECT_LE(depthOf(root), XMLParser::kMaxDepth);
  }
  auto parser = std::make_shared<XMLParser>();
  // The other side of the limit: kMaxDepth levels pass, while kMaxDepth + 1 is among the failing
  // cases above.
  auto root = parser->parseStringForDomTree(nested(XMLParser::kMaxDepth));
  EXPECT_EQ(parser->errorCode(), 0) << "the deepest nesting allowed";
  EXPECT_EQ(depthOf(root), XMLParser::kMaxDepth);
}

// An element with more attributes than an element may have, or a text longer than the parser
// hands on, is an error that ends the parse, in both modes; the parser does not first spend
// seconds on a start tag of 100,000 attributes (libxml2 compares each with all before it).
TEST(XMLParser, AttributesPerElementAndTextsAreBounded) {
  // Builds one element e inside r with numbered attributes, as names within a tag must differ.
  // element(2, 3) gives <r><e a0='v' a1='v'>ttt</e></r>.
  auto element = [](std::size_t attributes, std::size_t text) {
    std::string out = "<r><e";
    for (std::size_t i = 0; i < attributes; ++i) out += " a" + std::to_string(i) + "='v'";
    return out + ">" + std::string(text, 't') + "</e></r>";
  };
  // Taken from the parser's own header, so the cases stay exactly at the limit and one past it if
  // a limit changes.
  const std::size_t maxAttributes = platform::xml::kMaxAttributesPerElement;
  const std::size_t maxText = platform::xml::kMaxTextBytes;
  struct Case {
    const char* what;
    std::string document;
    int errorCode;
  } cases[] = {
      {"at the bounds", element(maxAttributes, maxText), 0},
      {"an attribute too many", element(maxAttributes + 1, 1), 1},
      {"100,000 attributes", element(100000, 1), 1},
      {"a byte of text too many", element(1, maxText + 1), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The time runs over both parses of the document and is checked at the end of the loop body.
    const auto start = std::chrono::steady_clock::now();
    auto parser = std::make_shared<XMLParser>();
    auto recorder = std::make_shared<Recorder>();
    parser->setDelegate(recorder);
    parser->parseString(c.document);
    EXPECT_EQ(parser->errorCode(), c.errorCode);
    ASSERT_FALSE(recorder->events.empty());
    // Going over a limit makes the error the last event. That differs from a document cut short,
    // where "end document" still follows the error.
    EXPECT_EQ(recorder->events.back(), c.errorCode ? "error" : "end document");
    auto tree = std::make_shared<XMLParser>();
    auto root = tree->parseStringForDomTree(c.document);
    EXPECT_EQ(tree->errorCode(), c.errorCode);
    if (c.errorCode == 0) {
      ASSERT_TRUE(child(root, 0));
      // Nothing was dropped on the way: the element at the limit keeps its full number of
      // attributes.
      EXPECT_EQ(child(root, 0)->attributes()->count(), maxAttributes);
    } else {
      // The text that was too long must not have reached the tree, not even in part alongside
      // other content of that size. A null root counts as empty and passes.
      EXPECT_LE(everything(root).size(), maxText);
    }
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5.0);
  }
}

TEST(XMLParser, EveryPrefixAndDamagedInput) {
  const std::string sample =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root a=\"1\" b='two'>\n  <item id=\"x\">加速 &lt;ok&gt;</item>\n"
      "  <!-- note --><empty/>\n  <item><![CDATA[raw <text>]]>&#x4e2d;</item>\n</root>\n";
  auto whole = std::make_shared<XMLParser>();
  // The sample mixes a declaration, both quote styles, a comment, CDATA, a character reference and
  // characters of several bytes, so the cuts below fall inside all of these.
  const std::string expected = whole->parseStringForDomTree(sample)->description();
  EXPECT_EQ(expected, "root[(item[(加速 <ok>)], empty[(null)], item[(raw <text>中)])]");
  EXPECT_EQ(whole->errorCode(), 0);
  // Cuts at byte positions, so some prefixes end in the middle of a multi-byte character.
  for (std::size_t cut = 0; cut < sample.size(); ++cut) {
    auto parser = std::make_shared<XMLParser>();
    auto root = parser->parseStringForDomTree(sample.substr(0, cut));
    if (root) {
      // A match at position 0 means that the name is "root" or a beginning of it. A missing name
      // becomes "?", which does not occur in "root", and so fails.
      EXPECT_EQ(std::string("root").find(root->name().value_or("?")), 0u) << "the root or its name cut short, at " << cut;
    }
    // The sample ends in a newline. Dropping only that leaves a complete document, so the longest
    // prefix is exempt; shorter ones lack at least the final ">" and must report an error.
    if (cut < sample.size() - 1) {
      EXPECT_EQ(parser->errorCode(), 1) << cut;
    }
  }
  // Random bytes written over random places, and random cuts, in event mode.
  std::mt19937 random(20240601);
  for (int round = 0; round < 300; ++round) {
    // The + 1 lets the whole sample through uncut as well. Up to three bytes are then overwritten,
    // and the check for an empty string keeps the modulo below from dividing by zero.
    std::string damaged = sample.substr(0, random() % (sample.size() + 1));
    for (int n = random() % 4; n > 0 && !damaged.empty(); --n) damaged[random() % damaged.size()] = static_cast<char>(random());
    auto parser = std::make_shared<XMLParser>();
    auto recorder = std::make_shared<Recorder>();
    parser->setDelegate(recorder);
    parser->parseData(NSData(damaged));
    // Damage can leave a document that is still well formed, for instance a changed letter in a
    // text, so success is allowed. What it must not do is claim success without reaching the end
    // of the document.
    if (parser->errorCode() == 0) {
      ASSERT_FALSE(recorder->events.empty());
      EXPECT_EQ(recorder->events.back(), "end document");
    }
  }
}

TEST(XMLParser, TestParsesThePackagesSample) {
  TestEnvironment env;
  // test() reads its sample from the main bundle's resources, so the bundle is pointed at the
  // folder where test.xml is written next.
  NSBundle::mainBundle()->setResourcePathForTesting(env.homeFolder());
  std::ofstream(env.homeFolder() + "/test.xml") << "<sample><line>one</line></sample>";
  auto parser = std::make_shared<XMLParser>();
  auto recorder = std::make_shared<Recorder>();
  parser->setDelegate(recorder);
  parser->test();
  EXPECT_EQ(recorder->joined(), "start document|start sample|start line|text one|end line|end sample|end document|");
  recorder->events.clear();
  // Parsing a string into a tree also switches the mode that test() uses. The second call
  // therefore builds a tree and sends the delegate nothing.
  parser->parseStringForDomTree("<x/>");
  parser->test();
  EXPECT_TRUE(recorder->events.empty()) << "the mode of the last parse: tree";
  // The main bundle is shared by the whole process and the folder belongs to env, so the path must
  // not outlast this test.
  NSBundle::mainBundle()->setResourcePathForTesting("");
}

}  // namespace
