// The public rain archives that rnfprep knows by their headers: one table of their forms, and what
// each form's rows mean. The rain file's reader reads every form; a form only names its columns and
// sets the rules that differ from the generic reading.
//
// - NOAA's hourly (and 15-minute) precipitation export: CSV with STATION, optionally STATION_NAME,
//   ELEVATION, LATITUDE and LONGITUDE, then DATE ("20100603 15:00", local standard time, the end of
//   the hour), HPCP (QPCP) in inches, and the measurement and quality flags in the two columns right
//   after the value. Only hours with rain or a flag are listed: within a station's period of record
//   an hour that is not listed is dry. 999.99 and 99999 are missing; the flags [ ] and { } open and
//   close a missing and a deleted period, a and A an accumulation whose total A carries; T is a trace.
// - USGS NWIS instantaneous values in RDB form: tab-separated after "#" comment lines, a header line
//   (agency_cd, site_no, datetime, tz_cd, then <ts>_<parameter> and its qualifiers <ts>_<parameter>_cd)
//   and a line of column types; the rain is parameter 00045 (inches in the interval that ends at the
//   stamp), each row on the clock its tz_cd names; a value that is not a number is missing.
// - DWD's hourly and 10-minute precipitation products: ";"-separated padded fields, STATIONS_ID,
//   MESS_DATUM (YYYYMMDDHH or YYYYMMDDHHMM, the end of the interval, UTC; the 10-minute products
//   before 2000 in UTC+1), R1 or RWS_10 in mm, -999 missing, a last column "eor".
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>


namespace prep {

enum class Archive : std::uint8_t { none, noaa_hourly, noaa_15min, nwis_rdb, dwd_hourly, dwd_10min };

struct ArchiveForm {
    Archive archive = Archive::none;
    std::string_view id{};               // prep-summary's form column: "noaa-hourly"
    std::string_view title{};            // the summary's words: "NOAA hourly precipitation export"
    // The columns, by their names in the header (an empty name: none).
    std::string_view time{};             // the timestamp
    std::string_view depth{};            // the rain: the whole name, or with depth_suffix the end of it
    bool depth_suffix = false;
    std::string_view station{}, station_name{};
    std::string_view zone{};             // each row's time zone (EST, CDT, ...)
    std::string_view time_format{};      // the stamps' form, as --time-format gives one
    bool flags_after_depth = false;    // the measurement and quality flags right after the value
    std::string_view qualifier_suffix{}; // the value's qualifiers: the column named as it with this end
    std::string_view units{};            // the depth's unit unless --units says: "in" or "mm"
    std::array<std::string_view, 2> missing{};  // missing-value markers besides the generic ones
    int interval_min = 0;              // the fixed interval; 0: the most common step of the records
    bool unlisted_dry = false;         // an interval not listed within the period of record is dry
    bool text_is_missing = false;      // a value that is not a number makes its interval missing
    bool header_blocks = false;        // each site repeats its header and type lines (RDB)
    // Stamps written before 1 January of this year carry this offset east of UTC (0: no such rule).
    int earlier_until_year = 0;
    std::int32_t earlier_offset = 0;
    // The clock the stamps are written on: UTC, the zone of each row's zone column, or local standard
    // time at an offset the file does not give (--utc-offset names it).
    enum class Stamps : std::uint8_t { utc, zone_column, local_standard };
    Stamps stamps = Stamps::utc;
};

// The form that a header shows: the column names, the line after the header (a type line of RDB).
// nullptr for a file of no known archive, which the generic reader reads.
const ArchiveForm* recognise_form(const std::vector<std::string>& names, std::string_view line_after);

// The form that a depth column makes of a recognised one: NOAA's QPCP is the 15-minute export, HPCP
// the hourly one; any other form stays as it is.
const ArchiveForm* form_for_depth(const ArchiveForm* form, std::string_view depth_name);

// An RDB line that is no record: a header line (its first cell "agency_cd") or a line of column types
// ("5s", "15s", "20d", "14n", ...).
bool rdb_header_line(std::string_view first_cell);
bool rdb_type_line(std::string_view line);

// A row's time zone as NWIS writes it in tz_cd: its offset east of UTC and the offset of the zone's
// standard time (EDT: -4 h and -5 h). nullopt for a code not in the table.
struct ZoneOffsets {
    std::int32_t offset = 0, standard = 0;
};
std::optional<ZoneOffsets> zone_offsets(std::string_view code);
// "EST, EDT, CST, ..." for a report.
std::string zone_codes();
// The codes of the zone whose standard offset this is: "CST and CDT".
std::string zone_names(std::int32_t standard);

// How a user's --station ID meets a station: 2 when it is the station's identifier (blanks trimmed;
// an identifier of digits only compared as a number, so 3 is 00003; the part after a network prefix
// such as "COOP:" also counts), 1 when the station's name starts with it (case ignored), else 0.
int station_match(std::string_view wanted, std::string_view id, std::string_view name);

}  // namespace prep
