/*
 * Builds an XHTML page as a growing list of lines: the methods append through raw to lines_, so
 * the order of calls is the order of the page. The constructor opens html and body and lines()
 * closes them, while the caller must close each section. Text is escaped on its way in; tags,
 * attribute text and the ids of sections and tables are written as given.
 */
#include "records/html.h"

#include <algorithm>
#include <utility>

#include "records/markup.h"
#include "records/svg.h"

namespace rec::html {

using rec::markup::escape;

Page::Page(const std::string& title, const std::string& style) {
    raw("<!DOCTYPE html>");
    raw("<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"en\">");
    raw("<head>");
    raw("<meta charset=\"utf-8\"/>");
    element("title", title);
    element("style", style);
    raw("</head>");
    raw("<body>");
    element("h1", title);
}

void Page::raw(std::string line) { lines_.push_back(std::move(line)); }

void Page::element(const std::string& tag, const std::string& text, const std::string& attrs) {
    raw("<" + tag + (attrs.empty() ? "" : " " + attrs) + ">" + escape(text) + "</" + tag + ">");
}

void Page::note(const std::string& text) {
    if (!text.empty()) element("p", text, "class=\"note\"");
}

void Page::section(const std::string& id, const std::string& title) {
    raw("<section id=\"" + id + "\">");
    element("h2", title);
}

void Page::end_section() { raw("</section>"); }

void Page::table(const std::string& id, const std::vector<std::string>& head,
                 const std::vector<std::vector<std::string>>& rows, const std::vector<std::size_t>& words,
                 const std::vector<std::size_t>& wraps) {
    auto in = [](const std::vector<std::size_t>& columns, std::size_t i) {
        return std::find(columns.begin(), columns.end(), i) != columns.end();
    };
    raw("<table id=\"" + id + "\">");
    std::string h = "<thead><tr>";
    for (std::size_t i = 0; i < head.size(); ++i) {
        h += std::string(in(words, i) ? "<th class=\"text\">" : "<th>") + escape(head[i]) + "</th>";
    }
    raw(h + "</tr></thead>");
    raw("<tbody>");
    // Each row is written at its own length, so a row shorter than the head simply has fewer
    // cells.
    for (const auto& r : rows) {
        std::string l = "<tr>";
        for (std::size_t i = 0; i < r.size(); ++i) {
            // wraps is tested first, so a column named in both lists gets the wrapping class. The
            // head looks at words alone.
            const char* cell = in(wraps, i) ? "<td class=\"text words\">" : in(words, i) ? "<td class=\"text\">" : "<td>";
            l += cell + escape(r[i]) + "</td>";
        }
        raw(l + "</tr>");
    }
    raw("</tbody>");
    raw("</table>");
}

void Page::picture(const std::string& id, std::vector<std::string> svg, const std::string& caption) {
    raw("<figure>");
    for (std::string& l : rec::svg::inlined(std::move(svg), id)) raw(std::move(l));
    element("figcaption", caption);
    raw("</figure>");
}

// Callable only on an rvalue, because it appends the closing tags and gives lines_ away: the page
// is finished afterwards.
std::vector<std::string> Page::lines() && {
    raw("</body>");
    raw("</html>");
    return std::move(lines_);
}

}  // namespace rec::html
