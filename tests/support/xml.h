// A small XML reader for the tests: checks that a document is well formed (one root element, tags
// that nest and close, quoted attributes without duplicates, only the five named entities and
// character references) and gives its elements as a tree.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace xmlcheck {

// Reads an XML text in one pass and hands back either a tree of elements or one error message that
// gives a line number. The parser checks the whole text as UTF-8 first, then moves a single
// position through it, calling itself again for nested elements. A failure is thrown as a string
// from wherever it is found and caught in one place. Tests then search the tree by tag, class or
// id, and the axis helper works on such a tree, turning tick labels into a value-to-pixel mapping.
struct Element {
    std::string name;
    std::map<std::string, std::string> attrs;  // values with their entities replaced
    std::vector<std::unique_ptr<Element>> children;
    std::string text;                          // the text directly inside, entities replaced

    // A missing attribute and an empty one both give "", so look in attrs where the difference
    // matters.
    std::string attr(const std::string& a) const {
        auto it = attrs.find(a);
        return it == attrs.end() ? std::string() : it->second;
    }
    // Throws when the attribute is missing or does not start with a number; a unit after the
    // number is ignored, so "12px" gives 12.
    double num(const std::string& a) const { return std::stod(attrs.at(a)); }
    // Compares the whole attribute: class="a b" matches neither "a" nor "b".
    bool has_class(std::string_view c) const { return attr("class") == c; }

    // Every element below this one (depth first) with the name, and the class when one is given.
    std::vector<const Element*> all(std::string_view n, std::string_view cls = {}) const {
        // The element itself is not among the results. They come in document order, a parent
        // before its children, and axis() relies on that for its first and last tick. The pointers
        // stay owned by the tree and die with it.
        std::vector<const Element*> out;
        collect(n, cls, out);
        return out;
    }
    // Unlike all(), this also tests the element it is called on; the first match in document order
    // wins, and null means none.
    const Element* by_id(std::string_view id) const {
        if (attr("id") == id) return this;
        for (const auto& c : children) {
            if (const Element* e = c->by_id(id)) return e;
        }
        return nullptr;
    }

private:
    void collect(std::string_view n, std::string_view cls, std::vector<const Element*>& out) const {
        for (const auto& c : children) {
            if (c->name == n && (cls.empty() || c->has_class(cls))) out.push_back(c.get());
            c->collect(n, cls, out);
        }
    }
};

// Either root is set and error is empty, or root is null and error says why.
struct Document {
    std::unique_ptr<Element> root;
    std::string error;  // empty when the text is well formed
};

class Parser {
public:
    explicit Parser(std::string_view s) : s_(s) {}

