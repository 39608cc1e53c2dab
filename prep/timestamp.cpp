/*
 * Turns text into a day number, a second of that day and an optional offset, and such values back
 * into text. Small readers (digits, clock_at, offset_at, meridian_at) share a cursor p and move it
 * past what they take; parse_iso, parse_clock and TimeFormat::parse chain them, then require that
 * only blanks are left. TimeFormat::compile turns a strptime-like form into tokens, which parse
 * walks and which StampReader lays out once at fixed offsets. StampReader also keeps the last date
 * it resolved, so that stamps of one day skip the calendar. Whether a date exists is decided in
 * day_number alone.
 */
#include "timestamp.h"

#include <cstdio>
#include <cstring>

#include "crop/Date.h"

namespace prep {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool blank(char c) { return c == ' ' || c == '\t'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Reads between min and max digits at p; false when fewer than min are there.
bool digits(std::string_view s, std::size_t& p, int min, int max, int& v) {
    // The limit max is what splits digits that have no separator: under %Y%m%d%H, 2010060112 reads
    // as 2010, 06, 01, 12. No caller asks for more than nine digits, so v stays within an int. On
    // false, p may already have moved.
    int n = 0;
    v = 0;
    while (p < s.size() && n < max && is_digit(s[p])) {
        v = v * 10 + (s[p] - '0');
        ++p;
        ++n;
    }
    return n >= min;
}

void skip_blanks(std::string_view s, std::size_t& p) {
    while (p < s.size() && blank(s[p])) ++p;
}

const int month_days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
// In lower case because the month reading in TimeFormat::parse lowers the text's letters before it
// compares them.
const char* const month_names[12] = {"january", "february", "march",     "april",   "may",      "june",
                                     "july",    "august",   "september", "october", "november", "december"};

bool leap(int y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

// H:MM[:SS[.fff]] at p; the hour may be 24 only at 24:00:00.
bool clock_at(std::string_view s, std::size_t& p, std::int32_t& second) {
    int h = 0, m = 0, sec = 0;
    if (!digits(s, p, 1, 2, h)) return false;
    if (p >= s.size() || s[p] != ':') return false;
    ++p;
    if (!digits(s, p, 2, 2, m)) return false;
    if (p < s.size() && s[p] == ':') {
        ++p;
        if (!digits(s, p, 2, 2, sec)) return false;
        if (p < s.size() && (s[p] == '.' || s[p] == ',')) {
            ++p;
            int f = 0;
            // The fraction is read only to get past it: 10:15:30.75 gives the second of 10:15:30.
            // A tenth digit stays unread, and the caller's check of the rest then refuses the
            // text.
            if (!digits(s, p, 1, 9, f)) return false;
        }
    }
    // 24:00 is allowed and gives second 86400 with the day unchanged, so a stamp's second can
    // equal a whole day's length. Anything past it, such as 24:01, is refused.
    if (m > 59 || sec > 60 || h > 24 || (h == 24 && (m != 0 || sec != 0))) return false;
    if (sec == 60) sec = 59;  // a leap second is kept in its minute
    second = h * 3600 + m * 60 + sec;
    return true;
}

// Z, +HH, +HHMM, +HH:MM at p.
bool offset_at(std::string_view s, std::size_t& p, std::int32_t& off) {
    if (p < s.size() && (s[p] == 'Z' || s[p] == 'z')) {
        ++p;
        off = 0;
        return true;
    }
    if (p >= s.size() || (s[p] != '+' && s[p] != '-')) return false;
    const int sign = s[p] == '-' ? -1 : 1;
    ++p;
    int h = 0, m = 0;
    // Up to two digits go to the hours, so the form without a colon needs both: +0530 gives 5 and
    // 30, or 19800 seconds, while +530 takes 53 as the hours and fails.
    if (!digits(s, p, 1, 2, h)) return false;
    if (p < s.size() && s[p] == ':') ++p;
    if (p < s.size() && is_digit(s[p]) && !digits(s, p, 2, 2, m)) return false;
    if (h > 14 || m > 59) return false;
    // The sign covers the hours and the minutes together: -03:30 is -(3 * 3600 + 30 * 60) =
    // -12600, not three hours back and thirty minutes on.
    off = sign * (h * 3600 + m * 60);
    return true;
}

// AM or PM at p (any case, with or without points).
bool meridian_at(std::string_view s, std::size_t& p, bool& pm) {
    if (p >= s.size()) return false;
    const char c = lower(s[p]);
    if (c != 'a' && c != 'p') return false;
    pm = c == 'p';
    ++p;
    // Each point is optional by itself, so am, a.m. and a.m are all read.
    if (p < s.size() && s[p] == '.') ++p;
    if (p >= s.size() || lower(s[p]) != 'm') return false;
    ++p;
    if (p < s.size() && s[p] == '.') ++p;
    return true;
}

// Takes p by value: a caller can ask whether only blanks remain without losing its place, which
// parse_iso and the date_only test in TimeFormat::parse rely on.
bool rest_blank(std::string_view s, std::size_t p) {
    skip_blanks(s, p);
    return p == s.size();
}

}  // namespace

std::optional<std::int32_t> day_number(int year, int month, int day) {
    // The month must be checked before it indexes month_days below. The lower bound on the year
    // also keeps the cache honest: its starting date of zeros can never equal a date that gets
    // past this line.
    if (year < 1600 || year > 9999 || month < 1 || month > 12 || day < 1) return std::nullopt;
    const int last = month_days[month - 1] + (month == 2 && leap(year) ? 1 : 0);
    if (day > last) return std::nullopt;
    // The support library's day numbers; the last date asked is kept, as records come day by day.
    thread_local int ly = 0, lm = 0, ld = 0;
    // Per thread, so that concurrent readers neither share nor lock the remembered date. The four
    // values belong together: ln is the number of ly, lm, ld, and they change only as a group.
    thread_local std::int32_t ln = 0;
    if (year != ly || month != lm || day != ld) {
        ln = crop::MJDay(crop::Date{year, month, day}, 'G');
        ly = year;
        lm = month;
        ld = day;
    }
    return ln;
}

// The inverse of day_number, for the same day numbers. It does not check n against the years that
// day_number accepts.
void civil_date(std::int32_t n, int& year, int& month, int& day) {
    const crop::Date d = crop::MJDAY_TO_DATE(n);
    year = d.year;
    month = d.month;
    day = d.day;
}

bool parse_iso(std::string_view s, Stamp& out) {
    std::size_t p = 0;
    skip_blanks(s, p);
    int y = 0, mo = 0, d = 0;
    if (!digits(s, p, 4, 4, y) || p >= s.size() || s[p] != '-') return false;
    ++p;
    if (!digits(s, p, 1, 2, mo) || p >= s.size() || s[p] != '-') return false;
    ++p;
    if (!digits(s, p, 1, 2, d)) return false;
    const auto n = day_number(y, mo, d);
    if (!n) return false;
    // The date is stored before the clock is read, so a stamp with a good date and a bad clock
    // returns false with out already changed. Use out only when the result is true.
    out.day = *n;
    out.second = 0;
    out.offset.reset();
    out.has_clock = false;
    // A date alone is accepted, with second 0 and has_clock false. When this test fails, something
    // other than a blank is still ahead, so s[p] below is within the text.
    if (rest_blank(s, p)) return true;
    if (s[p] == 'T' || s[p] == 't') {
        ++p;
    } else if (blank(s[p])) {
        skip_blanks(s, p);
    } else {
        return false;
    }
    if (!clock_at(s, p, out.second)) return false;
    out.has_clock = true;
    skip_blanks(s, p);
    if (p < s.size()) {
        std::int32_t off = 0;
        if (!offset_at(s, p, off)) return false;
        out.offset = off;
    }
    return rest_blank(s, p);
}

bool parse_clock(std::string_view s, std::int32_t& second) {
    std::size_t p = 0;
    skip_blanks(s, p);
    if (!clock_at(s, p, second)) return false;
    skip_blanks(s, p);
    if (p < s.size()) {
        bool pm = false;
        if (!meridian_at(s, p, pm)) return false;
        int h = second / 3600;
        if (h < 1 || h > 12) return false;
        // On the twelve-hour clock 12 stands for 0 before the half day is added: 12:30 AM becomes
        // 1800 and 12:30 PM becomes 12 * 3600 + 1800 = 45000. An hour of 0 or above 12 beside AM
        // or PM is refused above.
        if (h == 12) h = 0;
        if (pm) h += 12;
        second = h * 3600 + second % 3600;
    }
    return rest_blank(s, p);
}

std::optional<TimeFormat> TimeFormat::compile(std::string_view form, std::string& why) {
    TimeFormat f;
    bool y = false, m = false, d = false;
    for (std::size_t i = 0; i < form.size(); ++i) {
        const char c = form[i];
        if (blank(c)) {
            // A run of blanks in the form becomes one token, which parse matches against any
            // number of blanks, none included.
            if (f.tokens_.empty() || f.tokens_.back().kind != ' ') f.tokens_.push_back({' '});
            continue;
        }
        if (c != '%') {
            f.tokens_.push_back({'L', c});
            continue;
        }
        if (++i >= form.size()) {
            why = "the form ends with a lone %";
            return std::nullopt;
        }
        const char k = form[i];
        switch (k) {
            case 'Y': case 'y': y = true; f.tokens_.push_back({k}); break;
            // The three month-name directives share one token, since parse takes a short or a full
            // name for each of them.
            case 'm': case 'b': case 'h': case 'B': m = true; f.tokens_.push_back({k == 'm' ? 'm' : 'b'}); break;
            case 'd': case 'e': d = true; f.tokens_.push_back({'d'}); break;
            case 'H': case 'I': case 'M': case 'S': case 'p': case 'z': f.tokens_.push_back({k}); break;
            case 'T':
                // The composite directives are spelled out as their parts, so parse and
                // StampReader need no cases for them.
                for (char t : {'H', ':', 'M', ':', 'S'}) f.tokens_.push_back(t == ':' ? Token{'L', ':'} : Token{t});
                break;
            case 'F':
                y = m = d = true;
                for (char t : {'Y', '-', 'm', '-', 'd'}) f.tokens_.push_back(t == '-' ? Token{'L', '-'} : Token{t});
                break;
            case '%': f.tokens_.push_back({'L', '%'}); break;
            default:
                why = std::string("unknown directive %") + k;
                return std::nullopt;
        }
    }
    // The clock may be absent from a form but the date may not: parse hands all three parts to
    // day_number at its end.
    if (!y || !m || !d) {
        why = "the form must give the year, the month and the day";
        return std::nullopt;
    }
    return f;
}

bool TimeFormat::parse(std::string_view s, Stamp& out, bool date_only) const {
    std::size_t p = 0;
    skip_blanks(s, p);
    // The date parts start at -1 because 0 can be read from the text; the date_only test below
    // needs to tell unread from zero.
    int year = -1, month = -1, day = -1, hour = 0, minute = 0, second = 0;
    bool twelve = false, pm = false, clock = false;
    std::optional<std::int32_t> off;
    bool date_done = false;
    for (std::size_t t = 0; t < tokens_.size(); ++t) {
        const Token& k = tokens_[t];
        // With date_only, a text that ends after its date satisfies a longer form: 2010-06-01
        // matches %Y-%m-%d %H:%M. The tokens left over are skipped, and the stamp gets second 0
        // and no clock.
        if (date_only && year >= 0 && month >= 0 && day >= 0 && rest_blank(s, p)) {
            date_done = true;
            break;
        }
        int v = 0;
        switch (k.kind) {
            case ' ': skip_blanks(s, p); break;
            case 'L':
                if (p >= s.size() || s[p] != k.literal) return false;
                ++p;
                break;
            case 'Y': if (!digits(s, p, 4, 4, year)) return false; break;
            case 'y':
                if (!digits(s, p, 2, 2, v)) return false;
                // The usual POSIX pivot: 68 is 2068 and 69 is 1969. StampReader::read_form repeats
                // the rule, and the two must agree.
                year = v < 69 ? 2000 + v : 1900 + v;
                break;
            case 'm': if (!digits(s, p, 1, 2, month)) return false; break;
            case 'b': {
                std::size_t q = p;
                while (q < s.size() && ((s[q] >= 'a' && s[q] <= 'z') || (s[q] >= 'A' && s[q] <= 'Z'))) ++q;
                const std::size_t len = q - p;
                if (len < 3) return false;
                month = -1;
                for (int i = 0; i < 12 && month < 0; ++i) {
                    const std::string_view name = month_names[i];
                    // A name counts at three letters or in full, in any case: Sep and September
                    // are read, Sept is not. The whole run of letters is measured first, so Janx
                    // is not taken for Jan.
                    if (len != 3 && len != name.size()) continue;
                    bool same = true;
                    for (std::size_t j = 0; j < len && same; ++j) same = lower(s[p + j]) == name[j];
                    if (same) month = i + 1;
                }
                if (month < 0) return false;
                p = q;
                break;
            }
            case 'd': if (!digits(s, p, 1, 2, day)) return false; break;
            case 'H': if (!digits(s, p, 1, 2, hour)) return false; clock = true; break;
            case 'I': if (!digits(s, p, 1, 2, hour)) return false; clock = twelve = true; break;
            case 'M': if (!digits(s, p, 1, 2, minute)) return false; clock = true; break;
            case 'S':
                if (!digits(s, p, 1, 2, second)) return false;
                if (p < s.size() && s[p] == '.') {
                    ++p;
                    if (!digits(s, p, 1, 9, v)) return false;
                }
                break;
            case 'p': if (!meridian_at(s, p, pm)) return false; break;
            case 'z': {
                std::int32_t o = 0;
                if (!offset_at(s, p, o)) return false;
                off = o;
                break;
            }
            default: return false;
        }
    }
    if (!date_done && !rest_blank(s, p)) return false;
    if (twelve) {
        if (hour < 1 || hour > 12) return false;
        if (hour == 12) hour = 0;
        // AM or PM shifts the hour only beside %I. With %H the mark must still be there, but the
        // hour stands as read.
        if (pm) hour += 12;
    }
    if (minute > 59 || second > 60 || hour > 24 || (hour == 24 && (minute != 0 || second != 0))) return false;
    if (second == 60) second = 59;
    const auto n = day_number(year, month, day);
    if (!n) return false;
    // Nothing is written to out before this point, so a failed parse leaves it as it was, unlike
    // parse_iso.
    out.day = *n;
    out.second = date_done ? 0 : hour * 3600 + minute * 60 + second;
    out.offset = off;
    out.has_clock = clock && !date_done;
    return true;
}

std::string_view compact_form(std::string_view s) {
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    auto digits_at = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            if (!is_digit(s[i])) return false;
        }
        return true;
    };
    // Views a string literal, so the result does not depend on the lifetime of s.
    std::string_view form;
    if ((s.size() == 10 || s.size() == 12) && digits_at(0, s.size())) {
        form = s.size() == 10 ? "%Y%m%d%H" : "%Y%m%d%H%M";
    } else if (s.size() == 14 && digits_at(0, 8) && s[8] == ' ' && digits_at(9, 11) && s[11] == ':' && digits_at(12, 14)) {
        form = "%Y%m%d %H:%M";
    } else {
        return {};
    }
    // The digits at their full width: the form's reading checks the date and the clock.
    std::string why;
    // Shape alone is not enough: 1234567890 has ten digits, but its year 1234 is refused by
    // day_number, so it is not taken for a stamp. An empty view means no compact form fits.
    const std::optional<TimeFormat> f = TimeFormat::compile(form, why);
    Stamp st;
    return f && f->parse(s, st) && st.has_clock ? form : std::string_view();
}

