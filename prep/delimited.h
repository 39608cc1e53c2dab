// Delimited text: the cells of a line of a rain or events export, whose lines rec::LineReader reads
// (they end in "\n" or "\r\n", a last line may have no end, and a byte-order mark at the start of the
// file is passed over). Cells are separated by one character (comma, semicolon or tab) or by runs of
// blanks; a cell may be quoted with '"', a doubled quote inside standing for one quote, and may then
// hold the separator. Cells are returned without their quotes and without blanks around them. The
// general cutting is the record layer's (records/csv.h) in the dialect of exports below; the quick
// paths here cut the common line of a rain file without it, to the same cells.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records/csv.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace prep {

// ' ' stands for runs of blanks and tabs.
enum class Separator : char { comma = ',', semicolon = ';', tab = '\t', blanks = ' ' };

// "comma", "semicolon", "tab", "blanks".
std::string_view separator_name(Separator s);

// The dialect of rain and events exports: blanks around a cell are padding, and a quote opens quoted
// text only at the start of a cell (an inch mark in a note, 0.5" in 1 h, stays text).
constexpr rec::csv::Dialect dialect(Separator sep) {
    return {.separator = static_cast<char>(sep), .trim = true, .quotes = rec::csv::Quotes::cell_start};
}

// Splits one line into its cells. `scratch` holds the unquoted text of quoted cells, so the views stay
// valid until the next call with the same scratch. A line without quotes is split into at most `limit`
// cells (the last ones are left out).
inline void split_cells(std::string_view line, Separator sep, std::vector<std::string_view>& cells, std::string& scratch,
                        std::size_t limit = static_cast<std::size_t>(-1)) {
    rec::csv::split(line, dialect(sep), cells, scratch, limit);
}

// A quoted cell that the line ends in before its closing quote: a cell holding a line end, which a
// reader of one record a line cannot take.
using OpenQuote = rec::csv::OpenQuote;
// The first such cell of a line as split_cells cuts it; nullopt when every quoted cell is closed.
inline std::optional<OpenQuote> open_quote(std::string_view line, Separator sep) { return rec::csv::open_quote(line, dialect(sep)); }
// The report on it: the cell's start, and that a record is one line.
std::string open_quote_problem(std::string_view line, const OpenQuote& q);

// The first cells.size() cells of a line without quotes, cut and stripped as split_cells cuts them,
// with no copy and nothing built for the cells after them. False when a quote is met before they are
// all cut, a quoted cell after them is not closed on the line, or the line holds fewer cells:
// split_cells reads such a line.
bool cut_plain_cells(std::string_view line, Separator sep, std::span<std::string_view> cells);

// The widest line that cut_short_line takes, its line end included, and the bytes it reads at once.
inline constexpr std::size_t short_line = 64;
// The common line of a delimited file, cut in one pass over its bytes: the line that starts at p, when
// it ends (with "\n", or "\r\n") within its first short_line bytes, is not blank and is no "#" comment,
// holds no quote before the end of its last cut cell and no open quote after it; its cells cut as
// cut_plain_cells cuts them.
// Returns its length with the line end, or 0 for any other line (and for blanks as separator, or
// fewer than short_line bytes readable from p): cut_plain_cells and the general reading take those.
std::size_t cut_short_line(const char* p, std::size_t readable, Separator sep, std::span<std::string_view> cells);

// The first line end ("\n") among the 16 bytes at p, all of them readable, the cells from p on leaving
// no quoted cell open before it; nullptr when there is none, or a quoted cell is left open.
inline const char* closed_line_end_within_16(const char* p, Separator sep) {
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const unsigned ends = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))));
    if (ends == 0) return nullptr;
    const char* const end = p + std::countr_zero(ends);
    const unsigned quotes = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('"'))));
    if ((quotes & (ends ^ (ends - 1))) == 0) return end;
#else
    const char* const end = static_cast<const char*>(std::memchr(p, '\n', 16));
    if (end == nullptr || std::memchr(p, '"', static_cast<std::size_t>(end - p)) == nullptr) return end;
#endif
    return open_quote(std::string_view(p, static_cast<std::size_t>(end - p)), sep) ? nullptr : end;
}

// True when the line holds nothing but separators and blanks (an empty row of a spreadsheet export).
bool only_separators(std::string_view line, Separator sep);

// The separator of a header line, judged with the lines that follow it: among tab, semicolon, comma
// and runs of blanks, the one that gives the header at least two cells and the same count on most of
// the sample lines (the one with the most cells when several do, a character before blanks). Without
// sample lines, the first that gives two cells. nullopt when none does: the line is no header.
std::optional<Separator> detect_separator(std::string_view header, const std::vector<std::string_view>& sample);

// True for a blank line or a "#" comment.
bool comment_line(std::string_view line);

// Finds the header among the first lines of a file: line `skip` (0-based) when skip >= 0, else the
// first line that is not a comment and holds two cells or more under the separator that the lines
// after it agree on. False when there is none.
bool locate_header(const std::vector<std::string>& lines, int skip, std::size_t& header, Separator& sep);

}  // namespace prep