    Document parse() {
        Document d;
        try {
            // Runs before any parsing, so the later steps can copy bytes above 0x7F without
            // looking at them again.
            check_utf8();
            skip_space();
            if (starts("<?xml")) {
                const std::size_t end = s_.find("?>", i_);
                if (end == std::string_view::npos) fail("unterminated XML declaration");
                i_ = end + 2;
            }
            skip_misc();
            if (starts("<!DOCTYPE")) {
                const std::size_t end = s_.find('>', i_);
                if (end == std::string_view::npos) fail("unterminated document type");
                i_ = end + 1;
                skip_misc();
            }
            if (!starts("<")) fail("no root element");
            d.root = element();
            skip_misc();
            if (i_ != s_.size()) fail("content after the root element");
        } catch (const std::string& e) {
            // The root may already be complete when the failure comes, as with content after it;
            // dropping it keeps a rejected document from being used.
            d.root.reset();
            d.error = e;
        }
        return d;
    }

private:
    [[noreturn]] void fail(const std::string& what) {
        std::size_t line = 1;
        for (std::size_t k = 0; k < i_ && k < s_.size(); ++k) line += s_[k] == '\n';
        throw "line " + std::to_string(line) + ": " + what;
    }
    // The characters XML allows: tab, line feed, carriage return, and from the blank on all but the
    // surrogates, U+FFFE and U+FFFF.
    static bool xml_char(std::uint32_t cp) {
        if (cp < 0x20) return cp == 0x9 || cp == 0xA || cp == 0xD;
        return !(cp >= 0xD800 && cp <= 0xDFFF) && cp != 0xFFFE && cp != 0xFFFF && cp <= 0x10FFFF;
    }
    // XML text is UTF-8: every byte above 0x7F belongs to a well-formed sequence, and every character
    // is one that XML allows.
    void check_utf8() {
        for (std::size_t k = 0; k < s_.size();) {
            const unsigned char c = static_cast<unsigned char>(s_[k]);
            // The leading bits give the sequence length; 0 marks a byte that cannot start one,
            // such as a continuation byte.
            const int n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
            // A two-byte sequence starting below 0xC2 would encode a character that fits in one
            // byte, which UTF-8 forbids.
            bool ok = n > 0 && k + static_cast<std::size_t>(n) <= s_.size() && !(n == 2 && c < 0xC2);
            std::uint32_t cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
            for (int j = 1; ok && j < n; ++j) {
                const unsigned char d = static_cast<unsigned char>(s_[k + static_cast<std::size_t>(j)]);
                ok = (d & 0xC0) == 0x80;
                // Each continuation byte adds six bits: 0xC3 0xA9 starts as 0x03 and becomes (0x03
                // << 6) | 0x29 = 0xE9.
                cp = (cp << 6) | (d & 0x3F);
            }
            // The same shortest-form rule for three and four bytes: 0xE0 0x80 0x80 decodes to 0,
            // below 0x800, and is refused.
            ok = ok && !(n == 3 && cp < 0x800) && !(n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) &&
                 !(cp >= 0xD800 && cp <= 0xDFFF);
            if (!ok) {
                // fail() counts lines up to i_, so the position must first move to the bad byte.
                i_ = k;
                fail("not valid UTF-8 at byte " + std::to_string(k));
            }
            if (!xml_char(cp)) {
                i_ = k;
                fail("a character that XML forbids at byte " + std::to_string(k));
            }
            k += static_cast<std::size_t>(n);
        }
    }
    bool starts(std::string_view p) const { return s_.substr(i_, p.size()) == p; }
    void skip_space() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t')) ++i_;
    }
    void skip_misc() {
        for (;;) {
            skip_space();
            if (!starts("<!--")) return;
            const std::size_t end = s_.find("-->", i_);
            if (end == std::string_view::npos) fail("unterminated comment");
            i_ = end + 3;
        }
    }
    // Names are limited to ASCII here; a letter outside it ends the name or is refused as its
    // start.
    static bool name_start(char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
    }
    static bool name_char(char c) { return name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }
    std::string name() {
        if (i_ >= s_.size() || !name_start(s_[i_])) fail("a name expected");
        const std::size_t b = i_;
        while (i_ < s_.size() && name_char(s_[i_])) ++i_;
        return std::string(s_.substr(b, i_ - b));
    }
    // Text up to `stop`, with entity and character references replaced.
    std::string chars(char stop) {
        // Stops on the stop character without consuming it, or at the end of the text, so callers
        // must check which one happened.
        std::string out;
        while (i_ < s_.size() && s_[i_] != stop) {
            const char c = s_[i_];
            if (c == '<') fail("'<' inside text or an attribute value");
            if (c == '&') {
                const std::size_t semi = s_.find(';', i_);
                if (semi == std::string_view::npos) fail("'&' without ';'");
                const std::string_view ref = s_.substr(i_ + 1, semi - i_ - 1);
                static const std::map<std::string_view, char> named = {
                    {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
                if (auto it = named.find(ref); it != named.end()) {
                    out += it->second;
                } else if (ref.size() > 1 && ref[0] == '#') {
                    const bool hex = ref[1] == 'x';
                    const std::string_view digits = ref.substr(hex ? 2 : 1);
                    if (digits.empty() || digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") !=
                                              std::string_view::npos) {
                        fail("bad character reference &" + std::string(ref) + ";");
                    }
                    // The length limit comes first: eight digits, decimal or hexadecimal, fit in
                    // 32 bits, so neither the conversion nor the cast can overflow.
                    if (digits.size() > 8 ||
                        !xml_char(static_cast<std::uint32_t>(std::stoul(std::string(digits), nullptr, hex ? 16 : 10))))
                        fail("a reference to a character that XML forbids &" + std::string(ref) + ";");
                    // The character is checked but not decoded: "&#176;C" is stored as "?C".
                    out += '?';
                } else {
                    fail("unknown entity &" + std::string(ref) + ";");
                }
                i_ = semi + 1;
                continue;
            }
            out += c;
            ++i_;
        }
        return out;
    }
    std::unique_ptr<Element> element() {
        // The caller must have seen '<' at the current position. On return the position is just
        // past this element's end.
        ++i_;  // '<'
        auto e = std::make_unique<Element>();
        e->name = name();
        for (;;) {
            const std::size_t before = i_;
            skip_space();
            if (i_ >= s_.size()) fail("unterminated tag <" + e->name);
            if (starts("/>")) {
                i_ += 2;
                return e;
            }
            if (s_[i_] == '>') {
                ++i_;
                break;
            }
            // If skip_space() did not move, two attributes touch, as in a="1"b="2".
            if (i_ == before) fail("no blank before an attribute of <" + e->name);
            const std::string a = name();
            skip_space();
            if (i_ >= s_.size() || s_[i_] != '=') fail("'=' expected after " + a);
            ++i_;
            skip_space();
            if (i_ >= s_.size() || (s_[i_] != '"' && s_[i_] != '\'')) fail("unquoted value of " + a);
            const char q = s_[i_++];
            std::string v = chars(q);
            if (i_ >= s_.size()) fail("unterminated value of " + a);
            ++i_;
            // emplace leaves an existing entry alone and reports false, which is how a duplicate
            // shows.
            if (!e->attrs.emplace(a, std::move(v)).second) fail("attribute " + a + " twice in <" + e->name);
        }
        for (;;) {
            // Pieces of text around children are joined: <p>a<b/>c</p> gives p the text "ac".
            e->text += chars('<');
            if (i_ >= s_.size()) fail("<" + e->name + "> is never closed");
            if (starts("<!--")) {
                skip_misc();
                continue;
            }
            if (starts("</")) {
                i_ += 2;
                const std::string n = name();
                if (n != e->name) fail("</" + n + "> closes <" + e->name + ">");
                skip_space();
                if (i_ >= s_.size() || s_[i_] != '>') fail("'>' expected");
                ++i_;
                return e;
            }
            e->children.push_back(element());
        }
    }

    std::string_view s_;
    std::size_t i_ = 0;
};

// The text need only live through the call, since the tree holds its own strings.
inline Document parse(std::string_view text) { return Parser(text).parse(); }

// The value-to-pixel mapping of an axis, read from its tick labels (class "tick-x" labels by their x,
// "tick-y" labels by their y). Checks that the ticks lie on one straight line.
struct Mapping {
    double v0 = 0, p0 = 0, v1 = 1, p1 = 1;
    bool ok = false;
    std::string error;
    // With labels 0 at pixel 50 and 10 at pixel 150, the value 4 maps to 50 + 4 * 100 / 10 = 90.
    double at(double v) const { return p0 + (v - v0) * (p1 - p0) / (v1 - v0); }
};

inline Mapping axis(const Element& scope, const char* cls, const char* coord) {
    Mapping m;
    const auto ticks = scope.all("text", cls);
    if (ticks.size() < 2) {
        m.error = std::string("fewer than two ") + cls + " labels";
        return m;
    }
    m.v0 = std::stod(ticks.front()->text);
    m.p0 = ticks.front()->num(coord);
    m.v1 = std::stod(ticks.back()->text);
    m.p1 = ticks.back()->num(coord);
    for (const Element* t : ticks) {
        const double expect = m.at(std::stod(t->text));
        // The first and last ticks define the line, so this tests those between: where 90 is
        // expected, 90.01 passes and 90.05 fails.
        if (std::abs(expect - t->num(coord)) > 0.02) {
            m.error = std::string(cls) + " label " + t->text + " is off its axis line";
            return m;
        }
    }
    m.ok = true;
    return m;
}

}  // namespace xmlcheck
