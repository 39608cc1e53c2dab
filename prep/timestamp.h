// Timestamps of rain records: ISO 8601 texts, texts in a form the user gives (strftime-like), UTC
// offsets, and the seconds on the one fixed clock that the hours are cut on.
//
// A time is held as whole seconds since 0:00 of day number 0 (the support library's day numbers), on
// a clock at one fixed UTC offset. Fractions of a second are dropped.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace prep {

using Seconds = std::int64_t;
inline constexpr Seconds seconds_per_day = 86400;
inline constexpr Seconds seconds_per_hour = 3600;

// A timestamp as written: the date's day number, the seconds of its day (86400 for 24:00) and the
// offset east of UTC that the text carries, if any.
struct Stamp {
    std::int32_t day = 0;
    std::int32_t second = 0;
    std::optional<std::int32_t> offset;
    bool has_clock = false;  // false for a date alone
};

// The day number of a date of the Gregorian calendar; nullopt when the month or day does not exist.
std::optional<std::int32_t> day_number(int year, int month, int day);
// The year, month and day of a day number.
void civil_date(std::int32_t day, int& year, int& month, int& day_of_month);

// "2004-07-14T15:30:00Z", "2004-07-14 15:30", "2000-1-1 04:00:00", "2004-07-14T15:30:00-05:00",
// "2004-07-14" (a date alone). Nothing may follow but blanks.
bool parse_iso(std::string_view text, Stamp& out);

// A clock time alone: "15:30", "4:00:00", "3:05 PM" (as a separate time column holds it).
bool parse_clock(std::string_view text, std::int32_t& second);

// A form given by the user: %Y %y (69-99 are 1969-1999, 00-68 are 2000-2068) %m %d %e %H %I %M %S
// (seconds may carry a fraction) %p (AM or PM) %b (month name or its first three letters) %z (Z or
// +HH[:MM]) %T (%H:%M:%S) %F (%Y-%m-%d) %%; a blank matches any run of blanks; any other character
// matches itself.
class TimeFormat {
public:
    // Fails (returning nullopt and setting why) for an unknown directive or a form without a year,
    // month and day.
    static std::optional<TimeFormat> compile(std::string_view form, std::string& why);
    // With date_only, the text may end where the form's date part ends (an events sheet's date).
    bool parse(std::string_view text, Stamp& out, bool date_only = false) const;

private:
    friend class StampReader;
    struct Token {
        char kind;        // the directive's letter, ' ' for blanks, 'L' for a literal character
        char literal = 0;
    };
    std::vector<Token> tokens_;
};

// The compact forms in which archives write their stamps, read without --time-format as ISO 8601 is:
// "YYYYMMDDHH", "YYYYMMDDHHMM" and "YYYYMMDD HH:MM". The form of a text that is a valid time in one of
// them, as --time-format would give it ("%Y%m%d%H"); empty for any other text.
std::string_view compact_form(std::string_view text);

