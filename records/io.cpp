#include "records/io.h"

#include <cstring>

#include "records/edit.h"
#include "records/report.h"
#include "records/unit.h"
#include "unit_table.h"

namespace rec {

namespace {

// Walks the items of a statement element by element (an array item counts as its elements).
class ItemCursor {
public:
    explicit ItemCursor(Items items) : items_(items) { skip_empty(); }
    bool done() const { return i_ >= items_.size(); }
    const Item& item() const { return items_[i_]; }
    std::uint32_t index() const { return k_; }
    void advance() {
        if (++k_ >= items_[i_].count) {
            ++i_;
            k_ = 0;
            skip_empty();
        }
    }
    template <class T>
    T* at() const { return static_cast<T*>(items_[i_].p) + k_; }
    char* text() const { return static_cast<char*>(items_[i_].p) + static_cast<std::size_t>(k_) * items_[i_].len; }

private:
    void skip_empty() {
        while (i_ < items_.size() && items_[i_].count == 0) ++i_;
    }
    Items items_;
    std::size_t i_ = 0;
    std::uint32_t k_ = 0;
};

const char* kind_name(Kind k) {
    switch (k) {
    case Kind::Int32: return "an integer";
    case Kind::Real4:
    case Kind::Real8: return "a real";
    case Kind::Text: return "a text";
    }
    return "an item";
}

[[noreturn]] void mismatch(const Layout& layout, const Edit& e, Kind k, std::string_view file) {
    char d = e.op == Edit::I ? 'I' : e.op == Edit::F ? 'F' : 'A';
    fail(std::string(file) + ": layout \"" + layout.text() + "\": descriptor " + d + " cannot take " + kind_name(k) +
         " item");
}

[[noreturn]] void no_data(const Layout& layout, std::string_view file) {
    fail(std::string(file) + ": layout \"" + layout.text() + "\" has no descriptor for the items that remain");
}

// Formats one element under a data edit.
void put_element(std::string& rec, const Layout& layout, const Edit& e, const ItemCursor& c, std::string_view file) {
    Kind k = c.item().kind;
    switch (e.op) {
    case Edit::I:
        if (k != Kind::Int32) mismatch(layout, e, k, file);
        edit::put_int(rec, *c.at<std::int32_t>(), e.w, e.has_min ? e.d : 1);
        return;
    case Edit::F:
        if (k == Kind::Real4)
            edit::put_real(rec, static_cast<double>(*c.at<float>()), true, e.w, e.d, flavour());
        else if (k == Kind::Real8)
            edit::put_real(rec, *c.at<double>(), false, e.w, e.d, flavour());
        else
            mismatch(layout, e, k, file);
        return;
    case Edit::A:
        if (k != Kind::Text) mismatch(layout, e, k, file);
        edit::put_text(rec, std::string_view(c.text(), c.item().len), e.has_width, e.w);
        return;
    default:
        return;
    }
}

// Runs a write statement: emit(record, end) receives each record; the last one ends unless the layout
// leaves it open.
template <class Emit>
void run_write(const Layout& layout, Items items, std::string_view file, Emit&& emit) {
    const auto& edits = layout.edits();
    ItemCursor c(items);
    if (!c.done() && !layout.has_data()) no_data(layout, file);
    // One record under construction at a time: the layer runs on the program's one thread.
    static std::string rec;
    rec.clear();
    // nX moves the position: its blanks appear only when something is written after them.
    std::size_t pending_x = 0;
    auto settle = [&] {
        if (pending_x > 0) {
            rec.append(pending_x, ' ');
            pending_x = 0;
        }
    };
    std::size_t i = 0;
    for (;;) {
        if (i == edits.size()) {
            if (c.done()) break;
            if (!layout.reversion_has_data()) no_data(layout, file);
            emit(rec, true);  // the items outlast the layout: a new record from the last group
            rec.clear();
            pending_x = 0;
            i = layout.reversion();
            continue;
        }
        const Edit& e = edits[i];
        if (e.is_data()) {
            if (c.done()) break;
            settle();
            put_element(rec, layout, e, c, file);
            c.advance();
        } else if (e.op == Edit::X) {
            pending_x += e.w;
        } else if (e.op == Edit::Lit) {
            settle();
            rec.append(layout.literal(e));
        } else if (e.op == Edit::Slash) {
            emit(rec, true);
            rec.clear();
            pending_x = 0;
        }
        ++i;
    }
    emit(rec, !layout.non_advancing());
}

// A source of input records: a unit, or one internal text.
struct Source {
    detail::Unit* unit = nullptr;
    std::string_view internal;
    bool internal_used = false;
    std::string_view first;   // a record of the unit already taken, read before any other
    bool has_first = false;
    std::string_view file;  // the unit's name, or "internal text"
    long record = 0;
    bool unreadable = false;  // the unit's next record could not be read (last_error() says why)

