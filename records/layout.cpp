/*
 * Parses the text of a layout into a flat list of edits, with groups already expanded, so that the
 * read and write walks need only an index into it. Control runs from the constructor through parse
 * to a recursive descent parser, where list and item call each other for nested groups and append
 * straight to the layout being built. A failure records its reason and unwinds as false; parse
 * then drops the half-built layout, and the constructor stops through fail. After the descent, one
 * pass over the edits derives the facts that the walks and the fast numeric path rely on.
 */
#include "records/layout.h"

#include <cctype>

#include "records/report.h"

namespace rec {

namespace {
// A layout that expands to more edits than this is refused (it could only come from a typing slip
// such as a repeat count of 99999).
constexpr std::size_t max_edits = 1u << 16;
// Keeps widths, decimals and repeat counts within the 16-bit fields of an edit.
constexpr long max_number = 32767;
}  // namespace

// Good for one run: the position and the failure reason are never reset.
class LayoutParser {
public:
    LayoutParser(std::string_view text, Layout& out) : s_(text), out_(out) {}

    bool run(std::string* error) {
        skip_blanks();
        if (!eat('(')) return fault("a layout begins with \"(\"", error);
        if (!list(0)) return fault(why_, error);
        skip_blanks();
        if (pos_ != s_.size()) return fault("text after the closing \")\"", error);
        // With no group inside the outer parentheses, leftover items restart at the first edit.
        // This must be settled before the loop below, which compares each index with reversion_.
        if (!last_group_seen_) out_.reversion_ = 0;
        out_.numeric_ = !out_.non_advancing_;
        std::size_t width = 0;
        for (std::size_t i = 0; i < out_.edits_.size(); ++i) {
            const Edit::Op op = out_.edits_[i].op;
            if (op != Edit::I && op != Edit::F && op != Edit::X) out_.numeric_ = false;
            if (const Edit& e = out_.edits_[i]; e.is_data()) {
                const bool min_digits = e.op == Edit::I && !e.has_min;
                out_.numeric_fields_.push_back({static_cast<std::uint32_t>(width), e.op, e.w,
                                                static_cast<std::uint16_t>(min_digits ? 1 : e.d)});
            }
            // Adds up columns over all edits, but numeric_length_ moves only at data edits, so a
            // trailing nX is left out. For (I5,1X,F6.2,2X) the fields start at columns 0 and 6 and
            // the length is 12.
            width += out_.edits_[i].w;
            if (!out_.edits_[i].is_data()) continue;
            out_.numeric_length_ = width;
            out_.has_data_ = true;
            ++out_.data_edits_;
            if (i >= out_.reversion_) out_.reversion_has_data_ = true;
        }
        return true;
    }

private:
    // The position is where parsing stopped, counted from 1: (F5) is reported at character 4, the
    // parenthesis found where the point was expected.
    bool fault(const std::string& why, std::string* error) {
        if (error) *error = why + " (at character " + std::to_string(pos_ + 1) + ")";
        return false;
    }
    void skip_blanks() {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t')) ++pos_;
    }
    // Only the input is upper-cased, so c must be given in upper case.
    bool eat(char c) {
        skip_blanks();
        if (pos_ < s_.size() && std::toupper(static_cast<unsigned char>(s_[pos_])) == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    bool peek_digit() {
        skip_blanks();
        return pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]));
    }
    // Blanks between digits are ignored, so "1 0X" is 10X. Without any digit it returns false and
    // leaves why_ alone, so the caller can supply its own reason.
    bool number(long& v) {
        skip_blanks();
        if (!peek_digit()) return false;
        v = 0;
        while (pos_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == ' ')) {
            if (s_[pos_] != ' ') {
                v = v * 10 + (s_[pos_] - '0');
                // Checked at each digit, so v stays far from overflow however long the digit run
                // is.
                if (v > max_number) {
                    why_ = "number too large";
                    return false;
                }
            }
            ++pos_;
        }
        return true;
    }
    bool push(const Edit& e, long repeat) {
        for (long i = 0; i < repeat; ++i) {
            if (out_.edits_.size() >= max_edits) {
                why_ = "layout too long when expanded";
                return false;
            }
            out_.edits_.push_back(e);
        }
        return true;
    }
    bool push_range(std::size_t from, long repeat) {
        // Repeats the edits from `from` to the end (a group) `repeat - 1` more times.
        std::size_t n = out_.edits_.size() - from;
        // The final size is tested before anything is copied: 3 edits from index 2, repeated 4
        // times, end at 3 * 4 + 2 = 14.
        if (repeat > 1 && n * static_cast<std::size_t>(repeat) + from > max_edits) {
            why_ = "layout too long when expanded";
            return false;
        }
        for (long r = 1; r < repeat; ++r) {
            for (std::size_t i = 0; i < n; ++i) out_.edits_.push_back(out_.edits_[from + i]);
        }
        return true;
    }

    // list := item { [","] item } ")"; the comma may be left out next to /, $, \ and quoted texts.
    bool list(int depth) {
        // Bounds the recursion between list and item, and with it the stack that a layout text can
        // use.
        if (depth > 32) {
            why_ = "groups nested too deeply";
            return false;
        }
        bool first = true;        // nothing read yet in this list
        bool after_comma = false; // the last thing read was a comma
        bool need_sep = false;    // the last item needs a comma before a plain descriptor
        for (;;) {
            skip_blanks();
            if (pos_ >= s_.size()) {
                why_ = "missing \")\"";
                return false;
            }
            char c = s_[pos_];
            if (c == ')') {
                // The outer list may be empty: () writes one empty record when there are no items.
                if (first && depth > 0) {
                    why_ = "empty group";
                    return false;
                }
                if (after_comma) {
                    why_ = "a comma before \")\"";
                    return false;
                }
                ++pos_;
                return true;
            }
            if (c == ',') {
                if (first || after_comma) {
                    why_ = "a comma where a descriptor belongs";
                    return false;
                }
                ++pos_;
                after_comma = true;
                need_sep = false;
                continue;
            }
            // In (I5/F6.1) the slash needs no comma before it, and through separator_free none
            // after it; (1XI5) is refused.
            bool free_here = c == '/' || c == '$' || c == '\\' || c == '\'' || c == '"';
            if (need_sep && !free_here) {
                why_ = "a comma is missing between descriptors";
                return false;
            }
            bool separator_free = false;
            if (!item(depth, separator_free)) return false;
            first = false;
            after_comma = false;
            need_sep = !separator_free;
        }
    }

    bool item(int depth, bool& separator_free) {
        skip_blanks();
        long repeat = 1;
        bool has_repeat = false;
        if (peek_digit()) {
            if (!number(repeat)) {
                if (why_.empty()) why_ = "bad number";
                return false;
            }
            has_repeat = true;
            // A zero must stop here, since push_range would still leave the group's first copy in
            // place.
            if (repeat == 0) {
                why_ = "a repeat count of 0";
                return false;
            }
        }
        skip_blanks();
        if (pos_ >= s_.size()) {
            why_ = "the layout ends inside a descriptor";
            return false;
        }
        char c = static_cast<char>(std::toupper(static_cast<unsigned char>(s_[pos_])));
        Edit e{};
        switch (c) {
        case '(': {
            ++pos_;
            std::size_t from = out_.edits_.size();
            if (!list(depth + 1)) return false;
            // Each group directly inside the outer parentheses overwrites the last, so the final
            // one wins. The index is that of its first copy: (I5,2(1X,F6.2)) restarts at edit 1
            // and runs both repeats again.
            if (depth == 0) {
                out_.reversion_ = from;
                last_group_seen_ = true;
            }
            return push_range(from, repeat);
        }
        case '/':
            ++pos_;
            separator_free = true;
            e.op = Edit::Slash;
            return push(e, repeat);
        case '$':
        case '\\':
            ++pos_;
            if (has_repeat) {
                why_ = "a repeat count before " + std::string(1, c);
                return false;
            }
            separator_free = true;
            // Adds no edit: wherever the sign stands, it applies to the whole layout and leaves
            // only the last record open.
            out_.non_advancing_ = true;
            return true;
        case 'X':
            ++pos_;
            e.op = Edit::X;
            e.w = static_cast<std::uint16_t>(repeat);  // nX: the count stands before the X
            return push(e, 1);
        case '\'':
        case '"': {
            if (has_repeat) {
                why_ = "a repeat count before a quoted text";
                return false;
            }
            char q = s_[pos_++];
            std::string lit;
            for (;;) {
                if (pos_ >= s_.size()) {
                    why_ = "a quoted text is not closed";
                    return false;
                }
                // A doubled quote stands for one: 'it''s' gives the four characters it's.
                if (s_[pos_] == q) {
                    if (pos_ + 1 < s_.size() && s_[pos_ + 1] == q) {
                        lit += q;
                        pos_ += 2;
                        continue;
                    }
                    ++pos_;
                    break;
                }
                lit += s_[pos_++];
            }
            if (lit.size() > max_number) {
                why_ = "quoted text too long";
                return false;
            }
            e.op = Edit::Lit;
            // The edit holds an offset into the shared text, so copies made by a repeated group
            // reuse the same characters.
            e.lit = static_cast<std::uint32_t>(out_.lits_.size());
            // A read skips this many columns for a quoted text.
            e.w = static_cast<std::uint16_t>(lit.size());
            out_.lits_ += lit;
            separator_free = true;
            return push(e, 1);
        }
        case 'I':
        case 'F':
        case 'A': {
            ++pos_;
            long w = 0;
            // A alone is valid and takes its width from the item's length at run time.
            bool has_w = peek_digit();
            if (has_w && !number(w)) return false;
            if (c != 'A' && (!has_w || w == 0)) {
                why_ = std::string("a width is missing after ") + c;
                return false;
            }
            if (c == 'A' && has_w && w == 0) {
                why_ = "A0 has no width";
                return false;
            }
            long d = 0;
            bool has_d = false;
            skip_blanks();
            if (pos_ < s_.size() && s_[pos_] == '.' && c != 'A') {
                ++pos_;
                if (!number(d)) {
                    if (why_.empty()) why_ = "digits are missing after the point";
                    return false;
                }
                has_d = true;
            }
            if (c == 'F' && !has_d) {
                why_ = "F needs a point and decimals (Fw.d)";
                return false;
            }
            // Leaves a column for the point: F5.4 passes, F5.5 does not.
            if (c == 'F' && d >= w) {
                why_ = "F decimals must be fewer than the width";
                return false;
            }
            if (c == 'I' && has_d && d > w) {
                why_ = "I minimum digits exceed the width";
                return false;
            }
            e.op = c == 'I' ? Edit::I : c == 'F' ? Edit::F : Edit::A;
            e.has_width = has_w;
            e.w = static_cast<std::uint16_t>(w);
            e.d = static_cast<std::uint16_t>(d);
            // Tells I5.0, with a minimum of 0 digits, from I5, whose minimum is 1, though d is 0
            // in both.
            e.has_min = c == 'I' && has_d;
            return push(e, repeat);
        }
        default:
            why_ = std::string("unknown descriptor \"") + s_[pos_] + "\"";
            return false;
        }
    }

    std::string_view s_;
    Layout& out_;
    std::size_t pos_ = 0;
    // Empty until a specific reason is known; callers of number test this before filling in a
    // general one.
    std::string why_;
    bool last_group_seen_ = false;
};

// Sets error only on failure, and error may be null. The layout keeps its own copy of the text for
// later messages.
std::optional<Layout> Layout::parse(std::string_view text, std::string* error) {
    Layout l;
    l.text_ = std::string(text);
    LayoutParser p(text, l);
    if (!p.run(error)) return std::nullopt;
    return l;
}

Layout::Layout(std::string_view text) {
    std::string why;
    std::optional<Layout> l = parse(text, &why);
    // The dereference below relies on fail not returning.
    if (!l) fail("malformed layout \"" + std::string(text) + "\": " + why);
    *this = std::move(*l);
}

}  // namespace rec
