// The bad-input matrix: for each input of rnftest and pluvsum, and each way a hand-made file goes
// wrong, the real program runs in a scratch folder and the row says how the run must end: its exit
// status, what standard error must name (the file and the record), and whether the outputs equal
// those of the clean run. Every row also checks that no input changed (by content), that no
// temporary file is left, and that a table on disk is whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "observed.h"
#include "run.h"

namespace {

using support::event;

using namespace badinput;

// ---------------------------------------------------------------------------------------------
// The clean fixtures

// One hour record of an hourly rain file: rain (inches) in columns 124-129.
std::string hour(int yy, int month, int day, int h, const char* rain) {
    char head[64];
    std::snprintf(head, sizeof head, " %2d %2d %2d %2d", yy, month, day, h);
    char field[64];
    std::snprintf(field, sizeof field, "%6s", rain);
    return std::string(head) + std::string(111, '5') + field + "\n";
}

// rnftest: a small hillslope. The year file of year 61 holds a few storms; every other year only
// its header.
const std::string hill = "h09" + std::string(21, ' ');
std::string year_name(int yy) { return hill + "_" + std::to_string(yy) + ".dat"; }
const std::string year61 = year_name(61);

// A control record: a 13-column label, then the value from column 14.
std::string value_record(const std::string& label, const std::string& value) {
    return label + std::string(13 - label.size(), ' ') + value + "\n";
}

std::string control(const std::string& slope = "slope.tab", const std::string& comp = "comp.tab",
                    const std::string& a = "a.tab") {
    return value_record("soil file", "h09.sol") + value_record("event file", "h09.obs") +
           value_record("slope table", slope) + value_record("comparison", comp) + value_record("a table", a) +
           value_record("hourly files", "h09") + value_record("ia (cm)", " 0.03") + value_record("bd", "  1.4") +
           value_record("dul", "  -1.") + "end\n";
}


Files hillslope() {
    Files f;
    f["infile"] = control();
    f["h09.sol"] = "Fixture soil\nline two\nline three\n20. 40. 20. 1.78 10. 0.\n";
    std::string obs;
    for (int i = 1; i <= 12; ++i) obs += (i == 10 ? std::string(61, ' ') + "runoff" : "header " + std::to_string(i)) + "\n";
    obs += event(1, 81, "25.0", "20.0", "0.0") + event(4, 81, "0.2", "0.1", "0.3") + event(7, 82, "250", "150.5", "170");
    f["h09.obs"] = obs;
    for (int yy = 61; yy <= 90; ++yy) f[year_name(yy)] = "HILL09 Fixture hillslope 09    " + std::to_string(yy) + "\n";
    f[year61] += hour(61, 1, 5, 3, "0.02") + hour(61, 1, 5, 4, "0.00") + hour(61, 1, 9, 17, "10.00") +
                  hour(61, 1, 9, 18, "0.00") + hour(61, 4, 2, 1, "0.02") + hour(61, 4, 2, 2, "0.00") +
                  hour(61, 4, 3, 1, "0.03") + hour(61, 4, 3, 2, "999.99") + hour(61, 5, 1, 1, "0.50") +
                  hour(61, 6, 1, 1, "0.40") + hour(61, 6, 2, 1, "0.80");
    return f;
}

// pluvsum: two days of hours.
Files rain_fixture() {
    std::string r = "HOURLY WS-7 HOURLY RAIN 1998 |98 station 7\n";
    for (int h = 1; h <= 24; ++h) r += hour(98, 3, 14, h, h == 5 ? "0.50" : "0.00");
    for (int h = 1; h <= 24; ++h) r += hour(98, 3, 15, h, h == 24 ? "1.25" : "0.00");
    return {{"rain.txt", r}};
}
const std::string answers = "rain.txt\ndaily.txt\n";

enum class Prog { rnftest, pluvsum };

std::string bin(Prog p) { return p == Prog::rnftest ? RNFTEST_BIN : PLUVSUM_BIN; }
Launch how_to_run(Prog p) {
    Launch r;
    if (p == Prog::rnftest) r.args = {"fixture", "10"};
    else r.stdin_text = answers;
    return r;
}

// The outputs of a clean run: its console and the files it made.
struct Outcome {
    std::string out;
    Files made;
};

Outcome run_clean(Prog p, const Files& files) {
    Scratch s("badinput-clean");
    for (const auto& [name, text] : files) spill(s.work() / name, text);
    const Result r = run(bin(p), s.work(), how_to_run(p));
    EXPECT_EQ(r.status, 0) << r.err;
    Outcome o{r.out, {}};
    for (const auto& [name, text] : listing(s.work()))
        if (files.count(name) == 0) o.made[name] = text;
    return o;
}

// The tables a clean build leaves, for the rows that read them back.
const Files& tables() {
    static const Files t = [] {
        Outcome o = run_clean(Prog::rnftest, hillslope());
        return Files{{"slope.tab", o.made["slope.tab"]}, {"a.tab", o.made["a.tab"]}};
    }();
    return t;
}

Files with_tables() {
    Files f = hillslope();
    for (const auto& [name, text] : tables()) f[name] = text;
    return f;
}

// ---------------------------------------------------------------------------------------------
// The inputs and the faults

struct Input {
    const char* label;
    const char* file;        // the file, or "" for a console answer
    Prog prog;
    bool tables;             // the run starts with both tables in place (they are read back)
    int record, col, width;  // a numeric field of the file (1-based)
    int needed;              // records the run needs: a file cut shorter is an end-of-file report
    int unread;              // a record whose columns past the data are not read
};

const Input control_file{"control", "infile", Prog::rnftest, false, 7, 14, 5, 10, 10};
const Input soil_file{"soil", "h09.sol", Prog::rnftest, false, 4, 5, 3, 4, 1};
const Input year_file{"year", "", Prog::rnftest, false, 2, 124, 6, 1, 2};  // the year file of year 61
const Input obs_file{"obs", "h09.obs", Prog::rnftest, false, 13, 33, 7, 12, 13};
const Input slope_file{"slope", "slope.tab", Prog::rnftest, true, 2, 2, 10, 13, 2};
const Input coef_file{"coef", "a.tab", Prog::rnftest, true, 2, 5, 7, 14, 2};
const Input coef_month{"coefmonth", "a.tab", Prog::rnftest, true, 2, 2, 2, 14, 2};
const Input rain_file{"rain", "rain.txt", Prog::pluvsum, false, 2, 124, 6, 1, 2};
// Integer fields: the hour of an hour record, the month of an observed event.
const Input rain_hour{"rain_hour", "rain.txt", Prog::pluvsum, false, 2, 11, 2, 1, 2};
const Input obs_month{"obs_month", "h09.obs", Prog::rnftest, false, 13, 11, 2, 12, 13};
const Input answer1{"answer1", "", Prog::pluvsum, false, 1, 0, 0, 0, 0};
const Input answer2{"answer2", "", Prog::pluvsum, false, 2, 0, 0, 0, 0};

std::string file_of(const Input& in) { return in.file[0] != '\0' ? in.file : year61; }
bool is_answer(const Input& in) { return &in == &answer1 || &in == &answer2; }

enum class Fault {
    missing,          // the file is not there (an answer: the console ends before it)
    empty,            // an empty file (an answer: an empty line)
    directory,        // a directory of that name
    unreadable,       // no read permission (the run made unprivileged)
    cut,              // only the first `value` records
    field,            // the numeric field replaced by `value` (letters, NUL, garbage, huge, negative)
    shortened,        // the record of the numeric field cut after `value` columns
    crlf,             // every line ends with "\r\n"
    overlong,         // a record of 100000 characters after the data of the record
    too_long,         // the same record longer than the record length limit (1 MiB)
    endless,          // the file is a link to `value`, a device that never ends a record
    answer,           // the answer is `value`
    readonly_folder,  // the outputs go to a folder without write permission (unprivileged)
    output_is,        // rnftest: the comparison table is named `value`
    slope_is,         // rnftest: the runoff-slope table is named `value`
    readonly_output,  // the (first) output file exists without write permission (unprivileged)
};

struct Row {
    std::string name;
    const Input* input;
    Fault fault;
    std::string value;
    int status;
    std::vector<std::string> err_has;  // texts standard error must hold ("" rows: it stays empty)
    bool same_as_clean = false;        // console and outputs as in the clean run
    std::string out_has = {};          // a text standard output must hold
    support::Edges edges = {};         // standard streams closed or sent to a file, a file-size limit
};

// Each record of the text ended by "\r\n".
std::string with_crlf(const std::string& t) {
    std::string r;
    for (char c : t) {
        if (c == '\n') r += '\r';
        r += c;
    }
    return r;
}

std::vector<std::string> records_of(const std::string& t) {
    std::vector<std::string> r;
    std::size_t pos = 0;
    while (pos < t.size()) {
        std::size_t nl = t.find('\n', pos);
        r.push_back(t.substr(pos, nl - pos + 1));
        pos = nl + 1;
    }
    return r;
}

// The rows. Reports name the file and the record: "rnftest: <file>: record <n>, columns a-b: ...".
std::vector<Row> matrix() {
    const std::string nul(1, '\0');
    const std::string garbage = "\xff\xfe\x01";
    const std::string E = "rnftest: ";
    const std::string P = "pluvsum: ";
    const std::string yf = year61;
    const std::string too_long = "the record is longer than 1048576 characters";
    std::vector<Row> rows = {
        // The control file.
        {"control_missing", &control_file, Fault::missing, "", 2, {E + "infile: cannot open: no such file"}},
        {"control_empty", &control_file, Fault::empty, "", 2, {E + "infile: record 1: end of file"}},
        {"control_directory", &control_file, Fault::directory, "", 2, {E + "infile: cannot open: it is a directory"}},
        {"control_unreadable", &control_file, Fault::unreadable, "", 2, {E + "infile: cannot open: Permission denied"}},
        {"control_letters", &control_file, Fault::field, "1x.5 ", 2, {E + "infile: record 7, columns 14-18: cannot read \"1x.5\""}},
        {"control_nul", &control_file, Fault::field, " 0" + nul + "03", 2, {E + "infile: record 7, columns 14-18: cannot read"}},
        {"control_garbage", &control_file, Fault::field, garbage + "  ", 2, {E + "infile: record 7, columns 14-18: cannot read"}},
        {"control_huge", &control_file, Fault::field, " 1E39", 2, {E + "infile: record 7, columns 14-18: the number \"1E39\" is out of range"}},
        // A store larger than every storm keeps no storm: flat tables, every prediction 0.
        {"control_huge_store", &control_file, Fault::field, "99999", 0, {}},
        // A store of -9999 cm adds 9999 cm to every rain: predictions too wide for their field.
        {"control_negative_store", &control_file, Fault::field, "-9999", 0,
         {E + "h09.obs: record 13: the predicted runoff of this event is 14225.8 cm, too wide for its field, shown "
              "as \"*******\" in comp.tab (the first such prediction)\n"}},
        {"control_crlf", &control_file, Fault::crlf, "", 0, {}, true},
        {"control_overlong", &control_file, Fault::overlong, "", 0, {}, true},
        {"control_too_long", &control_file, Fault::too_long, "", 2, {E + "infile: record 10: " + too_long}},
        {"control_endless", &control_file, Fault::endless, "/dev/zero", 2, {E + "infile: record 1: " + too_long}},
        // The soil file.
        {"soil_missing", &soil_file, Fault::missing, "", 2, {E + "h09.sol: cannot open: no such file"}},
        {"soil_empty", &soil_file, Fault::empty, "", 2, {E + "h09.sol: record 1: end of file"}},
        {"soil_directory", &soil_file, Fault::directory, "", 2, {E + "h09.sol: cannot open: it is a directory"}},
        {"soil_unreadable", &soil_file, Fault::unreadable, "", 2, {E + "h09.sol: cannot open: Permission denied"}},
        {"soil_letters", &soil_file, Fault::field, "4x.", 2, {E + "h09.sol: record 4, columns 5-7: cannot read \"4x.\""}},
        {"soil_nul", &soil_file, Fault::field, "4" + nul + ".", 2, {E + "h09.sol: record 4, columns 5-7: cannot read"}},
        {"soil_garbage", &soil_file, Fault::field, garbage, 2, {E + "h09.sol: record 4, columns 5-7: cannot read"}},
        {"soil_huge", &soil_file, Fault::field, "1e39", 2, {E + "h09.sol: record 4", "is out of range"}},
        // A negative sand content makes the estimate of dul a fractional power of a negative ratio:
        // not a number, so the run stops with the "DUL cannot be" line.
        {"soil_negative_sand", &soil_file, Fault::field, "-40", 1, {}, false, " DUL cannot be   NaN"},
        {"soil_crlf", &soil_file, Fault::crlf, "", 0, {}, true},
        {"soil_overlong", &soil_file, Fault::overlong, "", 0, {}, true},
        {"soil_too_long", &soil_file, Fault::too_long, "", 2, {E + "h09.sol: record 1: " + too_long}},
        {"soil_endless", &soil_file, Fault::endless, "/dev/zero", 2, {E + "h09.sol: record 1: " + too_long}},
        // The year file of year 61: a malformed record ends the year's data with a warning (every pass).
        {"year_missing", &year_file, Fault::missing, "", 2, {E + yf + ": cannot open: no such file"}},
        {"year_empty", &year_file, Fault::empty, "", 2, {E + yf + ": record 1: end of file"}},
        {"year_directory", &year_file, Fault::directory, "", 2, {E + yf + ": cannot open: it is a directory"}},
        {"year_unreadable", &year_file, Fault::unreadable, "", 2, {E + yf + ": cannot open: Permission denied"}},
        {"year_letters", &year_file, Fault::field, "  0.0x", 0, {E + yf + ": record 2, columns 124-129: cannot read \"0.0x\""}},
        {"year_nul", &year_file, Fault::field, "  0" + nul + "02", 0, {E + yf + ": record 2, columns 124-129: cannot read"}},
        {"year_garbage", &year_file, Fault::field, "   " + garbage, 0, {E + yf + ": record 2, columns 124-129: cannot read"}},
        {"year_huge", &year_file, Fault::field, "999999", 0, {}},
        // Beyond the largest real once in cm: the regression's sums are not finite, and no table is made.
        {"year_beyond_reals", &year_file, Fault::field, "3.0E38", 1, {}, false, " Error in regression #1 (regress)\n"},
        {"year_negative", &year_file, Fault::field, " -1.00", 0, {}},
        {"year_crlf", &year_file, Fault::crlf, "", 0, {}, true},
        {"year_overlong", &year_file, Fault::overlong, "", 0, {}, true},
        // An hour record past the limit ends the year's data like any malformed record; the header
        // cannot be read at all.
        {"year_too_long", &year_file, Fault::too_long, "", 0, {E + yf + ": record 2: " + too_long + "; the storms of this event file end"}},
        {"year_endless", &year_file, Fault::endless, "/dev/zero", 2, {E + yf + ": record 1: " + too_long}},
        // The observed-event file.
        {"obs_missing", &obs_file, Fault::missing, "", 2, {E + "h09.obs: cannot open: no such file"}},
        {"obs_empty", &obs_file, Fault::empty, "", 2, {E + "h09.obs: record 1: end of file"}},
        {"obs_directory", &obs_file, Fault::directory, "", 2, {E + "h09.obs: cannot open: it is a directory"}},
        {"obs_unreadable", &obs_file, Fault::unreadable, "", 2, {E + "h09.obs: cannot open: Permission denied"}},
        {"obs_letters", &obs_file, Fault::field, "   2x.0", 2, {E + "h09.obs: record 13, columns 33-39: cannot read \"2x.0\""}},
        {"obs_nul", &obs_file, Fault::field, "   2" + nul + ".0", 2, {E + "h09.obs: record 13, columns 33-39: cannot read"}},
        {"obs_garbage", &obs_file, Fault::field, "    " + garbage, 2, {E + "h09.obs: record 13, columns 33-39: cannot read"}},
        {"obs_huge", &obs_file, Fault::field, "   1E39", 2, {E + "h09.obs: record 13, columns 33-39: the number \"1E39\" is out of range"}},
        {"obs_big_rain", &obs_file, Fault::field, "9999999", 0,
         {E + "h09.obs: record 13: the predicted runoff of this event is 736721 cm, too wide for its field, shown as "
              "\"*******\" in comp.tab (the first such prediction)\n" +
          E + "the RMSE is 425345 cm, too wide for its field, shown as \"********\" on the RMSE line\n"}},
        {"obs_negative_rain", &obs_file, Fault::field, "-999999", 0, {}},
        {"obs_crlf", &obs_file, Fault::crlf, "", 0, {}, true},
        {"obs_overlong", &obs_file, Fault::overlong, "", 0, {}, true},
        {"obs_too_long", &obs_file, Fault::too_long, "", 2, {E + "h09.obs: record 13: " + too_long}},
        {"obs_endless", &obs_file, Fault::endless, "/dev/zero", 2, {E + "h09.obs: record 1: " + too_long}},
        // The runoff-slope table, read back.
        {"slope_empty", &slope_file, Fault::empty, "", 2, {E + "slope.tab: record 1: end of file"}},
        {"slope_directory", &slope_file, Fault::directory, "", 2, {E + "slope.tab: cannot open: it is a directory"}},
        {"slope_unreadable", &slope_file, Fault::unreadable, "", 2, {E + "slope.tab: cannot open: Permission denied"}},
        {"slope_letters", &slope_file, Fault::field, "  0.0x0273", 2, {E + "slope.tab: record 2, columns 2-11: cannot read"}},
        {"slope_nul", &slope_file, Fault::field, "  0.0" + nul + "0273", 2, {E + "slope.tab: record 2, columns 2-11: cannot read"}},
        {"slope_garbage", &slope_file, Fault::field, "  " + garbage + "00273", 2, {E + "slope.tab: record 2, columns 2-11: cannot read"}},
        {"slope_huge", &slope_file, Fault::field, "      1E39", 2, {E + "slope.tab: record 2, columns 2-11: the number \"1E39\" is out of range"}},
        {"slope_crlf", &slope_file, Fault::crlf, "", 0, {}, true},
        {"slope_overlong", &slope_file, Fault::overlong, "", 0, {}, true},
        {"slope_too_long", &slope_file, Fault::too_long, "", 2, {E + "slope.tab: record 2: " + too_long}},
        {"slope_endless", &slope_file, Fault::endless, "/dev/full", 2, {E + "slope.tab: record 1: " + too_long}},
        // The coefficient table, read back.
        {"coef_empty", &coef_file, Fault::empty, "", 2, {E + "a.tab: record 1: end of file"}},
        {"coef_directory", &coef_file, Fault::directory, "", 2, {E + "a.tab: cannot open: it is a directory"}},
        {"coef_unreadable", &coef_file, Fault::unreadable, "", 2, {E + "a.tab: cannot open: Permission denied"}},
        {"coef_letters", &coef_file, Fault::field, "-0.0x06", 2, {E + "a.tab: record 2, columns 5-11: cannot read \"-0.0x06\""}},
        {"coef_nul", &coef_file, Fault::field, "-0." + nul + "006", 2, {E + "a.tab: record 2, columns 5-11: cannot read"}},
        {"coef_garbage", &coef_file, Fault::field, " " + garbage + "006", 2, {E + "a.tab: record 2, columns 5-11: cannot read"}},
        {"coef_huge", &coef_file, Fault::field, "   1E39", 2, {E + "a.tab: record 2, columns 5-11: the number \"1E39\" is out of range"}},
        {"coef_negative", &coef_file, Fault::field, "-999999", 0, {}},
        // exp(9 x 10 - 0.3) x 2.47 cm is beyond the largest real: the prediction is Inf, and so is the RMSE.
        {"coef_overflowing_prediction", &coef_file, Fault::field, " 9.0000", 0,
         {E + "h09.obs: record 13: the predicted runoff of this event is beyond the largest real, shown as \"Inf\" in "
              "comp.tab (the first such prediction)\n" +
          E + "the RMSE is beyond the largest real, shown as \"Inf\" on the RMSE line\n"}},
        {"coef_crlf", &coef_file, Fault::crlf, "", 0, {}, true},
        // A table the program wrote never holds a blank number or a record too short for its fields.
        {"slope_blank", &slope_file, Fault::field, std::string(10, ' '), 2,
         {E + "slope.tab: record 2, columns 2-11: the number field is blank; the runoff-slope table is damaged: "
              "remove slope.tab to rebuild it"}},
        {"slope_short_record", &slope_file, Fault::shortened, "60", 2,
         {E + "slope.tab: record 2: the record ends at column 60, inside its field in columns 57-66; "
              "the runoff-slope table is damaged: remove slope.tab to rebuild it"}},
        {"slope_empty_record", &slope_file, Fault::shortened, "0", 2, {E + "slope.tab: record 2: the record is empty"}},
        {"coef_blank", &coef_file, Fault::field, std::string(7, ' '), 2,
         {E + "a.tab: record 2, columns 5-11: the number field is blank; the coefficient "
              "table is damaged: remove a.tab to rebuild it"}},
        // A record cut after the month ends before the field that a blank one would fill.
        {"coef_cut_after_month", &coef_file, Fault::shortened, "3", 2,
         {E + "a.tab: record 2: the record ends at column 3, before its field in columns 5-11"}},
        {"coef_short_record", &coef_file, Fault::shortened, "8", 2,
         {E + "a.tab: record 2: the record ends at column 8, inside its field in columns 5-11"}},
        {"coefmonth_blank", &coef_month, Fault::field, "  ", 2, {E + "a.tab: record 2, columns 2-3: the number field is blank"}},
        // Month numbers out of their place are read as they stand, with a warning.
        {"coefmonth_outside", &coef_month, Fault::field, "13", 0,
         {E + "a.tab: record 2, columns 2-3: month 13 where month 1 belongs"}, true},
        {"coefmonth_order", &coef_month, Fault::field, " 2", 0,
         {E + "a.tab: record 2, columns 2-3: month 2 where month 1 belongs"}, true},
        {"coef_overlong", &coef_file, Fault::overlong, "", 0, {}, true},
        {"coef_too_long", &coef_file, Fault::too_long, "", 2, {E + "a.tab: record 2: " + too_long}},
        {"coef_endless", &coef_file, Fault::endless, "/dev/zero", 2, {E + "a.tab: record 1: " + too_long}},
        // rnftest's outputs.
        {"tables_in_readonly_folder", &control_file, Fault::readonly_folder, "", 2, {E + "ro/slope.tab: cannot open: Permission denied"}},
        {"comparison_readonly", &control_file, Fault::readonly_output, "", 2, {E + "comp.tab: cannot write: Permission denied\n"}},
        {"comparison_is_control", &control_file, Fault::output_is, "infile", 2, {E + "infile: refused as the comparison table"}},
        {"comparison_is_soil", &control_file, Fault::output_is, "h09.sol", 2, {E + "h09.sol: refused as the comparison table"}},
        {"comparison_is_obs", &control_file, Fault::output_is, "./h09.obs", 2, {E + "./h09.obs: refused as the comparison table"}},
        // A table named like an input is refused before it is read back or built.
        {"slope_is_obs", &control_file, Fault::slope_is, "h09.obs", 2,
         {E + "h09.obs: refused as the runoff-slope table: it names the observed-event file h09.obs of this run\n"}},
        // The rain file of pluvsum: a malformed record ends the conversion there, with a warning.
        {"rain_missing", &rain_file, Fault::missing, "", 2, {P + "rain.txt: cannot open: no such file"}},
        {"rain_empty", &rain_file, Fault::empty, "", 2, {P + "rain.txt: record 1: end of file"}},
        {"rain_directory", &rain_file, Fault::directory, "", 2, {P + "rain.txt: cannot open: it is a directory"}},
        {"rain_unreadable", &rain_file, Fault::unreadable, "", 2, {P + "rain.txt: cannot open: Permission denied"}},
        {"rain_letters", &rain_file, Fault::field, "  0.0x", 0, {P + "rain.txt: record 2, columns 124-129: cannot read \"0.0x\""}},
        {"rain_nul", &rain_file, Fault::field, "  0" + nul + "00", 0, {P + "rain.txt: record 2, columns 124-129: cannot read"}},
        {"rain_garbage", &rain_file, Fault::field, "   " + garbage, 0, {P + "rain.txt: record 2, columns 124-129: cannot read"}},
        {"rain_huge", &rain_file, Fault::field, "999999", 0, {}},
        {"rain_negative", &rain_file, Fault::field, " -9.99", 0, {}},
        {"rain_crlf", &rain_file, Fault::crlf, "", 0, {}, true},
        // A number's exponent needs its letter, and a sign alone is no integer.
        {"rain_exponent_without_letter", &rain_file, Fault::field, " 1.5+3", 0, {P + "rain.txt: record 2, columns 124-129: cannot read \"1.5+3\""}},
        {"rain_exponent_letter", &rain_file, Fault::field, "1.5d-2", 0, {}},
        {"rain_hour_lone_sign", &rain_hour, Fault::field, " -", 0, {P + "rain.txt: record 2, columns 11-12: cannot read \"-\""}},
        {"obs_month_lone_sign", &obs_month, Fault::field, "+ ", 2, {E + "h09.obs: record 13, columns 11-12: cannot read \"+\""}},
        {"rain_overlong", &rain_file, Fault::overlong, "", 0, {}, true},
        {"rain_too_long", &rain_file, Fault::too_long, "", 0, {P + "rain.txt: record 2: " + too_long + "; the conversion ends"}},
        {"rain_endless", &rain_file, Fault::endless, "/dev/zero", 2, {P + "rain.txt: record 1: " + too_long}},
        // The two answers of pluvsum.
        {"answer1_missing", &answer1, Fault::missing, "", 2, {P + "console input: record 1: end of file"}},
        {"answer1_blank", &answer1, Fault::empty, "", 2, {P + "console input: record 1: the rain file name is blank"}},
        {"answer1_directory", &answer1, Fault::answer, "adir", 2, {P + "adir: cannot open: it is a directory"}},
        {"answer1_nul", &answer1, Fault::answer, "rain" + nul + ".txt", 2,
         {P + "console input: record 1: the rain file name \"rain\\0.txt\" holds a NUL byte\n"}},
        {"answer1_crlf", &answer1, Fault::crlf, "", 0, {}, true},
        {"answer1_overlong", &answer1, Fault::answer, "rain.txt" + std::string(34, ' ') + std::string(100, 'x'), 2,
         {P + "console input: record 1: the rain file name is longer than 42 characters (142 given)\n"}},
        {"answer1_blanks_past_42", &answer1, Fault::answer, "rain.txt" + std::string(100, ' '), 0, {}, true},
        {"answer2_missing", &answer2, Fault::missing, "", 2, {P + "console input: record 2: end of file"}},
        {"answer2_blank", &answer2, Fault::empty, "", 2, {P + "console input: record 2: the output file name is blank"}},
        {"answer2_directory", &answer2, Fault::answer, "adir", 2, {P + "adir: cannot open: it is a directory"}},
        {"answer2_crlf", &answer2, Fault::crlf, "", 0, {}, true},
        {"answer2_is_rain_file", &answer2, Fault::answer, "rain.txt", 2, {P + "rain.txt: the output file is the rain file"}},
        {"answer2_is_rain_file_spelt_otherwise", &answer2, Fault::answer, "./rain.txt", 2, {P + "./rain.txt: the output file is the rain file"}},
        {"answer2_in_readonly_folder", &answer2, Fault::readonly_folder, "", 2, {P + "ro/daily.txt: cannot open: Permission denied"}},
        {"answer2_readonly_file", &answer2, Fault::readonly_output, "", 2, {P + "daily.txt: cannot write: Permission denied\n"}},
        // A closed standard stream: the first file opened must not take its descriptor, or console
        // records and reports would be written into an input.
        {"soil_letters_stderr_closed", &soil_file, Fault::field, "4x.", 2, {}, false, "", {.closed = {2}}},
        {"control_letters_stdout_closed", &control_file, Fault::field, "1x.5 ", 2,
         {E + "infile: record 7, columns 14-18: cannot read \"1x.5\""}, false, "", {.closed = {1}}},
        {"control_crlf_stdin_closed", &control_file, Fault::crlf, "", 0, {}, true, "", {.closed = {0}}},
        {"rain_garbage_stderr_closed", &rain_file, Fault::field, "   " + garbage, 0, {}, false, "", {.closed = {2}}},
        {"rain_crlf_stdout_closed", &rain_file, Fault::crlf, "", 0, {}, false, "", {.closed = {1}}},
        {"answers_stdin_closed", &answer1, Fault::crlf, "", 2, {P + "console input: record 1: end of file"}, false, "",
         {.closed = {0}}},
        // A standard stream written to a file of the run: refused before anything is written to it; a
        // standard error that is the file does not get the report either.
        {"stdout_is_control", &control_file, Fault::crlf, "", 2,
         {E + "infile: refused: standard output is written to this file\n"}, false, "", {.appended = {{1, "infile"}}}},
        {"stderr_is_soil", &soil_file, Fault::crlf, "", 2, {}, false, "", {.appended = {{2, "h09.sol"}}}},
        {"stdout_is_comparison", &control_file, Fault::output_is, "comp.tab", 2,
         {E + "comp.tab: refused: standard output is written to this file\n"}, false, "", {.appended = {{1, "comp.tab"}}}},
        {"stdout_is_daily_file", &answer2, Fault::crlf, "", 2,
         {P + "daily.txt: refused: standard output is written to this file\n"}, false, "", {.appended = {{1, "daily.txt"}}}},
        // Outputs that cannot take their records: exit 2 with the file and the record, and no closing record.
        {"comparison_is_dev_full", &control_file, Fault::output_is, "/dev/full", 2,
         {E + "/dev/full: record 1: cannot write: No space left on device\n"}},
        {"daily_is_dev_full", &answer2, Fault::answer, "/dev/full", 2,
         {P + "/dev/full: record 1: cannot write: No space left on device\n"}},
        {"daily_is_dev_null", &answer2, Fault::answer, "/dev/null", 0, {}},
        {"tables_over_file_size_limit", &control_file, Fault::crlf, "", 2,
         {E + "slope.tab: record 10: cannot write: File too large\n"}, false, "",
         {.file_size_limit = 1000, .ignore_file_size_signal = true}},
        {"tables_over_file_size_limit_signalled", &control_file, Fault::crlf, "", 128 + SIGXFSZ, {}, false, "",
         {.file_size_limit = 1000}},
    };
    // Cut short after each record: the records a run needs end in an end-of-file report naming the
    // first missing record; a file cut after them is a shorter file.
    for (const Input* in : {&control_file, &soil_file, &year_file, &obs_file, &slope_file, &coef_file, &rain_file}) {
        const Files start = in->tables ? with_tables() : in->prog == Prog::pluvsum ? rain_fixture() : hillslope();
        const std::size_t n = records_of(start.at(file_of(*in))).size();
        for (std::size_t k = 1; k < n; ++k) {
            Row r{"", in, Fault::cut, std::to_string(k), 0, {}};
            r.name = std::string(in->label) + "_cut_after_" + std::to_string(k);
            if (in == &obs_file && static_cast<int>(k) == in->needed) {
                r.err_has = {E + "h09.obs: no event records follow the 12 header records: the RMSE of 0 event-plots "
                                 "is not a number\n"};
            }
            if (static_cast<int>(k) < in->needed) {
                r.status = 2;
                const std::string head = in->prog == Prog::rnftest ? E : P;
                r.err_has = {head + file_of(*in) + ": record " + std::to_string(k + 1) + ": end of file"};
            }
            rows.push_back(r);
        }
    }
    return rows;
}

// ---------------------------------------------------------------------------------------------
// Running a row

// The row's folder: the clean files with the fault applied. Returns the run to make.
Launch prepare(const Row& row, Files& files, Scratch& s) {
    const Input& in = *row.input;
    files = in.tables ? with_tables() : in.prog == Prog::pluvsum ? rain_fixture() : hillslope();
    Launch how = how_to_run(in.prog);
    how.edges = row.edges;
    const std::string name = is_answer(in) ? std::string() : file_of(in);
    std::vector<std::string> lines = {"rain.txt", "daily.txt"};
    const std::size_t answer = &in == &answer1 ? 0 : 1;
    std::vector<std::string> dirs, readonly_dirs, readonly_files, links;
    switch (row.fault) {
    case Fault::missing:
        if (is_answer(in)) lines.resize(answer);
        else files.erase(name);
        break;
    case Fault::empty:
        if (is_answer(in)) lines[answer] = "";
        else files[name] = "";
        break;
    case Fault::directory:
        files.erase(name);
        dirs.push_back(name);
        break;
    case Fault::unreadable:
        how.unprivileged = true;
        break;
    case Fault::cut: {
        const std::vector<std::string> recs = records_of(files[name]);
        std::string t;
        for (std::size_t k = 0; k < std::stoul(row.value); ++k) t += recs[k];
        files[name] = t;
        break;
    }
    case Fault::field: {
        std::vector<std::string> recs = records_of(files[name]);
        std::string& r = recs[static_cast<std::size_t>(in.record - 1)];
        r.replace(static_cast<std::size_t>(in.col - 1), static_cast<std::size_t>(in.width), row.value);
        std::string t;
        for (const std::string& x : recs) t += x;
        files[name] = t;
        break;
    }
    case Fault::shortened: {
        std::vector<std::string> recs = records_of(files[name]);
        std::string& r = recs[static_cast<std::size_t>(in.record - 1)];
        r = r.substr(0, std::stoul(row.value)) + "\n";
        std::string t;
        for (const std::string& x : recs) t += x;
        files[name] = t;
        break;
    }
    case Fault::crlf:
        if (!is_answer(in)) files[name] = with_crlf(files[name]);
        break;
    case Fault::overlong:
    case Fault::too_long: {
        // A record gets more characters past the columns the run reads: many, or one more than the
        // record length limit allows.
        std::vector<std::string> recs = records_of(files[name]);
        std::string& r = recs[static_cast<std::size_t>(in.unread - 1)];
        r.insert(r.size() - 1, std::string(row.fault == Fault::overlong ? 100000 : (std::size_t(1) << 20) + 1, 'z'));
        std::string t;
        for (const std::string& x : recs) t += x;
        files[name] = t;
        break;
    }
    case Fault::endless:
        files.erase(name);
        links.push_back(name);
        break;
    case Fault::answer:
        lines[answer] = row.value;
        if (row.value == "adir") dirs.push_back("adir");
        break;
    case Fault::readonly_folder:
        how.unprivileged = true;
        readonly_dirs.push_back("ro");
        if (in.prog == Prog::rnftest) files["infile"] = control("ro/slope.tab", "ro/comp.tab", "ro/a.tab");
        else lines[1] = "ro/daily.txt";
        break;
    case Fault::output_is:
        files["infile"] = control("slope.tab", row.value);
        break;
    case Fault::slope_is:
        files["infile"] = control(row.value);
        break;
    case Fault::readonly_output:
        how.unprivileged = true;
        if (in.prog == Prog::rnftest) {
            files = with_tables();
            files["comp.tab"] = "an older comparison table\n";
            readonly_files.push_back("comp.tab");
        } else {
            files["daily.txt"] = "an older daily file\n";
            readonly_files.push_back("daily.txt");
        }
        break;
    }
    if (in.prog == Prog::pluvsum) {
        std::string answers_text;
        for (std::size_t k = 0; k < lines.size(); ++k)
            answers_text += lines[k] + (row.fault == Fault::crlf && k == answer ? "\r\n" : "\n");
        how.stdin_text = answers_text;
    }
    for (const auto& [n, text] : files) spill(s.work() / n, text);
    support::stamp_in_order({s.work() / "slope.tab", s.work() / "a.tab"});
    for (const std::string& d : dirs) fs::create_directories(s.work() / d);
    for (const std::string& l : links) fs::create_symlink(row.value, s.work() / l);
    for (const std::string& d : readonly_dirs) fs::create_directories(s.work() / d);
    if (how.unprivileged) give_to_nobody(s.base());
    for (const std::string& d : readonly_dirs) fs::permissions(s.work() / d, fs::perms(0555));
    for (const std::string& f : readonly_files) fs::permissions(s.work() / f, fs::perms(0444));
    if (row.fault == Fault::unreadable) fs::permissions(s.work() / name, fs::perms::none);
    return how;
}

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

class Matrix : public testing::TestWithParam<Row> {};

TEST_P(Matrix, EndsAsTheRowSays) {
    const Row& row = GetParam();
    const Input& in = *row.input;
    if (row.fault == Fault::unreadable || row.fault == Fault::readonly_folder || row.fault == Fault::readonly_output) {
        const std::string why_not = support::why_not_unprivileged(bin(in.prog));
        if (!why_not.empty()) GTEST_SKIP() << why_not;
    }
    Scratch s("badinput");
    Files files;
    const Launch how = prepare(row, files, s);
    const Files before = listing(s.work());
    const Result r = run(bin(in.prog), s.work(), how);
    const Files after = listing(s.work());

    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, row.status) << r.err;
    for (const std::string& e : row.err_has) EXPECT_NE(r.err.find(e), std::string::npos) << "wanted: " << e << "\ngot: " << r.err;
    if (row.err_has.empty()) {
        EXPECT_EQ(r.err, "");
    }
    // Every report is a line of its own that names the program.
    const std::string program = in.prog == Prog::rnftest ? "rnftest: " : "pluvsum: ";
    for (std::size_t pos = 0; pos < r.err.size();) {
        EXPECT_EQ(r.err.compare(pos, program.size(), program), 0) << r.err;
        const std::size_t nl = r.err.find('\n', pos);
        pos = nl == std::string::npos ? r.err.size() : nl + 1;
    }

