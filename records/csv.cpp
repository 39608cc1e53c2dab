#include "records/csv.h"

#include <cstring>

#include "records/markup.h"

namespace rec::csv {

namespace {

// Blanks as separator: runs of blanks and tabs.
bool runs_of_blanks(const Dialect& d) { return d.separator == ' '; }

// The bytes of a record as a dialect sees them.
struct Bytes {
    std::string_view line;
    char separator;
    bool runs, trim;
    Bytes(std::string_view l, const Dialect& d) : line(l), separator(d.separator), runs(runs_of_blanks(d)), trim(d.trim) {}

    bool separator_at(std::size_t k) const { return runs ? blank(line[k]) : line[k] == separator; }
    // A blank before a cell that is not the cell's: any blank under blanks; in a trimmed dialect, any
    // but the separator (between two tabs of a tab-separated record stands an empty cell).
    bool padding_at(std::size_t k) const { return blank(line[k]) && (runs || (trim && line[k] != separator)); }
};

}  // namespace

std::optional<OpenQuote> split(std::string_view line, const Dialect& d, std::vector<std::string_view>& cells,
                               std::string& scratch, std::size_t limit) {
    cells.clear();
    const char s = d.separator;
    const bool runs = runs_of_blanks(d);
    const std::size_t n = line.size();
    // The common record: no quote, so every cell is a plain slice of the record.
    if (line.find('"') == std::string_view::npos) {
        std::size_t i = 0;
        if (runs) {
            while (i < n) {
                while (i < n && blank(line[i])) ++i;
                if (i >= n) break;
                std::size_t j = i;
                while (j < n && !blank(line[j])) ++j;
                cells.push_back(line.substr(i, j - i));
                if (cells.size() >= limit) break;
                i = j;
            }
            return std::nullopt;
        }
        for (;;) {
            const void* hit = std::memchr(line.data() + i, s, n - i);
            const std::size_t j = hit == nullptr ? n : static_cast<std::size_t>(static_cast<const char*>(hit) - line.data());
            const std::string_view cell = line.substr(i, j - i);
            cells.push_back(d.trim ? trimmed(cell) : cell);
            if (j >= n || cells.size() >= limit) break;
            i = j + 1;
        }
        return std::nullopt;
    }
    // Quoted cells: their text is copied without the quotes into scratch, which is never longer than
    // the record, so with room for the record reserved the views into it never move.
    scratch.clear();
    scratch.reserve(n);
    std::optional<OpenQuote> open;
    std::size_t i = 0;
    const Bytes bytes(line, d);
    // The quoted text whose opening quote is at i, up to its closing quote; i then stands after it.
    auto quoted = [&](std::size_t cell) {
        const std::size_t at = i++;
        while (i < n) {
            if (line[i] == '"') {
                if (i + 1 < n && line[i + 1] == '"') {
                    scratch += '"';
                    i += 2;
                    continue;
                }
                ++i;
                return;
            }
            scratch += line[i++];
        }
        if (!open) open = OpenQuote{cell, at};
    };
    for (std::size_t cell = 0;; ++cell) {
        while (i < n && bytes.padding_at(i)) ++i;
        if (runs && i >= n) break;
        const std::size_t start = scratch.size();
        if (d.quotes == Quotes::cell_start) {
            if (i < n && line[i] == '"') quoted(cell);
            while (i < n && !bytes.separator_at(i)) scratch += line[i++];
        } else {
            while (i < n && !bytes.separator_at(i)) {
                if (line[i] == '"') quoted(cell);
                else scratch += line[i++];
            }
        }
        std::size_t end = scratch.size();
        if (d.trim) {
            while (end > start && (blank(scratch[end - 1]) || scratch[end - 1] == '\r')) --end;
        }
        cells.emplace_back(scratch.data() + start, end - start);
        if (runs) continue;
        if (i >= n) break;
        ++i;  // the separator
        if (i >= n) {
            cells.emplace_back(scratch.data() + scratch.size(), 0);
            break;
        }
    }
    return open;
}

std::optional<OpenQuote> open_quote(std::string_view line, const Dialect& d) {
    // The walk of split() over quoted cells, without building them.
    const bool runs = runs_of_blanks(d);
    const std::size_t n = line.size();
    std::size_t i = 0;
    const Bytes bytes(line, d);
    // Passes over the quoted text whose opening quote is at i; false when the record ends in it.
    auto closed = [&] {
        for (++i; i < n; ++i) {
            if (line[i] != '"') continue;
            if (i + 1 < n && line[i + 1] == '"') {
                ++i;
                continue;
            }
            ++i;
            return true;
        }
        return false;
    };
    for (std::size_t cell = 0;; ++cell) {
        while (i < n && bytes.padding_at(i)) ++i;
        if (runs && i >= n) return std::nullopt;
        if (d.quotes == Quotes::cell_start) {
            if (i < n && line[i] == '"') {
                const std::size_t at = i;
                if (!closed()) return OpenQuote{cell, at};
            }
            while (i < n && !bytes.separator_at(i)) ++i;
        } else {
            while (i < n && !bytes.separator_at(i)) {
                if (line[i] != '"') {
                    ++i;
                    continue;
                }
                const std::size_t at = i;
                if (!closed()) return OpenQuote{cell, at};
            }
        }
        if (runs) continue;
        if (i >= n) return std::nullopt;
        ++i;  // the separator
    }
}

std::string field(std::string_view text, const Dialect& d) {
    const std::string valid = markup::valid_utf8(text);
    const char specials[] = {'"', '\r', '\n', d.separator, runs_of_blanks(d) ? '\t' : d.separator, '\0'};
    if (valid.find_first_of(specials) == std::string::npos) return valid;
    std::string out = "\"";
    for (char c : valid) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string record(const std::vector<std::string>& fields, const Dialect& d) {
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) out += d.separator;
        out += field(fields[i], d);
    }
    return out;
}

}  // namespace rec::csv
