// Layouts and formatted records: an arbitrary layout text is compiled; when it compiles, arbitrary
// records are read under it into an item list that fits its descriptors (as an internal text, and
// record after record from a file), the values read are written back under it, and single I and F
// fields are checked against a plain reading of their digits.
//
// Input: the layout on the first line; then one byte for the number of items, one for their kinds;
// the rest is the record (and, in the file, the records).
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "harness.h"
#include "records/io.h"
#include "records/layout.h"
#include "records/report.h"
#include "records/unit.h"

namespace {

constexpr int file_unit = 70;
constexpr int sink_unit = 71;

// A steady source of choices from a few bytes of the input.
class Choices {
public:
    Choices(std::uint8_t seed) : s_(seed * 2654435761u + 1) {}
    unsigned next(unsigned n) {
        s_ ^= s_ << 13;
        s_ ^= s_ >> 17;
        s_ ^= s_ << 5;
        return n == 0 ? 0 : s_ % n;
    }

private:
    std::uint32_t s_;
};

// The items of one statement: storage and the Item list over it.
struct ItemList {
    std::vector<std::int32_t> ints;
    std::vector<float> floats;
    std::vector<double> doubles;
    std::vector<char> texts;
    std::vector<rec::Item> items;
};

struct Plan {
    std::vector<rec::Edit> data;   // the data edit of each element, in order
    bool unreachable = false;      // elements beyond a last group without data descriptors (not planned)
    std::size_t work = 0;          // characters a statement reads or writes, roughly
};

// The data edits that the elements meet, walking the layout as a statement does.
Plan plan_for(const rec::Layout& l, std::size_t n, const std::vector<std::uint32_t>& text_len) {
    Plan p;
    const auto& edits = l.edits();
    std::size_t i = 0;
    while (p.data.size() < n) {
        if (i == edits.size()) {
            bool data_after = false;
            for (std::size_t j = l.reversion(); j < edits.size(); ++j) data_after |= edits[j].is_data();
            if (!data_after) {
                p.unreachable = true;
                break;
            }
            i = l.reversion();
            continue;
        }
        const rec::Edit& e = edits[i];
        if (e.is_data()) {
            p.work += e.op == rec::Edit::A && !e.has_width ? text_len[p.data.size()] : e.w;
            p.data.push_back(e);
        } else {
            p.work += e.w;
        }
        ++i;
    }
    for (const rec::Edit& e : edits) p.work += e.op == rec::Edit::Lit || e.op == rec::Edit::X ? e.w : 0;
    return p;
}

// Items that fit the plan: integers for I, single or double reals for F, texts of assorted lengths
// for A; runs of one kind are sometimes one array item.
ItemList items_for(const std::vector<rec::Edit>& data, const std::vector<std::uint32_t>& text_len, Choices& ch) {
    struct Element {
        rec::Kind kind;
        std::uint32_t len;
    };
    std::vector<Element> el;
    for (std::size_t k = 0; k < data.size(); ++k) {
        switch (data[k].op) {
        case rec::Edit::I: el.push_back({rec::Kind::Int32, 0}); break;
        case rec::Edit::F: el.push_back({ch.next(2) ? rec::Kind::Real4 : rec::Kind::Real8, 0}); break;
        default: el.push_back({rec::Kind::Text, text_len[k]}); break;
        }
    }
    ItemList l;
    std::size_t ni = 0, nf = 0, nd = 0, nt = 0;
    for (const Element& e : el) {
        ni += e.kind == rec::Kind::Int32;
        nf += e.kind == rec::Kind::Real4;
        nd += e.kind == rec::Kind::Real8;
        nt += e.kind == rec::Kind::Text ? e.len : 0;
    }
    l.ints.assign(ni, 424242);
    l.floats.assign(nf, -7.25f);
    l.doubles.assign(nd, -7.25);
    l.texts.assign(nt, '#');
    std::size_t ui = 0, uf = 0, ud = 0, ut = 0;
    for (std::size_t k = 0; k < el.size();) {
        std::size_t run = 1;
        while (k + run < el.size() && el[k + run].kind == el[k].kind && el[k + run].len == el[k].len) ++run;
        std::size_t take = ch.next(2) ? run : 1;
        rec::Item it{el[k].kind, nullptr, static_cast<std::uint32_t>(take), el[k].len};
        switch (el[k].kind) {
        case rec::Kind::Int32: it.p = &l.ints[ui]; ui += take; break;
        case rec::Kind::Real4: it.p = &l.floats[uf]; uf += take; break;
        case rec::Kind::Real8: it.p = &l.doubles[ud]; ud += take; break;
        case rec::Kind::Text: it.p = &l.texts[ut]; ut += take * el[k].len; break;
        }
        l.items.push_back(it);
        k += take;
    }
    return l;
}

// ---- The plain reading of one field, to hold the field editing to. ----

std::string without_blanks(std::string_view f) {
    std::string s;
    for (char c : f)
        if (c != ' ') s += c;
    return s;
}

// Iw: sign and digits (a sign alone is no number). Returns false when the field is not a number
// that fits 32 bits.
bool plain_int(std::string_view field, std::int32_t& v) {
    std::string s = without_blanks(field);
    std::size_t i = 0;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    if (i > 0 && i == s.size()) return false;
    long long acc = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        acc = acc * 10 + (s[i] - '0');
        if (acc > (1ll << 32)) return false;
    }
    if (neg) acc = -acc;
    if (acc > std::numeric_limits<std::int32_t>::max() || acc < std::numeric_limits<std::int32_t>::min()) return false;
    v = static_cast<std::int32_t>(acc);
    return true;
}

