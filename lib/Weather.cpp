// Weather module: the daily weather store, day length, value modification and the yearly file reader.
#include "crop/Weather.h"

#include <cmath>
#include <cstdint>
#include <new>
#include <string>

#include "crop/Error.h"
#include "records/io.h"
#include "records/layout.h"
#include "records/report.h"
#include "records/unit.h"

namespace crop {

namespace {

// Element k (1 to 31) of a day's values.
constexpr std::size_t el(int k) { return static_cast<std::size_t>(k - 1); }
constexpr int hourly_first = 1;
constexpr int hourly_last = 24;
constexpr int daily_rain = 28;

// A weather line as it is read: the longest line the layouts look at, and one more.
using WeatherLine = rec::Text<81>;

// Reads on until a data line (kind 1) or the end of the data (kind 0), passing over heading lines.
int next_data_line(FILEREC& file, WeatherLine& line) {
    int kind = 0;
    do {
        READDATA(file, line, kind);
    } while (kind != 0 && kind != 1);
    return kind;
}

rec::Text<15> weather_file_name(const WTH_STORE& store, std::int32_t year) {
    static const rec::Layout layout("(A4,I4,'.WTH')");
    rec::Text<15> name;
    rec::write_internal(name, layout, store.station, year);
    return name;
}

rec::Text<15> rain_file_name(const WTH_STORE& store, std::int32_t year) {
    static const rec::Layout layout("(A4,I4,'.RAI')");
    rec::Text<15> name;
    rec::write_internal(name, layout, store.station, year);
    return name;
}

void weather_warning(const WTH_STORE& store, std::string_view message) {
    REPORT_ERROR(false, message, store.wth_file.name.view(), store.wth_file.line);
}

// Fills the day-length table from the store's latitude, in single precision throughout.
void fill_day_length(WTH_STORE& store) {
    const float slat = std::sin(0.017453223f * store.latitude);
    const float clat = std::cos(0.017453223f * store.latitude);
    for (int d = 1; d <= 366; ++d) {
        const float m = 0.017202f * (static_cast<float>(d) - 3.244f);
        const float l = m + 0.03344f * std::sin(m) * (1.0f - 0.15f * std::sin(m)) - 1.3526f;
        const float sd = 0.3978f * std::sin(l);
        const float cd = std::sqrt(1.0f - std::pow(sd, 2.0f));
        const float x = -(slat * sd + 0.10471976f) / (clat * cd);
        float hours = 0.0f;
        if (x <= -1.0f) {
            hours = 24.0f;
        } else if (x >= 1.0f) {
            hours = 0.0f;
        } else {
            hours = 24.0f * std::acos(x) / 3.1415927f;
        }
        store.day_length[static_cast<std::size_t>(d - 1)] = hours;
    }
}

// The first use of a weather file: open it for the target's year and read its three header lines.
void open_first_weather_file(WTH_STORE& store, const Date& target) {
    static const rec::Layout header_layout("(6X,2(1X,F8.0),5(1X,F5.0))");
    static const rec::Layout intensity_layout("(12(1X,F5.0))");
    static const rec::Layout shape_layout("(12(1X,I5))");

    const rec::Text<15> name = weather_file_name(store, target.year);
    OPENFILE(name.view(), "OLD", 1, store.wth_file);
    if (store.wth_file.unit == 0) return;

    WeatherLine line;
    if (next_data_line(store.wth_file, line) == 0) {
        weather_warning(store, "Problem reading header line in weather file");
    }
    if (rec::read_internal_status(line.view(), header_layout, store.latitude, store.header_value_2,
                                  store.elevation, store.header_value_4, store.header_value_5,
                                  store.header_value_6, store.header_value_7) != 0) {
        weather_warning(store, "Problem reading header line in weather file");
    }
    store.pressure = 101.0f - 0.0107f * store.elevation;
    store.header_read = true;

    if (next_data_line(store.wth_file, line) == 0) {
        weather_warning(store, "Problem reading header line in weather file");
    }
    if (rec::read_internal_status(line.view(), intensity_layout, std::span<float>(store.storm_intensity)) != 0) {
        weather_warning(store, "Problem reading storm intensity line in weather file");
    }

    if (next_data_line(store.wth_file, line) == 0) {
        weather_warning(store, "Problem reading header line in weather file");
    }
    if (rec::read_internal_status(line.view(), shape_layout, std::span<std::int32_t>(store.storm_shape)) != 0) {
        weather_warning(store, "Problem reading storm shape line in weather file");
    }
}

// The first use of a year's rain file: open it and show its title, or give the rain file up for good.
void open_rain_file(WTH_STORE& store, const Date& target) {
    const rec::Text<15> name = rain_file_name(store, target.year);
    OPENFILE(name.view(), "OLD", 0, store.rain_file);
    if (store.rain_file.unit == 0) {
        store.use_rain_file = 0;
        static const rec::Layout not_found(
            "(/,1X,'HOURLY RAIN FILE FOR ',I4,' NOT FOUND, ','SHIFTING TO RUNOFF CURVE ',/)");
        rec::write(rec::console_out, not_found, target.year);
        return;
    }
    // Without a status: a rain file shorter than its two title lines ends the run with a report.
    static const rec::Layout title_layout("(24X,A25,/)");
    rec::Text<25> title;
    rec::read(store.rain_file.unit, title_layout, title);
    static const rec::Layout using_rain("(/,' USING HOURLY RAIN OF ',A25,' FOR ',I4,/)");
    rec::write(rec::console_out, using_rain, title, target.year);
}

// The day code of a weather line. An unreadable code ends the run with a report naming the weather
// file and its line.
std::int32_t day_code(const WTH_STORE& store, const WeatherLine& line) {
    static const rec::Layout code_layout("(I5)");
    std::int32_t code = 0;
    if (rec::read_internal_status(line.view(), code_layout, code) != 0) {
        rec::IoError e = rec::last_error();
        e.file = std::string(store.wth_file.name.trimmed());
        e.record = store.wth_file.line;
        rec::set_last_error(e);
        rec::fail_last_error();
    }
    return code;
}

// Reads the rain file up to the target's day and takes that day's hourly rain.
void read_hourly_rain(WTH_STORE& store, const Date& target) {
    static const rec::Layout hour_layout("(I5,3X,I2,1X,F5.1)");
    const std::int32_t target_code = DATE_TO_YRDOY(target);
    const int unit = store.rain_file.unit;
    std::int32_t code = 0;
    std::int32_t hour = 0;
    float rain = 0.0f;
    int status = 0;
    float total = 0.0f;

    // A line that cannot be read ends the rain file like its end; standard error names it.
    const auto read_line = [&] {
        status = rec::read_status(unit, hour_layout, code, hour, rain);
        if (status > 0) rec::warn(rec::describe(rec::last_error()) + "; the rain file ends there");
    };

    while (target_code > code && status == 0) read_line();
    if (status != 0) {
        // The rain file is used up: the day keeps its values, and the next day opens the file again.
        CLOSEFILE(store.rain_file);
        return;
    }
    if (code == target_code) {
        for (int k = hourly_first; k <= hourly_last; ++k) store.daily[el(k)] = 0.0f;
        while (code == target_code && status == 0) {
            if (hour >= hourly_first && hour <= hourly_last) {
                store.daily[el(hour)] = rain / 10.0f;
                total += rain / 10.0f;
            } else {
                rec::warn(std::string(store.rain_file.name.trimmed()) + ": record " +
                          std::to_string(rec::record_number(unit)) + ", columns 9-10: hour " +
                          std::to_string(hour) + " is outside 1 to 24; the line is ignored");
            }
            read_line();
        }
    }
    // The line of a later day is read again by the next call.
    rec::backspace(unit);

    if (std::fabs(store.daily[el(daily_rain)] - total) > 0.1f) {
        static const rec::Layout disagree(
            "(2X,'On DOY = ',I5,' weather file has ',F5.2,' cm rain, rain file has ',F5.2,' cm rain')");
        rec::write(rec::console_out, disagree, target_code, store.daily[el(daily_rain)], total);
    } else {
        store.daily[el(daily_rain)] = total;
    }
}

}  // namespace

void INIT_WTH(WTH_HANDLE& handle) {
    Traced trace("INIT_WTH");
    if (handle) KILL_WTH(handle);  // a store still held would keep its files open for good
    handle.reset(new (std::nothrow) WTH_STORE);
    if (!handle) {
        REPORT_ERROR(true, "Memory allocation error");
        return;
    }
    handle->date = unset_date;
    handle->wth_file.unit = 0;
    handle->rain_file.unit = 0;
    handle->use_rain_file = 1;
    handle->day_length.fill(-1.0f);
}

void KILL_WTH(WTH_HANDLE& handle) {
    Traced trace("KILL_WTH");
    if (!handle) return;
    CLOSEFILE(handle->wth_file);
    if (handle->use_rain_file != 0) CLOSEFILE(handle->rain_file);
    handle.reset();
}

float GET_dayLength(WTH_STORE& store, const Date& date, std::optional<int> mod_switch, char code,
                    float amount) {
    Traced trace("GET_dayLength");
    const float first = store.day_length[0];
    if (first < 0.0f || std::isnan(first)) {
        if (!store.header_read) {
            REPORT_ERROR(true, "Day length needs the latitude of a weather file header");
            return 0.0f;
        }
        fill_day_length(store);
    }
    const std::int32_t d = DATE_TO_YRDOY(date) % 1000;
    if (d < 1 || d > 366) {
        REPORT_ERROR(true, "Day length asked for a day of the year outside 1 to 366");
        return 0.0f;
    }
    float hours = store.day_length[static_cast<std::size_t>(d - 1)];
    if (mod_switch && *mod_switch != 0) WEATHER_MOD(hours, code, amount);
    return hours;
}

void WEATHER_MOD(float& value, char code, float amount) {
    Traced trace("WEATHER_MOD");
    switch (UPCASE(code)) {
        case 'A': value = value + amount; break;
        case 'S': value = value - amount; break;
        case 'M': value = value * amount; break;
        case 'R': value = amount; break;
        default: {
            static const rec::Layout unknown("('Weather modification string ',A1,' is unknown.')");
            rec::Text<80> message;
            rec::write_internal(message, unknown, std::string_view(&code, 1));
            REPORT_ERROR(false, message.view());
            break;
        }
    }
}

int GET_WTH(WTH_STORE& store, const Date& date, std::span<float, daily_values> values,
            std::optional<int> mod_switch, const std::array<WTH_MOD, 6>& mods) {
    Traced trace("GET_WTH");
    int result = 0;
    if (DATE_COMPARE(date, store.date) != 0) READ_WTH(store, date, result);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = store.daily[i];

    if (mod_switch && *mod_switch != 0) {
        const auto mod = [&](int k, const WTH_MOD& m) { WEATHER_MOD(values[el(k)], m.code, m.amount); };
        mod(25, mods[0]);
        mod(26, mods[1]);
        mod(27, mods[2]);
        mod(daily_rain, mods[3]);
        for (int k = hourly_first; k <= hourly_last; ++k) mod(k, mods[3]);
        mod(29, mods[4]);
        mod(30, mods[5]);
        mod(31, mods[0]);
    }
    return result;
}

void READ_WTH(WTH_STORE& store, const Date& target, int& flag) {
    Traced trace("READ_WTH");

    // 1. The weather file, first use.
    if (store.wth_file.unit == 0) {
        open_first_weather_file(store, target);
        if (store.wth_file.unit == 0) {
            flag = 1;
            return;
        }
    }

    // 2. The rain file, first use of a year.
    if (store.rain_file.unit == 0 && store.use_rain_file != 0) open_rain_file(store, target);

    // 3. Search of the weather file, passing on from year to year.
    static const rec::Layout values_layout("(5X,7(1X,F5.0))");
    static const rec::Layout year_of_name("(4X,I4)");
    static const rec::Layout hole_layout("('Hole in weather data (DOY=',I5,')')");
    std::int32_t year = target.year;
    flag = 0;
    bool at_end = false;
    bool found = false;
    std::int32_t line_code = 0;
    Date line_date = unset_date;
    WeatherLine line;
    while (!found && flag == 0) {
        if (next_data_line(store.wth_file, line) == 0) {
            at_end = true;
        } else {
            line_code = day_code(store, line);
            line_date = YRDOY_TO_DATE(line_code);
            if (DATE_COMPARE(target, line_date) == 0) {
                found = true;
                const std::span<float> day_line(store.daily.data() + el(25), 7);
                if (rec::read_internal_status(line.view(), values_layout, day_line) != 0) {
                    weather_warning(store, "Problem data line in weather file");
                }
                store.daily[el(daily_rain)] = store.daily[el(daily_rain)] / 10.0f;
            }
        }

        if (target.year > year || at_end) {
            std::int32_t file_year = 0;
            rec::read_internal(store.wth_file.name.view(), year_of_name, file_year);
            year = file_year + 1;
            CLOSEFILE(store.wth_file);
            const rec::Text<15> name = weather_file_name(store, year);
            OPENFILE(name.view(), "OLD", 0, store.wth_file);
            if (store.wth_file.unit == 0) {
                flag = 1;
            } else {
                at_end = false;
                for (int i = 0; i < 3; ++i) {
                    if (next_data_line(store.wth_file, line) == 0) {
                        weather_warning(store, "Problem reading/ignoring headers in weather file");
                    }
                }
            }
        }

        if (DATE_COMPARE(target, line_date) == -1) {
            rec::write_internal(line, hole_layout, line_code);
            REPORT_ERROR(true, line.view(), store.wth_file.name.view());
        }
    }

    // 4. Hourly rain.
    if (store.use_rain_file != 0 && store.rain_file.unit > 0) read_hourly_rain(store, target);

    // 5. The store now holds the target date.
    store.date = target;
}

}  // namespace crop
