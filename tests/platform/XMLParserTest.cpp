/*
 * Runs documents through NSXMLParser with a delegate that writes the callbacks down as strings,
 * then compares that list with an expected one or with the list from another run of the same
 * document. The delegate and the piece size are set before parse(), and the return value,
 * parserError() and the recorded calls are checked after it. The piece size cuts the input at
 * different byte offsets, which must not change the calls. The earlier tests parse strings held in
 * memory; the last two download their documents from a ScriptedServer, whose request log also
 * shows what was fetched.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "platform/xml/NSXMLParser.h"
#include "platform/xml/XMLFeed.h"
#include "platform/testing/TestEnvironment.h"
#include "sandbox/ScriptedServer.h"

namespace {

// Writes every call down as one line: "start", "<name a=1>", "</name>", "text|...", "end",
// "error".
class Recorder : public NSXMLParserDelegate {
 public:
  // Grows over the recorder's whole life and is not emptied by parserDidStartDocument, so a test
  // that parses twice with one recorder has to clear it in between.
  std::vector<std::string> calls;
  // Aborts the parse at the end of the element of this name.
  std::string abortAt;

  void parserDidStartDocument(NSXMLParser&) override { calls.push_back("start"); }
  void parserDidEndDocument(NSXMLParser&) override { calls.push_back("end"); }
  void parserDidStartElementNamespaceURIQualifiedNameAttributes(NSXMLParser&, const std::string& name,
                                                               const std::optional<std::string>&,
                                                               const std::optional<std::string>&,
                                                               const std::shared_ptr<NSDictionary>& attributes) override {
    // Attributes follow in the order allKeys() gives them, so two runs compare equal only if that
    // order is the same in both. A value that is not an NSString shows as "?".
    std::string line = "<" + name;
    for (const auto& key : attributes->allKeys()) {
      auto value = cast<NSString>(attributes->objectForKey(key));
      line += " " + key + "=" + (value ? value->str() : "?");
    }
    calls.push_back(line + ">");
  }
  void parserDidEndElementNamespaceURIQualifiedName(NSXMLParser& parser, const std::string& name,
                                                   const std::optional<std::string>& namespaceURI,
                                                   const std::optional<std::string>& qualifiedName) override {
    // Both optionals have to be empty; one that is set fails the test even if the list of calls
    // matches.
    EXPECT_FALSE(namespaceURI || qualifiedName) << "names come as written, without namespace processing";
    calls.push_back("</" + name + ">");
    // The end tag is written down before the abort, so "</a>" still stands in the list ahead of
    // the error. An empty abortAt aborts nothing, since an element name is never empty.
    if (name == abortAt) parser.abortParsing();
  }
  void parserFoundCharacters(NSXMLParser&, const std::string& text) override { calls.push_back("text|" + text); }
  void parserParseErrorOccurred(NSXMLParser&, const std::shared_ptr<NSError>& error) override {
    // Checked here for every reported error, so the tests themselves only need to look at the
    // code.
    EXPECT_EQ(error->domain(), NSXMLParser::kErrorDomain);
    calls.push_back("error");
  }
};

// Builds a new recorder and parser for each run, so no state passes from one piece size to the
// next. The tests take a piece size of 0 as the reference run. The result of parse() goes to ok
// when the caller passes one.
std::vector<std::string> parseCalls(const std::string& document, std::size_t pieceSize = 0, bool* ok = nullptr) {
  auto recorder = std::make_shared<Recorder>();
  auto parser = std::make_shared<NSXMLParser>(document);
  parser->setDelegate(recorder);
  parser->setFeedPieceSize(pieceSize);
  const bool parsed = parser->parse();
  // Ties the two ways of reporting together: parse() returns true exactly when parserError() is
  // null.
  EXPECT_EQ(parsed, parser->parserError() == nullptr);
  if (ok) *ok = parsed;
  return recorder->calls;
}

using Calls = std::vector<std::string>;

TEST(XMLParser, CharacterDataComesAsOneChunkPerRunBetweenMarkup) {
  struct Case {
    const char* name;
    std::string document;
    Calls calls;
  };
  // Each expected list is complete and in order, so an extra, missing or split text chunk fails.
  // In the first case &#x41; is A and &#22909; is 好, and both join the text around them. In the
  // last, the single byte e9 is é in ISO-8859-1 and arrives as the two UTF-8 bytes c3 a9.
  const std::vector<Case> cases = {
      {"references join the text around them", "<a>x &amp; y &#x41;&#22909;&lt;</a>",
       {"start", "<a>", "text|x & y A好<", "</a>", "end"}},
      {"a CDATA section is a chunk of its own", "<a>before<![CDATA[<raw> & ]]>after</a>",
       {"start", "<a>", "text|before", "text|<raw> & ", "text|after", "</a>", "end"}},
      {"comments and processing instructions end a run", "<a>one<!-- c -->two<?pi x?>three</a>",
       {"start", "<a>", "text|one", "text|two", "text|three", "</a>", "end"}},
      {"indentation is text like any other", "<r>\n\t<n k=\"v\">t</n>\n</r>",
       {"start", "<r>", "text|\n\t", "<n k=v>", "text|t", "</n>", "text|\n", "</r>", "end"}},
      {"an empty element gives no text", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r><e/></r>",
       {"start", "<r>", "<e>", "</e>", "</r>", "end"}},
      {"a declared encoding is read as UTF-8", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>caf\xe9</r>",
       {"start", "<r>", "text|caf\xc3\xa9", "</r>", "end"}},
  };
  for (const auto& c : cases) EXPECT_EQ(parseCalls(c.document), c.calls) << c.name;
}

TEST(XMLParser, TheCallsDoNotDependOnHowTheDocumentArrives) {
  std::string longText;
  // Gives a run of 3,130 bytes: 24 fixed bytes in each of the 120 rounds, plus 250 bytes of
  // digits. It mixes three-byte characters with references, so many cuts fall inside one or the
  // other.
  for (int i = 0; i < 120; ++i) longText += "使用说明 tip " + std::to_string(i) + " &amp; ";
  const std::string document =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- help -->\n<root>\n\t<node>\n\t\t<node_name>  第一条</node_name>\n"
      "\t\t<node_value>" + longText + "<![CDATA[" + std::string(700, 'c') + "]]>tail &#x4E2D;</node_value>\n"
      "\t</node>\n<empty/><?pi data?><a x=\"1\" y='&lt;2'>z</a>\n</root>\n";
  bool ok = false;
  const Calls whole = parseCalls(document, 0, &ok);
  // The reference run has to succeed and reach "end". Otherwise the loop below could compare equal
  // lists that both stop early.
  ASSERT_TRUE(ok);
  ASSERT_FALSE(whole.empty());
  ASSERT_EQ(whole.back(), "end");
  // A piece size of k puts the first cut after byte k, so going through the sizes tries a cut at
  // every offset of the document. The last size delivers it in one piece. ASSERT stops at the
  // first difference, so one fault does not print thousands of failures.
  for (std::size_t piece = 1; piece <= document.size(); ++piece) {
    ASSERT_EQ(parseCalls(document, piece), whole) << "pieces of " << piece << " bytes";
  }
  // A malformed document stops at the same place whatever the pieces.
  const std::string broken = "<r><a>one</a><b>two &amp; three</c></r>";
  // The end tag </c> meets the open <b>, after complete elements and text have already been
  // reported. The comparison therefore covers the calls before the error as well as the error.
  const Calls brokenWhole = parseCalls(broken);
  ASSERT_FALSE(brokenWhole.empty());
  EXPECT_EQ(brokenWhole.back(), "error");
  for (std::size_t piece = 1; piece <= broken.size(); ++piece) EXPECT_EQ(parseCalls(broken, piece), brokenWhole) << piece;
}

// libxml2 decodes encodings it does not know itself (through iconv or ICU) wrongly when a
// character is cut between two pieces; such a document reads the same in any pieces.
TEST(XMLParser, DocumentsInAnyEncodingReadTheSameInAnyPieces) {
  struct Case {
    const char* encoding;
    std::string text;  // 什么东西 in that encoding
  };
  // Each row spells the same four characters in other bytes. HZ switches to two-byte characters at
  // ~{ and back at ~}, so a reader that gets a cut in between has to remember which mode it is in.
  const Case cases[] = {
      {"UTF-8", "\xe4\xbb\x80\xe4\xb9\x88\xe4\xb8\x9c\xe8\xa5\xbf"},
      {"UTF-8.", "\xe4\xbb\x80\xe4\xb9\x88\xe4\xb8\x9c\xe8\xa5\xbf"},  // not a name libxml2 knows
      {"GBK", "\xca\xb2\xc3\xb4\xb6\xab\xce\xf7"},
      {"GB18030", "\xca\xb2\xc3\xb4\xb6\xab\xce\xf7"},
      {"HZ", "~{J2C46+Nw~}"},  // a stateful encoding
  };
  for (const auto& c : cases) {
    // The text stands in an attribute value and on both sides of an empty element, so the
    // conversion is checked for attributes as well as for character data.
    const std::string document = std::string("<?xml version=\"1.0\" encoding=\"") + c.encoding + "\"?><r a=\"" + c.text +
                                 "\">" + c.text + "<b/>" + c.text + "</r>";
    bool ok = false;
    const Calls whole = parseCalls(document, 0, &ok);
    ASSERT_TRUE(ok) << c.encoding;
    // One expected list serves every encoding, because the delegate is handed UTF-8 whatever the
    // document declares.
    EXPECT_EQ(whole, (Calls{"start", "<r a=什么东西>", "text|什么东西", "<b>", "</b>", "text|什么东西", "</r>", "end"}))
        << c.encoding;
    for (std::size_t piece = 1; piece <= document.size(); ++piece)
      EXPECT_EQ(parseCalls(document, piece), whole) << c.encoding << " in pieces of " << piece;
  }
  // Bytes that do not convert from the declared encoding are an error however they arrive.
  const std::string bad = "<?xml version=\"1.0\" encoding=\"UTF-8.\"?><r>\xff\xfe</r>";
  // The list has no "<r>" although that tag stands ahead of the bad bytes. The order of conversion
  // and parsing has to stay such that the error comes before the root element is reported.
  for (std::size_t piece : {0, 1, 4}) EXPECT_EQ(parseCalls(bad, piece), (Calls{"start", "error"})) << piece;
}

// An element with more attributes than an element may have, or one run of text longer than a
// reader hands on, ends the parse with kErrorBoundExceeded, in any pieces; the parse does not
// first spend seconds on a start tag of 100,000 attributes.
TEST(XMLParser, AttributesPerElementAndTextsAreBounded) {
  // attributes(2) gives <e a0="v" a1="v"/>. The numbered names keep the attributes distinct; a
  // repeated name is an error of its own in XML and would hide the bound under test.
  auto attributes = [](std::size_t count) {
    std::string tag = "<e";
    for (std::size_t i = 0; i < count; ++i) tag += " a" + std::to_string(i) + "=\"v\"";
    return tag + "/>";
  };
  const std::size_t maxAttributes = platform::xml::kMaxAttributesPerElement;
  const std::size_t maxText = platform::xml::kMaxTextBytes;
  struct Case {
    const char* name;
    std::string document;
    bool ok;
  };
  // The bounds come from the XMLFeed constants, so the cases move with them. In the references
  // case, maxText - 2 letters and three references make maxText + 1 characters, one past the
  // bound, though no single stretch of plain text reaches it.
  const Case cases[] = {
      {"attributes up to the bound", "<r>" + attributes(maxAttributes) + "</r>", true},
      {"one attribute past it", "<r>" + attributes(maxAttributes + 1) + "</r>", false},
      {"100,000 attributes", "<r>" + attributes(100000) + "</r>", false},
      {"100,000 attributes in a converted encoding",
       "<?xml version=\"1.0\" encoding=\"GBK\"?><r>" + attributes(100000) + "</r>", false},
      {"text up to the bound", "<r>" + std::string(maxText, 'x') + "</r>", true},
      {"text past it, in references", "<r>" + std::string(maxText - 2, 'x') + "&amp;&lt;&gt;</r>", false},
      {"text past it, in CDATA", "<r><![CDATA[" + std::string(maxText + 1, 'x') + "]]></r>", false},
  };
  for (const auto& c : cases) {
    for (std::size_t piece : {std::size_t{0}, std::size_t{1000}, c.document.size()}) {
      // The clock starts before the parser is built, so the five seconds cover construction and
      // parsing together.
      const auto start = std::chrono::steady_clock::now();
      auto recorder = std::make_shared<Recorder>();
      auto parser = std::make_shared<NSXMLParser>(c.document);
      parser->setDelegate(recorder);
      parser->setFeedPieceSize(piece);
      EXPECT_EQ(parser->parse(), c.ok) << c.name << " in pieces of " << piece;
      const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      EXPECT_LT(took, 5.0) << c.name << " in pieces of " << piece;
      // What follows holds for refused documents only: the specific error code, and "error" as the
      // last call.
      if (c.ok) continue;
      ASSERT_TRUE(parser->parserError()) << c.name;
      EXPECT_EQ(parser->parserError()->code(), NSXMLParser::kErrorBoundExceeded) << c.name;
      ASSERT_FALSE(recorder->calls.empty()) << c.name;
      EXPECT_EQ(recorder->calls.back(), "error") << c.name;
      for (const auto& call : recorder->calls) EXPECT_LT(call.size(), maxText + 8) << c.name;
    }
  }
}

TEST(XMLParser, MalformedDocumentsEndInOneErrorAndNoEnd) {
  std::string deep;
  // 257 levels are one more than the 256 that parse at the end of this test, so the two together
  // pin the limit from both sides.
  for (int i = 0; i < 257; ++i) deep += "<d>";
  for (int i = 0; i < 257; ++i) deep += "</d>";
  // Substituted in full, c would be eight times b and b eight times a, which makes 64 copies of
  // ten letters. One copy in any recorded call would show that an entity was expanded.
  const std::string laughs =
      "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">"
      "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\">]><r>&c;</r>";
  struct Case {
    const char* name;
    std::string document;
  };
  for (const Case& c : {Case{"empty", ""}, Case{"not XML", "help me"}, Case{"unclosed", "<r><a>text</a>"},
                        Case{"crossed", "<r><a></r></a>"}, Case{"two roots", "<a/><b/>"},
                        Case{"bad reference", "<r>&#0;</r>"}, Case{"undeclared entity", "<r>&nbsp;</r>"},
                        Case{"deeper than the nesting limit", deep},
                        Case{"declared entities are not substituted", laughs},
                        Case{"bytes that are not UTF-8", "<r>\xff\xfe</r>"}}) {
    // Starts as true so that the check below fails if parseCalls does not write the result.
    bool ok = true;
    const Calls calls = parseCalls(c.document, 0, &ok);
    EXPECT_FALSE(ok) << c.name;
    ASSERT_FALSE(calls.empty()) << c.name;
    // "start" comes even for the empty document, so a delegate sees the start of a document before
    // it sees the error.
    EXPECT_EQ(calls.front(), "start") << c.name;
    EXPECT_EQ(calls.back(), "error") << c.name;
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "error"), 1) << c.name;
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "end"), 0) << c.name;
    for (const auto& call : calls) EXPECT_EQ(call.find("aaaaaaaaaa"), std::string::npos) << c.name;
  }
  // Nesting up to the limit parses.
  std::string fine;
  for (int i = 0; i < 256; ++i) fine += "<d>";
  for (int i = 0; i < 256; ++i) fine += "</d>";
  const Calls fineCalls = parseCalls(fine);
  ASSERT_FALSE(fineCalls.empty());
  EXPECT_EQ(fineCalls.back(), "end");
}

TEST(XMLParser, AbortStopsTheCallsAndReportsTheAbort) {
  auto recorder = std::make_shared<Recorder>();
  recorder->abortAt = "a";
  auto parser = std::make_shared<NSXMLParser>(std::string("<r><a>1</a><b>2</b></r>"));
  parser->setDelegate(recorder);
  EXPECT_FALSE(parser->parse());
  ASSERT_TRUE(parser->parserError());
  EXPECT_EQ(parser->parserError()->code(), NSXMLParser::kErrorAborted);
  // Neither <b> nor the closing </r> shows up: after the abort the only further call is the error.
  EXPECT_EQ(recorder->calls, (Calls{"start", "<r>", "<a>", "text|1", "</a>", "error"}));
  // A parser parses again from the start.
  recorder->calls.clear();
  recorder->abortAt.clear();
  EXPECT_TRUE(parser->parse());
  ASSERT_FALSE(recorder->calls.empty());
  EXPECT_EQ(recorder->calls.back(), "end");
  // The successful second run has to drop the error the aborted one left behind.
  EXPECT_FALSE(parser->parserError());
}

sandbox::Answer answer(const std::string& body, const std::string& contentType = "text/xml", int status = 200) {
  sandbox::Answer a;
  a.body = body;
  a.contentType = contentType;
  a.status = status;
  return a;
}

// A new environment and server are made for each test. Members are built in the order declared and
// destroyed in reverse, so env is there before the server starts and until after it has gone.
struct XMLParserDownload : ::testing::Test {
  platform::testkit::TestEnvironment env;
  sandbox::ScriptedServer server;
  std::string url(const std::string& path) const { return server.baseURL() + path; }
};

TEST_F(XMLParserDownload, AParserIsMadeOnlyOnAWholeDocument) {
  server.setDefault("/doc.xml", answer("<r>ok</r>"));
  server.setDefault("/missing.xml", answer("<r>not found</r>", "text/xml", 404));
  // One byte past the limit, so the refusal comes from the size and not from the status or the
  // connection.
  server.setDefault("/huge.xml", answer(std::string(NSXMLParser::kMaxDocumentBytes + 1, ' ')));
  sandbox::Answer dropped;
  dropped.dropConnection = true;
  server.setDefault("/dropped.xml", dropped);

  auto parser = NSXMLParser::initWithContentsOfURL(NSURL::URLWithString(url("/doc.xml")));
  ASSERT_TRUE(parser);
  auto recorder = std::make_shared<Recorder>();
  parser->setDelegate(recorder);
  EXPECT_TRUE(parser->parse());
  EXPECT_EQ(recorder->calls, (Calls{"start", "<r>", "text|ok", "</r>", "end"}));
  // Counted after parse(), so this also shows that parsing did not ask for the document a second
  // time.
  ASSERT_EQ(server.requestCount("/doc.xml"), 1u);
  EXPECT_EQ(server.requests("/doc.xml")[0].method, "GET");

  for (const char* path : {"/missing.xml", "/huge.xml", "/dropped.xml"})
    EXPECT_FALSE(NSXMLParser::initWithContentsOfURL(NSURL::URLWithString(url(path)))) << path;
  EXPECT_FALSE(NSXMLParser::initWithContentsOfURL(nullptr));
  // A URL that is not fetched from a server makes no parser either, so local files cannot be read
  // this way.
  EXPECT_FALSE(NSXMLParser::initWithContentsOfURL(NSURL::URLWithString("file:///etc/hostname")));
}

TEST_F(XMLParserDownload, NoDTDAndNoExternalEntityIsFetched) {
  server.setDefault("/evil.dtd", answer("<!ENTITY inner \"FROM-DTD\">", "application/xml-dtd"));
  server.setDefault("/secret.txt", answer("FROM-ENTITY", "text/plain"));
  // The document offers two things to fetch: the DTD, which would declare inner, and the external
  // entity ext declared in the document itself. Their contents, FROM-DTD and FROM-ENTITY, would be
  // easy to see in the text.
  const std::string document = "<?xml version=\"1.0\"?>\n<!DOCTYPE root SYSTEM \"" + url("/evil.dtd") +
                               "\" [\n<!ENTITY ext SYSTEM \"" + url("/secret.txt") +
                               "\">\n]>\n<root><node_name>a&ext;b&inner;c</node_name></root>";
  server.setDefault("/doc.xml", answer(document));

  auto parser = NSXMLParser::initWithContentsOfURL(NSURL::URLWithString(url("/doc.xml")));
  ASSERT_TRUE(parser);
  auto recorder = std::make_shared<Recorder>();
  parser->setDelegate(recorder);
  parser->parse();
  // Joins the chunks, because the test is about which text arrives and not about where the
  // references split it. substr(5) takes off the "text|" mark.
  std::string text;
  for (const auto& call : recorder->calls)
    if (call.rfind("text|", 0) == 0) text += call.substr(5);
  EXPECT_EQ(text, "abc") << "no entity is expanded; the references give no text";
  ASSERT_FALSE(recorder->calls.empty());
  EXPECT_EQ(recorder->calls.back(), "end") << "with an external DTD, an unknown entity is not an error";
  ASSERT_EQ(server.requests().size(), 1u) << "only the document itself was requested";
  EXPECT_EQ(server.requests()[0].path, "/doc.xml");
}

}  // namespace
