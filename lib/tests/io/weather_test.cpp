// Weather store: creation, day length, modification, and the daily walk through the yearly weather and
// hourly rain files of the made-up station WILO (1990 and 1991; there is no 1992).
#include "crop/Weather.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "crop/Error.h"
#include "io_support.h"
#include "records/report.h"
#include "records/unit.h"

namespace {

using crop::Date;
using crop::WTH_HANDLE;
using crop::WTH_MOD;
using iotest::Capture;
using iotest::records;
using iotest::Scratch;
using Values = std::array<float, crop::daily_values>;

// Element k (1 to 31) of a day's values.
float el(const Values& v, int k) { return v[static_cast<std::size_t>(k - 1)]; }

// The gauge name and the blanks after it fill 26 columns before FOR: the 22 characters of this
// name take 4 blanks, a name of 21 takes 5. The text appears at each opening of the rain file, so
// counting it counts the openings.
const std::string using_1990 = records({"", " USING HOURLY RAIN OF Willow Flat gauge 1990    FOR 1990", ""});
const std::string using_1991 = records({"", " USING HOURLY RAIN OF Willow Flat gauge 1991    FOR 1991", ""});

// Each test gets a fresh instance with an empty handle. Most call open_store first, but those that
// run a child process build their own store there and leave this one empty.
class WeatherTest : public ::testing::Test {
protected:
    // The name set here is the one that standard error lines start with, as in "crop_io_tests:
    // WILO1990.RAI: ...", so the expected texts below depend on it.
    static void SetUpTestSuite() { rec::set_program("crop_io_tests", rec::Flavour::library); }
    // Runs before the members are destroyed, so files are closed while the scratch object still
    // exists. KILL_WTH accepts an empty handle, which makes this work for tests that never created
    // a store or have already ended it.
    void TearDown() override {
        crop::KILL_WTH(store);
        // The units belong to the whole process, not to the store, so one that a test left
        // connected would still be connected in the next test.
        for (int u = 10; u <= 255; ++u) rec::close(u);
    }

    // Sets only the station. The files are opened by the first GET_WTH, which builds their names
    // from the station and the year of the date, as in WILO1990.WTH and WILO1990.RAI. Fixture
    // files must therefore be in place before that call, not before this one.
    void open_store(std::string_view station) {
        crop::INIT_WTH(store);
        store->station.assign(station);
    }
    // The values of the date, and the result.
    int get(const Date& d, Values& v) { return crop::GET_WTH(*store, d, v); }

    // Declared before the store so that it is destroyed after it.
    Scratch scratch;
    WTH_HANDLE store;
};

TEST_F(WeatherTest, NewStoreAndItsEnd) {
    crop::INIT_WTH(store);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->date, crop::unset_date);
    EXPECT_EQ(store->wth_file.unit, 0);
    EXPECT_EQ(store->rain_file.unit, 0);
    EXPECT_EQ(store->use_rain_file, 1);
    // A value of -1 marks the day length table as not yet filled; the first GET_dayLength replaces
    // it.
    for (float h : store->day_length) EXPECT_EQ(h, -1.0f);
    for (float v : store->daily) EXPECT_EQ(v, 0.0f);  // the hourly rain starts at 0

    crop::KILL_WTH(store);
    EXPECT_FALSE(store);
    crop::KILL_WTH(store);  // a handle without a store is left alone
    EXPECT_FALSE(store);
}

TEST_F(WeatherTest, KillClosesTheFiles) {
    scratch.fixtures({"WILO1990.WTH", "WILO1990.RAI"});
    open_store("WILO");
    Values v{};
    Capture c;
    get({1990, 12, 21}, v);
    c.out();
    // The unit numbers are copied out because the store that holds them is gone after KILL_WTH.
    const int wth_unit = store->wth_file.unit;
    const int rain_unit = store->rain_file.unit;
    EXPECT_EQ(store->wth_file.name.trimmed(), "WILO1990.WTH");
    EXPECT_EQ(store->rain_file.name.trimmed(), "WILO1990.RAI");
    // Both files must be seen open first, or the checks after KILL_WTH would pass without having
    // shown anything.
    ASSERT_TRUE(rec::connected(wth_unit));
    ASSERT_TRUE(rec::connected(rain_unit));
    crop::KILL_WTH(store);
    EXPECT_FALSE(rec::connected(wth_unit));
    EXPECT_FALSE(rec::connected(rain_unit));
}

// Each case starts from 3.0. A adds, S subtracts, M multiplies and R replaces, in either letter
// case. The result is not held at zero: 's' with 4.0 gives 3 - 4 = -1.
TEST_F(WeatherTest, ModificationCodes) {
    const struct {
        char code;
        float amount;
        float expected;
    } cases[] = {{'A', 2.0f, 5.0f}, {'a', 2.0f, 5.0f}, {'S', 0.5f, 2.5f}, {'s', 4.0f, -1.0f},
                 {'M', 0.5f, 1.5f}, {'m', 0.0f, 0.0f}, {'R', 7.25f, 7.25f}, {'r', 0.0f, 0.0f}};
    for (const auto& c : cases) {
        float value = 3.0f;
        crop::WEATHER_MOD(value, c.code, c.amount);
        EXPECT_FLOAT_EQ(value, c.expected) << c.code;
    }
    // An unknown code is only a warning: the value stays 3.0 and the run goes on.
    float value = 3.0f;
    Capture cap;
    crop::WEATHER_MOD(value, 'x', 9.0f);
    EXPECT_EQ(cap.out(), iotest::warning_report("Weather modification string x is unknown.", "", {"WEATHER_MOD"}));
    EXPECT_EQ(value, 3.0f);
}

