#include "records/hourly.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <span>

#include "records/edit.h"
#include "records/file_blocks.h"
#include "records/io.h"
#include "records/layout.h"
#include "records/unit.h"
#include "unit_table.h"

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

// The value of two characters of an I2 field with blanks ignored, indexed by the first character plus
// 256 times the second; -1 for a pair with any other character (a sign, a fault: the general reader
// judges those).
constexpr std::array<std::int8_t, 65536> make_pair_values() {
    std::array<std::int8_t, 65536> v{};
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b) {
            const bool da = a >= '0' && a <= '9', db = b >= '0' && b <= '9';
            int x = -1;
            if ((da || a == ' ') && (db || b == ' ')) {
                x = da ? a - '0' : 0;
                if (db) x = da ? x * 10 + (b - '0') : b - '0';
            }
            v[static_cast<std::size_t>(a + 256 * b)] = static_cast<std::int8_t>(x);
        }
    return v;
}
constexpr std::array<std::int8_t, 65536> pair_values = make_pair_values();

inline int pair_at(const char* p) {
    return pair_values[static_cast<unsigned char>(p[0]) | static_cast<unsigned>(static_cast<unsigned char>(p[1])) << 8];
}

// The rains below 10 inches by their hundredths, each the quotient that a division at run time
// gives (both correctly rounded), with no division per record. Hours without rain read 0 / 100 = +0.0,
// as in the general reader.
constexpr std::array<float, 1000> make_rains() {
    std::array<float, 1000> v{};
    for (std::size_t m = 0; m < v.size(); ++m) v[m] = static_cast<float>(m) / 100.0f;
    return v;
}
constexpr std::array<float, 1000> rains = make_rains();

// The usual hour record, read from its columns with no walk through the layout: four I2 fields of
// digits and blanks, and the rain as up to three digits before a point in column 127 of the record and
// two after it. The rain is formed as plain_f62 forms it (blanks among the leading digits ignored).
inline bool read_usual(const char* p, HourRecord& r) {
    const int year = pair_at(p + 1), month = pair_at(p + 4), day = pair_at(p + 7), hour = pair_at(p + 10);
    const int lead = pair_at(p + 123);
    const unsigned units = static_cast<unsigned char>(p[125]) - unsigned{'0'};
    const unsigned tenths = static_cast<unsigned char>(p[127]) - unsigned{'0'};
    const unsigned hundredths = static_cast<unsigned char>(p[128]) - unsigned{'0'};
    if ((year | month | day | hour | lead) < 0 || units > 9 || p[126] != '.' || tenths > 9 || hundredths > 9)
        return false;
    const auto m = static_cast<std::int32_t>((static_cast<unsigned>(lead) * 10 + units) * 100 + tenths * 10 + hundredths);
    r.year = year;
    r.month = month;
    r.day = day;
    r.hour = hour;
    r.rain = m < static_cast<std::int32_t>(rains.size()) ? rains[static_cast<std::size_t>(m)] : static_cast<float>(m) / 100.0f;
    return true;
}

// The common record: every field plain, the rain field present.
inline bool read_plain(std::string_view rec, HourRecord& r) {
    if (rec.size() < 129 || rec.size() > max_record) return false;
    const char* p = rec.data();
    if (read_usual(p, r)) return true;
    HourRecord t;
    if (plain_i2(p + 1, t.year) && plain_i2(p + 4, t.month) && plain_i2(p + 7, t.day) && plain_i2(p + 10, t.hour) &&
        plain_f62(p + 123, t.rain)) {
        r = t;
        return true;
    }
    return false;
}

// The usual hourly file holds records of exactly 129 characters. Such a record ends at its 130th byte
// (or at the 131st after a carriage return) when no line end comes before: the fields read from
// columns 2-12 and 124-129 cannot hold one, so only the other columns of the first 128 are checked,
// sixteen bytes at a time, instead of scanning the record for its end.
constexpr std::size_t usual_length = 129;

