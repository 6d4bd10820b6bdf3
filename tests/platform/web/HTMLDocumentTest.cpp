#include <gtest/gtest.h>

#include "platform/web/HTMLDocument.h"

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
  EXPECT_EQ(doc->title, "账号 解绑");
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
  EXPECT_EQ(doc->forms[0].fields,
            (Fields{{"user", "u1"}, {"pw", "p"}, {"agree", "on"}, {"kind", "b"}, {"note", "hi"}}));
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
  ASSERT_EQ(doc->scripts.size(), 1u);

  // A <base> decides where the page's addresses point.
  doc = HTMLDocument::parse(R"(<base href="https://cdn.test/x/"><a href="y">y</a>)", "http://h.test/");
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->links.at(0).href, "https://cdn.test/x/y");

  // Deep nesting is read without recursion; too large a page is refused.
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<div>";
  EXPECT_TRUE(HTMLDocument::parse(deep + "<script>1</script>", "http://h.test/"));
  std::string error;
  EXPECT_FALSE(HTMLDocument::parse(std::string(HTMLDocument::kMaxBytes + 1, ' '), "http://h.test/", &error));
  EXPECT_NE(error.find("larger"), std::string::npos);
  EXPECT_TRUE(HTMLDocument::parse("", "http://h.test/"));
  EXPECT_TRUE(HTMLDocument::parse(std::string("\0\xff\xfe<", 4), "http://h.test/"));
}
