// Escaping for the HTML reports: hostile text stays text in markup, in
// attributes and in the JSON island the page's script reads.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "report/html_text.h"
#include "support.h"

namespace velmora {
namespace {

// Pairs each hostile input with the exact output html_escape must give.
struct Hostile {
  std::string text;
  std::string escaped;
};

// The cases cover markup characters, both quote kinds, an entity that must be escaped again, a NUL
// and an invalid byte (both become U+FFFD), and valid non-ASCII that must pass unchanged.
const Hostile kHostile[] = {
    {"<img src=x onerror=alert(1)>.py", "&lt;img src=x onerror=alert(1)&gt;.py"},
    {"</script><script>window.pwned=1</script>",
     "&lt;/script&gt;&lt;script&gt;window.pwned=1&lt;/script&gt;"},
    {"a\" onclick=\"x", "a&quot; onclick=&quot;x"},
    {"it's & <b>", "it&#39;s &amp; &lt;b&gt;"},
    {"&lt; stays literal", "&amp;lt; stays literal"},
    {"<!-- comment -->", "&lt;!-- comment --&gt;"},
    {std::string("nul\0byte", 8), "nul\xEF\xBF\xBD" "byte"},
    {"bad \xFF utf8", "bad \xEF\xBF\xBD utf8"},
    {"ünïcode — fine", "ünïcode — fine"},
};

// Beyond the exact match, no < > " or ' may survive anywhere in the output.
TEST(HtmlText, EscapesEveryMarkupCharacter) {
  for (const Hostile& h : kHostile) {
    std::string out = html_escape(h.text);
    EXPECT_EQ(out, h.escaped) << h.text;
    EXPECT_EQ(out.find_first_of("<>\"'"), std::string::npos) << h.text;
  }
}

// json_island wraps the JSON in an application/json script with the given id. Its body may hold no
// < > or &, so no text can close the script early. Parsing the body must give back each string,
// NUL included; only the invalid byte comes back replaced.
TEST(HtmlText, JsonIslandCannotEndItsScriptAndReadsBackTheSame) {
  for (const Hostile& h : kHostile) {
    nlohmann::ordered_json value = {{"folders", {h.text, "plain"}}};
    std::string island = json_island("data", value);
    const std::string open = "<script type=\"application/json\" id=\"data\">";
    ASSERT_EQ(island.rfind(open, 0), 0u) << island;
    // The body is everything between the opening tag and the closing "</script>" plus its newline.
    std::string body = island.substr(open.size(), island.size() - open.size() - std::string("</script>\n").size());
    EXPECT_EQ(body.find_first_of("<>&"), std::string::npos) << body;
    EXPECT_EQ(island.substr(open.size() + body.size()), "</script>\n");
    nlohmann::json back = nlohmann::json::parse(body);
    // Invalid UTF-8 comes back replaced, everything else exactly.
    std::string expected = h.text.find('\xFF') != std::string::npos ? "bad \xEF\xBF\xBD utf8" : h.text;
    EXPECT_EQ(back["folders"][0].get<std::string>(), expected) << h.text;
  }
}

// html_document escapes the title and sets a Content Security Policy with default-src 'none'. It
// inlines the style and script rather than loading anything over http.
TEST(HtmlText, DocumentForbidsEveryFetchAndEscapesItsTitle) {
  std::string page = html_document("<t>", "body{}", "<p>x</p>\n", "var a = 1;\n");
  EXPECT_NE(page.find("<title>&lt;t&gt;</title>"), std::string::npos);
  EXPECT_NE(page.find("default-src 'none'"), std::string::npos);
  EXPECT_EQ(page.find("src=\"http"), std::string::npos);
  EXPECT_NE(page.find("<style>\nbody{}</style>"), std::string::npos);
  EXPECT_NE(page.find("<script>\nvar a = 1;\n</script>\n</body>\n</html>\n"), std::string::npos);
}

// write_html_report returns nullopt on success. On failure it returns an Error whose message names
// the path and whose single cause carries the OS text. A missing parent folder is not created.
TEST(HtmlText, WriteReportNamesTheFileAndTheOsError) {
  test::TempDir t;
  std::string path = (t / "missing-folder" / "r.html").string();
  std::optional<Error> err = write_html_report(path, "<html></html>");
  ASSERT_TRUE(err);
  EXPECT_EQ(err->message, "writing HTML report " + path);
  ASSERT_EQ(err->causes.size(), 1u);
  EXPECT_NE(err->causes[0].find("No such file or directory"), std::string::npos) << err->causes[0];

  std::string ok = (t / "r.html").string();
  EXPECT_FALSE(write_html_report(ok, "<p>page</p>"));
  EXPECT_EQ(test::read_file(ok), "<p>page</p>");
}

}  // namespace
}  // namespace velmora