// Width: the bytes compared at a time, 16 on every processor of the x86-64 line, 32 on those with
// AVX2 (half the instructions per record).
// The two ways of checking: 16 bytes at a time on every processor of the x86-64 line, 32 on those
// with AVX2 (about half the instructions per record).
struct LineEnd16 {
    static bool in_first_128(const char* p) {
        using Bytes = unsigned char __attribute__((vector_size(16)));
        Bytes any{};
        for (std::size_t i = 0; i < 128; i += sizeof any) {
            Bytes v;
            std::memcpy(&v, p + i, sizeof v);
            any |= reinterpret_cast<Bytes>(v == '\n');
        }
        std::uint64_t half[2];
        std::memcpy(half, &any, sizeof half);
        return (half[0] | half[1]) != 0;
    }
};

#if defined(__x86_64__) && defined(__GNUC__)
struct LineEnd32 {
    __attribute__((target("avx2"))) static bool in_first_128(const char* p) {
        const __m256i line_end = _mm256_set1_epi8('\n');
        __m256i any = _mm256_setzero_si256();
        for (std::size_t i = 0; i < 128; i += sizeof any)
            any = _mm256_or_si256(any, _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i)), line_end));
        return _mm256_testz_si256(any, any) == 0;
    }
};
#endif

// Reads the usual records from p on into `out` (room for `room`) while they come, and returns their
// number; p is left at the first record not read and `last` at the start of the last one read, and
// mark(k, q) is told that record k starts at q. [p, end) holds whole records, the last ending with a
// line end: a record that does not end at byte 129 has a byte 130.
template <class LineEnd, class Mark>
[[gnu::always_inline]] inline std::size_t take_usual_by(const char*& p, const char* end, const char*& last,
                                                         HourRecord* out, std::size_t room, Mark mark) {
    std::size_t k = 0;
    const char* q = p;
    while (k < room && static_cast<std::size_t>(end - q) > usual_length) {
        std::size_t step = usual_length + 1;
        if (q[usual_length] != '\n') {
            if (q[usual_length] != '\r' || q[usual_length + 1] != '\n') break;
            step = usual_length + 2;
        }
        if (LineEnd::in_first_128(q) || !read_usual(q, out[k])) break;
        mark(k, q);
        last = q;
        q += step;
        ++k;
    }
    p = q;
    return k;
}

// The usual records of the unit's buffer, and those of a block read by a worker (with where each
// starts), for each way of checking for a line end.
template <class LineEnd>
[[gnu::always_inline]] inline std::size_t take_usual_of(const char*& p, const char* end, const char*& last,
                                                         std::span<HourRecord> out) {
    return take_usual_by<LineEnd>(p, end, last, out.data(), out.size(), [](std::size_t, const char*) {});
}
template <class LineEnd>
[[gnu::always_inline]] inline std::size_t take_block_of(const char*& p, const char* end, HourRecord* out,
                                                         std::uint32_t* starts, std::size_t room) {
    const char* const from = p;
    const char* last = p;
    return take_usual_by<LineEnd>(p, end, last, out, room,
                                  [&](std::size_t k, const char* q) { starts[k] = static_cast<std::uint32_t>(q - from); });
}

using TakeUsual = std::size_t (*)(const char*&, const char*, const char*&, std::span<HourRecord>);
// Parses the records of the usual form of [p, end) (whole records, the last ending with a line end)
// into out while they come, at most `room`; starts[k] is where record k begins, from the first. Leaves
// p at the first record not taken and returns the number taken.
using HourParse = std::size_t (*)(const char*& p, const char* end, HourRecord* out, std::uint32_t* starts,
                                  std::size_t room);

std::size_t take_usual_16(const char*& p, const char* end, const char*& last, std::span<HourRecord> out) {
    return take_usual_of<LineEnd16>(p, end, last, out);
}
std::size_t take_block_16(const char*& p, const char* end, HourRecord* out, std::uint32_t* starts, std::size_t room) {
    return take_block_of<LineEnd16>(p, end, out, starts, room);
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) std::size_t take_usual_32(const char*& p, const char* end, const char*& last,
                                                          std::span<HourRecord> out) {
    return take_usual_of<LineEnd32>(p, end, last, out);
}
__attribute__((target("avx2"))) std::size_t take_block_32(const char*& p, const char* end, HourRecord* out,
                                                          std::uint32_t* starts, std::size_t room) {
    return take_block_of<LineEnd32>(p, end, out, starts, room);
}
#endif