TEST_F(WeatherTest, DayLengthTable) {
    crop::INIT_WTH(store);
    // GET_dayLength refuses a store whose weather file header has not been read. Setting the flag
    // by hand lets the test choose latitudes without a file.
    store->header_read = true;
    // Gives the whole table for one latitude. The fill with -1 is needed because a table once
    // filled is kept: without it, each later latitude would get the equator's values back. The
    // date passed does not matter here, since any call fills all the days.
    const auto table = [&](float latitude) {
        store->day_length.fill(-1.0f);
        store->latitude = latitude;
        crop::GET_dayLength(*store, {1990, 1, 1});
        return store->day_length;
    };
    // The limits lie above 12 hours, so the table counts more than the time the sun's centre
    // spends above a level horizon, which at the equator is 12 hours.
    const auto equator = table(0.0f);
    for (float h : equator) {
        EXPECT_GT(h, 12.79f);
        EXPECT_LT(h, 12.88f);
    }
    // Index is day of the year less 1: 171 is day 172, 21 June, and 354 is day 355, 21 December of
    // a common year. Where the light never fails the length is held at 24.
    const auto north = table(70.0f);
    EXPECT_EQ(north[171], 24.0f);
    EXPECT_NEAR(north[354], 4.133f, 0.002f);
    const auto south = table(-70.0f);
    EXPECT_NEAR(south[171], 4.130f, 0.002f);
    EXPECT_EQ(south[354], 24.0f);
    // The pole is the extreme case for the formula: every length checked must come out as exactly
    // 0 or 24, not as something undefined.
    const auto pole = table(90.0f);
    EXPECT_EQ(pole[0], 0.0f);
    EXPECT_EQ(pole[354], 0.0f);
    EXPECT_EQ(pole[171], 24.0f);
}

TEST_F(WeatherTest, DayLengthOfADate) {
    crop::INIT_WTH(store);
    store->header_read = true;
    store->latitude = 70.0f;
    // This first call fills the table, which is why the next lines can compare their results with
    // day_length directly.
    EXPECT_EQ(crop::GET_dayLength(*store, {1990, 6, 21}), 24.0f);  // day 172
    // 1996 is a leap year, so 31 December is day 366 and uses the last index, 365.
    EXPECT_EQ(crop::GET_dayLength(*store, {1996, 12, 31}), store->day_length[365]);
    EXPECT_EQ(crop::GET_dayLength(*store, {1990, 12, 21}), store->day_length[354]);
    // The table is kept from its first filling, whatever latitude the store holds later.
    store->latitude = 0.0f;
    EXPECT_EQ(crop::GET_dayLength(*store, {1990, 6, 21}), 24.0f);
    // The switch on alters the result, not the table.
    EXPECT_EQ(crop::GET_dayLength(*store, {1990, 6, 21}, 1, 's', 1.5f), 22.5f);
    // The same pair with the switch at 0 has no effect, so the result is the 24 hours of the table
    // and not 22.5.
    EXPECT_EQ(crop::GET_dayLength(*store, {1990, 6, 21}, 0, 's', 1.5f), 24.0f);
    EXPECT_EQ(store->day_length[171], 24.0f);
}

TEST_F(WeatherTest, DayLengthFromTheWeatherFileHeader) {
    scratch.fixtures({"WILO1990.WTH"});
    open_store("WILO");
    Values v{};
    Capture c;
    get({1990, 12, 21}, v);
    c.out();
    // No flag or latitude is set by hand here: both come from the header that GET_WTH read for the
    // 21 December request.
    EXPECT_NEAR(crop::GET_dayLength(*store, {1990, 12, 21}), 9.770f, 0.002f);  // latitude 46.25
    EXPECT_NEAR(crop::GET_dayLength(*store, {1990, 6, 21}), 17.089f, 0.002f);
}

TEST_F(WeatherTest, DayLengthRefusedWithoutAHeader) {
    // The refusal ends the process, so the call is made in a child, and its exit status and
    // console text are examined here.
    const iotest::Outcome o = iotest::run_child([] {
        WTH_HANDLE s;
        crop::INIT_WTH(s);
        crop::GET_dayLength(*s, {1990, 6, 21});
    });
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, iotest::fatal_report("Day length needs the latitude of a weather file header",
                                          "", {"GET_dayLength"}));
}

TEST_F(WeatherTest, DayLengthRefusesADayOutsideTheYear) {
    const iotest::Outcome o = iotest::run_child([] {
        WTH_HANDLE s;
        crop::INIT_WTH(s);
        // With the flag set, the check for a header is passed and the check of the day is the one
        // that stops the run.
        s->header_read = true;
        // The day of the year is counted on from the month without a check of the calendar: the
        // 334 days before December plus 40 make 374.
        crop::GET_dayLength(*s, {1990, 12, 40});  // day of the year 374
    });
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, iotest::fatal_report("Day length asked for a day of the year outside 1 to 366", "",
                                          {"GET_dayLength"}));
}

