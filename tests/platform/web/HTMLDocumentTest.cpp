/*
 * Feeds HTML text and a page address to HTMLDocument::parse and checks the title, scripts, links,
 * forms and elements by id that come back. A result that tests false means the page was refused,
 * and the optional third argument then receives the reason. The first test reads a well-formed
 * page, the second broken markup and extreme input, the third pages at and past the limits. No
 * network or shared state is involved, so each test stands alone.
 */
#include <gtest/gtest.h>

#include "platform/web/HTMLDocument.h"
#include "platform/xml/XMLFeed.h"

using platform::web::HTMLDocument;

TEST(HTMLDocument, ReadsTitleScriptsLinksAndFormsInDocumentOrder) {
  const std::string html = R"(<html><head><title>
      账号  解绑 </title>
    <script src="/js/a.js"></script>
    <script>var one = 1;</script>
    <script type="text/template">not run</script>
    </head><body>
    <a id="next" href="next.html?x=1">Next <b>page</b></a>
    <a href="jsbridge://ready">bridge</a>
    <form action="/submit" method="post" name="login">
      <input name="user" value="u1"><input type="password" name="pw" value="p">
      <input type="checkbox" name="remember"><input type="checkbox" name="agree" checked>
      <input type="submit" name="go" value="Go">
      <select name="kind"><option value="a">A</option><option value="b" selected>B</option></select>
      <textarea name="note">hi</textarea>
    </form>
    <form><input name="q" value="search"></form>
    <div id="status" class="big">Ready</div>
    <script src="https://other.test/b.js"></script>
    </body></html>)";
  auto doc = HTMLDocument::parse(html, "http://127.0.0.1:8080/pages/unbind.html");
  ASSERT_TRUE(doc);
  // The line break, the indentation and the double space in the source show that runs of white
  // space become one space and the ends are trimmed.
  EXPECT_EQ(doc->title, "账号 解绑");
  // The page has four script elements; the one of type text/template is left out, so index 2 is
  // b.js.
  ASSERT_EQ(doc->scripts.size(), 3u);
  EXPECT_EQ(doc->scripts[0].src, "http://127.0.0.1:8080/js/a.js");
  EXPECT_EQ(doc->scripts[1].text, "var one = 1;");
  EXPECT_EQ(doc->scripts[2].src, "https://other.test/b.js");
  ASSERT_EQ(doc->links.size(), 2u);
  EXPECT_EQ(doc->links[0].href, "http://127.0.0.1:8080/pages/next.html?x=1");
  EXPECT_EQ(doc->links[0].text, "Next page");
  EXPECT_EQ(doc->links[1].href, "jsbridge://ready");
  ASSERT_EQ(doc->forms.size(), 2u);
  EXPECT_EQ(doc->forms[0].action, "http://127.0.0.1:8080/submit");
  EXPECT_EQ(doc->forms[0].method, "POST");
  using Fields = std::vector<std::pair<std::string, std::string>>;
  // Fields are what a submission would carry: the unchecked "remember" and the submit button "go"
  // are absent, a checked box without a value gives "on", and a select gives its selected option.
  EXPECT_EQ(doc->forms[0].fields,
            (Fields{{"user", "u1"}, {"pw", "p"}, {"agree", "on"}, {"kind", "b"}, {"note", "hi"}}));
  // A form with neither action nor method falls back to the page's own address and GET.
  EXPECT_EQ(doc->forms[1].action, "http://127.0.0.1:8080/pages/unbind.html");
  EXPECT_EQ(doc->forms[1].method, "GET");
  ASSERT_TRUE(doc->elementsById.count("status"));
  EXPECT_EQ(doc->elementsById.at("status").text, "Ready");
  EXPECT_EQ(doc->elementsById.at("status").attributes.at("class"), "big");
}

TEST(HTMLDocument, ForgivesBrokenMarkupAndBoundsWhatItReads) {
  // Unclosed tags, stray ends, entities only of HTML's own, a DOCTYPE naming an outside DTD.
  auto doc = HTMLDocument::parse(
      R"(<!DOCTYPE html SYSTEM "http://127.0.0.1:1/evil.dtd"><title>a &amp; b &nosuch;</title><p><b>x</p></i><script>var s = "</div>";)",
      "http://h.test/");
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->title, "a & b &nosuch;");
  // The script is never closed, yet it counts, and the "</div>" inside its string does not end it.
  ASSERT_EQ(doc->scripts.size(), 1u);

  // A <base> decides where the page's addresses point.
  doc = HTMLDocument::parse(R"(<base href="https://cdn.test/x/"><a href="y">y</a>)", "http://h.test/");
  ASSERT_TRUE(doc);
  // The slash ending the base matters: "y" is added after "x/" rather than replacing "x".
  EXPECT_EQ(doc->links.at(0).href, "https://cdn.test/x/y");

  // Deep nesting is read without recursion; too large a page is refused.
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<div>";
  EXPECT_TRUE(HTMLDocument::parse(deep + "<script>1</script>", "http://h.test/"));
  std::string error;
  EXPECT_FALSE(HTMLDocument::parse(std::string(HTMLDocument::kMaxBytes + 1, ' '), "http://h.test/", &error));
  EXPECT_NE(error.find("larger"), std::string::npos);
  EXPECT_TRUE(HTMLDocument::parse("", "http://h.test/"));
  // The explicit length 4 keeps the leading NUL; without it the string would end there and repeat
  // the empty case above.
  EXPECT_TRUE(HTMLDocument::parse(std::string("\0\xff\xfe<", 4), "http://h.test/"));
}

