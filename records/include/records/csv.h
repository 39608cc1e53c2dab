// Delimited records: the cells of one record (a line of a site table, a rain export, an events
// sheet) and the fields of a record written for other tools to read.
//
// A cell is the text between two separators. A quote opens quoted text, in which the separator
// stands for itself and a doubled quote for one quote; the quote that closes it ends the quoted
// text. How a table's records are cut is the caller's dialect: its separator, whether blanks around
// a cell belong to it, and where a quote may open quoted text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rec::csv {

// Where a quote opens quoted text.
enum class Quotes : char {
    // Anywhere in a cell: the quoted pieces are joined to the plain text around them (a"b,c"d is one
    // cell, ab,cd).
    anywhere,
    // Only as the first character of a cell (after its leading blanks when they are trimmed): a quote
    // elsewhere is text, and so is everything after the closing quote up to the separator.
    cell_start,
};

struct Dialect {
    // The character between cells; ' ' stands for runs of blanks and tabs, which start and end no
    // cell (such a record has no empty cell).
    char separator = ',';
    // Blanks and tabs before a cell (the separator aside: two tabs in a row hold an empty cell), and
    // blanks, tabs and carriage returns at its end, quoted or not, are not part of it (the padding of
    // a spreadsheet or logger export). Otherwise every byte between the separators is the cell's.
    bool trim = false;
    Quotes quotes = Quotes::anywhere;
};

// A blank or a tab: what runs of blanks are made of, and the padding of a cell in a dialect that
// trims.
constexpr bool blank(char c) { return c == ' ' || c == '\t'; }

// A cell as a dialect that trims gives it: without blanks and tabs before it, nor blanks, tabs and
// carriage returns after it.
constexpr std::string_view trimmed(std::string_view cell) {
    while (!cell.empty() && blank(cell.front())) cell.remove_prefix(1);
    while (!cell.empty() && (blank(cell.back()) || cell.back() == '\r')) cell.remove_suffix(1);
    return cell;
}

// A quoted cell that its record ends in before the closing quote: a cell holding a line end, which
// a reader of one record a line cannot take. Its cell (0-based) and where its opening quote stands.
struct OpenQuote {
    std::size_t cell = 0;
    std::size_t at = 0;
    friend bool operator==(const OpenQuote&, const OpenQuote&) = default;
};

// Cuts a record into its cells, without their quotes. A cell is a view into the record, or into
// `scratch` for the cells of a record that holds a quote, so the views stay valid until the next call
// with the same scratch. A record without quotes is cut into at most `limit` cells (those after them
// are left out). An empty record is one empty cell (none with blanks as separator). Returns the
// first quoted cell left open, whose text then runs to the end of the record.
std::optional<OpenQuote> split(std::string_view record, const Dialect& dialect, std::vector<std::string_view>& cells,
                               std::string& scratch, std::size_t limit = static_cast<std::size_t>(-1));

// The first quoted cell left open in a record as split() cuts it, without building the cells;
// nullopt when every quoted cell is closed.
std::optional<OpenQuote> open_quote(std::string_view record, const Dialect& dialect);

// The text as one field, made valid UTF-8 first: quoted with "" when it holds the dialect's separator
// (a blank or a tab for blanks), a quote or a line end ("\r" or "\n"), a quote inside doubled. Read
// back under the same dialect it is the same text (but for blanks around it in a dialect that trims).
std::string field(std::string_view text, const Dialect& dialect = {});

// The fields, each as field() writes it, joined by the dialect's separator: one record.
std::string record(const std::vector<std::string>& fields, const Dialect& dialect = {});

}  // namespace rec::csv