    bool next(std::string_view& rec) {
        if (has_first) {
            has_first = false;
            rec = first;
            record = unit->records;
            return true;
        }
        if (unit != nullptr) {
            if (unit->number == console_in) flush_all();
            const auto got = unit->next_record(rec);
            if (got != detail::Unit::Next::record) {
                unreadable = got == detail::Unit::Next::error;
                return false;
            }
            record = unit->records;
            return true;
        }
        if (internal_used) return false;
        internal_used = true;
        rec = internal;
        record = 1;
        return true;
    }
    long missing_record() const { return unit != nullptr ? unit->records + 1 : record + 1; }
};

// A record that is not there: the end of the file, or a record that could not be read.
int end_of_file(Source& s, bool want_status) {
    if (s.unreadable) {
        if (!want_status) fail_last_error();
        return 1;
    }
    set_last_error({-1, std::string(s.file), s.missing_record(), 0, 0, "end of file: the record is missing"});
    if (!want_status) fail_last_error();
    return -1;
}

int read_fault(Source& s, edit::Fault f, std::string_view rec, std::size_t col, std::size_t w, bool want_status) {
    std::string text;
    if (col < rec.size()) text = std::string(rec.substr(col, w));
    std::size_t b = text.find_first_not_of(' ');
    std::size_t e = text.find_last_not_of(' ');
    text = b == std::string::npos ? std::string() : text.substr(b, e - b + 1);
    std::string problem = f == edit::Fault::out_of_range ? "the number " + quoted(text) + " is out of range"
                                                         : "cannot read " + quoted(text) + " as a number";
    set_last_error({f == edit::Fault::out_of_range ? 2 : 1, std::string(s.file), s.record, static_cast<int>(col + 1),
                    static_cast<int>(col + w), problem});
    if (!want_status) fail_last_error();
    return f == edit::Fault::out_of_range ? 2 : 1;
}

// Converts the field of one element under a data edit. Returns 0 or the read status of a fault.
int get_element(Source& s, const Layout& layout, const Edit& e, const ItemCursor& c, std::string_view rec,
                std::size_t col, bool want_status) {
    Kind k = c.item().kind;
    std::size_t w = e.op == Edit::A && !e.has_width ? c.item().len : e.w;
    // The field's columns; a record shorter than the layout needs reads as if padded with blanks.
    char pad[256];
    std::string long_pad;
    std::string_view field;
    if (col + w <= rec.size()) {
        field = rec.substr(col, w);
    } else {
        char* p = pad;
        if (w > sizeof pad) {
            long_pad.assign(w, ' ');
            p = long_pad.data();
        }
        std::size_t have = col < rec.size() ? rec.size() - col : 0;
        if (have > 0) std::memcpy(p, rec.data() + col, have);
        std::memset(p + have, ' ', w - have);
        field = std::string_view(p, w);
    }
    edit::Fault f = edit::Fault::none;
    switch (e.op) {
    case Edit::I:
        if (k != Kind::Int32) mismatch(layout, e, k, s.file);
        f = edit::get_int(field, *c.at<std::int32_t>());
        break;
    case Edit::F:
        if (k == Kind::Real4)
            f = edit::get_real(field, e.d, *c.at<float>());
        else if (k == Kind::Real8)
            f = edit::get_real(field, e.d, *c.at<double>());
        else
            mismatch(layout, e, k, s.file);
        break;
    case Edit::A:
        if (k != Kind::Text) mismatch(layout, e, k, s.file);
        edit::get_text(field, c.text(), c.item().len);
        break;
    default:
        break;
    }
    if (f != edit::Fault::none) return read_fault(s, f, rec, col, w, want_status);
    return 0;
}

int run_read(Source& s, const Layout& layout, Items items, bool want_status) {
    const auto& edits = layout.edits();
    ItemCursor c(items);
    if (!c.done() && !layout.has_data()) no_data(layout, s.file);
    std::string_view rec;
    if (!s.next(rec)) return end_of_file(s, want_status);
    std::size_t col = 0;
    std::size_t i = 0;
    for (;;) {
        if (i == edits.size()) {
            if (c.done()) break;
            if (!layout.reversion_has_data()) no_data(layout, s.file);
            if (!s.next(rec)) return end_of_file(s, want_status);
            col = 0;
            i = layout.reversion();
            continue;
        }
        const Edit& e = edits[i];
        if (e.is_data()) {
            if (c.done()) break;
            std::size_t w = e.op == Edit::A && !e.has_width ? c.item().len : e.w;
            if (int st = get_element(s, layout, e, c, rec, col, want_status); st != 0) return st;
            col += w;
            c.advance();
        } else if (e.op == Edit::X || e.op == Edit::Lit) {
            col += e.w;
        } else if (e.op == Edit::Slash) {
            if (!s.next(rec)) return end_of_file(s, want_status);
            col = 0;
        }
        ++i;
    }
    return 0;
}

// The longest record that a numeric layout formats on the stack; a longer one takes the general walk.
constexpr std::size_t numeric_room = 256;

// A layout of X, I and F edits with one single number of the matching kind for each data edit: the
// record is formatted into rec (numeric_room characters), with the same field editing as the general
// walk, and ended with its line end. Returns the record's length with the line end, or 0 when the
// write is not of that shape (the general walk then takes it, and reports what is wrong with it).
std::size_t format_numeric(const Layout& layout, Items items, char* rec) {
    const std::size_t length = layout.numeric_length();
    if (!layout.numeric() || items.size() != layout.data_edits() || length >= numeric_room) return 0;
    // Every field is exactly its width, at the column the layout gives it; the blanks of every nX are
    // laid down first, and those after the last field are never written.
    std::memset(rec, ' ', length);
    const Layout::Field* field = layout.numeric_fields().data();
    for (const Item& it : items) {
        const Layout::Field& e = *field++;
        char* const f = rec + e.column;
        if (it.count != 1) return 0;  // an array: the general walk takes it
        if (e.op == Edit::I && it.kind == Kind::Int32) {
            edit::put_int_blank_field(f, *static_cast<const std::int32_t*>(it.p), e.w, e.d);
        } else if (e.op == Edit::F && it.kind == Kind::Real4) {
            edit::put_real4_field(f, *static_cast<const float*>(it.p), e.w, e.d, flavour(), true);
        } else if (e.op == Edit::F && it.kind == Kind::Real8) {
            edit::put_real_field(f, *static_cast<const double*>(it.p), false, e.w, e.d, flavour());
        } else {
            return 0;  // an item of another kind: the general walk reports it
        }
    }
    rec[length] = '\n';
    return length + 1;
}

}  // namespace

void write_items(int unit, const Layout& layout, Items items) {
    detail::Unit* u = detail::find_or_fail(unit);
    char rec[numeric_room];
    if (const std::size_t n = format_numeric(layout, items, rec); n != 0) {
        u->put_line({rec, n});
    } else {
        run_write(layout, items, u->name, [u](std::string_view rec, bool end) { u->put(rec, end); });
    }
    if (unit == console_out) detail::show_console(u);
}

void write_items_each(std::span<const int> units, const Layout& layout, Items items) {
    if (units.empty()) return;
    detail::Unit* first = detail::find_or_fail(units[0]);
    const std::span<const int> rest = units.subspan(1);
    char rec[numeric_room];
    // Formatted once; the other units take the record before the first, as in the general walk.
    if (const std::size_t n = format_numeric(layout, items, rec); n != 0) {
        for (int u : rest) detail::find_or_fail(u)->put_line({rec, n});
        first->put_line({rec, n});
    } else {
        run_write(layout, items, first->name, [&](std::string_view rec, bool end) {
            for (int n : rest) detail::find_or_fail(n)->put(rec, end);
            first->put(rec, end);
        });
    }
    for (int n : units) {
        if (n == console_out) detail::show_console(detail::find(n));
    }
}

int read_items(int unit, const Layout& layout, Items items, bool want_status) {
    Source s;
    s.unit = detail::find_or_fail(unit);
    s.file = s.unit->name;
    return run_read(s, layout, items, want_status);
}

namespace detail {
int read_items_from(Unit* u, std::string_view first, const Layout& layout, Items items, bool want_status) {
    Source s;
    s.unit = u;
    s.file = u->name;
    s.first = first;
    s.has_first = true;
    return run_read(s, layout, items, want_status);
}
}  // namespace detail

int read_record_status(int unit, std::string& text) {
    Source s;
    s.unit = detail::find_or_fail(unit);
    s.file = s.unit->name;
    std::string_view rec;
    if (!s.next(rec)) return end_of_file(s, true);
    text.assign(rec);
    return 0;
}

void write_internal_items(TextRef dst, const Layout& layout, Items items) {
    std::string out;
    int records = 0;
    run_write(layout, items, "internal text", [&](std::string_view rec, bool) {
        if (++records == 1) out.assign(rec);
        else if (!rec.empty()) fail("internal text: a layout wrote more than the one record of the text");
    });
    if (out.size() > dst.n) fail("internal text: the record is longer than the " + std::to_string(dst.n) + " characters of the text");
    if (!out.empty()) std::memcpy(dst.p, out.data(), out.size());
    if (dst.n > out.size()) std::memset(dst.p + out.size(), ' ', dst.n - out.size());
}

int read_internal_items(std::string_view src, const Layout& layout, Items items, bool want_status) {
    Source s;
    s.internal = src;
    s.file = "internal text";
    return run_read(s, layout, items, want_status);
}

}  // namespace rec