// The timestamps of a rain file's time column, read where each field stands: compiled once for the
// ISO 8601 forms "YYYY-MM-DD HH:MM[:SS]" (or with T, then nothing, Z or +HH:MM) or from a form given
// by the user with its numbers at their full width ("%m/%d/%y %I:%M:%S %p" reads "06/01/09 10:00:00
// AM"). The day of the last date read is kept: a text whose date is the same bytes as the one before
// reuses it. read() gives the very Stamp that parse_iso or TimeFormat::parse gives, or false when it
// cannot tell (another width, blanks, a fraction, a field out of range, %b or %z): the general
// readers decide those texts.
class StampReader {
public:
    StampReader() = default;                       // ISO 8601
    explicit StampReader(const TimeFormat& form);  // the user's form
    bool read(std::string_view text, Stamp& out) { return (iso_ && same_date_iso(text, out)) || read_other(text, out); }

private:
    // The common text, read here without a call: "YYYY-MM-DD HH:MM:SS" (or with T) whose date is the
    // bytes of the one before. False for any other, which read_other reads.
    bool same_date_iso(std::string_view s, Stamp& out) const {
        if (s.size() == 16) return same_date_iso_minutes(s, out);
        if (s.size() != 19 || last_date_size_ != 10 || (s[10] != ' ' && s[10] != 'T')) return false;
        std::uint64_t date[2], clock = 0;
        std::memcpy(&date[0], s.data(), 8);
        std::memcpy(&date[1], s.data() + 2, 8);
        if (date[0] != last_iso_date_[0] || date[1] != last_iso_date_[1]) return false;
        unsigned second = 0;
        if constexpr (std::endian::native == std::endian::little) {
            // "HH:MM:SS" as eight bytes: each digit's value, and the colons as zero bytes; the hour's
            // tens up to 2, the tens of the minutes and seconds up to 5 (hours from 24 on are read_iso's).
            std::memcpy(&clock, s.data() + 11, 8);
            clock ^= 0x30303a30303a3030u;
            if ((clock & 0x0000ff0000ff0000u) != 0 || ((clock + 0x767a00767a00767du) | clock) & 0x8080008080008080u) return false;
            // The hours, minutes and seconds as bytes 0, 3 and 6; the minutes and seconds summed as
            // seconds in the top bytes of one product.
            const std::uint64_t pairs = (clock * 10 + (clock >> 8)) & 0x00ff0000ff0000ffu;
            const unsigned h = static_cast<unsigned>(pairs & 0xffu);
            if (h > 23) return false;
            second = h * 3600 + static_cast<unsigned>((pairs * ((std::uint64_t(60) << 24) | 1)) >> 48);
        } else {
            const auto* c = reinterpret_cast<const unsigned char*>(s.data());
            constexpr unsigned zero = '0';
            const unsigned d[8] = {c[11] - zero, c[12] - zero, 0, c[14] - zero, c[15] - zero, 0, c[17] - zero, c[18] - zero};
            if (c[13] != ':' || c[16] != ':' || d[0] > 9 || d[1] > 9 || d[3] > 9 || d[4] > 9 || d[6] > 9 || d[7] > 9) return false;
            const unsigned h = d[0] * 10 + d[1], mi = d[3] * 10 + d[4], sec = d[6] * 10 + d[7];
            if (mi > 59 || sec > 59 || h > 23) return false;
            second = h * 3600 + mi * 60 + sec;
        }
        out.offset.reset();
        out.day = last_day_;
        out.second = static_cast<std::int32_t>(second);
        out.has_clock = true;
        return true;
    }
    // The same for "YYYY-MM-DD HH:MM" (or with T), without seconds, as archives write their stamps.
    bool same_date_iso_minutes(std::string_view s, Stamp& out) const {
        if (last_date_size_ != 10 || (s[10] != ' ' && s[10] != 'T') || s[13] != ':') return false;
        std::uint64_t date[2];
        std::memcpy(&date[0], s.data(), 8);
        std::memcpy(&date[1], s.data() + 2, 8);
        if (date[0] != last_iso_date_[0] || date[1] != last_iso_date_[1]) return false;
        const unsigned h1 = static_cast<unsigned char>(s[11]) - '0', h0 = static_cast<unsigned char>(s[12]) - '0';
        const unsigned m1 = static_cast<unsigned char>(s[14]) - '0', m0 = static_cast<unsigned char>(s[15]) - '0';
        if (h1 > 9 || h0 > 9 || m1 > 5 || m0 > 9) return false;
        const unsigned h = h1 * 10 + h0;
        if (h > 23) return false;  // 24:00 is read_iso's
        out.offset.reset();
        out.day = last_day_;
        out.second = static_cast<std::int32_t>(h * 3600 + (m1 * 10 + m0) * 60);
        out.has_clock = true;
        return true;
    }
    bool read_other(std::string_view text, Stamp& out);
    bool read_iso(std::string_view text, Stamp& out);
    bool read_form(std::string_view text, Stamp& out);
    // The day of a date, kept with the date's bytes for the texts after it.
    bool day_of(std::string_view date, int year, int month, int day);
    struct Field {
        char kind;       // as TimeFormat's tokens: a directive's letter, or 'L' for a literal
        char literal;
        std::uint8_t at, width;
    };
    bool iso_ = true;
    std::vector<Field> fields_;     // empty: the form has no fixed layout
    std::size_t width_ = 0;         // the text's length under the form
    std::size_t date_bytes_ = 0;    // the date fields and what lies between them; 0 when the clock comes first
    char last_date_[24] = {};
    std::size_t last_date_size_ = 0;
    std::uint64_t last_iso_date_[2] = {};  // a last date of ten bytes, as its bytes 0 to 7 and 2 to 9
    std::int32_t last_day_ = 0;
};

// "+05:30", "-0500", "-05", "Z", "UTC", "UTC-05:00", "GMT+1": seconds east of UTC.
std::optional<std::int32_t> parse_offset(std::string_view text);
// The UTC offset written in a column name such as "Date Time, GMT-05:00" (after GMT or UTC).
std::optional<std::int32_t> offset_in_name(std::string_view name);
// "+00:00", "-05:00".
std::string offset_text(std::int32_t offset);

// The seconds on the clock at `clock_offset` of a stamp whose own offset is `stamp_offset` (the
// stamp's written offset wins over it).
inline Seconds on_clock(const Stamp& s, std::int32_t stamp_offset, std::int32_t clock_offset) {
    const std::int32_t own = s.offset.value_or(stamp_offset);
    return static_cast<Seconds>(s.day) * seconds_per_day + s.second - own + clock_offset;
}
// "2004-07-14T15:30:00-05:00" for a time on the clock at that offset.
std::string iso_text(Seconds t, std::int32_t offset);

}  // namespace prep