// The station's two years read day by day: the console, the values kept, the pass to 1991, the end of
// the data before the missing 1992.
TEST_F(WeatherTest, TwoYearsDayByDay) {
    scratch.fixtures({"WILO1990.WTH", "WILO1990.RAI", "WILO1991.WTH", "WILO1991.RAI"});
    open_store("WILO");
    // Both maps are keyed by a code of two year digits and three day digits: 21 December 1990 is
    // 90355.
    std::map<int, Values> seen;
    std::map<int, int> result;
    Capture c;
    for (Date d{1990, 12, 21}; d.year == 1990; crop::NEXT_DAY(d)) {
        Values v{};
        result[crop::DATE_TO_YRDOY(d)] = get(d, v);
        seen[crop::DATE_TO_YRDOY(d)] = v;
    }
    // The 4th is left out on purpose. The 1991 file goes from the 3rd to the 5th, and asking for
    // the missing day ends the run, as RunEndingPaths shows. Asking for the 5th straight after the
    // 3rd is accepted.
    for (int day : {1, 2, 3, 5, 6, 7}) {
        Values v{};
        result[91000 + day] = get({1991, 1, day}, v);
        seen[91000 + day] = v;
    }
    const std::string out = c.out();
    const std::string err = c.err();

    // The order of the text shows when things happen. The rain file is opened twice for 1990 and
    // four times for 1991, because a used-up file is opened again when a later day is asked for.
    // The two lines between the openings come from days on which the weather file and the rain
    // file disagree on the amount.
    EXPECT_EQ(out, using_1990 +
                       records({"  On DOY = 90359 weather file has  1.20 cm rain, rain file has   .50 cm rain",
                                "  On DOY = 90362 weather file has   .40 cm rain, rain file has   .00 cm rain"}) +
                       using_1990   // 31 December: the used-up file is opened again
                       + using_1991 // 1 January
                       + using_1991 + using_1991 + using_1991);  // the 5th, 6th and 7th
    // An hour out of range costs only its own line: the file stays in use and the other line of
    // that day still counts, as the row for 90363 shows.
    EXPECT_EQ(err, "crop_io_tests: WILO1990.RAI: record 9, columns 9-10: hour 25 is outside 1 to 24; "
                   "the line is ignored\n");

    // Only 7 January 1991 gives 1: the data stop at the 6th and there is no 1992 file to go on to.
    for (const auto& [code, r] : result) EXPECT_EQ(r, code == 91007 ? 1 : 0) << code;

    // The first day: the seven values as written, no hourly rain yet.
    const Values& first = seen[90355];
    const float line_90355[] = {3.1f, 4.2f, -3.5f, 0.0f, -5.1f, 2.1f, 6.0f};
    // The seven numbers of a day line go to elements 25 to 31 in order, so the list index is k -
    // 25. Element 28 is rain, given in mm in the file and kept in cm.
    for (int k = 25; k <= 31; ++k) EXPECT_FLOAT_EQ(el(first, k), line_90355[k - 25]) << k;
    for (int k = 1; k <= 24; ++k) EXPECT_EQ(el(first, k), 0.0f) << k;

    // Two rules show in these rows. Hourly values change only on days that have rain lines of
    // their own, so 90358 still shows those of 90357. For the day's total, the rain file wins over
    // a small difference (0.1 against 0 gives 0 on 90361), while larger ones keep the weather
    // file's amount and are reported (1.2 against 0.5 on 90359, 0.4 against 0 on 90362). On 90360
    // hour 3 is given as 0.1 and then 0.2: the hour keeps 0.2, the day gets 0.3.
    const struct {
        int code;
        float rain;                            // element 28, cm
        std::map<int, float> hours;            // the hourly elements that are not 0
    } days[] = {
        {90357, 0.5f, {{14, 0.2f}, {15, 0.3f}}},  // the rain file's total replaces 5 mm
        {90358, 0.0f, {{14, 0.2f}, {15, 0.3f}}},  // a day without rain lines keeps the hours
        {90359, 1.2f, {{14, 0.2f}, {15, 0.3f}}},  // 12 mm written without a point; files disagree
        {90360, 0.3f, {{3, 0.2f}}},               // the same hour twice: the later line, both counted
        {90361, 0.0f, {{3, 0.2f}}},               // 1 mm against a dry rain file is replaced
        {90362, 0.4f, {{3, 0.2f}}},               // 4 mm stays
        {90363, 0.2f, {{5, 0.2f}}},               // the line of hour 25 is left out
        {90364, 0.0f, {{5, 0.2f}}},               // the rain file is used up
        {91001, 0.0f, {{5, 0.2f}}},
        {91002, 0.5f, {{7, 0.4f}, {8, 0.1f}}},
        {91006, 0.0f, {{7, 0.4f}, {8, 0.1f}}},
        {91007, 0.0f, {{7, 0.4f}, {8, 0.1f}}},    // no more data: the values of the 6th
    };
    for (const auto& d : days) {
        SCOPED_TRACE(d.code);
        const Values& v = seen[d.code];
        EXPECT_FLOAT_EQ(el(v, 28), d.rain);
        // All 24 hours are checked, so an hour missing from the row must be exactly 0 and not
        // merely unlisted.
        for (int k = 1; k <= 24; ++k) {
            const auto h = d.hours.find(k);
            EXPECT_FLOAT_EQ(el(v, k), h == d.hours.end() ? 0.0f : h->second) << "hour " << k;
        }
    }
    EXPECT_FLOAT_EQ(el(seen[91006], 25), 3.2f);
    EXPECT_FLOAT_EQ(el(seen[91007], 31), 6.2f);

    // The 7th is the store's date now: asking again reads nothing and gives 0.
    const Date seventh{1991, 1, 7};
    // The store takes the date even though no data were found for it. The result 1 is therefore
    // given once only: a second request for the same date matches the stored date and gives 0 with
    // the same values.
    EXPECT_EQ(store->date, seventh);
    EXPECT_EQ(store->wth_file.unit, 0);
    Values again{};
    Capture c2;
    EXPECT_EQ(get(seventh, again), 0);
    EXPECT_EQ(c2.out(), "");
    EXPECT_EQ(again, seen[91007]);
    // With no routine active, a warning must carry an empty list of routines. A routine that had
    // returned without leaving the trace during the two years would appear in this one.
    EXPECT_EQ(iotest::warning_report("probe", "", {}), [] {
        Capture p;
        crop::REPORT_ERROR(false, "probe");
        return p.out();
    }());
}

