// End-to-end cases: the real rnftest runs in a scratch folder on small input files written for the
// case, and its whole console output, error output, exit status and files are compared.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "observed.h"
#include "program.h"

namespace fs = std::filesystem;

namespace {

using support::event;
using support::obs_header;

using Files = std::map<std::string, std::string>;

using support::Result;
using support::slurp;

// Runs rnftest in dir with the arguments.
Result run_rnftest(const fs::path& dir, const std::vector<std::string>& args) {
    return support::run_program(RNFTEST_BIN, dir, args);
}

// ---- The fixture: a small hillslope whose tables can be followed by hand. ----

// The storms: year 63 holds, in January, a 0.02 inch hour that gives next to no runoff and a 10 inch
// hour whose runoff is the rain less the final infiltration over the hour (Ks / 72 cm) less the store
// (0.03 cm), so that the slope of pass i is close to (25.4 - Ks / 72 - 0.03) / (25.4 - 0.0508); in
// April a 0.02 and a 0.03 inch storm that overflow the store at Ks 1 only (a slope in pass 1, -99
// after it, so a = 0); in May a single storm (no slope). Year 77 holds a storm of 0.01 inch in
// March, below the store and dropped. Every other year holds only its header.
std::string hour_line(int yy, int month, int day, int hour, const char* rain) {
    char head[16];
    std::snprintf(head, sizeof head, " %2d %2d %2d %2d", yy, month, day, hour);
    char field[8];
    std::snprintf(field, sizeof field, "%6s", rain);
    return std::string(head) + std::string(111, '5') + field + "\n";
}
std::string year_header(int yy) {
    char h[64];
    std::snprintf(h, sizeof h, "HILL09 Fixture hillslope 09    %2d\n", yy);
    return h;
}
// The hill base is "ev/h09" and 18 blanks: the blanks stay in the names.
std::string year_file(int yy) { return "ev/h09" + std::string(18, ' ') + "_" + std::to_string(yy) + ".dat"; }

// The control file; each value is the text from column 14 on.
std::string control(const std::string& soil = "h09.sol", const std::string& obs = "h09.obs",
                    const std::string& slope = "slope.tab", const std::string& comp = "comp.tab",
                    const std::string& a = "a.tab", const std::string& ia = " 0.03", const std::string& bd = "  1.4",
                    const std::string& dul = "  -1.") {
    return "soil file    " + soil + "\nevent file   " + obs + "\nslope table  " + slope + "\ncomparison   " +
           comp + "\na table      " + a + "\nhourly files ev/h09\nia (cm)      " + ia + "\nbd           " + bd +
           "\ndul          " + dul + "\nend\n";
}
std::string soil(const std::string& values = "20. 40. 20. 1.78 10. 0.") {
    return "Fixture soil\nline two\nline three\n" + values + "\n";
}

Files hillslope() {
    Files f;
    f["infile"] = control();
    f["h09.sol"] = soil();
    f["h09.obs"] = obs_header(true) + event(1, 81, "25.0", "20.0", "0.0") + event(4, 81, "0.2", "0.1", "0.3") +
                   "      \n" + event(7, 82, "250", "150.5", "170");
    for (int yy = 61; yy <= 90; ++yy) f[year_file(yy)] = year_header(yy);
    f[year_file(63)] += hour_line(63, 1, 5, 3, "0.02") + hour_line(63, 1, 5, 4, "0.00") +
                         hour_line(63, 1, 9, 17, "10.00") + hour_line(63, 1, 9, 18, "0.00") +
                         hour_line(63, 4, 2, 1, "0.02") + hour_line(63, 4, 2, 2, "0.00") +
                         hour_line(63, 4, 3, 1, "0.03") + hour_line(63, 4, 3, 2, "999.99") +
                         hour_line(63, 5, 1, 1, "0.50");
    f[year_file(77)] += hour_line(77, 3, 1, 1, "0.01");
    return f;
}

// The console records of a run up to the soil water limit.
std::string banner(const std::string& runname) {
    return " Test new runoff curve model with WEPP hillslope data\n"
           " Field team, 3 March 1997\n"
           "\n"
           " Do you want to compare the model with real runoff event data? \n"
           "\n"
           " Processing " + runname + std::string(40 - runname.size(), ' ') + "\n";
}
const std::string ksmacro_line = " *** KSMACRO IS COMMAND LINE ARGUMENT***\n";
std::string ks_lines() {
    std::string s;
    for (int ks = 1; ks <= 46; ks += 5) {
        char l[32];
        std::snprintf(l, sizeof l, "\n Ks = %3d\n", ks);
        s += l;
    }
    return s;
}

// The tables of the fixture (both built by the run).
const std::string slope_table =
    "     Ks=001     Ks=006     Ks=011     Ks=016     Ks=021     Ks=026     Ks=031     Ks=036     Ks=041     Ks=046\n"
    "   0.000273  -0.002470  -0.005220  -0.007978  -0.010743  -0.013516  -0.016297  -0.019085  -0.021881  -0.024685\n"
    " -99.000000 -99.000000 -99.000000 -99.000000 -99.000000 -99.000000 -99.000000 -99.000000 -99.000000 -99.000000\n"
    " -99.000000 -99.000000 -99.000000 -99.000000 -99.000000 -99.000000 -99.000000 -99.000000 -99.000000 -99.000000\n"
    "   0.118446 -99.000000 -99.000000 -99.000000 -99.000000 -99.000000 -99.000000 -99.000000 -99.000000 -99.000000\n"
    " -99.000000 -99.000000 -99.000000 -99.000000 -99.000000 -99.000000 -99.000000 -99.000000 -99.000000 -99.000000\n"
    " -99.000000 -99.000000 -99.000000 -99.000000 -99.000000 -99.000000 -99.000000 -99.000000 -99.000000 -99.000000\n"
    " -99.000000 -99.000000 -99.000000 -99.000000 -99.000000 -99.000000 -99.000000 -99.000000 -99.000000 -99.000000\n"
    " -99.000000 -99.000000 -99.000000 -99.000000 -99.000000 -99.000000 -99.000000 -99.000000 -99.000000 -99.000000\n"
    " -99.000000 -99.000000 -99.000000 -99.000000 -99.000000 -99.000000 -99.000000 -99.000000 -99.000000 -99.000000\n"
    " -99.000000 -99.000000 -99.000000 -99.000000 -99.000000 -99.000000 -99.000000 -99.000000 -99.000000 -99.000000\n"
    " -99.000000 -99.000000 -99.000000 -99.000000 -99.000000 -99.000000 -99.000000 -99.000000 -99.000000 -99.000000\n"
    " -99.000000 -99.000000 -99.000000 -99.000000 -99.000000 -99.000000 -99.000000 -99.000000 -99.000000 -99.000000\n";

std::string coef_table(const std::string& runname) {
    std::string s = runname + std::string(40 - runname.size(), ' ') + "\n  1 -0.0006\n";
    for (int m = 2; m <= 12; ++m) s += (m < 10 ? "  " : " ") + std::to_string(m) + "  0.0000\n";
    return s + "\n";
}

class Rnftest : public testing::Test {
protected:
    support::ScratchFolder folder_{"rnftest_e2e"};
    const fs::path dir_ = folder_.path();