namespace {

// Two digits at i of s; false when either is no digit.
bool two_digits(std::string_view s, std::size_t i, int& v) {
    // A character below '0' wraps round to a large unsigned value, so the single test against 10
    // catches both sides. Callers make sure that i + 1 lies within s.
    const unsigned a = static_cast<unsigned char>(s[i]) - '0', b = static_cast<unsigned char>(s[i + 1]) - '0';
    v = static_cast<int>(a * 10 + b);
    return a < 10 && b < 10;
}

bool date_kind(char k) { return k == 'Y' || k == 'y' || k == 'm' || k == 'd'; }

}  // namespace

StampReader::StampReader(const TimeFormat& form) : iso_(false) {
    std::size_t at = 0, date_end = 0;
    bool clock = false, clock_seen = false, date_after_clock = false;
    for (const TimeFormat::Token& t : form.tokens_) {
        Field f{t.kind, t.literal, static_cast<std::uint8_t>(at), 2};
        switch (t.kind) {
            // A blank token becomes exactly one space here, where TimeFormat::parse takes any run
            // of blanks. The fixed layout is thus narrower than the form itself.
            case ' ': f = Field{'L', ' ', f.at, 1}; break;
            case 'L': f.width = 1; break;
            case 'Y': f.width = 4; break;
            case 'y': case 'm': case 'd': case 'H': case 'I': case 'M': case 'S': case 'p': break;
            default: return;  // a month name or an offset: no fixed layout
        }
        if (t.kind == 'H' || t.kind == 'I' || t.kind == 'M') clock = true;
        if (!date_kind(t.kind) && t.kind != 'L' && t.kind != ' ') clock_seen = true;
        if (date_kind(t.kind)) {
            date_after_clock = date_after_clock || clock_seen;
            date_end = at + f.width;
        }
        at += f.width;
        if (at > 64) return;
        fields_.push_back(f);
    }
    // read_form reports has_clock as true on success, so a form with neither hour nor minute must
    // not be read there; with no fields it returns false at once.
    if (!clock) {
        fields_.clear();
        return;
    }
    width_ = at;
    // The leading bytes that settle the date: 10 for %Y-%m-%d %H:%M, whose width_ is 16. With a
    // clock part ahead of any date part those bytes would change from hour to hour, so 0 turns the
    // comparison off.
    date_bytes_ = !date_after_clock && date_end <= sizeof last_date_ ? date_end : 0;
}