bool has_wide_line_check() {
#if defined(__x86_64__) && defined(__GNUC__)
    __builtin_cpu_init();  // may run before the constructors that would otherwise make this call
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

// The readers of the usual records for this processor, chosen once before the program starts, so that
// readers on several threads only ever read them.
struct UsualReaders {
    TakeUsual usual;
    HourParse block;
};
UsualReaders usual_readers(bool wide) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (wide) return {take_usual_32, take_block_32};
#endif
    return {take_usual_16, take_block_16};
}
UsualReaders take_usual_now = usual_readers(has_wide_line_check());

std::size_t take_usual(const char*& p, const char* end, const char*& last, std::span<HourRecord> out) {
    return take_usual_now.usual(p, end, last, out);
}

// Large files of hour records are read in blocks of 128 KiB (each stays in a core's cache with the
// records parsed from it; 512 KiB here), four for each of up to four workers, from 2 MiB of records
// on: handing a shorter file to the workers costs more than it saves. The program waits for a block
// about as long as a worker takes to read a few (100 microseconds) before it reads the block itself;
// a worker waits awake for the next block or file for a millisecond before it sleeps.
constexpr BlockShape hour_shape{
    .block = std::size_t(1) << 17,
    .overhang = 1024,  // far more than a usual record, for the record that a block's end cuts
    .least_blocks = 16,
    .most_workers = 4,
    .slots_per_worker = 4,
    .small_first = true,
    .keep_bytes = false,
    .patience = std::chrono::microseconds(100),
    .awake_for_block = std::chrono::microseconds(100),
    .awake_for_work = std::chrono::microseconds(1000),
};
// Room for the records of a block: a usual record takes 130 bytes or more with its line end.
constexpr std::size_t record_room = hour_shape.block / hour_record_bytes + 3;

}  // namespace

// What a worker made of one block of the file: the run of usual records from the first record that
// starts in the block. The offsets are those of the file.
struct detail::HourBlock {
    bool read = false;       // read whole: what follows holds (a short read, or no line end found: not)
    off_t first = 0;         // the first record that starts at or after the block's start
    off_t stop = 0;          // the first record not taken: of another form, or the first after the block
    off_t next = -1;         // the first record that starts after the block; -1 when none was found
    std::size_t count = 0;   // records taken, from `first` up to `stop`
    std::unique_ptr<HourRecord[]> records = std::make_unique_for_overwrite<HourRecord[]>(record_room);
    std::unique_ptr<std::uint32_t[]> starts = std::make_unique_for_overwrite<std::uint32_t[]>(record_room);
};

namespace {

// The usual records of a block, parsed on a worker (or on the program's thread, for a block no
// worker read in time) the way the program's own reading parses them.
struct ParseHours {
    HourParse parse;
    void operator()(const BlockBytes& bytes, detail::HourBlock& b) const {
        b.read = false;
        b.count = 0;
        b.next = -1;
        // A short read, or a line longer than the limit: left to the program's own reading.
        if (!bytes.whole() || bytes.first() >= bytes.size()) return;
        const off_t at = bytes.offset();
        const char* const data = bytes.data();
        b.first = at + static_cast<off_t>(bytes.first());
        if (bytes.first() >= bytes.end()) {
            // A record that starts before the block runs through it: no record starts in it.
            b.stop = b.next = b.first;
            b.read = true;
            return;
        }
        const std::size_t last_of_block = bytes.end() - 1;
        if (const void* n = std::memchr(data + last_of_block, '\n', bytes.size() - last_of_block)) {
            b.next = at + (static_cast<const char*>(n) + 1 - data);
        }
        // The run ends at the first record after the block, or else after the last line end in it.
        const char* p = data + bytes.first();
        const char* run_end = p;
        if (b.next >= 0) {
            run_end = data + (b.next - at);
        } else if (const void* n = ::memrchr(p, '\n', last_of_block - bytes.first())) {
            run_end = static_cast<const char*>(n) + 1;
        }
        b.count = parse(p, run_end, b.records.get(), b.starts.get(), record_room);
        b.stop = at + (p - data);
        b.read = true;
    }
};

// The room of the hour records' blocks, kept for every file the program reads.
BlockRing<detail::HourBlock>& hour_ring() {
    static auto* ring = new BlockRing<detail::HourBlock>(hour_shape);
    return *ring;
}

// Any other record, through the general reader; fields before a malformed one are stored.
int read_general(detail::Unit* u, std::string_view rec, HourRecord& r) {
    const std::array<Item, 5> items{to_item(r.year), to_item(r.month), to_item(r.day), to_item(r.hour),
                                    to_item(r.rain)};
    return detail::read_items_from(u, rec, hour_layout(), items, true);
}

// The rain field begins in column 124: a record of 123 characters or fewer ends before it.
constexpr std::size_t rain_column = 124;

const Layout& header_layout() {
    static const Layout header("(7X,A22,1X,A2)");
    return header;
}

}  // namespace

