// Free-form (separator-delimited) records.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "records/edit.h"
#include "records/io.h"
#include "records/report.h"
#include "records/unit.h"
#include "unit_table.h"

namespace rec {

namespace {

// Free-form output: a record holds at most this many characters after its leading blank.
constexpr std::size_t list_record_limit = 79;

// Builds the records of one free-form write. `limit` is the record length after the leading blank.
template <class Emit>
void run_list_write(Items items, std::size_t limit, Emit&& emit) {
    bool any = false;
    // Items with a count of 0 write nothing, so a list made up only of those is treated like an
    // empty list.
    for (const Item& it : items) any |= it.count > 0;
    if (!any) {
        emit(std::string());  // a write with no items makes an empty record
        return;
    }
    std::string rec = " ";
    bool prev_number = false;
    // The leading blank counts here: a limit of 79 allows records of 80 characters.
    const std::size_t max_len = limit + 1;
    auto new_record = [&] {
        emit(rec);
        rec.clear();
        rec.push_back(' ');
        prev_number = false;
    };
    // Adds a finished number field whole; unlike text, a number is never split between records.
    // Real8 fields of 24 columns take 1 + 24 = 25, then 50, then 75 characters; a fourth would
    // reach 100, past 80, so it starts a new record.
    auto put_number = [&](const std::string& field) {
        // One more blank when a number stands before it in the record.
        std::size_t need = field.size() + (prev_number ? 1 : 0);
        // The size test keeps a field wider than the whole record from emitting a record that
        // holds just its blank. new_record() also clears prev_number, so the extra blank is not
        // added at the start of a record.
        if (rec.size() + need > max_len && rec.size() > 1) new_record();
        if (prev_number) rec.push_back(' ');
        rec.append(field);
        prev_number = true;
    };
    for (const Item& it : items) {
        for (std::uint32_t k = 0; k < it.count; ++k) {
            switch (it.kind) {
            case Kind::Text: {
                // The elements of a text item lie end to end, each exactly it.len characters with
                // no terminator.
                std::string_view t(static_cast<const char*>(it.p) + static_cast<std::size_t>(k) * it.len, it.len);
                // Text fills the record to its last column and goes on after the next record's
                // leading blank. In a fresh 80-character record, a text of 100 puts 79 characters
                // in the first record and 21 in the second. A text that just fits starts no new
                // record.
                while (rec.size() + t.size() > max_len) {
                    std::size_t room = max_len - rec.size();
                    rec.append(t.substr(0, room));
                    t.remove_prefix(room);
                    new_record();
                }
                rec.append(t);
                // Text gets no separating blank, and neither does a number that follows it beyond
                // the number's own padding.
                prev_number = false;
                break;
            }
            case Kind::Int32: {
                std::string f;
                edit::put_int(f, static_cast<const std::int32_t*>(it.p)[k], 11, 1);
                put_number(f);
                break;
            }
            case Kind::Real4:
            case Kind::Real8: {
                // Shortest form that reads back to the same value, right-aligned in 15 (24) columns.
                char buf[40];
                std::to_chars_result r;
                std::size_t w;
                if (it.kind == Kind::Real4) {
                    r = std::to_chars(buf, buf + sizeof buf, static_cast<const float*>(it.p)[k]);
                    w = 15;
                } else {
                    r = std::to_chars(buf, buf + sizeof buf, static_cast<const double*>(it.p)[k]);
                    w = 24;
                }
                std::size_t len = static_cast<std::size_t>(r.ptr - buf);
                // The test guards the unsigned subtraction; a field that already fills its width
                // gets no padding.
                std::string f(len < w ? w - len : 0, ' ');
                f.append(buf, len);
                put_number(f);
                break;
            }
            }
        }
    }
    // The last record is still pending here, because new_record() runs only when more output
    // follows.
    emit(rec);
}

// A source of free-form input: a unit or one internal text.
struct ListSource {
    detail::Unit* unit = nullptr;
    std::string_view internal;
    bool internal_used = false;
    std::string_view file;
    long record = 0;
    std::string_view rec;
    std::size_t pos = 0;
    bool unreadable = false;  // the unit's next record could not be read (last_error() says why)

    // Moves to the next record and resets pos. An internal text supplies one record, so its second
    // call reports the end. For a unit, unreadable tells a failed read from a plain end.
    bool next() {
        if (unit != nullptr) {
            if (unit->number == console_in) flush_all();
            const auto got = unit->next_record(rec);
            if (got != detail::Unit::Next::record) {
                unreadable = got == detail::Unit::Next::error;
                return false;
            }
            record = unit->records;
        } else {
            if (internal_used) return false;
            internal_used = true;
            rec = internal;
            record = 1;
        }
        pos = 0;
        return true;
    }
    // The number of the record that was wanted but not there: one past the last record read.
    long missing_record() const { return unit != nullptr ? unit->records + 1 : record + 1; }
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Matches values in the input to items in order. run() asks next_value() for a value when
// repeat_left_ is 0, then assign() converts it for each item it serves. The source must outlive
// the reader, which holds only a reference to it.
class ListReader {
public:
    ListReader(ListSource& s, bool want_status) : s_(s), want_status_(want_status) {}