bool StampReader::read_other(std::string_view text, Stamp& out) { return iso_ ? read_iso(text, out) : read_form(text, out); }

bool StampReader::day_of(std::string_view date, int year, int month, int day) {
    const auto n = day_number(year, month, day);
    // A date that does not exist returns before the copies, so the remembered text and last_day_
    // keep matching each other.
    if (!n) return false;
    std::memcpy(last_date_, date.data(), date.size());
    last_date_size_ = date.size();
    if (date.size() == 10) {
        // The two copies overlap, bytes 0 to 7 and 2 to 9, and together cover all ten characters.
        std::memcpy(&last_iso_date_[0], date.data(), 8);
        std::memcpy(&last_iso_date_[1], date.data() + 2, 8);
    }
    last_day_ = *n;
    return true;
}

bool StampReader::read_iso(std::string_view s, Stamp& out) {
    const std::size_t n = s.size();
    // The length is tested first, which keeps the fixed positions after it within the text. Only
    // the full-width layout passes: a leading blank or a one-digit month, which parse_iso accepts,
    // gives false.
    if (n < 16 || s[4] != '-' || s[7] != '-' || (s[10] != ' ' && s[10] != 'T') || s[13] != ':') return false;
    int h = 0, mi = 0, sec = 0;
    if (!two_digits(s, 11, h) || !two_digits(s, 14, mi)) return false;
    std::size_t p = 16;
    if (n > 16 && s[16] == ':') {
        if (n < 19 || !two_digits(s, 17, sec)) return false;
        p = 19;
    }
    out.offset.reset();
    if (p < n) {
        int oh = 0, om = 0;
        if (n - p == 1 && s[p] == 'Z') {
            out.offset = 0;
        } else if (n - p == 6 && (s[p] == '+' || s[p] == '-') && s[p + 3] == ':' && two_digits(s, p + 1, oh) &&
                   two_digits(s, p + 4, om) && oh <= 14 && om <= 59) {
            out.offset = (s[p] == '-' ? -1 : 1) * (oh * 3600 + om * 60);
        } else {
            return false;
        }
    }
    // Second 60 is refused here, while clock_at takes it as 59; a false result does not mean that
    // parse_iso would refuse the text too.
    if (h > 24 || mi > 59 || sec > 59 || (h == 24 && (mi != 0 || sec != 0))) return false;
    const std::string_view date = s.substr(0, 10);
    // The size is compared first because last_date_ may hold nothing yet. Equal text means a date
    // already checked, so its digits need no second look.
    if (last_date_size_ != date.size() || std::memcmp(last_date_, date.data(), 10) != 0) {
        int y1 = 0, y2 = 0, mo = 0, d = 0;
        if (!two_digits(s, 0, y1) || !two_digits(s, 2, y2) || !two_digits(s, 5, mo) || !two_digits(s, 8, d) ||
            !day_of(date, y1 * 100 + y2, mo, d)) {
            return false;
        }
    }
    out.day = last_day_;
    out.second = h * 3600 + mi * 60 + sec;
    out.has_clock = true;
    return true;
}

