/*
 * Matches the column names of a rain file's header to one of five constant tables and hands out a
 * pointer to it. The tables last as long as the program, so the pointers need no owner and can be
 * compared to tell forms apart. Nothing here changes after start-up. The other functions answer
 * questions about single lines, zone codes and station identifiers; they work on views of the
 * caller's text and don't copy it.
 */
#include "forms.h"

#include "cells.h"

#include <algorithm>

namespace prep {

namespace {

constexpr std::int32_t hour = 3600;

const ArchiveForm noaa_hourly{
    .archive = Archive::noaa_hourly,
    .id = "noaa-hourly",
    .title = "NOAA hourly precipitation export",
    .time = "DATE",
    .depth = "HPCP",
    .station = "STATION",
    .station_name = "STATION_NAME",
    .time_format = "%Y%m%d %H:%M",
    .flags_after_depth = true,
    .units = "in",
    .missing = {"999.99", "99999"},
    .interval_min = 60,
    .unlisted_dry = true,
    .stamps = ArchiveForm::Stamps::local_standard,
};

// Takes the hourly form by value and changes the copy, so whatever isn't set here (time format,
// flags, missing markers, unlisted_dry, stamps) follows any later change to noaa_hourly.
ArchiveForm fifteen_minutes(ArchiveForm f) {
    f.archive = Archive::noaa_15min;
    f.id = "noaa-15min";
    f.title = "NOAA 15-minute precipitation export";
    f.depth = "QPCP";
    f.interval_min = 15;
    return f;
}
const ArchiveForm noaa_15min = fifteen_minutes(noaa_hourly);

// interval_min stays 0, so the step comes from the records. With depth_suffix, a column such as
// 12345_00045 is the rain, while 12345_00045_cd ends differently and is its qualifier.
const ArchiveForm nwis_rdb{
    .archive = Archive::nwis_rdb,
    .id = "nwis-rdb",
    .title = "USGS NWIS instantaneous values in RDB form",
    .time = "datetime",
    .depth = "_00045",
    .depth_suffix = true,
    .station = "site_no",
    .zone = "tz_cd",
    .qualifier_suffix = "_cd",
    .units = "in",
    .text_is_missing = true,
    .header_blocks = true,
    .stamps = ArchiveForm::Stamps::zone_column,
};

const ArchiveForm dwd_hourly{
    .archive = Archive::dwd_hourly,
    .id = "dwd-hourly",
    .title = "DWD hourly precipitation product",
    .time = "MESS_DATUM",
    .depth = "R1",
    .station = "STATIONS_ID",
    .time_format = "%Y%m%d%H",
    .units = "mm",
    .missing = {"-999", {}},
    .interval_min = 60,
    .stamps = ArchiveForm::Stamps::utc,
};

ArchiveForm ten_minutes(ArchiveForm f) {
    f.archive = Archive::dwd_10min;
    f.id = "dwd-10min";
    f.title = "DWD 10-minute precipitation product";
    f.depth = "RWS_10";
    f.time_format = "%Y%m%d%H%M";
    f.interval_min = 10;
    // The 10-minute products stamp their rows before 2000 in UTC+1, as their description says.
    f.earlier_until_year = 2000;
    // A stamp of 199912312330 is thus 22:30 UTC, while one of 200001010000 is taken as UTC
    // already.
    f.earlier_offset = hour;
    return f;
}
const ArchiveForm dwd_10min = ten_minutes(dwd_hourly);

bool has(const std::vector<std::string>& names, std::string_view n) {
    return std::any_of(names.begin(), names.end(), [&](const std::string& s) { return same_in_any_case(s, n); });
}

// False for empty text, so an empty identifier never counts as a number.
bool digits_only(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Two identifiers as the same station: the same text, or the same number when both are digits.
bool same_id(std::string_view a, std::string_view b) {
    if (a == b) return true;
    if (!digits_only(a) || !digits_only(b)) return false;
    while (a.size() > 1 && a.front() == '0') a.remove_prefix(1);
    while (b.size() > 1 && b.front() == '0') b.remove_prefix(1);
    return a == b;
}

struct Zone {
    std::string_view code;
    std::int32_t offset, standard;  // hours east of UTC
};
// The zones of tz_cd in NWIS's tables of the United States.
constexpr Zone zones[] = {
    {"EST", -5, -5}, {"EDT", -4, -5}, {"CST", -6, -6}, {"CDT", -5, -6},  {"MST", -7, -7},  {"MDT", -6, -7},
    {"PST", -8, -8}, {"PDT", -7, -8}, {"AKST", -9, -9}, {"AKDT", -8, -9}, {"HST", -10, -10}, {"UTC", 0, 0},
};

}  // namespace

// The NWIS names must be the first four, in order, with a type line after them; the other
// archives' columns may stand anywhere. A header with both HPCP and QPCP gives the hourly form,
// which form_for_depth can switch.
const ArchiveForm* recognise_form(const std::vector<std::string>& names, std::string_view line_after) {
    if (names.size() >= 4 && same_in_any_case(names[0], "agency_cd") && same_in_any_case(names[1], "site_no") &&
        same_in_any_case(names[2], "datetime") && same_in_any_case(names[3], "tz_cd") && rdb_type_line(line_after)) {
        return &nwis_rdb;
    }
    if (has(names, "STATIONS_ID") && has(names, "MESS_DATUM")) {
        if (has(names, "R1")) return &dwd_hourly;
        if (has(names, "RWS_10")) return &dwd_10min;
    }
    if (has(names, "STATION") && has(names, "DATE")) {
        if (has(names, "HPCP")) return &noaa_hourly;
        if (has(names, "QPCP")) return &noaa_15min;
    }
    return nullptr;
}

const ArchiveForm* form_for_depth(const ArchiveForm* form, std::string_view depth_name) {
    if (form == nullptr || (form->archive != Archive::noaa_hourly && form->archive != Archive::noaa_15min)) return form;
    if (same_in_any_case(depth_name, "QPCP")) return &noaa_15min;
    if (same_in_any_case(depth_name, "HPCP")) return &noaa_hourly;
    return form;
}

bool rdb_header_line(std::string_view first_cell) { return same_in_any_case(trimmed(first_cell), "agency_cd"); }

bool rdb_type_line(std::string_view line) {
    // Each cell a width and a type letter: s text, d date, n number.
    std::size_t cells = 0;
    // The bound is <= so that the empty cell after a trailing tab, or of an empty line, is
    // examined too and rejects the line. "5s", tab, "15s" gives cells at 0 and 3, then p is 7 and
    // the loop ends.
    for (std::size_t p = 0; p <= line.size();) {
        std::size_t e = line.find('\t', p);
        if (e == std::string_view::npos) e = line.size();
        const std::string_view c = trimmed(line.substr(p, e - p));
        if (c.size() < 2 || !digits_only(c.substr(0, c.size() - 1))) return false;
        const char t = lower(c.back());
        if (t != 's' && t != 'd' && t != 'n') return false;
        ++cells;
        p = e + 1;
    }
    return cells >= 2;
}

std::optional<ZoneOffsets> zone_offsets(std::string_view code) {
    code = trimmed(code);
    for (const Zone& z : zones) {
        // EDT gives -14400 and -18000 seconds.
        if (same_in_any_case(code, z.code)) return ZoneOffsets{z.offset * hour, z.standard * hour};
    }
    return std::nullopt;
}

std::string zone_codes() {
    std::string s;
    for (const Zone& z : zones) s += (s.empty() ? "" : ", ") + std::string(z.code);
    return s;
}

std::string zone_names(std::int32_t standard) {
    std::vector<std::string_view> codes;
    for (const Zone& z : zones) {
        // Needs the exact offset in seconds: -21600 gives "CST and CDT", -36000 only "HST", and an
        // offset not in the table an empty string.
        if (z.standard * hour == standard) codes.push_back(z.code);
    }
    std::string s;
    for (std::size_t i = 0; i < codes.size(); ++i) s += (i == 0 ? "" : i + 1 == codes.size() ? " and " : ", ") + std::string(codes[i]);
    return s;
}

int station_match(std::string_view wanted, std::string_view id, std::string_view name) {
    wanted = trimmed(wanted);
    id = trimmed(id);
    // Every name starts with an empty text, so without this an empty ID would match any station.
    if (wanted.empty()) return 0;
    if (same_id(wanted, id)) return 2;
    // "123" meets "COOP:00123" here: the part after the first colon is compared as a number.
    if (const std::size_t colon = id.find(':'); colon != std::string_view::npos && same_id(wanted, id.substr(colon + 1))) return 2;
    name = trimmed(name);
    if (starts_in_any_case(name, wanted)) return 1;
    return 0;
}

}  // namespace prep
