/*
 * Cuts lines of delimited text into cells, and works out which line is the header and what
 * separates its cells. The two quick cutters return false or 0 for a line they do not take, which
 * the caller must then cut with split_cells; some cells may already be overwritten by then. The
 * cells they fill are views into the line, so its bytes must outlive them. locate_header tries
 * lines through detect_separator, which compares the cell counts of the header and the sample
 * lines under each separator. No state is kept between calls.
 */
#include "delimited.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "records/report.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace prep {

namespace {

using rec::csv::blank;
using rec::csv::trimmed;

std::size_t count_cells(std::string_view line, Separator sep) {
    std::vector<std::string_view> cells;
    std::string scratch;
    split_cells(line, sep, cells, scratch);
    return cells.size();
}

}  // namespace

std::string_view separator_name(Separator s) {
    switch (s) {
        case Separator::comma: return "comma";
        case Separator::semicolon: return "semicolon";
        case Separator::tab: return "tab";
        case Separator::blanks: return "blanks";
    }
    return "?";
}

std::string open_quote_problem(std::string_view line, const OpenQuote& q) {
    std::string_view cell = line.substr(q.at + 1);
    while (!cell.empty() && (blank(cell.back()) || cell.back() == '\r')) cell.remove_suffix(1);
    return "the quoted cell " + rec::quoted_start(cell) +
           " holds a line end (no closing quote on its line); each record must be one line";
}

namespace {

// True when the cells after the cut ones, from `rest` on, close every quoted cell on the line.
bool rest_closes_quotes(const char* rest, const char* end, Separator sep) {
    // The byte search settles a rest without quotes at once; the full scan runs when a quote is
    // there. The rest must begin at a cell boundary, since a quote opens quoted text just at the
    // start of a cell.
    return std::memchr(rest, '"', static_cast<std::size_t>(end - rest)) == nullptr ||
           !open_quote(std::string_view(rest, static_cast<std::size_t>(end - rest)), sep);
}

}  // namespace

bool cut_plain_cells(std::string_view line, Separator sep, std::span<std::string_view> cells) {
    const char* p = line.data();
    const char* const end = p + line.size();
    if (sep == Separator::blanks) {
        for (std::string_view& cell : cells) {
            while (p < end && blank(*p)) ++p;
            if (p == end) return false;
            const char* q = p;
            while (q < end && !blank(*q)) {
                // Even an inch mark inside a cell gives the line up, as this loop does not
                // interpret quotes.
                if (*q == '"') return false;
                ++q;
            }
            cell = std::string_view(p, static_cast<std::size_t>(q - p));
            p = q;
        }
        return rest_closes_quotes(p, end, sep);
    }
    // Without this, last would wrap around to the largest size_t.
    if (cells.empty()) return true;
    const char s = static_cast<char>(sep);
    const std::size_t last = cells.size() - 1;
    for (std::size_t k = 0;; ++k) {
        const char* q = static_cast<const char*>(std::memchr(p, s, static_cast<std::size_t>(end - p)));
        if (q == nullptr) {
            if (k < last) return false;
            q = end;
        }
        std::string_view cell(p, static_cast<std::size_t>(q - p));
        if (!cell.empty() && (blank(cell.front()) || blank(cell.back()) || cell.back() == '\r')) cell = trimmed(cell);
        cells[k] = cell;
        if (k == last) {
            // One search over the bytes up to the end of the last cut cell stands for a quote test
            // in each cell.
            return std::memchr(line.data(), '"', static_cast<std::size_t>(q - line.data())) == nullptr &&
                   (q == end || rest_closes_quotes(q + 1, end, sep));
        }
        p = q + 1;
    }
}

