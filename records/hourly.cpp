#include "records/hourly.h"

#include <array>

#include "records/io.h"
#include "records/layout.h"
#include "records/unit.h"
#include "records/unit_table.h"

namespace rec {

namespace {

const Layout& hour_layout() {
    static const Layout hour("(4(1X,I2),111X,F6.2)");
    return hour;
}

// I2 of two blanks or digits; false for anything the general reader must judge (signs, faults).
inline bool plain_i2(const char* p, std::int32_t& v) {
    int a = p[0], b = p[1];
    int x = 0;
    if (a >= '0' && a <= '9') x = a - '0';
    else if (a != ' ') return false;
    if (b >= '0' && b <= '9') x = x * 10 + (b - '0');
    else if (b != ' ') return false;
    v = x;
    return true;
}

// F6.2 of blanks, digits and at most one point. The value is formed exactly as the general reader
// forms it (digits over a power of ten, both exact in a 4-byte real), so both give the same bits.
inline bool plain_f62(const char* p, float& v) {
    static constexpr float p10[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f};
    // The usual form "  d.dd" to "ddd.dd": hundredths after a point in column 4 of the field.
    const unsigned f1 = static_cast<unsigned char>(p[4]) - '0', f2 = static_cast<unsigned char>(p[5]) - '0';
    const unsigned i2 = static_cast<unsigned char>(p[2]) - '0';
    if (p[3] == '.' && f1 < 10 && f2 < 10 && i2 < 10) {
        std::int32_t m = static_cast<std::int32_t>(i2);
        const unsigned i1 = static_cast<unsigned char>(p[1]) - '0', i0 = static_cast<unsigned char>(p[0]) - '0';
        if (i1 < 10) {
            m += static_cast<std::int32_t>(i1 * 10);
            if (i0 < 10) m += static_cast<std::int32_t>(i0 * 100);
            else if (p[0] != ' ') return false;
        } else if (p[1] != ' ' || p[0] != ' ') {
            return false;
        }
        m = m * 100 + static_cast<std::int32_t>(f1 * 10 + f2);
        v = m == 0 ? 0.0f : static_cast<float>(m) / p10[2];
        return true;
    }
    std::int32_t m = 0;
    int frac = 0;
    bool point = false;
    for (int i = 0; i < 6; ++i) {
        char c = p[i];
        if (c >= '0' && c <= '9') {
            m = m * 10 + (c - '0');
            if (point) ++frac;
        } else if (c == '.' && !point) {
            point = true;
        } else if (c != ' ') {
            return false;
        }
    }
    int scale = point ? frac : 2;
    v = m == 0 ? 0.0f : static_cast<float>(m) / p10[scale];
    return true;
}

const Layout& header_layout() {
    static const Layout header("(7X,A22,1X,A2)");
    return header;
}

}  // namespace

void read_hourly_header(int unit, Text<22>& title, Text<2>& suffix) { read(unit, header_layout(), title, suffix); }

void write_hourly_header(int unit, const Text<22>& title, const Text<2>& suffix, std::string_view note) {
    // The reader's layout, then the note after two blanks.
    static const Layout header_with_note("(7X,A22,1X,A2,2X,A)");
    write(unit, header_with_note, title, suffix, note);
}

void write_hour(int unit, const HourRecord& r) {
    write(unit, hour_layout(), r.year, r.month, r.day, r.hour, r.rain);
}

int read_hour(int unit, HourRecord& r) {
    detail::Unit* u = detail::find(unit);
    if (u == nullptr || u->number == console_in) return read_status(unit, hour_layout(), r.year, r.month, r.day, r.hour, r.rain);
    std::string_view rec;
    if (!u->next_record(rec)) {
        // No record left: the general reader meets the same end of file and reports it.
        return read_status(unit, hour_layout(), r.year, r.month, r.day, r.hour, r.rain);
    }
    // The common record: every field plain, the rain field present.
    if (rec.size() >= 129) {
        const char* p = rec.data();
        HourRecord t;
        if (plain_i2(p + 1, t.year) && plain_i2(p + 4, t.month) && plain_i2(p + 7, t.day) &&
            plain_i2(p + 10, t.hour) && plain_f62(p + 123, t.rain)) {
            r = t;
            return 0;
        }
    }
    const std::array<Item, 5> items{to_item(r.year), to_item(r.month), to_item(r.day), to_item(r.hour),
                                    to_item(r.rain)};
    return detail::read_items_from(u, rec, hour_layout(), items, true);
}

}  // namespace rec