    // No input changed (the folder's files before the run, by content).
    for (const auto& [name, text] : before) {
        ASSERT_EQ(after.count(name), 1u) << name << " is gone";
        EXPECT_EQ(hash(after.at(name)), hash(text)) << name << " was changed";
    }
    // No temporary left, and a table made by the run is whole.
    for (const auto& [name, text] : after) {
        if (before.count(name) != 0) continue;
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << "left behind: " << name;
        const std::size_t lines = std::count(text.begin(), text.end(), '\n');
        if (name.ends_with("slope.tab")) {
            EXPECT_EQ(lines, 13u) << "a partial runoff-slope table";
        }
        if (name.ends_with("a.tab")) {
            EXPECT_EQ(lines, 14u) << "a partial coefficient table";
        }
    }
    EXPECT_NE(r.out.find(row.out_has), std::string::npos) << r.out;
    const bool console_elsewhere =
        std::count(row.edges.closed.begin(), row.edges.closed.end(), 1) != 0 || row.edges.appended.count(1) != 0;
    if (r.status == 0 && !console_elsewhere) {
        EXPECT_TRUE(r.out.ends_with(in.prog == Prog::rnftest ? " Program ended normally \n" : "  Program ended\n"));
    }
    // A run that fails never shows its closing record.
    if (r.status != 0) {
        EXPECT_EQ(r.out.find("Program ended"), std::string::npos) << r.out;
    }

    if (row.same_as_clean) {
        static const Outcome build = run_clean(Prog::rnftest, hillslope());
        static const Outcome readback = run_clean(Prog::rnftest, with_tables());
        static const Outcome pluvsum = run_clean(Prog::pluvsum, rain_fixture());
        const Outcome& clean = in.prog == Prog::pluvsum ? pluvsum : in.tables ? readback : build;
        EXPECT_EQ(r.out, clean.out);
        for (const auto& [name, text] : clean.made) {
            ASSERT_EQ(after.count(name), 1u) << name << " was not made";
            EXPECT_EQ(after.at(name), text) << name << " differs from the clean run's";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BadInput, Matrix, testing::ValuesIn(matrix()),
                         [](const testing::TestParamInfo<Row>& i) { return i.param.name; });

}  // namespace