std::size_t cut_short_line(const char* p, std::size_t readable, Separator sep, std::span<std::string_view> cells) {
#if defined(__SSE2__)
    // Blocks of 16 bytes are loaded before the line end is known, so all 64 bytes must be readable
    // however short the line is.
    if (sep == Separator::blanks || readable < short_line || cells.empty()) return 0;
    // Bit i of each mask: byte i is a line end, a separator, a quote.
    std::uint64_t ends = 0, seps = 0, quotes = 0;
    const __m128i nl = _mm_set1_epi8('\n'), sc = _mm_set1_epi8(static_cast<char>(sep)), qu = _mm_set1_epi8('"');
    for (unsigned i = 0; i < short_line / 16 && ends == 0; ++i) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        // Block i lands at bit 16 * i: a separator at byte 20 is bit 4 of block 1 and bit 20 of
        // seps.
        auto mask = [&](__m128i c) { return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, c)))) << (16 * i); };
        ends |= mask(nl);
        seps |= mask(sc);
        quotes |= mask(qu);
    }
    if (ends == 0) return 0;
    const unsigned length = static_cast<unsigned>(std::countr_zero(ends));
    const unsigned end = length > 0 && p[length - 1] == '\r' ? length - 1 : length;
    // A blank line or a comment goes to the general reading; padded cells (DWD's) are cut here.
    unsigned lead = 0;
    while (lead < end && blank(p[lead])) ++lead;
    if (lead == end || p[lead] == '#') return 0;
    // Drops the separators of a following line loaded with this one: in "a,b\nc,d" bits 1 and 5
    // are set, end is 3, and the mask 7 keeps bit 1. end is at most 63, so the shift is defined.
    seps &= (std::uint64_t(1) << end) - 1;
    const std::size_t last = cells.size() - 1;
    unsigned start = 0;
    for (std::size_t k = 0;; ++k) {
        unsigned stop = end;
        if (seps != 0) {
            stop = static_cast<unsigned>(std::countr_zero(seps));
            // Clears the lowest set bit, so that the next round finds the next separator.
            seps &= seps - 1;
        } else if (k < last) {
            return 0;
        }
        std::string_view cell(p + start, stop - start);
        if (!cell.empty() && (blank(cell.front()) || blank(cell.back()) || cell.back() == '\r')) cell = trimmed(cell);
        cells[k] = cell;
        if (k == last) {
            if ((quotes & ((std::uint64_t(1) << stop) - 1)) != 0) return 0;
            // A quote after the cut cells: the line is taken unless it leaves a quoted cell open.
            const bool after = stop < end && (quotes & ((std::uint64_t(1) << end) - 1)) != 0;
            // length counts a '\r' but not the '\n': "a,b\r\n" gives 4 + 1 = 5, the step to the
            // next line.
            return !after || rest_closes_quotes(p + stop + 1, p + end, sep) ? length + 1 : 0;
        }
        start = stop + 1;
    }
#else
    (void)p, (void)readable, (void)sep, (void)cells;
    return 0;
#endif
}

bool only_separators(std::string_view line, Separator sep) {
    const char s = static_cast<char>(sep);
    for (char c : line) {
        // Quotes pass too, so a row of empty quoted cells counts as empty.
        if (c != s && !blank(c) && c != '\r' && c != '"') return false;
    }
    return true;
}

std::optional<Separator> detect_separator(std::string_view header, const std::vector<std::string_view>& sample) {
    std::optional<Separator> best;
    std::size_t best_cells = 0;
    for (Separator sep : {Separator::tab, Separator::semicolon, Separator::comma, Separator::blanks}) {
        const std::size_t h = count_cells(header, sep);
        if (h < 2) continue;
        std::size_t agree = 0, lines = 0;
        for (std::string_view line : sample) {
            if (only_separators(line, sep)) continue;
            ++lines;
            if (count_cells(line, sep) == h) ++agree;
        }
        if (lines == 0) {
            // A choice made without sample lines leaves best_cells at 0, so a later separator that
            // the samples support replaces it.
            if (!best) best = sep;
            continue;
        }
        // More than half must agree: 10 lines of 20 fail, 11 pass.
        if (agree * 2 <= lines) continue;
        // A tie keeps the separator tried earlier: "Date Time;Rain" has two cells by semicolon and
        // two by blanks, and the semicolon stays.
        if (!best || h > best_cells) {
            best = sep;
            best_cells = h;
        }
    }
    return best;
}

bool comment_line(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && blank(line[i])) ++i;
    return i == line.size() || line[i] == '#';
}

bool locate_header(const std::vector<std::string>& lines, int skip, std::size_t& h, Separator& sep) {
    auto after = [&](std::size_t k0) {
        std::vector<std::string_view> rest;
        for (std::size_t k = k0 + 1; k < lines.size() && rest.size() < 20; ++k) {
            if (!comment_line(lines[k])) rest.push_back(lines[k]);
        }
        return rest;
    };
    if (skip >= 0) {
        h = static_cast<std::size_t>(skip);
        if (h >= lines.size()) return false;
        // The line asked for is taken even when it is a comment or holds a single cell; comma is
        // then the separator.
        sep = detect_separator(lines[h], after(h)).value_or(Separator::comma);
        return true;
    }
    for (h = 0; h < lines.size(); ++h) {
        if (comment_line(lines[h])) continue;
        // A title "Station report" has two cells by blanks, but lines such as "1,2" after it have
        // one, so the search moves on. When no line fits, h ends at lines.size() and sep is
        // unchanged.
        if (const auto s = detect_separator(lines[h], after(h))) {
            sep = *s;
            return true;
        }
    }
    return false;
}

}  // namespace prep