bool detail::use_wide_line_check(bool wide) {
    const bool can = wide && has_wide_line_check();
    take_usual_now = usual_readers(can);
    return can == wide;
}

void read_hourly_header(int unit, Text<22>& title, Text<2>& suffix) { read(unit, header_layout(), title, suffix); }

void write_hourly_header(int unit, const Text<22>& title, const Text<2>& suffix, std::string_view note) {
    // The reader's layout, then the note after two blanks.
    static const Layout header_with_note("(7X,A22,1X,A2,2X,A)");
    write(unit, header_with_note, title, suffix, note);
}

std::string hourly_header_line(const Text<22>& title, const Text<2>& suffix, std::string_view note) {
    // "(7X,A22,1X,A2,2X,A)": every field its item's width, each gap followed by a field.
    std::string line(7, ' ');
    line.append(title.data(), title.size());
    line += ' ';
    line.append(suffix.data(), suffix.size());
    line += "  ";
    line.append(note);
    line += '\n';
    return line;
}

void format_hour(const HourRecord& r, char* out) {
    // Blanks with the line end; the fields of "(4(1X,I2),111X,F6.2)" start in columns 2, 5, 8, 11 and 124.
    static constexpr auto blank = [] {
        std::array<char, hour_record_bytes> b{};
        b.fill(' ');
        b[hour_record_bytes - 1] = '\n';
        return b;
    }();
    std::memcpy(out, blank.data(), hour_record_bytes);
    const std::int32_t fields[] = {r.year, r.month, r.day, r.hour};
    for (std::size_t i = 0; i < 4; ++i) {
        char* f = out + 1 + 3 * i;
        const std::int32_t v = fields[i];
        if (v >= 0 && v < 100) {
            if (v >= 10) f[0] = edit::digit_pairs[2 * v];
            f[1] = edit::digit_pairs[2 * v + 1];
        } else {
            edit::put_int_field(f, v, 2, 1);
        }
    }
    // The rain as F6.2: a float that is exactly the quotient of m hundredths by 100 rounds back to m
    // (its distance from m / 100 is far below half a hundredth), so its digits are those of m; a
    // value below 1 has a 0 before the point in one flavour and none in the other.
    char* f = out + 123;
    const double scaled = static_cast<double>(r.rain) * 100.0;
    if (scaled >= 0.0 && scaled < 99999.5) {
        const auto m = static_cast<std::int32_t>(scaled + 0.5);
        if (std::bit_cast<std::uint32_t>(static_cast<float>(m) / 100.0f) == std::bit_cast<std::uint32_t>(r.rain)) {
            const auto q = static_cast<std::uint32_t>(m / 100), h = static_cast<std::uint32_t>(m % 100);
            f[4] = edit::digit_pairs[2 * h];
            f[5] = edit::digit_pairs[2 * h + 1];
            f[3] = '.';
            if (q > 0) edit::put_digits_before(f + 3, q);
            else if (flavour() == Flavour::leading_zero) f[2] = '0';
            return;
        }
    }
    edit::put_real4_field(f, r.rain, 6, 2, flavour(), true);
}