    // Writes the files; tables among them come out newer than the inputs, as a run leaves them.
    void write(const Files& files) {
        folder_.write(files);
        support::stamp_in_order({dir_ / "slope.tab", dir_ / "a.tab"});
    }
    Result run(const std::vector<std::string>& args = {"fixture", "10"}) { return run_rnftest(dir_, args); }
    std::string file(const std::string& name) const { return folder_.file(name); }
    bool has(const std::string& name) const { return folder_.has(name); }
    // The names of the files in the scratch folder (outside the folder of the year files).
    std::set<std::string> listing() const { return folder_.names(); }
};

const std::set<std::string> inputs_only = {"infile", "h09.sol", "h09.obs", "ev"};
std::set<std::string> with(std::set<std::string> s, std::initializer_list<const char*> more) {
    for (const char* m : more) s.insert(m);
    return s;
}

// ---- The four combinations of table files present and absent. ----

TEST_F(Rnftest, BuildsBothTablesThenReadsThemBack) {
    write(hillslope());
    const Result first = run({"fixture", "10"});
    EXPECT_EQ(first.err, "");
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(first.out, banner("fixture") + " dul = 0.246\n" + ksmacro_line + ks_lines() +
                             " There is second plot\n"
                             " RMSE =     1.71 based on     6 event-plots\n"
                             " Program ended normally \n");
    EXPECT_EQ(file("slope.tab"), slope_table);
    EXPECT_EQ(file("a.tab"), coef_table("fixture"));
    // January: exp(-0.0006 x 10 - 0.3) x (2.5 - 0.03); April: rain below the store; July: 250 mm at
    // a = 0, exp(-0.3) x 24.97.
    const std::string comparison = "    year    rain  pr_rnf obsrnf1 obsrnf2\n"
                                   "      81    2.50    1.82    2.00    0.00\n"
                                   "      81    0.02    0.00    0.01    0.03\n"
                                   "      82   25.00   18.50   15.05   17.00\n";
    EXPECT_EQ(file("comp.tab"), comparison);
    EXPECT_EQ(listing(), with(inputs_only, {"slope.tab", "a.tab", "comp.tab"}));

    // The second run reads both tables and builds nothing; the tables stay as they are.
    const Result again = run({"other run", "10"});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.err, "");
    EXPECT_EQ(again.out, banner("other run") + " dul = 0.246\n" + ksmacro_line +
                             " *** READING runoff_slope FROM EXISTING FILE ***\n"
                             " *** READING a FROM EXISTING FILE ***\n"
                             " There is second plot\n"
                             " RMSE =     1.71 based on     6 event-plots\n"
                             " Program ended normally \n");
    EXPECT_EQ(file("slope.tab"), slope_table);
    EXPECT_EQ(file("a.tab"), coef_table("fixture"));
    EXPECT_EQ(file("comp.tab"), comparison);
}

