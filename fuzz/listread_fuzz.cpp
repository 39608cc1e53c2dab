// Free-form records: arbitrary text read into a mixed list of integers, single and double reals and
// texts, as one internal record and record after record from a file. Plain lists of numbers are
// checked against strtod.
//
// Input: one byte for the number of items, one for their kinds; the rest is the text.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "harness.h"
#include "records/io.h"
#include "records/report.h"
#include "records/unit.h"

namespace {

constexpr int file_unit = 72;

struct ItemList {
    std::vector<std::int32_t> ints;
    std::vector<float> floats;
    std::vector<double> doubles;
    std::vector<char> texts;
    std::vector<rec::Item> items;
};

ItemList items_for(std::size_t n, std::uint32_t seed) {
    static const std::uint32_t lengths[] = {1, 4, 12, 40};
    ItemList l;
    l.ints.assign(n, 424242);
    l.floats.assign(n, -7.25f);
    l.doubles.assign(n, -7.25);
    l.texts.assign(n * 40, '#');
    for (std::size_t k = 0; k < n; ++k) {
        const unsigned kind = (seed >> (2 * (k % 16))) & 3u;
        const std::uint32_t count = 1 + ((seed >> k % 31) & 1u);  // now and then an array of two
        switch (kind) {
        case 0: l.items.push_back({rec::Kind::Int32, &l.ints[k], 1, 0}); break;
        case 1: l.items.push_back({rec::Kind::Real4, &l.floats[k], 1, 0}); break;
        case 2: l.items.push_back({rec::Kind::Real8, &l.doubles[k], 1, 0}); break;
        default: l.items.push_back({rec::Kind::Text, &l.texts[k * 40], count, std::max(1u, lengths[(seed >> k) & 3u] / count)}); break;
        }
    }
    return l;
}

void check_status(int st) {
    if (st == 0) return;
    const rec::IoError& e = rec::last_error();
    if ((st > 0) != (e.status > 0) || (st < 0) != (e.status < 0))
        fuzz::finding("read status " + std::to_string(st) + " but the report says " + std::to_string(e.status));
    if (e.problem.empty()) fuzz::finding("a failed read without a problem in words");
    if (st > 0 && e.first_col < 1) fuzz::finding("a bad value reported without its column");
}

// Texts hold characters of the input, blanks, or their untouched fill.
void check_texts(const ItemList& l, std::string_view input) {
    for (char c : l.texts) {
        if (c == '#' || c == ' ') continue;
        if (input.find(c) == std::string_view::npos)
            fuzz::finding(std::string("a text item holds a character that is not in the input: ") + c);
    }
}

// A record of plain decimal numbers (sign, digits, at most one point) separated by blanks.
bool plain_numbers(std::string_view rec, std::vector<std::string>& tokens) {
    std::size_t i = 0;
    while (i < rec.size()) {
        while (i < rec.size() && rec[i] == ' ') ++i;
        if (i >= rec.size()) break;
        std::size_t j = i;
        while (j < rec.size() && rec[j] != ' ') ++j;
        std::string t(rec.substr(i, j - i));
        std::size_t k = t[0] == '-' || t[0] == '+' ? 1 : 0;
        bool point = false, digit = false;
        for (; k < t.size(); ++k) {
            if (t[k] == '.' && !point) point = true;
            else if (t[k] >= '0' && t[k] <= '9') digit = true;
            else return false;
        }
        if (!digit || t.size() > 30) return false;
        tokens.push_back(t);
        i = j;
    }
    return !tokens.empty();
}

fuzz::Scratch* scratch = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    rec::set_program("listread_fuzz", rec::Flavour::library);
    scratch = fuzz::make_scratch("listread");
    scratch->reset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t n = data[0] % 17;
    const std::uint32_t seed = data[1] * 0x9e3779b9u;
    const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);

    ItemList l = items_for(n, seed);
    check_status(rec::list_read_internal_items(text, l.items, true));
    check_texts(l, text);

    // Record after record from a file: every read that succeeds takes at least one record.
    const fuzz::fs::path file = scratch->work() / "list.txt";
    fuzz::spill(file, text);
    if (rec::open_status(file_unit, file.string(), "OLD") != 0) fuzz::finding("cannot open " + file.string());
    long last = 0;
    for (int k = 0; k < 64; ++k) {
        ItemList f = items_for(n, seed + static_cast<std::uint32_t>(k));
        const int st = rec::list_read_items(file_unit, f.items, true);
        check_status(st);
        check_texts(f, text);
        const long now = rec::record_number(file_unit);
        if (st == 0 && now <= last) fuzz::finding("a free-form read that succeeded took no record");
        last = now;
        if (st != 0) break;
    }
    if (rec::close_status(file_unit) != 0) fuzz::finding("cannot close " + file.string());

    // A single record of plain numbers reads into doubles as strtod reads each of them.
    std::vector<std::string> tokens;
    if (text.find('\n') == std::string_view::npos && plain_numbers(text, tokens)) {
        std::vector<double> got(tokens.size(), -1.0);
        const rec::Item all{rec::Kind::Real8, got.data(), static_cast<std::uint32_t>(got.size()), 0};
        const int st = rec::list_read_internal_items(text, std::span<const rec::Item>(&all, 1), true);
        if (st != 0) fuzz::finding("plain numbers refused: " + rec::describe(rec::last_error()));
        for (std::size_t k = 0; k < tokens.size(); ++k) {
            const double want = std::strtod(tokens[k].c_str(), nullptr);
            if (std::memcmp(&got[k], &want, sizeof want) != 0)
                fuzz::finding("\"" + tokens[k] + "\" read as " + std::to_string(got[k]));
        }
    }
    return 0;
}