void write_hour(int unit, const HourRecord& r) { write_hours(unit, std::span<const HourRecord>(&r, 1)); }

void write_hours(int unit, std::span<const HourRecord> records) {
    detail::Unit* u = detail::find_or_fail(unit);
    char line[hour_record_bytes];
    for (const HourRecord& r : records) {
        format_hour(r, line);
        u->put_line({line, hour_record_bytes});
        if (unit == console_out) detail::show_console(u);
    }
}

int read_hour(int unit, HourRecord& r) {
    detail::Unit* u = detail::find(unit);
    if (u == nullptr || u->number == console_in) return read_status(unit, hour_layout(), r.year, r.month, r.day, r.hour, r.rain);
    std::string_view rec;
    switch (u->next_record(rec)) {
    case detail::Unit::Next::record:
        break;
    case detail::Unit::Next::end:
        // No record left: the general reader meets the same end of file and reports it.
        return read_status(unit, hour_layout(), r.year, r.month, r.day, r.hour, r.rain);
    case detail::Unit::Next::error:
        return 1;
    }
    if (read_plain(rec, r)) return 0;
    return read_general(u, rec, r);
}

HourlyReader::HourlyReader(int unit) : unit_(unit) {}
HourlyReader::~HourlyReader() = default;
HourlyReader::HourlyReader(HourlyReader&&) noexcept = default;

std::size_t HourlyReader::take_plain(detail::Unit& u, std::size_t from) {
    // The records already in the unit's buffer, parsed in one loop while they are plain; up to the
    // next block read on the workers, when there is one.
    std::string_view run = u.buffered_records();
    if (limit_ >= 0) run = run.substr(0, static_cast<std::size_t>(std::max<off_t>(limit_ - u.next_offset(), 0)));
    const char* const start = run.data();
    const char* const end = start + run.size();
    const char* p = start;
    const char* last = start;
    std::size_t k = from;
    while (k < batch_.size() && p < end) {
        k += take_usual(p, end, last, std::span(batch_).subspan(k));
        if (k == batch_.size() || p == end) break;
        // A record of another length, or with fields of another form.
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        std::size_t len = static_cast<std::size_t>(nl - p);
        if (len > 0 && p[len - 1] == '\r') --len;
        if (!read_plain(std::string_view(p, len), batch_[k])) break;
        last = p;
        p = nl + 1;
        ++k;
    }
    if (k > from) u.took_records(static_cast<long>(k - from), static_cast<std::size_t>(p - start), static_cast<std::size_t>(last - start));
    return k - from;
}

void HourlyReader::follow_plan(detail::Unit& u) {
    if (plan_ != nullptr) {
        // The unit was read, stepped back or opened again since the last batch: the blocks read ahead
        // are no longer its next records.
        if (&u != plan_unit_ || !u.reading() || u.records != plan_records_ || u.next_offset() != plan_offset_) drop_plan();
        return;
    }
    if (planned_ || !u.reading()) return;
    planned_ = true;
    const off_t size = u.regular_size();
    if (size < 0) return;
    // The blocks begin at the next record: those already buffered are parsed on the workers too, in
    // the time the first blocks take.
    plan_ = hour_ring().start(u.fd, u.next_offset(), size, ParseHours{take_usual_now.block});
    plan_unit_ = &u;
}

void HourlyReader::drop_plan() {
    plan_.reset();
    block_ = nullptr;
    in_block_ = false;
    limit_ = -1;
}