bool StampReader::read_form(std::string_view s, Stamp& out) {
    if (fields_.empty() || s.size() != width_) return false;
    // Compares the raw characters, separators included. When it holds, the date fields are skipped
    // below and year, month and day stay 0.
    const bool same_date = date_bytes_ > 0 && s.substr(0, date_bytes_) == std::string_view(last_date_, last_date_size_);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    bool twelve = false, pm = false;
    for (const Field& f : fields_) {
        int v = 0;
        switch (f.kind) {
            case 'L':
                if (s[f.at] != f.literal) return false;
                continue;
            case 'p': {
                const char a = lower(s[f.at]);
                if ((a != 'a' && a != 'p') || lower(s[f.at + 1u]) != 'm') return false;
                pm = a == 'p';
                continue;
            }
            case 'Y': {
                int hi = 0;
                if (same_date) continue;
                if (!two_digits(s, f.at, hi) || !two_digits(s, f.at + 2u, v)) return false;
                year = hi * 100 + v;
                continue;
            }
            default: break;
        }
        if (same_date && date_kind(f.kind)) continue;
        if (!two_digits(s, f.at, v)) return false;
        switch (f.kind) {
            case 'y': year = v < 69 ? 2000 + v : 1900 + v; break;
            case 'm': month = v; break;
            case 'd': day = v; break;
            case 'H': hour = v; break;
            case 'I': hour = v; twelve = true; break;
            case 'M': minute = v; break;
            case 'S': second = v; break;
            default: return false;
        }
    }
    if (twelve) {
        if (hour < 1 || hour > 12) return false;
        if (hour == 12) hour = 0;
        if (pm) hour += 12;
    }
    if (minute > 59 || second > 59 || hour > 24 || (hour == 24 && (minute != 0 || second != 0))) return false;
    // The order matters: with same_date the parts were never read, so day_of must not run on them.
    // With date_bytes_ at 0 the date is resolved for every stamp.
    if (!same_date && !day_of(s.substr(0, date_bytes_), year, month, day)) return false;
    out.day = last_day_;
    out.second = hour * 3600 + minute * 60 + second;
    out.offset.reset();
    out.has_clock = true;
    return true;
}