// Fw.d: the number as strtod reads it, with the implied decimals of d applied when the field has no
// point. Returns the text to give strtod/strtof, or false when the field is not a number.
bool plain_real_text(std::string_view field, int d, std::string& text) {
    std::string s = without_blanks(field);
    std::size_t i = 0;
    std::string sign, digits;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) sign = s[i++] == '-' ? "-" : "";
    bool point = false;
    long frac = 0;
    bool any = false;
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (c >= '0' && c <= '9') {
            digits += c;
            any = true;
            if (point) ++frac;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    long exp = 0;
    if (i < s.size()) {
        char c = s[i];
        if (!any) return false;
        // The exponent needs its letter.
        if (c == 'E' || c == 'e' || c == 'D' || c == 'd') ++i;
        else return false;
        bool eneg = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) eneg = s[i++] == '-';
        if (i >= s.size()) return false;
        for (; i < s.size(); ++i) {
            if (s[i] < '0' || s[i] > '9') return false;
            if (exp < 1000000) exp = exp * 10 + (s[i] - '0');
        }
        if (eneg) exp = -exp;
    }
    if (digits.empty()) digits = "0";
    long e10 = exp - frac - (point ? 0 : d);
    text = sign + digits + "e" + std::to_string(e10);
    return true;
}

template <class T>
void check_real_field(std::string_view field, int w, int d) {
    const rec::Layout l = *rec::Layout::parse("(F" + std::to_string(w) + "." + std::to_string(d) + ")", nullptr);
    T got = T(-12345);
    const int st = rec::read_internal_status(field, l, got);
    std::string text;
    const bool number = plain_real_text(field, d, text);
    if (!number) {
        if (st == 0) fuzz::finding("F field \"" + std::string(field) + "\" is not a number but was read");
        return;
    }
    errno = 0;
    T want;
    if constexpr (std::is_same_v<T, float>) want = std::strtof(text.c_str(), nullptr);
    else want = std::strtod(text.c_str(), nullptr);
    const bool range = errno == ERANGE;
    if (range && std::isinf(want)) {
        if (st == 0) fuzz::finding("F field \"" + std::string(field) + "\" is beyond the largest real but was read");
        return;
    }
    if (st != 0) fuzz::finding("F field \"" + std::string(field) + "\" was refused: " + rec::describe(rec::last_error()));
    if (range || (want != 0 && std::fabs(want) < std::numeric_limits<T>::min())) {
        // Below the smallest normal real: zero, or the exact subnormal.
        if (got == 0 || got == want) return;
    }
    if (std::memcmp(&got, &want, sizeof(T)) != 0) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "F%d.%d field \"%.*s\" read as %.17g, the number is %.17g", w, d,
                      static_cast<int>(field.size()), field.data(), static_cast<double>(got),
                      static_cast<double>(want));
        fuzz::finding(buf);
    }
}