TEST_F(Rnftest, FitsCoefficientsFromAnExistingSlopeTable) {
    // Month 1 falls by 0.05 per Ks up to pass 6 and has no slope in pass 7; month 2 falls by 0.02 on
    // all passes; month 3 lacks pass 1; month 4 has pass 1 only; the rest have none.
    Files f = hillslope();
    std::string t = "header record, not read\n";
    const int ks[10] = {1, 6, 11, 16, 21, 26, 31, 36, 41, 46};
    auto row = [&](auto value) {
        std::string r;
        for (int i = 0; i < 10; ++i) {
            char v[16];
            std::snprintf(v, sizeof v, " %10.6f", value(i, ks[i]));
            r += v;
        }
        return r + "\n";
    };
    t += row([](int i, int k) { return i == 6 ? -99.0 : (i > 6 ? 3.0 : 1.0 - 0.05 * k); });
    t += row([](int, int k) { return -0.5 - 0.02 * k; });
    t += row([](int i, int k) { return i == 0 ? -99.0 : -0.1 * k; });
    t += row([](int i, int) { return i == 0 ? -1.0 : -99.0; });
    t += row([](int, int k) { return -0.00001 * k; });  // a rounds to zero and keeps its sign
    for (int m = 6; m <= 12; ++m) t += row([](int, int) { return -99.0; });
    f["slope.tab"] = t;
    write(f);
    const Result r = run({"refit", "0"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, banner("refit") + " dul = 0.246\n" + ksmacro_line +
                         " *** READING runoff_slope FROM EXISTING FILE ***\n"
                         " There is second plot\n"
                         " RMSE =     1.71 based on     6 event-plots\n"
                         " Program ended normally \n");
    std::string a = "refit" + std::string(35, ' ') + "\n  1 -0.0500\n  2 -0.0200\n  3  0.0000\n  4  0.0000\n  5 -0.0000\n";
    for (int m = 6; m <= 9; ++m) a += "  " + std::to_string(m) + "  0.0000\n";
    a += " 10  0.0000\n 11  0.0000\n 12  0.0000\n\n";
    EXPECT_EQ(file("a.tab"), a);
    EXPECT_EQ(file("slope.tab"), t);
}

TEST_F(Rnftest, BuildsTheSlopeTableButKeepsAnExistingCoefficientTable) {
    // The month column of the coefficient file is not used: the coefficients go in record order, and a
    // warning names the first month out of its place.
    Files f = hillslope();
    std::string a = "an older run\n 12  0.0500\n";
    for (int m = 1; m <= 11; ++m) a += (m < 10 ? "  " : " ") + std::to_string(m) + "  0.0000\n";
    a += "\n";
    f["a.tab"] = a;
    write(f);
    const Result r = run({"keep a", "10"});
    EXPECT_EQ(r.status, 0);
    // The months out of place are named, and coefficients read back beside a runoff-slope table just
    // built may not belong to it.
    EXPECT_EQ(r.err, "rnftest: a.tab: record 2, columns 2-3: month 12 where month 1 belongs; the coefficients are "
                     "taken in record order (records 2 to 13 for months 1 to 12)\n"
                     "rnftest: a.tab: this calibration table is older than slope.tab, so it may not match the "
                     "run's inputs; remove both tables, slope.tab and a.tab, to rebuild them\n");
    EXPECT_EQ(r.out, banner("keep a") + " dul = 0.246\n" + ksmacro_line + ks_lines() +
                         " *** READING a FROM EXISTING FILE ***\n"
                         " There is second plot\n"
                         " RMSE =     2.01 based on     6 event-plots\n"
                         " Program ended normally \n");
    EXPECT_EQ(file("slope.tab"), slope_table);
    EXPECT_EQ(file("a.tab"), a);
    // January at a = 0.05 and Ks 10: exp(0.2) x 2.47 = 3.02.
    EXPECT_EQ(file("comp.tab"), "    year    rain  pr_rnf obsrnf1 obsrnf2\n"
                                "      81    2.50    3.02    2.00    0.00\n"
                                "      81    0.02    0.00    0.01    0.03\n"
                                "      82   25.00   18.50   15.05   17.00\n");
}

// A table read back that is older than a file it is built from (the control file, the soil file, an
// year file; for the coefficients also the runoff-slope table) is named with the newer file, to the
// nanosecond; the run goes on with the tables as they are.
TEST_F(Rnftest, NamesATableReadBackThatIsOlderThanItsInputs) {
    write(hillslope());
    ASSERT_EQ(run().status, 0);
    const std::string comparison = file("comp.tab");
    auto stale = [](const std::string& table, const std::string& newer) {
        return "rnftest: " + table + ": this calibration table is older than " + newer +
               ", so it may not match the run's inputs; remove both tables, slope.tab and a.tab, to rebuild them\n";
    };
    using std::chrono::nanoseconds;
    const fs::file_time_type slopes_built = fs::file_time_type::clock::now() - std::chrono::hours(1);
    const fs::file_time_type coefs_built = slopes_built + std::chrono::seconds(1);
    struct Case {
        const char* what;
        std::string file;   // the file given another time
        fs::file_time_type when;
        std::string err;
    };
    const Case cases[] = {
        {"every input older", "", {}, ""},
        {"control file", "infile", coefs_built + nanoseconds(1), stale("slope.tab", "infile") + stale("a.tab", "infile")},
        {"soil file", "h09.sol", coefs_built + nanoseconds(1), stale("slope.tab", "h09.sol") + stale("a.tab", "h09.sol")},
        {"year file", year_file(77), coefs_built + nanoseconds(1),
         stale("slope.tab", year_file(77)) + stale("a.tab", year_file(77))},
        {"control file between the tables", "infile", slopes_built + nanoseconds(1), stale("slope.tab", "infile")},
        {"the same nanosecond", "infile", slopes_built, ""},
        {"observed events are not built in", "h09.obs", coefs_built + std::chrono::hours(2), ""},
        {"slopes newer than the coefficients", "slope.tab", coefs_built + nanoseconds(1), stale("a.tab", "slope.tab")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& [name, text] : hillslope()) fs::last_write_time(dir_ / name, slopes_built - std::chrono::seconds(1));
        fs::last_write_time(dir_ / "slope.tab", slopes_built);
        fs::last_write_time(dir_ / "a.tab", coefs_built);
        if (!c.file.empty()) fs::last_write_time(dir_ / c.file, c.when);
        const Result r = run();
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(file("comp.tab"), comparison);
    }
}

}  // namespace