TEST_F(WeatherTest, UnreadableRainLineEndsTheRainFile) {
    scratch.fixtures({"WILO1990.WTH"});
    // The gauge name starts at column 25 of the first line and a second title line follows, so the
    // rain lines begin at record 3. The hour stands in columns 9 and 10, and "1x" there makes
    // record 4 unreadable. The good line after it, hour 15, is never reached.
    scratch.file("WILO1990.RAI", "                        gauge with a bad line\n\n"
                                 "90356    9   1.0\n"
                                 "90357   1x   2.0\n"
                                 "90357   15   3.0\n");
    open_store("WILO");
    Values v{};
    Capture c;
    EXPECT_EQ(get({1990, 12, 22}, v), 0);
    EXPECT_EQ(get({1990, 12, 23}, v), 0);
    const std::string out = c.out();
    const std::string err = c.err();
    // The text appears once: ending at an unreadable line does not lead to the file being opened
    // again.
    EXPECT_EQ(out, records({"", " USING HOURLY RAIN OF gauge with a bad line     FOR 1990", ""}));
    EXPECT_FLOAT_EQ(el(v, 28), 0.5f);  // the weather file's 5 mm stay
    EXPECT_FLOAT_EQ(el(v, 9), 0.1f);   // the hours of the last day read
    EXPECT_EQ(store->rain_file.unit, 0);
    // Met on both days: after the 22nd's line, and again as the first line read for the 23rd.
    EXPECT_EQ(iotest::count_of(err, "crop_io_tests: WILO1990.RAI: record 4, columns 9-10: "), 2) << err;
    EXPECT_EQ(iotest::count_of(err, "; the rain file ends there\n"), 2) << err;
}

TEST_F(WeatherTest, HeaderLinesAreReadWithOrWithoutHeadings) {
    scratch.fixtures({"WILO1990.WTH"});
    const std::string wilo = iotest::slurp("WILO1990.WTH");
    // The same file with only its data lines.
    std::string plain;
    std::istringstream lines(wilo);
    for (std::string l; std::getline(lines, l);) {
        // Empty lines and lines starting with *, ! or @ are what the reader itself passes over.
        // With them removed, the values read must stay the same.
        if (l.empty() || l[0] == '*' || l[0] == '!' || l[0] == '@') continue;
        plain += l + "\n";
    }
    scratch.file("PLAN1990.WTH", plain);

    open_store("WILO");
    // A second store with files of its own is read beside the first. TearDown knows only the
    // fixture's store, so this one is ended at the foot of the test.
    WTH_HANDLE other;
    crop::INIT_WTH(other);
    other->station.assign("PLAN");
    Values v{}, w{};
    Capture c;
    get({1990, 12, 25}, v);
    crop::GET_WTH(*other, {1990, 12, 25}, w);
    const std::string out = c.out();
    // The notice comes twice because each store looks for its own rain file and keeps its own
    // switch.
    EXPECT_EQ(out, records({"", " HOURLY RAIN FILE FOR 1990 NOT FOUND, SHIFTING TO RUNOFF CURVE ", ""}) +
                       records({"", " HOURLY RAIN FILE FOR 1990 NOT FOUND, SHIFTING TO RUNOFF CURVE ", ""}));

    EXPECT_FLOAT_EQ(store->latitude, 46.25f);
    EXPECT_FLOAT_EQ(store->header_value_2, -117.5f);
    EXPECT_FLOAT_EQ(store->elevation, 520.0f);
    // Pressure is worked out from the elevation and not read: 101 - 0.0107 * 520 = 95.436.
    EXPECT_FLOAT_EQ(store->pressure, 101.0f - 0.0107f * 520.0f);
    EXPECT_FLOAT_EQ(store->header_value_4, 9.5f);
    EXPECT_FLOAT_EQ(store->header_value_5, 12.0f);
    EXPECT_FLOAT_EQ(store->header_value_6, 4.2f);
    EXPECT_FLOAT_EQ(store->header_value_7, 1.0f);
    EXPECT_FLOAT_EQ(store->storm_intensity[0], 8.0f);
    EXPECT_FLOAT_EQ(store->storm_intensity[6], 31.0f);
    EXPECT_FLOAT_EQ(store->storm_intensity[11], 8.5f);
    EXPECT_EQ(store->storm_shape, (std::array<std::int32_t, 12>{2, 2, 3, 3, 4, 4, 5, 5, 4, 3, 2, 2}));
    EXPECT_FLOAT_EQ(el(v, 28), 1.2f);  // no rain file: the weather file's rain

    // Exact comparison is right here, since both stores turn the same characters into numbers.
    EXPECT_EQ(other->latitude, store->latitude);
    EXPECT_EQ(other->header_value_2, store->header_value_2);
    EXPECT_EQ(other->elevation, store->elevation);
    EXPECT_EQ(other->pressure, store->pressure);
    EXPECT_EQ(other->header_value_4, store->header_value_4);
    EXPECT_EQ(other->header_value_5, store->header_value_5);
    EXPECT_EQ(other->header_value_6, store->header_value_6);
    EXPECT_EQ(other->header_value_7, store->header_value_7);
    EXPECT_EQ(other->storm_intensity, store->storm_intensity);
    EXPECT_EQ(other->storm_shape, store->storm_shape);
    EXPECT_EQ(w, v);
    crop::KILL_WTH(other);
}

