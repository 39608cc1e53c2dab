// Text made safe for pictures and pages: what a name taken from a record becomes in XML text and
// attributes, and in the target of a link.
#include <gtest/gtest.h>

#include <string>

#include "records/markup.h"

namespace {

TEST(Markup, EscapeGivesOnlyCharactersThatXmlAllows) {
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        const char* what;
        std::string text, escaped;
    };
    const Case cases[] = {
        {"the five markup characters", "a&b<c>d\"e'f", "a&amp;b&lt;c&gt;d&quot;e&apos;f"},
        {"a line end kept as a reference", "a\nb", "a&#10;b"},
        {"other control characters as blanks", std::string("a\x01\x1F\r\x7F", 5) + "\tb", "a   \x7F\tb"},
        {"a NUL byte", std::string("a\0b", 3), "a b"},
        {"U+FFFF and U+FFFE", "a\xEF\xBF\xBF" "b\xEF\xBF\xBE" "c", "a" + fffd + "b" + fffd + "c"},
        {"a lone surrogate, byte by byte", "a\xED\xA0\x80" "b", "a" + fffd + fffd + fffd + "b"},
        {"a cut character", "ab\xC3", "ab" + fffd},
        {"characters next to the forbidden ones kept", "\xEF\xBF\xBC\xEF\xBF\xBD\xEF\xB7\x90\xF0\x9F\xBF\xBF\xF4\x8F\xBF\xBF",
         "\xEF\xBF\xBC\xEF\xBF\xBD\xEF\xB7\x90\xF0\x9F\xBF\xBF\xF4\x8F\xBF\xBF"},
        {"plain text and other scripts", "West field, plot 3 \xC3\xA9t\xC3\xA9 \xE6\xB0\xB4", "West field, plot 3 \xC3\xA9t\xC3\xA9 \xE6\xB0\xB4"},
    };
    for (const Case& c : cases) EXPECT_EQ(rec::markup::escape(c.text), c.escaped) << c.what;
}

TEST(Markup, LinkTargetsArePercentEncoded) {
    struct Case {
        std::string path, link;
    };
    const Case cases[] = {
        {"sites/loam/compare.tab.html", "sites/loam/compare.tab.html"},
        {"sites/a-b_c.d~e/X9.html", "sites/a-b_c.d~e/X9.html"},
        // A fragment, a query, an escape, a blank: each would make the link name another file.
        {"sites/s/c#1%41.tab.html", "sites/s/c%231%2541.tab.html"},
        {"sites/s/a?b c+d.html", "sites/s/a%3Fb%20c%2Bd.html"},
        // Markup characters and those that a browser reads as a scheme or a folder.
        {"a&b<c>\"'.html", "a%26b%3Cc%3E%22%27.html"},
        {"x:y\\z.html", "x%3Ay%5Cz.html"},
        // Beyond ASCII, each byte of the name as it is on the disk, even one that is not UTF-8.
        {"\xC3\xA9t\xC3\xA9.html", "%C3%A9t%C3%A9.html"},
        {std::string("a\xFF\n\x01", 4), "a%FF%0A%01"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(rec::markup::link(c.path), c.link) << c.path;
}

}  // namespace