namespace {

// ---- Runs that stop: what they write, how they end, and what they leave behind. ----

struct Stop {
    const char* what;
    std::function<void(Files&)> change;
    std::vector<std::string> args;
    int status;
    std::string out;                    // the whole console output
    std::vector<std::string> err_has;   // texts the error output holds
    std::set<std::string> left;         // the files of the folder afterwards
    Files files;                        // files whose whole content is checked afterwards
};

const std::string head_a = banner("fixture");
const std::string head_b = head_a + " dul = 0.246\n";
const std::string head_c = head_b + ksmacro_line;
const std::string comp_head = "    year    rain  pr_rnf obsrnf1 obsrnf2\n";
const std::set<std::string> all_tables = with(inputs_only, {"slope.tab", "a.tab", "comp.tab"});

std::set<std::string> without(std::set<std::string> s, const char* name) {
    s.erase(name);
    return s;
}

// A record of the slope table: ten times the value, each in 11 columns.
std::string slope_row(const std::string& value) {
    std::string r;
    for (int i = 0; i < 10; ++i) r += std::string(11 - value.size(), ' ') + value;
    return r;
}

// A slope table that the coefficient fit cannot centre: values far beyond what the sums can hold.
std::string unfit_slope_table() {
    std::string t = "header\n";
    t += "  1.0000E16   1.000000   1.000000   1.000000   1.000000   1.000000   1.000000   1.000000   1.000000   1.000000\n";
    for (int m = 2; m <= 12; ++m) {
        for (int i = 0; i < 10; ++i) t += " -99.000000";
        t += "\n";
    }
    return t;
}

TEST_F(Rnftest, StopsWithAReportAndLeavesNoTableBehind) {
    const std::string control_text = control();
    const std::string obs_text = hillslope()["h09.obs"];
    const std::vector<std::string> args = {"fixture", "10"};
    const Stop stops[] = {
        {"no control file", [](Files& f) { f.erase("infile"); }, args, 2, head_a, {"rnftest: infile: ", "cannot open"},
         without(inputs_only, "infile"), {}},
        {"control file of nine records",
         [&](Files& f) { f["infile"] = control_text.substr(0, control_text.rfind("end\n")); }, args, 2, head_a,
         {"rnftest: infile: ", "end of file"}, inputs_only, {}},
        {"letters in a number of the control file", [](Files& f) { f["infile"] = control("h09.sol", "h09.obs", "slope.tab", "comp.tab", "a.tab", " 0.0x"); },
         args, 2, head_a, {"rnftest: infile: record 7, columns 14-18: cannot read \"0.0x\" as a number"}, inputs_only, {}},
        {"empty control file", [](Files& f) { f["infile"] = ""; }, args, 2, head_a, {"rnftest: infile: ", "end of file"},
         inputs_only, {}},
        {"no soil file", [](Files& f) { f.erase("h09.sol"); }, args, 2, head_a, {"rnftest: h09.sol: ", "cannot open"},
         without(inputs_only, "h09.sol"), {}},
        {"soil file with four of its six values", [](Files& f) { f["h09.sol"] = soil("20. 40. 20. 1.78"); }, args, 2,
         head_a, {"rnftest: h09.sol: ", "end of file"}, inputs_only, {}},
        {"letters in a soil value", [](Files& f) { f["h09.sol"] = soil("20. 4O. 20. 1.78 10. 0."); }, args, 2, head_a,
         {"rnftest: h09.sol: record 4", "4O"}, inputs_only, {}},
        {"Ks argument that is no number", [](Files&) {}, {"fixture", "1x"}, 2, head_b,
         {"rnftest: command-line argument 2: ", "1x"}, inputs_only, {}},
        {"missing year file of year 75", [](Files& f) { f.erase(year_file(75)); }, args, 2, head_c + "\n Ks =   1\n",
         {"rnftest: " + year_file(75) + ": cannot open"}, inputs_only, {}},
        {"year file without its header", [](Files& f) { f[year_file(61)] = ""; }, args, 2, head_c + "\n Ks =   1\n",
         {"rnftest: " + year_file(61) + ": ", "end of file"}, inputs_only, {}},
        {"storm in month 13", [](Files& f) { f[year_file(80)] += hour_line(80, 13, 1, 1, "0.30"); }, args, 2,
         head_c + "\n Ks =   1\n", {"rnftest: " + year_file(80) + ": record 2, columns 5-6: month 13"}, inputs_only, {}},
        {"blank comparison table name",
         [](Files& f) { f["infile"] = control("h09.sol", "h09.obs", "slope.tab", "           "); }, args, 2,
         head_c + ks_lines(), {"rnftest: infile: record 4, columns 14-25: no comparison table name is given"},
         with(inputs_only, {"slope.tab", "a.tab"}), {}},
        {"no observed-event file", [](Files& f) { f.erase("h09.obs"); }, args, 2, head_c + ks_lines(),
         {"rnftest: h09.obs: ", "cannot open"}, without(with(inputs_only, {"slope.tab", "a.tab"}), "h09.obs"), {}},
        {"observed-event header of five records", [](Files& f) { f["h09.obs"] = "1\n2\n3\n4\n5\n"; }, args, 2,
         head_c + ks_lines(), {"rnftest: h09.obs: ", "end of file"}, with(inputs_only, {"slope.tab", "a.tab"}), {}},
        {"letters in an event's rain",
         [](Files& f) { f["h09.obs"] = obs_header(true) + event(1, 81, "25.0", "20.0", "") + event(2, 81, "2x.0", "", ""); },
         args, 2, head_c + ks_lines() + " There is second plot\n",
         {"rnftest: h09.obs: record 14, columns 33-39: cannot read \"2x.0\" as a number"},
         with(inputs_only, {"slope.tab", "a.tab"}), {}},
        {"event in month 13", [](Files& f) { f["h09.obs"] = obs_header(false) + event(13, 81, "25.0", "20.0", ""); },
         args, 2, head_c + ks_lines(), {"rnftest: h09.obs: record 13, columns 11-12: month 13"},
         with(inputs_only, {"slope.tab", "a.tab"}), {}},
        {"short slope table", [](Files& f) { f["slope.tab"] = "header\n" + slope_row(" 1.000000") + "\n"; }, args, 2,
         head_c + " *** READING runoff_slope FROM EXISTING FILE ***\n", {"rnftest: slope.tab: record 3: end of file"},
         with(inputs_only, {"slope.tab"}), {{"slope.tab", "header\n" + slope_row(" 1.000000") + "\n"}}},
        {"coefficient table of 13 records",
         [](Files& f) {
             std::string a = "old\n";
             for (int m = 1; m <= 12; ++m) a += (m < 10 ? "  " : " ") + std::to_string(m) + "  0.0100\n";
             f["a.tab"] = a;
         },
         args, 2, head_c + ks_lines() + " *** READING a FROM EXISTING FILE ***\n", {"rnftest: a.tab: ", "end of file"},
         with(inputs_only, {"slope.tab", "a.tab"}), {{"slope.tab", slope_table}}},
        {"letters in the coefficient table",
         [](Files& f) {
             std::string a = "old\n";
             for (int m = 1; m <= 12; ++m) a += (m == 3 ? "  3  0.0x00\n" : "  1  0.0100\n");
             f["a.tab"] = a + "\n";
         },
         args, 2, head_c + ks_lines() + " *** READING a FROM EXISTING FILE ***\n",
         {"rnftest: a.tab: record 4, columns 5-11: cannot read \"0.0x00\" as a number"},
         with(inputs_only, {"slope.tab", "a.tab"}), {{"slope.tab", slope_table}}},
        {"slope table the coefficient fit cannot centre", [](Files& f) { f["slope.tab"] = unfit_slope_table(); }, args, 1,
         head_c + " *** READING runoff_slope FROM EXISTING FILE ***\n Error in regression #2 (regress)\n", {},
         with(inputs_only, {"slope.tab"}), {}},
        // An hour of 3.0E38 inches is beyond the largest real in cm: the sums of January are not finite.
        {"rain beyond what the sums can hold", [](Files& f) { f[year_file(70)] += hour_line(70, 1, 2, 1, "3.0E38"); },
         args, 1, head_c + "\n Ks =   1\n Error in regression #1 (regress)\n", {}, inputs_only, {}},
        // A fall of 60 in lnslope over the first two passes gives a = -12, which F7.4 cannot show.
        {"coefficient that its table cannot hold",
         [](Files& f) {
             std::string t = "header\n   0.000000 -60.000000" + slope_row("-99.000000").substr(22) + "\n";
             for (int m = 2; m <= 12; ++m) t += slope_row("-99.000000") + "\n";
             f["slope.tab"] = t;
         },
         args, 1, head_c + " *** READING runoff_slope FROM EXISTING FILE ***\n",
         {"rnftest: a.tab: the coefficient a -12 of month 1 does not fit its field in the coefficient table, which "
          "could then not be read back; the table is not written\n"},
         with(inputs_only, {"slope.tab"}), {}},
        {"coefficient table named like the control file: refused before any table is read or built",
         [](Files& f) { f["infile"] = control("h09.sol", "h09.obs", "slope.tab", "comp.tab", "infile"); }, args, 2,
         head_c, {"rnftest: infile: refused as the coefficient table: it names the control file infile of this run"},
         inputs_only, {}},
        {"rock fragments of 100 percent", [](Files& f) { f["h09.sol"] = soil("20. 40. 20. 1.78 10. 100."); }, args, 1,
         head_a, {"rnftest: h09.sol: rock fragment content 100.0 percent"}, inputs_only, {}},
        {"negative sand: the estimate has no value", [](Files& f) { f["h09.sol"] = soil("20. -10. 20. 1.78 10. 0."); },
         args, 1, head_a + " dul =   NaN\n\n DUL cannot be   NaN\n", {}, inputs_only, {}},
        {"dul of 0 and no organic matter",
         [](Files& f) {
             f["infile"] = control("h09.sol", "h09.obs", "slope.tab", "comp.tab", "a.tab", " 0.03", "  1.4", "   0.");
             f["h09.sol"] = soil("20. 40. 20. 0. 10. 0.");
         },
         args, 1, head_a + " dul = 0.000\n\n DUL cannot be   0.0\n", {}, inputs_only, {}},
    };
    for (const Stop& s : stops) {
        SCOPED_TRACE(s.what);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        Files f = hillslope();
        s.change(f);
        write(f);
        const Files before = f;
        const Result r = run(s.args);
        EXPECT_EQ(r.status, s.status);
        EXPECT_EQ(r.out, s.out);
        for (const std::string& e : s.err_has) EXPECT_NE(r.err.find(e), std::string::npos) << r.err;
        if (s.status == 1 && s.err_has.empty()) {
            EXPECT_EQ(r.err, "");
        }
        EXPECT_EQ(listing(), s.left);
        // No input is ever truncated or changed.
        for (const auto& [name, text] : before) {
            if (has(name)) {
                EXPECT_EQ(file(name), text) << name;
            }
        }
        for (const auto& [name, text] : s.files) EXPECT_EQ(file(name), text) << name;
    }
}

TEST_F(Rnftest, RefusesAComparisonTableOverAFileOfTheRun) {
    // Refused before any table is read or built, so nothing is left but the inputs.
    const std::string as_input = ": refused as the comparison table";
    const std::string as_slopes = ": the comparison table names the same file as the runoff-slope table slope.tab";
    const std::string as_coefs = ": the comparison table names the same file as the coefficient table a.tab";
    const std::map<std::string, std::string> why_of = {{"slope.tab", as_slopes}, {"./slope.tab", as_slopes}, {"ev/../a.tab", as_coefs}};
    for (const char* target : {"infile", "h09.sol", "h09.obs", "./h09.obs", "slope.tab", "./slope.tab", "ev/../a.tab"}) {
        SCOPED_TRACE(target);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        Files f = hillslope();
        f["infile"] = control("h09.sol", "h09.obs", "slope.tab", target);
        write(f);
        const Result r = run();
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, banner("fixture") + " dul = 0.246\n" + ksmacro_line);
        const std::string why = why_of.count(target) != 0 ? why_of.at(target) : as_input;
        EXPECT_NE(r.err.find(std::string("rnftest: ") + target + why), std::string::npos) << r.err;
        for (const auto& [name, text] : f) EXPECT_EQ(file(name), text) << name;
        EXPECT_EQ(listing(), inputs_only);
    }
}