std::size_t HourlyReader::take_blocks(detail::Unit& u, std::size_t from) {
    std::size_t k = from;
    // A full batch may be given from the block itself: the block is kept until the next batch.
    while (k < batch_.size()) {
        if (in_block_ && block_at_ < block_->count) {
            // The block's records, the unit moved past them as if it had read them.
            const std::size_t n = std::min(batch_.size() - k, block_->count - block_at_);
            if (k == 0 && n == batch_.size()) in_place_ = block_->records.get() + block_at_;
            else std::copy_n(block_->records.get() + block_at_, n, batch_.begin() + static_cast<std::ptrdiff_t>(k));
            block_at_ += n;
            k += n;
            const off_t next = block_at_ < block_->count ? block_->first + block_->starts[block_at_] : block_->stop;
            u.skipped_records(static_cast<long>(n), next, block_->first + block_->starts[block_at_ - 1]);
            continue;
        }
        const off_t at = u.next_offset();
        if (block_ != nullptr && !in_block_ && at <= block_->first) {
            if (at == block_->first) {
                in_block_ = true;
                block_at_ = 0;
                limit_ = -1;
                continue;
            }
            // The records before the block are read on this thread.
            limit_ = block_->first;
            break;
        }
        if (in_block_ && block_->count == 0 && block_->stop != block_->next) {
            // A block whose first record is of another form: the file is not of the usual form, and
            // is read on this thread from here on.
            drop_plan();
            break;
        }
        // The block is used up, or was passed: the next one.
        BlockBytes* bytes = nullptr;
        void* taken = nullptr;
        in_block_ = false;
        if (!plan_->take(bytes, taken)) {
            drop_plan();
            break;
        }
        block_ = static_cast<const detail::HourBlock*>(taken);
        if (!block_->read) block_ = nullptr;
    }
    return k - from;
}

int HourlyReader::next_batch(HourRecord& r) {
    if (status_ != 0) {
        // The batch ended at a record that failed, or at the end: that status, for good, with the
        // report of the time.
        if (status_ > 0 && !status_given_) r = batch_[count_];
        status_given_ = true;
        set_last_error(failure_);
        return status_;
    }
    detail::Unit* u = detail::find(unit_);
    if (u == nullptr || u->number == console_in) {
        // The console: one record at a time, so that nothing is read ahead of the answers.
        first_ = rec::record_number(unit_) + 1;
        at_ = count_ = 0;
        status_ = read_hour(unit_, batch_[0]);
        if (status_ == 0) {
            count_ = 1;
            r = batch_[at_++];
            return 0;
        }
        status_given_ = true;
        failure_ = last_error();
        if (status_ > 0) r = batch_[0];
        return status_;
    }
    const HourRecord last = count_ > 0 ? given()[count_ - 1] : r;
    in_place_ = nullptr;
    follow_plan(*u);
    first_ = u->records + 1;
    at_ = count_ = 0;
    while (count_ < batch_.size()) {
        if (plan_ != nullptr) {
            count_ += take_blocks(*u, count_);
            if (count_ == batch_.size()) break;
        }
        count_ += take_plain(*u, count_);
        if (count_ == batch_.size()) break;
        if (plan_ != nullptr && u->next_offset() == limit_) continue;  // at the next block
        // The next record, through the unit: a new block, a record of another form, the end.
        std::string_view rec;
        const detail::Unit::Next got = u->next_record(rec);
        if (got != detail::Unit::Next::record) {
            status_ = got == detail::Unit::Next::error ? 1 : read_status(unit_, hour_layout(), r.year, r.month, r.day, r.hour, r.rain);
            break;
        }
        HourRecord& t = batch_[count_];
        if (!read_plain(rec, t)) {
            // As read_hour would store into the caller's record: the previous one's values first.
            t = count_ > 0 ? batch_[count_ - 1] : last;
            if (const int st = read_general(u, rec, t); st != 0) {
                status_ = st;
                break;
            }
            if (rec.size() < rain_column) ++cut_;
        }
        ++count_;
    }
    if (status_ != 0) {
        failure_ = last_error();
        drop_plan();
    } else if (plan_ != nullptr) {
        plan_records_ = u->records;
        plan_offset_ = u->next_offset();
    }
    return next(r);
}

std::string HourlyReader::cut_warning() const {
    if (cut_ == 0) return {};
    return unit_file(unit_) + ": " + std::to_string(cut_) + (cut_ == 1 ? " hour record ends" : " hour records end") +
           " before the rain field (columns 124-129); their rain is read as none";
}

}  // namespace rec
