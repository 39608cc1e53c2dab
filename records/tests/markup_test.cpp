// Text made safe for pictures and pages: what a name taken from a record becomes in XML text and
// attributes.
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

}  // namespace