TEST_F(WeatherTest, MissingRainFileIsReportedOnceForGood) {
    scratch.fixtures({"WILO1990.WTH", "WILO1991.WTH"});
    open_store("WILO");
    Values v{};
    Capture c;
    // Thirteen days, 21 December to 2 January, so the walk passes into 1991 with no further notice
    // for the new year.
    for (Date d{1990, 12, 21}; !(d == Date{1991, 1, 3}); crop::NEXT_DAY(d)) EXPECT_EQ(get(d, v), 0);
    scratch.fixtures({"WILO1991.RAI"});  // appearing later changes nothing
    EXPECT_EQ(get({1991, 1, 3}, v), 0);
    EXPECT_EQ(c.out(), records({"", " HOURLY RAIN FILE FOR 1990 NOT FOUND, SHIFTING TO RUNOFF CURVE ", ""}));
    // The first failure to find the file sets the switch to 0, and it stays there. That is why the
    // 1991 file put in place above is not picked up.
    EXPECT_EQ(store->use_rain_file, 0);
    EXPECT_EQ(store->rain_file.unit, 0);
    for (int k = 1; k <= 24; ++k) EXPECT_EQ(el(v, k), 0.0f);
}

TEST_F(WeatherTest, ModificationPairsAlterTheCopyOnly) {
    scratch.fixtures({"WILO1990.WTH", "WILO1990.RAI"});
    open_store("WILO");
    const Date day{1990, 12, 23};  // hours 14 and 15 of 0.2 and 0.3 cm, 0.5 cm in the day
    Values plain{};
    Capture c;
    get(day, plain);
    c.out();

    // The six pairs go to fixed elements, not one to one. The first alters 25 and 31, the second
    // 26, the third 27, the fourth 28 and all 24 hours, the fifth 29 and the sixth 30. Mixing the
    // letter cases also shows that both are accepted through GET_WTH.
    const std::array<WTH_MOD, 6> mods{{{'a', 2.0f}, {'S', 1.0f}, {'m', 2.0f}, {'M', 0.5f}, {'R', 9.0f}, {'r', 0.0f}}};
    Values v{};
    Capture c2;
    EXPECT_EQ(crop::GET_WTH(*store, day, v, 1, mods), 0);
    // The store already stands at this date, so the values come from memory: nothing is read and
    // nothing is printed.
    EXPECT_EQ(c2.out(), "");
    EXPECT_FLOAT_EQ(el(v, 25), 1.9f + 2.0f);
    EXPECT_FLOAT_EQ(el(v, 26), 5.5f - 1.0f);
    EXPECT_FLOAT_EQ(el(v, 27), 0.5f * 2.0f);
    // Day and hours are scaled by the same 0.5, so they still agree: 0.1 + 0.15 = 0.25.
    EXPECT_FLOAT_EQ(el(v, 28), 0.25f);
    EXPECT_FLOAT_EQ(el(v, 14), 0.1f);
    EXPECT_FLOAT_EQ(el(v, 15), 0.15f);
    EXPECT_EQ(el(v, 1), 0.0f);
    EXPECT_EQ(el(v, 29), 9.0f);
    EXPECT_EQ(el(v, 30), 0.0f);
    EXPECT_FLOAT_EQ(el(v, 31), 3.7f + 2.0f);

    // The store keeps its values: the switch off, 0 or not given, hands them out unaltered.
    Values off{}, zero{};
    // These requests come after the altered one. Had the pairs been applied to the store itself,
    // the halved rain and the other changes would show here.
    crop::GET_WTH(*store, day, off);
    crop::GET_WTH(*store, day, zero, 0, mods);
    EXPECT_EQ(off, plain);
    EXPECT_EQ(zero, plain);
}