    int run(Items items) {
        // A record is fetched before the items are looked at, so even a read with no items uses
        // one up and can meet the end of the file.
        if (!s_.next()) return eof();
        for (const Item& it : items) {
            for (std::uint32_t k = 0; k < it.count; ++k) {
                if (slash_) return 0;
                if (repeat_left_ == 0) {
                    int st = next_value();
                    if (st != 0) return st;
                    // A slash ends the read successfully, and the items not yet reached keep their
                    // old contents.
                    if (slash_) return 0;
                }
                // One value can serve several items: "3*7" sets repeat_left_ to 3, and value_ is
                // converted again for three elements, even across different items.
                --repeat_left_;
                // A null value uses up its element but leaves the element's contents as they were.
                if (value_null_) continue;
                if (int st = assign(it, k); st != 0) return st;
            }
        }
        return 0;
    }

private:
    int eof() {
        // For a failed read the last error already says why, so it is left in place and the status
        // is 1. A plain end records its own message and gives -1.
        if (s_.unreadable) {
            if (!want_status_) fail_last_error();
            return 1;
        }
        set_last_error({-1, std::string(s_.file), s_.missing_record(), 0, 0, "end of file: more values were expected"});
        if (!want_status_) fail_last_error();
        return -1;
    }
    int fault(edit::Fault f, const std::string& what) {
        // Columns are reported from 1 with both ends included: tok_col_ 4 and tok_len_ 3 give
        // columns 5 to 7. The minimum length of 1 keeps the end from falling before the start.
        set_last_error({f == edit::Fault::out_of_range ? 2 : 1, std::string(s_.file), s_.record, static_cast<int>(tok_col_ + 1),
                        static_cast<int>(tok_col_ + std::max<std::size_t>(tok_len_, 1)), what});
        if (!want_status_) fail_last_error();
        return f == edit::Fault::out_of_range ? 2 : 1;
    }