TEST_F(Rnftest, TextureMessages) {
    struct Case {
        const char* values;  // the soil record
        const char* bd;
        const char* line;    // the console record of the failed check
    };
    const Case cases[] = {
        {"20. 0. 0. 1.78 10. 0.", "  1.4", "  0.0  0.0 1.40  0.0  1.0 Clay cannot be 0"},
        {"20. 40. 0. 1.78 10. 0.", "  1.4", " 40.0  0.0 1.40  0.0  1.0 Clay cannot be 0"},
        {"20. 0. 20. 1.78 10. 5.", "  1.4", "  0.0 20.0 1.40  5.0  1.0 Sand cannot be 0"},
        {"20. 70. 40. 3.56 10. 0.", "  1.4", " 70.0 40.0 1.40  0.0  2.0 Impossible combination of sand and clay"},
        {"20. 40. 20. 1.78 10. 0.", "  2.7", " 40.0 20.0 2.70  0.0  1.0 Impossible BD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        Files f = hillslope();
        f["h09.sol"] = soil(c.values);
        f["infile"] = control("h09.sol", "h09.obs", "slope.tab", "comp.tab", "a.tab", " 0.03", c.bd);
        write(f);
        // With the estimate asked for, nothing is left to model.
        Result r = run();
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, head_a + c.line + "\n\n DUL cannot be  -1.0\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(listing(), inputs_only);
    }
    // With a dul of its own the run goes on with it unchanged, although it lies above saturation.
    Files f = hillslope();
    f["h09.sol"] = soil("20. 0. 20. 1.78 10. 0.");
    f["infile"] = control("h09.sol", "h09.obs", "slope.tab", "comp.tab", "a.tab", " 0.03", "  1.4", " 0.50");
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    write(f);
    const Result r = run();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.substr(0, head_a.size() + 43 + ksmacro_line.size()),
              head_a + "  0.0 20.0 1.40  0.0  1.0 Sand cannot be 0\n" + ksmacro_line);
    EXPECT_EQ(listing(), all_tables);
}