TEST_F(WeatherTest, UnknownModificationCodesWarnPerElement) {
    scratch.fixtures({"WILO1990.WTH", "WILO1990.RAI"});
    open_store("WILO");
    const Date day{1990, 12, 23};
    Values v{};
    Capture c;
    get(day, v);
    c.out();
    // The number of warnings is the number of elements a pair alters: two for the first, 25 for
    // the fourth (the day's rain and 24 hours), one for each of the others.
    const struct {
        int pair;  // the pair given an unknown code
        int warnings;
    } cases[] = {{0, 2}, {1, 1}, {2, 1}, {3, 25}, {4, 1}, {5, 1}};
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.pair);
        // Adding 0 changes nothing and prints nothing, so whatever appears comes from the one pair
        // given the unknown code.
        std::array<WTH_MOD, 6> mods{{{'A', 0.0f}, {'A', 0.0f}, {'A', 0.0f}, {'A', 0.0f}, {'A', 0.0f}, {'A', 0.0f}}};
        mods[static_cast<std::size_t>(cs.pair)].code = 'q';
        Values w{};
        Capture cap;
        crop::GET_WTH(*store, day, w, 1, mods);
        const std::string out = cap.out();
        // The routines are listed from the innermost outwards: WEATHER_MOD was called by GET_WTH.
        const std::string one =
            iotest::warning_report("Weather modification string q is unknown.", "", {"WEATHER_MOD", "GET_WTH"});
        EXPECT_EQ(iotest::count_of(out, one), cs.warnings);
        // The length check rules out any other text between or after the counted warnings.
        EXPECT_EQ(out.size(), one.size() * static_cast<std::size_t>(cs.warnings));
        EXPECT_EQ(w, v);
    }
}

TEST_F(WeatherTest, ReportsOfTheWeatherFile) {
    // A header, storm lines and a day line that cannot be read as they stand.
    scratch.file("BADH1990.WTH",
                 "  BADH   46.2x0 -117.500   520   9.5  12.0   4.2   1.0\n"
                 "   8.0   9.5  12.0  1x.5  20.0  26.0  31.0  29.5  22.0  14.0  10.0   8.5\n"
                 "     2     2   3.5     3     4     4     5     5     4     3     2     2\n"
                 "90001   1.5   2.5   x.0   4.0   5.0   6.0   7.0\n");
    open_store("BADH");
    Values v{};
    Capture c;
    // Unreadable numbers in these lines are warnings, not the end of the run, and the day still
    // counts as found. The storm shape 3.5 is refused because that line holds whole numbers.
    EXPECT_EQ(get({1990, 1, 1}, v), 0);
    const std::string name = "BADH1990.WTH";
    // The place of the rain file notice shows the order of work: the three header lines, then the
    // rain file, then the first day line.
    EXPECT_EQ(c.out(),
              iotest::warning_report("Problem reading header line in weather file", iotest::file_and_line(name, 1),
                                     {"READ_WTH", "GET_WTH"}) +
                  iotest::warning_report("Problem reading storm intensity line in weather file",
                                         iotest::file_and_line(name, 2), {"READ_WTH", "GET_WTH"}) +
                  iotest::warning_report("Problem reading storm shape line in weather file",
                                         iotest::file_and_line(name, 3), {"READ_WTH", "GET_WTH"}) +
                  records({"", " HOURLY RAIN FILE FOR 1990 NOT FOUND, SHIFTING TO RUNOFF CURVE ", ""}) +
                  iotest::warning_report("Problem data line in weather file", iotest::file_and_line(name, 4),
                                         {"READ_WTH", "GET_WTH"}));
    EXPECT_FLOAT_EQ(el(v, 25), 1.5f);  // the values before the bad one stay
    EXPECT_FLOAT_EQ(el(v, 26), 2.5f);
    EXPECT_EQ(store->date, (Date{1990, 1, 1}));
}

TEST_F(WeatherTest, WeatherFilesWithoutTheirHeaderLines) {
    // A first file with no data line at all, and no next year: three warnings, then no data.
    scratch.file("EMPT1990.WTH", "! nothing measured\n");
    open_store("EMPT");
    Values v{};
    Capture c;
    // A missing next year gives result 1 here, although a missing first file ends the run.
    EXPECT_EQ(get({1990, 3, 1}, v), 1);
    const std::string name = "EMPT1990.WTH";
    const std::string header = "Problem reading header line in weather file";
    EXPECT_EQ(c.out(), iotest::warning_report(header, iotest::file_and_line(name, 2), {"READ_WTH", "GET_WTH"}) +
                           iotest::warning_report(header, iotest::file_and_line(name, 3), {"READ_WTH", "GET_WTH"}) +
                           iotest::warning_report(header, iotest::file_and_line(name, 4), {"READ_WTH", "GET_WTH"}) +
                           records({"", " HOURLY RAIN FILE FOR 1990 NOT FOUND, SHIFTING TO RUNOFF CURVE ", ""}));
    crop::KILL_WTH(store);

    // A next year's file shorter than the three lines passed over.
    scratch.fixtures({"WILO1990.WTH"});
    scratch.file("WILO1991.WTH", "*1991\n  WILO   46.250 -117.500   520   9.5  12.0   4.2   1.0\n");
    open_store("WILO");
    // Switched off so that no rain file is looked for and the console holds only the weather
    // file's warnings.
    store->use_rain_file = 0;
    Capture c2;
    EXPECT_EQ(get({1990, 12, 31}, v), 0);
    EXPECT_EQ(get({1991, 1, 1}, v), 1);
    const std::string ignoring = "Problem reading/ignoring headers in weather file";
    EXPECT_EQ(c2.out(),
              iotest::warning_report(ignoring, iotest::file_and_line("WILO1991.WTH", 3), {"READ_WTH", "GET_WTH"}) +
                  iotest::warning_report(ignoring, iotest::file_and_line("WILO1991.WTH", 4),
                                         {"READ_WTH", "GET_WTH"}));
    EXPECT_FLOAT_EQ(el(v, 25), 3.5f);  // the last day read, 31 December
}

