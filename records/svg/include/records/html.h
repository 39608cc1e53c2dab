// The lines of a self-contained XHTML page, one element or tag a line: its head with the title and
// the page's own style, headings, notes, tables of words and numbers, and pictures inlined from the
// SVG writer. Text is escaped (rec::markup::escape); the page chooses its style and what it says.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace rec::html {

class Page {
public:
    // The start of the page: the head with its title and style, then the body with the title as its
    // heading.
    Page(const std::string& title, const std::string& style);

    // A line as it stands.
    void raw(std::string line);
    // <tag attrs>text</tag>, the text escaped; attrs is attribute text (name="value" pairs).
    void element(const std::string& tag, const std::string& text, const std::string& attrs = {});
    // A paragraph of class "note"; nothing for an empty text.
    void note(const std::string& text);
    // A section with its id and its heading; end_section closes it.
    void section(const std::string& id, const std::string& title);
    void end_section();
    // A table: the header cells, then the rows. The columns named in `words` hold words
    // (left-aligned), the others numbers (right-aligned); the columns named in `wraps` hold sentences,
    // which may wrap.
    void table(const std::string& id, const std::vector<std::string>& head,
               const std::vector<std::vector<std::string>>& rows, const std::vector<std::size_t>& words = {},
               const std::vector<std::size_t>& wraps = {});
    // A picture inlined: its SVG without the XML declaration, the root given the id, and its caption.
    void picture(const std::string& id, std::vector<std::string> svg, const std::string& caption);

    // The end of the body and of the page; the page's lines.
    std::vector<std::string> lines() &&;

private:
    std::vector<std::string> lines_;
};

}  // namespace rec::html