std::optional<std::int32_t> parse_offset(std::string_view s) {
    std::size_t p = 0;
    skip_blanks(s, p);
    if (s.size() - p >= 3) {
        const std::string_view w = s.substr(p, 3);
        if (w == "UTC" || w == "GMT" || w == "utc" || w == "gmt") {
            // p stays behind the letters when more text follows, so UTC+5 goes on to offset_at and
            // gives 18000.
            p += 3;
            if (rest_blank(s, p)) return 0;
        }
    }
    std::int32_t off = 0;
    if (!offset_at(s, p, off) || !rest_blank(s, p)) return std::nullopt;
    return off;
}

std::optional<std::int32_t> offset_in_name(std::string_view name) {
    for (std::size_t i = 0; i + 3 <= name.size(); ++i) {
        const std::string_view w = name.substr(i, 3);
        if (w != "GMT" && w != "UTC") continue;
        std::size_t p = i + 3;
        std::int32_t off = 0;
        if (p < name.size() && (name[p] == '+' || name[p] == '-') && offset_at(name, p, off)) return off;
        // A bare GMT or UTC means offset 0, whereas a name with neither gives no value at all. The
        // first one found decides.
        return 0;
    }
    return std::nullopt;
}

std::string offset_text(std::int32_t offset) {
    const char sign = offset < 0 ? '-' : '+';
    const int a = offset < 0 ? -offset : offset;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%c%02d:%02d", sign, a / 3600, a / 60 % 60);
    return buf;
}


std::string iso_text(Seconds t, std::int32_t offset) {
    // Rounds down for times before day 0, where plain division would round towards zero: t = -1
    // gives day -1 and second 86399, so 23:59:59. The offset is only written at the end; t is not
    // shifted by it.
    Seconds day = t >= 0 ? t / seconds_per_day : -((-t + seconds_per_day - 1) / seconds_per_day);
    const Seconds sod = t - day * seconds_per_day;
    int y = 0, m = 0, d = 0;
    civil_date(static_cast<std::int32_t>(day), y, m, d);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d%s", y, m, d, static_cast<int>(sod / 3600),
                  static_cast<int>(sod / 60 % 60), static_cast<int>(sod % 60), offset_text(offset).c_str());
    return buf;
}

}  // namespace prep