TEST_F(Rnftest, ObservedEventsAndTheirCount) {
    struct Case {
        const char* what;
        std::string obs;
        std::string rmse_lines;
        std::string rows;
        std::string err = {};
    };
    const Case cases[] = {
        {"no events", obs_header(true), " There is second plot\n RMSE =      NaN based on     0 event-plots\n", "",
         "rnftest: h09.obs: no event records follow the 12 header records: the RMSE of 0 event-plots is not a "
         "number\n"},
        {"one plot (\"Runoff\" is not the word)",
         obs_header(false) + event(1, 81, "25.0", "20.0", "") + "\n" + event(4, 81, "250", "0", "3"),
         " RMSE =    13.08 based on     2 event-plots\n",
         "      81    2.50    1.82    2.00    0.00\n      81   25.00   18.50    0.00    0.30\n"},
        // Two plots, and records 13 and 15 without a plot-2 runoff: compared as 0, with a warning.
        {"blank plot-2 runoff in a file with two plots",
         obs_header(true) + event(1, 81, "25.0", "20.0", "") + event(4, 81, "250", "0", "3") +
             event(4, 82, "250", "0", "   "),
         " There is second plot\n RMSE =    15.06 based on     6 event-plots\n",
         "      81    2.50    1.82    2.00    0.00\n      81   25.00   18.50    0.00    0.30\n"
         "      82   25.00   18.50    0.00    0.00\n",
         "rnftest: h09.obs: record 13, columns 60-66: no runoff of plot 2 in a file with two plots; it is compared "
         "as 0 (2 events of the file without a plot-2 runoff)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        Files f = hillslope();
        f["h09.obs"] = c.obs;
        write(f);
        const Result r = run();
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, head_c + ks_lines() + c.rmse_lines + " Program ended normally \n");
        EXPECT_EQ(file("comp.tab"), comp_head + c.rows);
    }
}