// The paths that end the run: the console they leave and the exit status.
TEST_F(WeatherTest, RunEndingPaths) {
    scratch.fixtures({"WILO1990.WTH", "WILO1990.RAI", "WILO1991.WTH", "WILO1991.RAI"});
    // The blank lines are passed over but still counted, so the bad day code stands in record 7.
    // It has a letter O in place of a zero. The storm lines with a single value bring no warning.
    scratch.file("BADC1990.WTH", "  BADC   46.250 -117.500   520   9.5  12.0   4.2   1.0\n\n\n"
                                 "   8.0\n     2\n90001   1.0\n9O002   1.0\n");
    // This case needs a WILO1990.RAI of its own, so it gets a directory where the name does not
    // clash with the good file.
    iotest::fs::create_directory("short");
    iotest::write_file("short/WILO1990.WTH", iotest::slurp("WILO1990.WTH"));
    iotest::write_file("short/WILO1990.RAI", "                        one title line only\n");
    const std::initializer_list<std::string_view> stack = {"READ_WTH", "GET_WTH"};
    // Two kinds of ending are told apart. Status 1 comes with a fatal report on the console;
    // status 2 is a failed read, described on standard error with the file name. The "Hole" report
    // names the day found in the file, not the day asked for: going back from 28 to 25 December
    // gives 90363, the next line, because the file is only read forwards.
    const struct {
        const char* what;
        const char* dir;
        const char* station;
        std::vector<Date> dates;
        int status;
        std::string out;
        const char* err;  // what standard error begins with
    } cases[] = {
        {"a day missing inside the file", ".", "WILO", {{1991, 1, 3}, {1991, 1, 4}}, 1,
         using_1991 + using_1991 + iotest::fatal_report("Hole in weather data (DOY=91005)", "WILO1991.WTH", stack),
         ""},
        {"going back in time", ".", "WILO", {{1990, 12, 28}, {1990, 12, 25}}, 1,
         using_1990 + records({"  On DOY = 90362 weather file has   .40 cm rain, rain file has   .00 cm rain"}) +
             iotest::fatal_report("Hole in weather data (DOY=90363)", "WILO1990.WTH", stack),
         ""},
        {"no first weather file", ".", "NONE", {{1990, 5, 1}}, 1,
         iotest::fatal_report("File not found.", "NONE1990.WTH", {"OPENFILE", "READ_WTH", "GET_WTH"}), ""},
        {"a later year after the end of the data", ".", "WILO", {{1991, 1, 7}, {1992, 1, 1}}, 1,
         using_1991 + iotest::fatal_report("File not found.", "WILO1992.WTH", {"OPENFILE", "READ_WTH", "GET_WTH"}),
         ""},
        {"an unreadable day code", ".", "BADC", {{1990, 1, 2}}, 2,
         records({"", " HOURLY RAIN FILE FOR 1990 NOT FOUND, SHIFTING TO RUNOFF CURVE ", ""}),
         "crop_io_tests: BADC1990.WTH: record 7"},
        {"a rain file without its second title line", "short", "WILO", {{1990, 12, 21}}, 2, "",
         "crop_io_tests: WILO1990.RAI"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const iotest::Outcome o = iotest::run_child([&] {
            // The change of directory happens in the child, so the next case starts again from the
            // scratch directory.
            iotest::fs::current_path(c.dir);
            WTH_HANDLE s;
            crop::INIT_WTH(s);
            s->station.assign(c.station);
            Values v{};
            for (const Date& d : c.dates) crop::GET_WTH(*s, d, v);
        });
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.out, c.out);
        // A search with rfind from position 0 is a test of how the text begins. The empty text of
        // the status 1 cases matches whatever standard error holds.
        EXPECT_EQ(o.err.rfind(c.err, 0), 0u) << o.err;
        if (c.status == 2) {
            EXPECT_NE(o.err, "");
        }
    }
}

// Each routine enters the trace under its own name and leaves it as it found it, on every path walked.
TEST_F(WeatherTest, EveryRoutineIsTracedUnderItsName) {
    scratch.fixtures({"WILO1990.WTH", "WILO1990.RAI", "WILO1991.WTH", "WILO1991.RAI"});
    const iotest::Outcome o = iotest::run_child([] {
        // Tracing is switched on inside the child so that it cannot add lines to the console text
        // other tests compare.
        crop::TRACE_ON();
        WTH_HANDLE s;
        crop::INIT_WTH(s);
        s->station.assign("WILO");
        Values v{};
        // Fourteen requests, 21 December to 3 January. The count must match the loop that builds
        // the expected list below.
        for (Date d{1990, 12, 21}; !(d == Date{1991, 1, 4}); crop::NEXT_DAY(d)) crop::GET_WTH(*s, d, v);
        crop::GET_WTH(*s, {1991, 1, 7}, v, 1, {{{'?', 0.0f}}});
        crop::GET_dayLength(*s, {1991, 1, 7}, 1, 'a', 1.0f);
        float x = 1.0f;
        crop::WEATHER_MOD(x, 'r', 2.0f);
        // READ_WTH takes its last argument by reference, so a bare number will not do. The
        // temporary pointer keeps the int alive until the call has returned. The data have already
        // ended here, and the call must come back without ending the run.
        crop::READ_WTH(*s, {1991, 1, 8}, *std::make_unique<int>(0));
        crop::KILL_WTH(s);
    });
    ASSERT_EQ(o.status, 0);
    // The console holds the trace and the reader's own records; keep the trace.
    std::string trace;
    std::istringstream lines(o.out);
    for (std::string l; std::getline(lines, l);) {
        if (l.rfind(" Entering Function ", 0) == 0 || l.rfind(" Exiting Function ", 0) == 0) trace += l + "\n";
    }
    const iotest::TraceWalk walk = iotest::walk_trace(trace);
    EXPECT_EQ(walk.faults, "");
    // Only the outermost calls are expected, in the order made. The READ_WTH calls made inside
    // GET_WTH are not listed; the single one here is the direct call.
    std::vector<std::string> called = {"INIT_WTH"};
    for (int i = 0; i < 14; ++i) called.push_back("GET_WTH");
    for (const char* n : {"GET_WTH", "GET_dayLength", "WEATHER_MOD", "READ_WTH", "KILL_WTH"}) called.push_back(n);
    EXPECT_EQ(walk.outer, called);
}