// Every element with an id is kept, whatever the page's size; a page past a bound on what the
// engine holds is refused whole with the reason, never read in part.
TEST(HTMLDocument, KeepsEveryIdAndRefusesPagesPastItsBoundsWithTheReason) {
  std::string ids;
  for (int i = 0; i < 10000; ++i) ids += "<p id=\"e" + std::to_string(i) + "\">" + std::to_string(i) + "</p>";
  auto doc = HTMLDocument::parse("<body>" + ids + "<form><input name=\"late\" value=\"1\"></form></body>", "http://h.test/");
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->elementsById.size(), 10000u);
  EXPECT_EQ(doc->elementsById.at("e9999").text, "9999");
  ASSERT_EQ(doc->forms.size(), 1u) << "read past the first thousands of elements";
  EXPECT_EQ(doc->forms[0].fields.size(), 1u);

  auto repeat = [](const std::string& part, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += part;
    return out;
  };
  // Each attribute gets its own name, so a count of 2 gives "<div a0 a1>".
  auto withAttributes = [](std::size_t count) {
    std::string tag = "<div";
    for (std::size_t i = 0; i < count; ++i) tag += " a" + std::to_string(i);
    return tag + ">";
  };
  const std::size_t maxAttributes = platform::xml::kMaxAttributesPerElement;
  struct Case {
    const char* what;
    std::string html;
    const char* reason;  // nullptr: the page is read
  };
  // Inputs are built from the constants but the expected reasons spell the numbers out, so
  // changing a limit means editing both. The field limit covers the whole page: 11 forms of 1000
  // fields make 11000, though no single form passes 10000. substr(4) cuts "<div" off so the
  // generated attributes continue the tag already opened.
  const Case cases[] = {
      {"scripts up to the bound", repeat("<script>1</script>", HTMLDocument::kMaxScripts), nullptr},
      {"a script too many", repeat("<script>1</script>", HTMLDocument::kMaxScripts + 1), "more than 256 scripts"},
      {"links up to the bound", repeat("<a href=x>x</a>", HTMLDocument::kMaxLinks), nullptr},
      {"a link too many", repeat("<a href=x>x</a>", HTMLDocument::kMaxLinks + 1), "more than 10000 links"},
      {"a form too many", repeat("<form></form>", HTMLDocument::kMaxForms + 1), "more than 1000 forms"},
      {"a form field too many", repeat("<form>" + repeat("<input name=n>", 1000) + "</form>", 11),
       "more than 10000 form fields"},
      {"attributes up to the bound", withAttributes(maxAttributes), nullptr},
      {"an attribute too many", withAttributes(maxAttributes + 1), "more than 1024 attributes"},
      {"100,000 attributes, quoted and not", "<div b=\"x > y\" c=z" + withAttributes(100000).substr(4),
       "more than 1024 attributes"},
      // What is no tag holds no attributes: scripts, styles, comments, end tags, plain text.
      {"tag-like text in a script", "<script>if (a <b" + repeat(" x", 5000) + ") {}</script>", nullptr},
      {"tag-like text in a style", "<STYLE><b" + repeat(" x", 5000) + "</STYLE>", nullptr},
      {"tag-like text in a comment", "<!-- <b" + repeat(" x", 5000) + " -->", nullptr},
      {"a script's end tag ends its text", "<script>1</script><b" + repeat(" x", 5000), "more than 1024 attributes"},
      {"a tag whose name starts with script", "<scripts><b" + repeat(" x", 5000), "more than 1024 attributes"},
  };
  for (const auto& c : cases) {
    // Declared inside the loop so that a reason left by one case cannot satisfy the next.
    std::string error;
    auto read = HTMLDocument::parse(c.html, "http://h.test/", &error);
    if (!c.reason) {
      EXPECT_TRUE(read) << c.what << ": " << error;
      continue;
    }
    EXPECT_FALSE(read) << c.what;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
  }
}