void check_int_field(std::string_view field, int w) {
    const rec::Layout l = *rec::Layout::parse("(I" + std::to_string(w) + ")", nullptr);
    std::int32_t got = -12345;
    const int st = rec::read_internal_status(field, l, got);
    std::int32_t want = 0;
    const bool number = plain_int(field, want);
    if (number != (st == 0))
        fuzz::finding("I field \"" + std::string(field) + "\": status " + std::to_string(st));
    if (number && got != want) fuzz::finding("I field \"" + std::string(field) + "\" read as " + std::to_string(got));
}

void check_status(int st, bool internal) {
    if (st == 0) return;
    const rec::IoError& e = rec::last_error();
    if ((st > 0) != (e.status > 0) || (st < 0) != (e.status < 0))
        fuzz::finding("read status " + std::to_string(st) + " but the report says " + std::to_string(e.status));
    if (internal && e.file != "internal text") fuzz::finding("internal read reported on \"" + e.file + "\"");
    if (st > 0 && (e.first_col < 1 || e.last_col < e.first_col))
        fuzz::finding("a bad field reported at columns " + std::to_string(e.first_col) + "-" +
                      std::to_string(e.last_col));
    if (e.problem.empty()) fuzz::finding("a failed read without a problem in words");
}

fuzz::Scratch* scratch = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    rec::set_program("layout_fuzz", rec::Flavour::library);
    scratch = fuzz::make_scratch("layout");
    scratch->reset();
    // Writes go to a sink; the layer must still build every record.
    if (rec::open_status(sink_unit, "/dev/null", "UNKNOWN") != 0) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    const std::size_t nl = in.find('\n');
    const std::string_view text = in.substr(0, nl);
    std::string_view rest = nl == std::string_view::npos ? std::string_view() : in.substr(nl + 1);
    std::uint8_t count_byte = 0, kind_byte = 0;
    if (!rest.empty()) {
        count_byte = static_cast<std::uint8_t>(rest[0]);
        rest.remove_prefix(1);
    }
    if (!rest.empty()) {
        kind_byte = static_cast<std::uint8_t>(rest[0]);
        rest.remove_prefix(1);
    }

    // Single fields against their plain reading.
    {
        const int w = 1 + count_byte % 36;
        const int d = kind_byte % w;
        std::string field(rest.substr(0, static_cast<std::size_t>(w)));
        check_int_field(field, w);
        check_real_field<float>(field, w, d);
        check_real_field<double>(field, w, d);
    }

    std::string why;
    const std::optional<rec::Layout> parsed = rec::Layout::parse(text, &why);
    if (!parsed) {
        if (why.empty()) fuzz::finding("a layout refused without a reason: " + std::string(text));
        return 0;
    }
    const rec::Layout& layout = *parsed;

    Choices ch(kind_byte);
    std::size_t n = layout.has_data() ? count_byte % 48 : 0;
    static const std::uint32_t lengths[] = {1, 2, 6, 12, 22, 24, 40, 80, 300};
    std::vector<std::uint32_t> text_len(n);
    for (auto& t : text_len) t = lengths[ch.next(9)];
    const Plan plan = plan_for(layout, n, text_len);
    // A statement over millions of columns only tells that the machine is slow.
    if (plan.work > (1u << 22)) return 0;
    // Items that outlast a layout whose last group holds no data descriptor are refused by every
    // statement, which ends the program (tests/badinput holds that case): only the items that the
    // layout reaches are given.
    ItemList items = items_for(plan.data, text_len, ch);

    // The whole rest as one internal record.
    check_status(rec::read_internal_items(rest, layout, items.items, true), true);

    // Record after record from a file, until the data end.
    const fuzz::fs::path file = scratch->work() / "records.txt";
    fuzz::spill(file, rest);
    if (rec::open_status(file_unit, file.string(), "OLD") != 0) fuzz::finding("cannot open " + file.string());
    long last = 0;
    for (int k = 0; k < 64; ++k) {
        const int st = rec::read_items(file_unit, layout, items.items, true);
        check_status(st, false);
        const long now = rec::record_number(file_unit);
        if (st == 0 && now <= last) fuzz::finding("a read that succeeded took no record");
        if (now < last) fuzz::finding("the record number went back");
        last = now;
        if (st != 0) break;
    }
    if (rec::close_status(file_unit) != 0) fuzz::finding("cannot close " + file.string());

    // The values read, written back under the layout and free-form.
    rec::write_items(sink_unit, layout, items.items);
    rec::list_write_items(sink_unit, items.items);
    return 0;
}