    // Finds the next value: sets value_ (text of the value), value_null_, repeat_left_, or slash_.
    int next_value() {
        value_null_ = false;
        for (;;) {
            while (s_.pos < s_.rec.size() && is_blank(s_.rec[s_.pos])) ++s_.pos;
            if (s_.pos >= s_.rec.size()) {
                // The end of a record separates values; the read goes on in the next record.
                if (!s_.next()) return eof();
                // The record end has already closed the value before it, so a comma that opens the
                // next record stands for a null. "5" followed by a record ",6" reads as 5, null,
                // 6.
                after_value_ = false;
                continue;
            }
            char c = s_.rec[s_.pos];
            if (c == ',') {
                ++s_.pos;
                // The first comma after a value only closes it; another one marks a null. "1,,3"
                // gives 1, null, 3, and a leading comma is a null at once.
                if (after_value_) {
                    after_value_ = false;
                    continue;
                }
                value_null_ = true;
                repeat_left_ = 1;
                return 0;
            }
            if (c == '/') {
                slash_ = true;
                return 0;
            }
            break;
        }
        // The token starts at the repeat count, if there is one, so an error in "3*x" marks all
        // three characters.
        tok_col_ = s_.pos;
        std::size_t start = s_.pos;
        repeat_left_ = 1;
        quoted_ = false;
        // r*v and r* (r null values)
        std::size_t j = start;
        while (j < s_.rec.size() && s_.rec[j] >= '0' && s_.rec[j] <= '9') ++j;
        // Digits count as a repeat only when a star follows directly; otherwise they are scanned
        // again below as part of the value.
        if (j > start && j < s_.rec.size() && s_.rec[j] == '*') {
            std::int32_t r = 0;
            // A count of zero, or one that get_int does not accept, is an error rather than an
            // empty repeat.
            if (edit::get_int(s_.rec.substr(start, j - start), r) != edit::Fault::none || r <= 0) {
                tok_len_ = j - start + 1;
                return fault(edit::Fault::bad_character,
                             "cannot read the repeat count " + quoted(s_.rec.substr(start, j - start)));
            }
            repeat_left_ = r;
            s_.pos = j + 1;
            if (s_.pos >= s_.rec.size() || is_blank(s_.rec[s_.pos]) || s_.rec[s_.pos] == ',' ||
                s_.rec[s_.pos] == '/') {
                value_null_ = true;
                // The nulls of "2*" count as a value, so in "2*,7" the comma closes them and 7
                // goes to the third item.
                after_value_ = true;
                return 0;
            }
            start = s_.pos;
        }
        char c = s_.rec[start];
        if (c == '\'' || c == '"') {
            quoted_ = true;
            // value_ collects its own copy of the characters, since the text may span records and
            // rec is replaced by each next().
            value_.clear();
            std::size_t p = start + 1;
            for (;;) {
                if (p >= s_.rec.size()) {
                    // A quoted text may go on in the next record.
                    if (!s_.next()) return eof();
                    // The pieces are joined with nothing between them, from the first column of
                    // the new record.
                    p = 0;
                    continue;
                }
                if (s_.rec[p] == c) {
                    // A doubled quote stands for one: 'it''s' gives it's. Both must be in the same
                    // record, as a quote in the last column closes the text.
                    if (p + 1 < s_.rec.size() && s_.rec[p + 1] == c) {
                        value_ += c;
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                value_ += s_.rec[p++];
            }
            s_.pos = p;
        } else {
            // A quote inside an unquoted value is an ordinary character, but a slash ends it:
            // "3/4" gives 3, and the slash then ends the read.
            std::size_t p = start;
            while (p < s_.rec.size() && !is_blank(s_.rec[p]) && s_.rec[p] != ',' && s_.rec[p] != '/') ++p;
            value_.assign(s_.rec.substr(start, p - start));
            s_.pos = p;
        }
        tok_len_ = s_.pos - tok_col_;
        after_value_ = true;
        return 0;
    }

    // Stores value_ into element k. Numbers are converted into a local first, so a failed element
    // keeps its old contents, while elements assigned before it keep their new ones.
    int assign(const Item& it, std::uint32_t k) {
        switch (it.kind) {
        case Kind::Text: {
            char* p = static_cast<char*>(it.p) + static_cast<std::size_t>(k) * it.len;
            // A long value is cut and a short one padded with blanks: "abc" in a text of 5 becomes
            // "abc" and two blanks.
            std::size_t n = value_.size() < it.len ? value_.size() : it.len;
            if (n > 0) std::memcpy(p, value_.data(), n);
            if (it.len > n) std::memset(p + n, ' ', it.len - n);
            return 0;
        }
        case Kind::Int32: {
            std::int32_t v = 0;
            // A quoted value is never taken as a number, even when it holds only digits.
            edit::Fault f = quoted_ ? edit::Fault::bad_character : edit::get_list_int(value_, v);
            if (f != edit::Fault::none) return fault(f, problem(f, "an integer"));
            static_cast<std::int32_t*>(it.p)[k] = v;
            return 0;
        }
        case Kind::Real4: {
            float v = 0;
            // An empty value can only come from an empty pair of quotes, as an unquoted value has
            // at least one character.
            edit::Fault f = quoted_ || value_.empty() ? edit::Fault::bad_character : edit::get_list_real(value_, v);
            if (f != edit::Fault::none) return fault(f, problem(f, "a number"));
            static_cast<float*>(it.p)[k] = v;
            return 0;
        }
        case Kind::Real8: {
            double v = 0;
            edit::Fault f = quoted_ || value_.empty() ? edit::Fault::bad_character : edit::get_list_real(value_, v);
            if (f != edit::Fault::none) return fault(f, problem(f, "a number"));
            static_cast<double*>(it.p)[k] = v;
            return 0;
        }
        }
        return 0;
    }

    std::string problem(edit::Fault f, const char* what) const {
        if (f == edit::Fault::out_of_range) return "the number " + quoted(value_) + " is out of range";
        return "cannot read " + quoted(value_) + " as " + what;
    }

    ListSource& s_;
    bool want_status_;
    bool slash_ = false;
    // True when the next comma would close a value, false when it would stand for a null.
    bool after_value_ = false;
    bool value_null_ = false;
    bool quoted_ = false;
    // How many more elements the current value serves; 0 makes run() look for the next one.
    std::int32_t repeat_left_ = 0;
    std::string value_;
    std::size_t tok_col_ = 0, tok_len_ = 0;
};

}  // namespace

void list_write_items(int unit, Items items) {
    detail::Unit* u = detail::find_or_fail(unit);
    run_list_write(items, list_record_limit, [u](const std::string& rec) { u->put(rec, true); });
    // The console is shown once, after all records of the write have been put.
    if (unit == console_out) detail::show_console(u);
}

void list_write_internal_items(TextRef dst, Items items) {
    // An internal text is one record: what passes its length is cut.
    std::string out;
    bool first = true;
    run_list_write(items, dst.n > 0 ? dst.n - 1 : 0, [&](const std::string& rec) {
        // Later records are dropped, so a number that did not fit in the first record is left out
        // whole.
        if (first) out = rec;
        first = false;
    });
    std::size_t n = out.size() < dst.n ? out.size() : dst.n;
    if (n > 0) std::memcpy(dst.p, out.data(), n);
    // The rest of the destination is blanked, so a write with no items clears all of it.
    if (dst.n > n) std::memset(dst.p + n, ' ', dst.n - n);
}

int list_read_items(int unit, Items items, bool want_status) {
    // The source lives for one call, so what is left of the last record is dropped and the next
    // read starts by fetching another.
    ListSource s;
    s.unit = detail::find_or_fail(unit);
    s.file = s.unit->name;
    ListReader r(s, want_status);
    return r.run(items);
}

// Works like the unit read, but values that run past the end of src meet the end of file, since
// there is no second record.
int list_read_internal_items(std::string_view src, Items items, bool want_status) {
    ListSource s;
    s.internal = src;
    s.file = "internal text";
    ListReader r(s, want_status);
    return r.run(items);
}

}  // namespace rec
