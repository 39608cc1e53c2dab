// The page writer: the head and tail every page shares, escaped text, and the cells of a table by
// what their columns hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/html.h"

namespace {

// Builds one small page by calling the writer in page order and compares all its lines with the
// exact text wanted, so a change in markup, escaping or line breaks fails here.
TEST(HtmlPage, FramesEscapesAndAlignsByColumn) {
    rec::html::Page pg("Fit of \"a & b\"", "p{color:#222}");
    // The empty note must leave no line between the heading and the next note.
    pg.note("");
    pg.note("1 < 2");
    pg.section("s", "Section");
    // Column 0 is in words, column 1 in neither list and column 2 in wraps only, which covers
    // three kinds of cell.
    pg.table("t", {"name", "value", "why"}, {{"a", "1.5", "long words"}}, {0}, {2});
    pg.end_section();
    const std::vector<std::string> want = {
        "<!DOCTYPE html>",
        "<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"en\">",
        "<head>",
        "<meta charset=\"utf-8\"/>",
        "<title>Fit of &quot;a &amp; b&quot;</title>",
        "<style>p{color:#222}</style>",
        "</head>",
        "<body>",
        "<h1>Fit of &quot;a &amp; b&quot;</h1>",
        "<p class=\"note\">1 &lt; 2</p>",
        "<section id=\"s\">",
        "<h2>Section</h2>",
        "<table id=\"t\">",
        "<thead><tr><th class=\"text\">name</th><th>value</th><th>why</th></tr></thead>",
        "<tbody>",
        "<tr><td class=\"text\">a</td><td>1.5</td><td class=\"text words\">long words</td></tr>",
        "</tbody>",
        "</table>",
        "</section>",
        "</body>",
        "</html>",
    };
    EXPECT_EQ(std::move(pg).lines(), want);
}

}  // namespace
