// Weather module: one station's daily weather store, its day-length table, the modification of the
// values handed out, and the reader of the yearly weather and hourly rain files.
//
// Weather file STATYYYY.WTH (read with READDATA: blank and "!" lines anywhere; "*", "#", "$", "@"
// lines passed over where a line is wanted; a "=" line ends the data):
//   header line           "(6X,2(1X,F8.0),5(1X,F5.0))"  latitude, value 2, elevation, values 4 to 7
//   storm intensity line  "(12(1X,F5.0))"
//   storm shape line      "(12(1X,I5))"
//   one line per day      "(I5)" day code, then "(5X,7(1X,F5.0))" seven values, the 4th the rain in mm
// Hourly rain file STATYYYY.RAI (optional):
//   two title lines       "(24X,A25,/)"  title in columns 25-49 of the first
//   one line per hour     "(I5,3X,I2,1X,F5.1)"  day code, hour 1 to 24, rain of the hour in mm
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "crop/Date.h"
#include "crop/Fileio.h"
#include "records/text.h"

namespace crop {

// Number of values of one day: hours 1 to 24 of rain, then the seven values of the day's line.
inline constexpr int daily_values = 31;

namespace detail {
constexpr std::array<float, 366> unfilled_day_length() {
    std::array<float, 366> t{};
    for (float& v : t) v = -1.0f;
    return t;
}
}  // namespace detail

// One station's weather for one day at a time. Element k of `daily` (k = 1 to 31) is daily[k - 1]:
// 1 to 24 the hourly rain in cm, 25 to 31 the day line's values, 28 being the day's rain in cm.
struct WTH_STORE {
    rec::Text<4> station;                        // set by the caller before the first GET_WTH
    float elevation = 0.0f;
    float pressure = 0.0f;                       // 101.0 - 0.0107 * elevation
    float header_value_6 = 0.0f;
    std::array<float, 12> storm_intensity{};
    float header_value_5 = 0.0f;
    float header_value_4 = 0.0f;
    float header_value_7 = 0.0f;
    float latitude = 0.0f;                       // degrees, north positive
    float header_value_2 = 0.0f;
    std::array<std::int32_t, 12> storm_shape{};
    Date date = unset_date;                      // the date whose values the store holds
    std::array<float, daily_values> daily{};
    FILEREC wth_file;
    FILEREC rain_file;
    // Hours of daylight, day of year 1 to 366; -1.0 until GET_dayLength fills the table.
    std::array<float, 366> day_length = detail::unfilled_day_length();
    std::int32_t use_rain_file = 1;
    // Set once a weather file's header line has been read: the latitude is known from then on.
    bool header_read = false;
};

// The caller's handle on a store; empty when it refers to no store.
using WTH_HANDLE = std::unique_ptr<WTH_STORE>;

// One modification of a value: code "A" add, "S" subtract, "M" multiply, "R" replace (either case).
struct WTH_MOD {
    char code = ' ';
    float amount = 0.0f;
};

// Makes the handle refer to a new store (a store it still held is killed first).
void INIT_WTH(WTH_HANDLE& handle);
// Closes the store's files and frees it; the handle is then empty. An empty handle is left alone.
void KILL_WTH(WTH_HANDLE& handle);
// Hours of daylight of the date, from the table filled from the latitude at the first call. Refused
// with a fatal report before a weather file header has been read.
float GET_dayLength(WTH_STORE& store, const Date& date, std::optional<int> mod_switch = std::nullopt,
                    char code = ' ', float amount = 0.0f);
// The value altered by the code and amount; an unknown code leaves it unchanged with a warning.
void WEATHER_MOD(float& value, char code, float amount);

// The values of the date (dates asked for never decrease). With the switch on, the six pairs alter the
// copy handed out: the first elements 25 and 31, the second 26, the third 27, the fourth 28 and the
// hours 1 to 24, the fifth 29, the sixth 30. Returns 0, or 1 when no weather data remain.
int GET_WTH(WTH_STORE& store, const Date& date, std::span<float, daily_values> values,
            std::optional<int> mod_switch = std::nullopt, const std::array<WTH_MOD, 6>& mods = {});
// Moves the store to the target date through the station's yearly files; flag 1 when no weather
// data remain.
void READ_WTH(WTH_STORE& store, const Date& target, int& flag);

}  // namespace crop