TEST_F(Rnftest, MalformedHourEndsTheYearWithAWarningInEveryPass) {
    Files f = hillslope();
    f[year_file(70)] += hour_line(70, 6, 1, 1, "0.2x") + hour_line(70, 6, 1, 2, "9.00");
    write(f);
    const Result r = run();
    EXPECT_EQ(r.status, 0);
    std::string warnings;
    for (int i = 0; i < 10; ++i) {
        warnings += "rnftest: " + year_file(70) +
                    ": record 2, columns 124-129: cannot read \"0.2x\" as a number; the storms of this event file "
                    "end before this record\n";
    }
    EXPECT_EQ(r.err, warnings);
    // The hours after the bad record never count: the tables are those of the fixture.
    EXPECT_EQ(file("slope.tab"), slope_table);
    EXPECT_EQ(r.out, head_c + ks_lines() + " There is second plot\n RMSE =     1.71 based on     6 event-plots\n"
                                           " Program ended normally \n");
}

TEST_F(Rnftest, CommandLine) {
    // A cut that loses characters, a control character in the run name (written as a blank), a Ks
    // without a digit or below zero and unused arguments are each named on standard error; the run
    // goes on with the value read.
    struct Case {
        std::vector<std::string> args;
        std::string processing;  // the run name as the console shows it
        std::string pr_january;  // the January prediction, which shows the Ks taken
        std::string err;         // the whole error output
    };
    const std::string long_name(45, 'n');
    const std::string cut_name = "rnftest: command-line argument 1: the run name \"" + long_name +
                                 "\" is 45 bytes long, more than its 40; it is read as \"" + long_name.substr(0, 40) + "\"\n";
    const std::string no_digit = " holds no digit; it is read as 0\n";
    const std::string name_warning = "rnftest: command-line argument 1: the run name ";
    // A line end inside the 40 bytes kept and one beyond them.
    const std::string long_broken = std::string(20, 'n') + "\n" + std::string(19, 'n') + "\n" + std::string(4, 'n');
    const std::string long_kept = std::string(20, 'n') + "\\x0a" + std::string(19, 'n');
    const Case cases[] = {
        {{}, "", "1.83", ""},  // no arguments: Ks 0
        {{long_name, "123456"}, long_name.substr(0, 40), "0.92",  // only 40 and 4 characters: Ks 1234
         cut_name + "rnftest: command-line argument 2: Ks \"123456\" is 6 bytes long, more than its 4; it is read as \"1234\"\n"},
        {{"x", "7"}, "x", "1.82", ""},
        {{"x", "12.5   "}, "x", "1.82", ""},  // only blanks are cut
        {{"x", ""}, "x", "1.83", ""},         // an empty Ks is an absent one
        {{"x", "-"}, "x", "1.83", "rnftest: command-line argument 2: Ks \"-\"" + no_digit},
        {{"x", "+"}, "x", "1.83", "rnftest: command-line argument 2: Ks \"+\"" + no_digit},
        {{"x", "."}, "x", "1.83", "rnftest: command-line argument 2: Ks \".\"" + no_digit},
        {{"x", "-.  5"}, "x", "1.83",
         "rnftest: command-line argument 2: Ks \"-.  5\" is 5 bytes long, more than its 4; it is read as \"-.  \"\n"
         "rnftest: command-line argument 2: Ks \"-.\"" + no_digit},
        {{"x", "-50"}, "x", "1.88",
         "rnftest: command-line argument 2: Ks \"-50\" is negative; a conductivity in cm per day is 0 or more, "
         "and the run goes on with it\n"},
        {{"x", "7", "extra", "more"}, "x", "1.82",
         "rnftest: command-line arguments beyond the first 2 are not used: \"extra\" \"more\"\n"},
        {{"West\nfield", "7"}, "West field", "1.82",
         name_warning + "\"West\\x0afield\" holds a control character; it is written as \"West field\"\n"},
        {{"\ta\rb\x01\x1f\x7f\x1b", "7"}, " a b    ", "1.82",
         name_warning + "\"\\x09a\\x0db\\x01\\x1f\\x7f\\x1b\" holds 6 control characters; it is written as \" a b    \"\n"},
        {{long_broken}, std::string(20, 'n') + " " + std::string(19, 'n'), "1.83",
         name_warning + "\"" + long_kept + "\\x0a" + std::string(4, 'n') +
             "\" is 45 bytes long, more than its 40; it is read as \"" + long_kept + "\"\n" + name_warning + "\"" +
             long_kept + "\" holds a control character; it is written as \"" + std::string(20, 'n') + " " +
             std::string(19, 'n') + "\"\n"},
        {{std::string(40, 'n') + "\n"}, std::string(40, 'n'), "1.83",  // cut off, so nothing is written for it
         name_warning + "\"" + std::string(40, 'n') + "\\x0a\" is 41 bytes long, more than its 40; it is read as \"" +
             std::string(40, 'n') + "\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.processing + " " + (c.args.size() > 1 ? c.args[1] : ""));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        write(hillslope());
        const Result r = run(c.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out.substr(0, banner(c.processing).size()), banner(c.processing));
        EXPECT_EQ(file("comp.tab").substr(comp_head.size(), 41), "      81    2.50    " + c.pr_january + "    2.00    0.00\n");
        // The coefficient table's first record holds the run name as the console shows it.
        EXPECT_EQ(file("a.tab").substr(0, 41), c.processing + std::string(40 - c.processing.size(), ' ') + "\n");
    }
}

}  // namespace
