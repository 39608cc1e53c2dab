// Record layouts: edit-descriptor lists such as "(3(1X,I2),1X,I5,1X,F5.1)", compiled once.
//
// A layout is parsed when it is constructed and kept in a flat form: groups and repeat counts are
// expanded, so that a statement walks a plain array of edits. Build each layout once (a static const
// beside the statement that uses it) and reuse it for every record.
//
// Descriptors: Iw, Iw.m, Fw.d, A, Aw, nX, 'text' or "text" (a doubled quote stands for itself), /,
// $ and \ (leave the last record open), r(...) groups and r/ repeats. Letters may be in either case,
// blanks outside quotes are ignored, and commas may be left out around /, $ and \.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rec {

struct Edit {
    enum Op : std::uint8_t { I, F, A, X, Lit, Slash };
    Op op;
    bool has_width;      // A: false for a bare A (the item's own length)
    std::uint16_t w;     // field width; X: count; Lit: length of the text
    std::uint16_t d;     // F: decimals; I: minimum digits (m); 0 otherwise
    bool has_min;        // I: an .m was given
    std::uint32_t lit;   // Lit: offset of the text in the layout's literal pool

    bool is_data() const { return op == I || op == F || op == A; }
};

class Layout {
public:
    // Compiles text; a malformed layout is a programming error: it is reported on standard error
    // with the layout and the position of the fault, and the program ends with exit status 2.
    explicit Layout(std::string_view text);

    // Compiles text, or returns nothing and sets *error to the reason.
    static std::optional<Layout> parse(std::string_view text, std::string* error);

    const std::string& text() const { return text_; }
    const std::vector<Edit>& edits() const { return edits_; }
    // Where the walk goes on when the items outlast the layout (the last top-level group).
    std::size_t reversion() const { return reversion_; }
    bool has_data() const { return has_data_; }
    // The edits from the reversion point on take items: without one, items left after a full pass
    // of the layout could never be placed.
    bool reversion_has_data() const { return reversion_has_data_; }
    // $ or \ stands somewhere in the layout: a write leaves its last record open.
    bool non_advancing() const { return non_advancing_; }
    std::string_view literal(const Edit& e) const { return std::string_view(lits_).substr(e.lit, e.w); }
    // The layout is one record of X, I and F edits only: a write of one number for each data edit
    // can format it straight into the unit's buffer.
    bool numeric() const { return numeric_; }
    std::size_t data_edits() const { return data_edits_; }
    // The length of such a record: its columns through the last data edit.
    std::size_t numeric_length() const { return numeric_length_; }
    // Its data edits in order, each with the column (from 0) where its field starts and the edit's
    // descriptor, width and decimals (F) or minimum digits (I, 1 when none is given).
    struct Field {
        std::uint32_t column;
        Edit::Op op;
        std::uint16_t w;
        std::uint16_t d;
    };
    const std::vector<Field>& numeric_fields() const { return numeric_fields_; }

private:
    Layout() = default;
    std::string text_;
    std::vector<Edit> edits_;
    std::string lits_;
    std::size_t reversion_ = 0;
    bool has_data_ = false;
    bool reversion_has_data_ = false;
    bool non_advancing_ = false;
    bool numeric_ = false;
    std::size_t data_edits_ = 0;
    std::size_t numeric_length_ = 0;
    std::vector<Field> numeric_fields_;
    friend class LayoutParser;
};

}  // namespace rec