// Whatever the two files hold, the run goes on or ends with a report: no fault, no silent crash.
TEST_F(WeatherTest, HostileFilesEndWithAReportAtWorst) {
    const std::string wilo = iotest::slurp(iotest::fs::path(CROP_FIXTURES) / "WILO1990.WTH");
    const std::string rain = iotest::slurp(iotest::fs::path(CROP_FIXTURES) / "WILO1990.RAI");
    // Applies a change to each line and ends every line with a line feed, including a last one
    // that had none.
    const auto each_line = [](const std::string& text, const auto& change) {
        std::string out;
        std::istringstream lines(text);
        for (std::string l; std::getline(lines, l);) out += change(l) + "\n";
        return out;
    };
    // The seed is fixed and the standard prescribes this generator's sequence, so the noise is the
    // same on every run and a failure can be repeated.
    std::mt19937 random(1990);
    std::string noise;
    for (int i = 0; i < 3000; ++i) {
        const char c = static_cast<char>(random() % 256);
        // A second draw turns about one byte in 40 into a line end, some 75 in 3000, so the reader
        // meets many short lines and not a single long one.
        noise += (random() % 40 == 0) ? '\n' : c;
    }
    const std::string header = "  WILO   46.250 -117.500   520   9.5  12.0   4.2   1.0\n";
    const struct {
        const char* what;
        std::string wth;
        std::string rai;  // empty: no rain file
    } cases[] = {
        {"long lines", each_line(wilo, [](const std::string& l) { return l + std::string(400, '7'); }),
         each_line(rain, [](const std::string& l) { return l + std::string(300, ' ') + "x"; })},
        {"noise in both files", noise, noise},
        {"noise after the header", header + "1\n1\n" + noise, ""},
        {"hours and amounts out of range", wilo,
         "t\nt\n90355    0   1.0\n90355   -3 -99.9\n90355   99 99999\n90356   24 1E+38\n90356   24-1E38\n"},
        {"odd day codes", header + "1\n1\n-1234   1.0\n00000   1.0\n99999   1.0\n90355 1E+38-1E38 99999\n", ""},
        {"extreme header", "  WILO   1.0E+30 -1.0E30 1E+38 -1E38     1     1     1\n1E+38\n99999\n90355\n", ""},
        {"the data ends at once", "=\n" + wilo, ""},
        {"carriage returns, no last line end",
         each_line(wilo, [](const std::string& l) { return l + "\r"; }) + "90001   1.0", ""},
        {"empty files", "", " "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const iotest::Outcome o = iotest::run_child([&] {
            iotest::write_file("WILO1990.WTH", c.wth);
            if (!c.rai.empty()) iotest::write_file("WILO1990.RAI", c.rai);
            WTH_HANDLE s;
            crop::INIT_WTH(s);
            s->station.assign("WILO");
            Values v{};
            // There is no 1991 file, so a case that survives December also meets the end of the
            // data on 1 January.
            for (Date d{1990, 12, 21}; !(d == Date{1991, 1, 2}); crop::NEXT_DAY(d)) {
                // The six pairs use every kind of change and an unknown code, so the odd values
                // read also pass through the arithmetic. GET_dayLength follows GET_WTH because it
                // needs the header to have been read.
                crop::GET_WTH(*s, d, v, 1, {{{'M', 2.0f}, {'A', 1.0f}, {'s', 1.0f}, {'r', 0.5f}, {'m', 1.0f}, {'x', 0.0f}}});
                crop::GET_dayLength(*s, d);
            }
            crop::KILL_WTH(s);
        });
        // These are the three orderly endings: finished, stopped with a report, or stopped at a
        // failed read.
        EXPECT_TRUE(o.status == 0 || o.status == 1 || o.status == 2) << o.status << "\n" << o.err;
        if (o.status == 1) {
            const std::string stop = "Stop - Program terminated.\n";
            // Without this check a shorter output would make the unsigned subtraction below wrap
            // round.
            ASSERT_GE(o.out.size(), stop.size());
            EXPECT_EQ(o.out.substr(o.out.size() - stop.size()), stop) << o.err;
        }
        if (o.status == 2) {
            // The expected text stops after the year's point because either the WTH or the RAI
            // file may be the one named.
            EXPECT_EQ(o.err.rfind("crop_io_tests: WILO1990.", 0), 0u) << o.err;
        }
        // Both files go before the next case, or a case without a rain file would find the
        // previous one. The error code form keeps a failed removal from throwing.
        std::error_code ec;
        iotest::fs::remove("WILO1990.WTH", ec);
        iotest::fs::remove("WILO1990.RAI", ec);
    }
}

}  // namespace
