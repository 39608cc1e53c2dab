// End-to-end cases: rnftest runs in a scratch folder on small input files written for the case (its
// calibration tables given, so that it only compares), then rnfreport reports on that folder. Console
// output, error output, exit status and the written files are checked; the fixtures' statistics are
// worked out by hand.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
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
#include "xml.h"

namespace fs = std::filesystem;

namespace {

using support::event;
using support::obs_header;

using Files = std::map<std::string, std::string>;

using support::lines_of;
using support::Result;
using support::slurp;

// Runs a program in dir with the arguments.
Result run_in(const fs::path& dir, const char* bin, const std::vector<std::string>& args) {
    return support::run_program(bin, dir, args);
}

// ---- Fixture files. ----

std::string control(const std::string& obs = "h.obs", const std::string& comp = "comp.tab") {
    // Each label is padded to 13 characters because the control layout skips 13 columns before a
    // value. The file names for obs and comp have fields of 12 characters; a longer name would not
    // fit.
    return "soil file    h.sol\nevent file   " + obs + "\nslope table  slope.tab\ncomparison   " + comp +
           "\na table      a.tab\nhourly files ev/h\nia (cm)        0.5\nbd            1.4\ndul            0.3\nend\n";
}
const std::string soil_file = "Fixture soil\nline two\nline three\n20. 40. 20. 1.78 10. 0.\n";


// Passes 1 to 10 of every month on a line of slope -0.03, January without a slope from pass 8 on.
std::string slope_table() {
    // The heading gives pass i, counted from 0, the Ks 5 i + 1: 1, 6, up to 46.
    std::string t = "     Ks=001     Ks=006     Ks=011     Ks=016     Ks=021     Ks=026     Ks=031     Ks=036     Ks=041     Ks=046\n";
    for (int m = 1; m <= 12; ++m) {
        for (int i = 0; i < 10; ++i) {
            char v[16];
            // The first pass holds -0.1 - 0.03 * 1 = -0.13. The value -99 marks a pass without a
            // slope, here January's passes 8 to 10. The field is one blank and ten characters, as
            // the table's layout reads it.
            std::snprintf(v, sizeof v, " %10.6f", m == 1 && i >= 7 ? -99.0 : -0.1 - 0.03 * (5 * i + 1));
            t += v;
        }
        t += "\n";
    }
    return t;
}

// The coefficient table: a = 0.03 in January and July, 0 elsewhere. At Ks = 10 the curve is then
// exp(0.3 - 0.3) (rain - ia) = rain - 0.5 cm.
std::string coef_table(const std::string& runname) {
    // The name is filled with blanks to 40 bytes. It must not be longer: the unsigned subtraction
    // would wrap round to a huge count and the string constructor would throw.
    std::string s = runname + std::string(40 - runname.size(), ' ') + "\n";
    for (int m = 1; m <= 12; ++m) {
        char l[32];
        std::snprintf(l, sizeof l, " %2d %7.4f\n", m, m == 1 || m == 7 ? 0.03 : 0.0);
        s += l;
    }
    // The extra newline is needed: the read layout moves on to a further record after the twelfth
    // month, so without it record 14 is missing. The "short coefficient table" case of BadInput
    // removes just this character.
    return s + "\n";
}

// The ampersand and the angle brackets must be escaped in the pictures and the page, so this name
// also tests the escaping.
const std::string run_name = "Hand plots 3 & 4 <west>";

// Two months, one plot. January: observed 1, 2, 3 cm, predicted 2, 3, 4; July: observed 2 and 4,
// predicted 1 and 5. Overall: SSE 5, SST 5.2, NSE 1 - 5 / 5.2 = 0.038, PBIAS 100 x 3 / 12 = +25.0,
// RSR sqrt(5 / 5.2) = 0.981, r = 6 / sqrt(52), r2 = 0.692, KGE 0.510.
Files hand() {
    // Rain and runoff are written in mm and read as cm: 25.0 becomes 2.5, and with 0.5 taken off
    // the prediction at Ks 10 is 2.0. The blank record between the third and fourth events holds
    // no event but still counts as a record, so the events are records 13, 14, 15, 17 and 18.
    return {{"infile", control()},
            {"h.sol", soil_file},
            {"slope.tab", slope_table()},
            {"a.tab", coef_table(run_name)},
            {"h.obs", obs_header(false) + event(1, 81, "25.0", "10.0") + event(1, 81, "35.0", "20.0") +
                          event(7, 82, "15.0", "20.0") + "   \n" + event(1, 83, "45.0", "30.0") +
                          event(7, 83, "55.0", "40.0")}};
}

// The tests use this list both to show that a report wrote its files and that a refused one wrote
// none. An output left out of it would escape both checks.
const char* const outputs[] = {"comp.tab.csv",  "comp.tab.fit.csv", "comp.tab.html",  "comp.tab.svg",
                               "comp.tab-residuals.svg", "slope.tab.svg", "comp.tab-ks.svg"};

// Gives each test its own scratch folder. The usual path is write, then rnftest to make the
// comparison table from the inputs, then report, then a look at the console text or the files.
// report needs the table, so the order matters.
class Report : public testing::Test {
protected:
    support::ScratchFolder folder_{"rnfreport_e2e"};
    // Set from folder_, which must therefore be declared first: members are initialized in the
    // order of their declaration.
    const fs::path dir_ = folder_.path();

    // Writes the files; tables among them come out newer than the inputs, as a run leaves them.
    void write(const Files& files) {
        folder_.write(files);
        support::stamp_in_order({dir_ / "slope.tab", dir_ / "a.tab"});
    }
    // An empty folder again, holding only the files.
    void start_over(const Files& files) {
        // The folder is made again at the same path, so dir_ stays valid while leftovers of an
        // earlier case, links included, are gone.
        fs::remove_all(dir_);
        fs::create_directory(dir_);
        write(files);
    }
    // rnftest at Ks 10 on the folder's files: writes the comparison table; its RMSE line.
    std::string rnftest(const std::string& ks = "10") {
        // Ks is the second argument; the first only fills its place.
        const Result r = run_in(dir_, RNFTEST_BIN, {"ignored", ks});
        EXPECT_EQ(r.status, 0) << r.err;
        for (const std::string& l : lines_of(r.out)) {
            if (l.rfind(" RMSE =", 0) == 0) return l;
        }
        // The ASSERT macros return without a value and so cannot stand in a function that returns
        // a string. The failure is recorded and the test goes on with an empty line.
        ADD_FAILURE() << "no RMSE line in\n" << r.out;
        return {};
    }
    // With no arguments the program reports on its working folder, which run_in sets to dir_.
    Result report(const std::vector<std::string>& args = {}) { return run_in(dir_, RNFREPORT_BIN, args); }
    std::string file(const std::string& name) const { return folder_.file(name); }
    bool has(const std::string& name) const { return folder_.has(name); }
    std::set<std::string> listing() const { return folder_.names(); }
    // A parse error is recorded but does not stop the test, so a caller has to check root before
    // following it.
    xmlcheck::Document svg(const std::string& name) const {
        xmlcheck::Document d = xmlcheck::parse(file(name));
        EXPECT_EQ(d.error, "") << name;
        return d;
    }
};

// The line of the report that starts with the text.
std::string line_with(const std::string& out, const std::string& start) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // If no line matches, the text returned says so: a failed comparison then shows what was
    // sought, and NoEvents compares with that text to prove a line absent.
    for (const std::string& l : lines_of(out)) {
        if (l.rfind(start, 0) == 0) return l;
    }
    return "(no line starting \"" + start + "\")";
}

// ---- The hand-worked fixture. ----

TEST_F(Report, HandFixtureReport) {
    // Compares the whole console report, so a change to any of its text or figures shows here. The
    // figures follow from predictions of exp(0.03 Ks - 0.3) (rain - 0.5) in January and July.
    write(hand());
    const std::string rmse_line = rnftest();
    // The five residuals are each 1 or -1, so the squared errors sum to 5 and the root of 5 / 5 is
    // 1.
    EXPECT_EQ(rmse_line, " RMSE =     1.00 based on     5 event-plots");

    const Result r = report();
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    // January has SSE 3 and SST 2, so NSE 1 - 3 / 2 = -0.5; July has SSE 2 and SST 2, so NSE 0.
    // The PBIAS of exactly 25.0 is not below 25 and so rates unsatisfactory. A resample has no NSE
    // when its observed values are equal: the chance is (2/5)^5 for the two events of 2 cm plus 3
    // (1/5)^5 for the others, about 22 in 2000, and this seed gives 23.
    EXPECT_EQ(r.out,
              " Fit of the rnftest run \"Hand plots 3 & 4 <west>\"\n"
              " Files: infile, h.obs, comp.tab, slope.tab, a.tab\n"
              " Events: 5, event-plots: 5 (one plot)\n"
              " Ks of the run: 10 cm per day (not given; Ks from 9.97 to 10 reproduce the pr_rnf column; the simplest is taken)\n"
              " Coefficients a: as in a.tab\n"
              "\n"
              " Fit of the 5 event-plots (O observed, S predicted runoff)\n"
              "   RMSE       1.00 cm                                       95 %: 1.000 to 1.000\n"
              "   NSE       0.038     unsatisfactory                       95 %: undefined in 23 of the 2000 resamples (all observed runoff is equal (2.00 cm))\n"
              "   PBIAS     +25.0 %   unsatisfactory (unsatisfactory to very good)  95 %: -10.0 to +55.6\n"
              "   RSR       0.981     unsatisfactory\n"
              "   r2        0.692\n"
              "   KGE       0.510                                          95 %: undefined in 23 of the 2000 resamples (all observed runoff is equal (2.00 cm))\n"
              "   95 %: the 2.5 and 97.5 percentiles of 2000 bootstrap resamples of the 5 events (each event\n"
              "   drawn with its plots; seed 20070101); in brackets the rating bands that the interval reaches,\n"
              "   worst first.\n"
              "   PBIAS = 100 sum(S - O) / sum(O): positive means the curve over-predicts; Moriasi et al. (2007)\n"
              "   write it with the opposite sign (positive there means under-prediction).\n"
              "   Ratings after Moriasi et al. (2007): very good NSE > 0.75, RSR <= 0.50, |PBIAS| < 10; good NSE\n"
              "   > 0.65, RSR <= 0.60, |PBIAS| < 15; satisfactory NSE > 0.50, RSR <= 0.70, |PBIAS| < 25;\n"
              "   unsatisfactory otherwise. The bands were set for monthly streamflow: for event runoff they are\n"
              "   only indicative.\n"
              "   rnftest's line: RMSE =     1.00 based on     5 event-plots\n"
              "\n"
              " Residuals (S - O, cm)\n"
              "   log-NSE    -0.149\n"
              "   log-NSE: the NSE of ln(runoff + 0.01 cm); the offset is the smallest runoff the comparison\n"
              "   table shows, so that zero runoff has a logarithm.\n"
              "   mean residual of the 2 smaller events: +1.000 cm; of the 2 larger events: +1.000 cm\n"
              "   (events ranked by their observed runoff)\n"
              "\n"
              " By month (months without events left out; RMSE in cm, PBIAS in per cent; - undefined)\n"
              "   month events  plots     RMSE      NSE    PBIAS      RSR       r2      KGE\n"
              "   Jan*       3      3    1.000   -0.500    +50.0    1.225    1.000    0.500\n"
              "   Jul*       2      2    1.000    0.000      0.0    1.000    1.000    0.000\n"
              "   * fewer than 5 event-plots: the month's figures mean little.\n"
              "\n"
              " Fit against Ks = 0 to 50 cm per day in steps of 0.5, with the coefficients above\n"
              "   best by RMSE: Ks = 1 (RMSE 0.621 cm)\n"
              "   best by NSE:  Ks = 1 (NSE 0.629)\n"
              "   best Ks refined to 0.01: 1.01 cm per day (RMSE 0.6208 cm); 95 % range 0.00 to 5.55\n"
              "   The range of the best Ks: the best Ks of each resample. The RMSE is flat near its minimum, so\n"
              "   the best Ks alone says little.\n"
              "       Ks     RMSE      NSE\n"
              "        0    0.625    0.624\n"
              "        1    0.621    0.629   best RMSE, best NSE\n"
              "        5    0.699    0.530\n"
              "       10    1.000    0.038   the run's Ks\n"
              "       15    1.459   -1.048\n"
              "       20    2.041   -3.005\n"
              "       25    2.740   -6.219\n"
              "       30    3.565  -11.221\n"
              "       35    4.531  -18.743\n"
              "       40    5.659  -29.793\n"
              "       45    6.973  -45.749\n"
              "       50    8.502  -68.497\n"
              "\n"
              " Split sample: Ks chosen on the events of odd years and judged on even years, and the reverse\n"
              "   chosen on 4 events of odd years: Ks = 0; NSE on the 1 event of even years: undefined (only one event-plot)\n"
              "   chosen on 1 event of even years: Ks = 33.1; NSE on the 4 events of odd years: -16.192\n"
              "\n"
              " Events (record of h.obs; cm; residual = predicted - observed)\n"
              "   record  year month     rain predicted  plot 1 residual1\n"
              "       13    81   Jan     2.50      2.00    1.00     +1.00\n"
              "       14    81   Jan     3.50      3.00    2.00     +1.00\n"
              "       15    82   Jul     1.50      1.00    2.00     -1.00\n"
              "       17    83   Jan     4.50      4.00    3.00     +1.00\n"
              "       18    83   Jul     5.50      5.00    4.00     +1.00\n"
              "\n"
              " Written: comp.tab.csv, comp.tab.fit.csv,\n"
              "   comp.tab.html, comp.tab.svg,\n"
              "   comp.tab-residuals.svg, slope.tab.svg,\n"
              "   comp.tab-ks.svg\n");
    // The console text only claims that the files were written; this looks for them.
    for (const char* o : outputs) EXPECT_TRUE(has(o)) << o;
}

// Checks the CSV table against the inputs and against rnftest's own table, row by row.
TEST_F(Report, CsvHoldsTheEventsAtFullPrecision) {
    Files f = hand();
    // A rain of 25.3 mm is 2.53 cm, which single precision holds as 2.5299999713897705: the CSV
    // gives the shortest decimal that reads back to that value, the table its 2 decimals.
    f["h.obs"].replace(f["h.obs"].find("   25.0"), 7, "   25.3");
    write(f);
    rnftest();
    ASSERT_EQ(report().status, 0);
    const std::vector<std::string> csv = lines_of(file("comp.tab.csv"));
    const std::vector<std::string> table = lines_of(file("comp.tab"));
    // Both files have one heading and then one line per event, which lets the loop below use the
    // same index for both.
    ASSERT_EQ(csv.size(), table.size());
    EXPECT_EQ(csv[0], "event,year,month,rain_cm,predicted_cm,observed1_cm,residual1_cm");
    // 2.53 - 0.5 = 2.03 predicted, and 2.03 - 1 = 1.03 as the residual. A value written with all
    // the digits that single precision holds would not match this text.
    EXPECT_EQ(csv[1], "13,81,1,2.53,2.03,1,1.03");
    // Read back, each row gives the table's fields when rounded as the table rounds them, the
    // event's record (the blank record 16 holds none) and month, and residual = predicted - observed.
    const long records[] = {13, 14, 15, 17, 18};
    const int months[] = {1, 1, 7, 1, 7};
    for (std::size_t i = 1; i < csv.size(); ++i) {
        SCOPED_TRACE(csv[i]);
        std::vector<std::string> fields;
        std::stringstream in(csv[i]);
        for (std::string fl; std::getline(in, fl, ',');) fields.push_back(fl);
        ASSERT_EQ(fields.size(), 7u);
        std::vector<std::string> cols;
        // Each field of the table is preceded by a blank, so splitting at blanks gives the
        // columns. There are five even with one plot, because the second observed column is then
        // printed as zero.
        std::istringstream t(table[i]);
        for (std::string c; t >> c;) cols.push_back(c);
        ASSERT_EQ(cols.size(), 5u);
        EXPECT_EQ(fields[0], std::to_string(records[i - 1]));
        EXPECT_EQ(fields[1], cols[0]);
        EXPECT_EQ(fields[2], std::to_string(months[i - 1]));
        const float rain = std::stof(fields[3]), pred = std::stof(fields[4]), obs = std::stof(fields[5]);
        char shown[32];
        // Pairs each value with the index of its column in the table; column 0 is the year,
        // compared above as text.
        for (const auto& [v, col] : {std::pair{rain, 1}, {pred, 2}, {obs, 3}}) {
            std::snprintf(shown, sizeof shown, "%.2f", static_cast<double>(v));
            EXPECT_EQ(shown, cols[static_cast<std::size_t>(col)]);
        }
        // Compared exactly. Each field reads back to the very float that was written, so the same
        // subtraction in single precision has to give the same residual.
        EXPECT_EQ(std::stof(fields[6]), pred - obs);
    }
}

// Checks positions through the scale read from each picture's own tick labels, so the plotted
// points must agree with the labels a reader sees and not with some fixed pixel position.
TEST_F(Report, HandFixturePictures) {
    write(hand());
    rnftest();
    ASSERT_EQ(report({".", "10"}).status, 0);

    // Predicted against observed: the five events where the hand values put them.
    const xmlcheck::Document cmp = svg("comp.tab.svg");
    ASSERT_TRUE(cmp.root);
    EXPECT_EQ(cmp.root->all("text", "title").at(0)->text, run_name + ": NSE = 0.038");
    const xmlcheck::Mapping x = xmlcheck::axis(*cmp.root, "tick-x", "x");
    const xmlcheck::Mapping y = xmlcheck::axis(*cmp.root, "tick-y", "y");
    ASSERT_TRUE(x.ok && y.ok) << x.error << y.error;
    const auto dots = cmp.root->all("circle", "plot1");
    const double obs[] = {1, 2, 2, 3, 4}, pred[] = {2, 3, 1, 4, 5};
    ASSERT_EQ(dots.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        // Coordinates are written with two decimals, and the scale is itself read from such
        // rounded positions; the tolerance leaves room for that.
        EXPECT_NEAR(dots[i]->num("cx"), x.at(obs[i]), 0.02) << i;
        EXPECT_NEAR(dots[i]->num("cy"), y.at(pred[i]), 0.02) << i;
    }
    // With one observed plot there must be no marks for a second one.
    EXPECT_TRUE(cmp.root->all("rect", "plot2").empty());

    // The scan: RMSE 1 and NSE 0.038 at the run's Ks of 10, the best at Ks 1.
    const xmlcheck::Document ks = svg("comp.tab-ks.svg");
    ASSERT_TRUE(ks.root);
    for (const char* id : {"rmse-panel", "nse-panel"}) {
        SCOPED_TRACE(id);
        const xmlcheck::Element* panel = ks.root->by_id(id);
        ASSERT_NE(panel, nullptr);
        const xmlcheck::Mapping px = xmlcheck::axis(*panel, "tick-x", "x");
        const xmlcheck::Mapping py = xmlcheck::axis(*panel, "tick-y", "y");
        ASSERT_TRUE(px.ok && py.ok) << px.error << py.error;
        // The first letter of the id tells the panels apart: r for the RMSE, whose value at the
        // run's Ks is 1, and n for the NSE, 1 - 5 / 5.2 = 0.038.
        const double at_run = id[0] == 'r' ? 1.0 : 1.0 - 5.0 / 5.2;
        const auto run = panel->all("circle", "run");
        ASSERT_EQ(run.size(), 1u);
        EXPECT_NEAR(run[0]->num("cx"), px.at(10.0), 0.02);
        EXPECT_NEAR(run[0]->num("cy"), py.at(at_run), 0.05);
        EXPECT_NEAR(panel->all("line", "run-ks").at(0)->num("x1"), px.at(10.0), 0.02);
        // The mark belongs at the best step of the scan, Ks 1, and not at the refined value of
        // 1.01 that the report text gives.
        EXPECT_NEAR(panel->all("circle", "best").at(0)->num("cx"), px.at(1.0), 0.02);
    }

    // The calibration: January fits on its passes 1 to 7, the other months on all ten.
    const xmlcheck::Document sl = svg("slope.tab.svg");
    ASSERT_TRUE(sl.root);
    for (int m = 1; m <= 12; ++m) {
        const xmlcheck::Element* panel = sl.root->by_id("month-" + std::to_string(m));
        ASSERT_NE(panel, nullptr);
        // January's three passes of -99 are not points at all: they must appear neither among the
        // used passes nor, by the next check, among the unused ones.
        EXPECT_EQ(panel->all("circle", "pass").size(), m == 1 ? 7u : 10u) << m;
        EXPECT_TRUE(panel->all("circle", "pass-unused").empty()) << m;
        EXPECT_EQ(panel->all("line", "fit").size(), 1u) << m;
    }
}

TEST_F(Report, GivenKs) {
    // The run's own Ks comes first to show the agreeing case; a wrong Ks is then tried on the same
    // files.
    write(hand());
    rnftest();
    // Any Ks from 9.97 to 10 would agree: the largest prediction, 5 cm, stays at 5.00 while 5
    // exp(0.03 (Ks - 10)) lies between 4.995 and 5.005, that is for Ks from about 9.967 to 10.033.
    // Four characters can write 9.97 and 10.0 in that range, but nothing between 10.0 and 10.1.
    const Result right = report({".", "10"});
    EXPECT_EQ(right.status, 0);
    EXPECT_EQ(right.err, "");
    EXPECT_EQ(line_with(right.out, " Ks of the run:"),
              " Ks of the run: 10 cm per day (given; the predictions reproduce the pr_rnf column)");

    // Ks 12 is not the run's: reported with the first row that differs, the Ks values that do fit
    // named; the figures then come from the printed predictions, the files are still written.
    for (const char* o : outputs) fs::remove(dir_ / o);
    const Result wrong = report({".", "12"});
    // A mismatch gives status 1 with a full report, unlike bad input, which gives 2 and no report.
    EXPECT_EQ(wrong.status, 1);
    // At Ks 12 the first event's prediction is 2 exp(0.36 - 0.3) = 2.12. It stands in record 2
    // because the heading is record 1.
    EXPECT_EQ(wrong.err,
              "rnfreport: comp.tab: record 2: pr_rnf 2.00, but the curve at Ks = 12 predicts 2.12 cm: Ks 12 is not "
              "the Ks of this run (Ks from 9.97 to 10 reproduce the table)\n");
    EXPECT_EQ(line_with(wrong.out, " Ks of the run:"),
              " Ks of the run: 12 cm per day (given), but its predictions do NOT reproduce the pr_rnf column; the "
              "statistics use the table's printed predictions");
    // The RMSE is still that of the hand fixture, which shows that the printed predictions were
    // used and not those at Ks 12.
    EXPECT_EQ(line_with(wrong.out, "   RMSE"), "   RMSE       1.00 cm                                       95 %: 1.000 to 1.000");
    // The files of the first report were removed above, so these can only come from the second.
    for (const char* o : outputs) EXPECT_TRUE(has(o)) << o;
}

// KS is read as rnftest reads its own, with the same warnings: "10.05" is cut to "10.0", the run's Ks.
TEST_F(Report, GivenKsIsCutToItsFourCharacters) {
    write(hand());
    rnftest();
    // Had 10.05 been read in full, the last prediction would be 5 exp(0.0015) = 5.0075, printed as
    // 5.01 and not 5.00. The agreement below therefore shows that the cut value was used.
    const Result r = report({".", "10.05"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "rnfreport: command-line argument 2 (KS): Ks \"10.05\" is 5 bytes long, more than its 4; it is "
                     "read as \"10.0\"\n");
    EXPECT_EQ(line_with(r.out, " Ks of the run:"),
              " Ks of the run: 10 cm per day (given; the predictions reproduce the pr_rnf column)");
}

// A calibration table older than a file it is built from is named on standard error and in the
// report, with the text rnftest gives; the report goes on as before.
TEST_F(Report, NamesACalibrationTableOlderThanItsInputs) {
    write(hand());
    rnftest();
    // This report, made before the soil file is touched, must have no warnings; it is the text the
    // later one is compared with.
    const Result fresh = report({".", "10"});
    ASSERT_EQ(fresh.err, "");
    const auto coefs_built = fs::last_write_time(dir_ / "a.tab");
    // write stamps slope.tab before a.tab, so a time just after a.tab is later than both tables
    // and both must be named. One nanosecond is enough for the comparison to see.
    fs::last_write_time(dir_ / "h.sol", coefs_built + std::chrono::nanoseconds(1));
    const Result r = report({".", "10"});
    EXPECT_EQ(r.status, 0);
    auto stale = [](const std::string& table) {
        return table + ": this calibration table is older than h.sol, so it may not match the run's inputs; "
                       "remove both tables, slope.tab and a.tab, to rebuild them";
    };
    const std::string stale_slopes = stale("slope.tab"), stale_a = stale("a.tab");
    // The order is checked too: the slope table first, then the coefficient table.
    EXPECT_EQ(r.err, "rnfreport: " + stale_slopes + "\nrnfreport: " + stale_a + "\n");
    EXPECT_EQ(line_with(r.out, " Warning: slope.tab"), " Warning: " + stale_slopes);
    EXPECT_EQ(line_with(r.out, " Warning: a.tab"), " Warning: " + stale_a);
    // Apart from the two warnings, the report is the fresh one.
    std::string without = r.out;
    // The 11 are the ten characters of " Warning: " and the newline, so the whole line goes and no
    // empty one stays behind.
    for (const std::string& w : {stale_slopes, stale_a}) without.erase(without.find(" Warning: " + w), w.size() + 11);
    EXPECT_EQ(without, fresh.out);
}

TEST_F(Report, AllZeroObservedPlot) {
    // One plot whose observed runoff is zero at every event (a blank field reads as 0): only the RMSE
    // has a value, overall and in each month.
    Files f = hand();
    // Zero is spelled in three ways: "0.0", a blank field and "0". The predictions are 2, 3 and 1
    // cm.
    f["h.obs"] = obs_header(false) + event(1, 81, "25.0", "0.0") + event(1, 81, "35.0", "") +
                 event(7, 82, "15.0", "0");
    write(f);
    // With nothing observed the errors are the predictions themselves: sqrt((4 + 9 + 1) / 3) =
    // 2.16.
    EXPECT_EQ(rnftest(), " RMSE =     2.16 based on     3 event-plots");
    const Result r = report();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // A resample that draws one event three times has a chance of 1 / 27, or 3.7 percent, which is
    // more than the 2.5 percent cut off at each end. The interval therefore reaches the smallest
    // and largest single errors, 1 and 3.
    EXPECT_EQ(line_with(r.out, "   RMSE"), "   RMSE       2.16 cm                                       95 %: 1.000 to 3.000");
    EXPECT_EQ(line_with(r.out, "   NSE"), "   NSE    undefined: all observed runoff is equal (0.00 cm)");
    // The PBIAS has its own reason because it divides by the sum of the observed runoff, while the
    // others need that runoff to vary.
    EXPECT_EQ(line_with(r.out, "   PBIAS "), "   PBIAS  undefined: the observed runoff sums to zero");
    EXPECT_EQ(line_with(r.out, "   RSR"), "   RSR    undefined: all observed runoff is equal (0.00 cm)");
    EXPECT_EQ(line_with(r.out, "   r2"), "   r2     undefined: all observed runoff is equal (0.00 cm)");
    EXPECT_EQ(line_with(r.out, "   KGE"), "   KGE    undefined: all observed runoff is equal (0.00 cm)");
    // January alone has the errors 2 and 3: sqrt(13 / 2) = 2.550. The reasons do not fit in the
    // columns, so the dashes are explained in a line of their own.
    EXPECT_EQ(line_with(r.out, "   Jan* "), "   Jan*       2      2    2.550        -        -        -        -        -");
    EXPECT_EQ(line_with(r.out, "   Jan:"), "   Jan: NSE, RSR, r2, KGE: all observed runoff is equal (0.00 cm); PBIAS: the observed runoff sums to zero");
    EXPECT_EQ(line_with(r.out, "   best by NSE"), "   best by NSE:  none (NSE undefined: all observed runoff is equal (0.00 cm))");
    const xmlcheck::Document ks = svg("comp.tab-ks.svg");
    ASSERT_TRUE(ks.root);
    // The panel itself must still be there; without a defined NSE at any Ks it just has no curve.
    EXPECT_TRUE(ks.root->by_id("nse-panel")->all("polyline").empty());
    // The long title wraps inside the picture.
    const xmlcheck::Document cmp = svg("comp.tab.svg");
    ASSERT_TRUE(cmp.root);
    std::string title;
    // The title was cut at single blanks, so joining its lines with one blank gives back the
    // original text.
    for (const auto* t : cmp.root->all("text", "title")) title += (title.empty() ? "" : " ") + t->text;
    EXPECT_EQ(title, run_name + ": NSE = undefined (all observed runoff is equal (0.00 cm))");
}

TEST_F(Report, SingleEvent) {
    Files f = hand();
    // The one prediction is 2 cm, against 1.5 and 2.5 observed: the errors of +0.5 and -0.5 cancel
    // in the PBIAS, and SSE and SST are both 0.5, so the NSE is 0.
    f["h.obs"] = obs_header(true) + event(7, 84, "25.0", "15.0", "25.0");
    write(f);
    EXPECT_EQ(rnftest(), " RMSE =     0.50 based on     2 event-plots");
    const Result r = report();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(line_with(r.out, " Events"), " Events: 1, event-plots: 2 (two plots)");
    // Resamples draw whole events. With a single event each resample is the sample itself, and the
    // interval shrinks to one value.
    EXPECT_EQ(line_with(r.out, "   PBIAS "), "   PBIAS       0.0 %   very good (throughout the interval)  95 %: 0.0 to 0.0");
    EXPECT_EQ(line_with(r.out, "   NSE"), "   NSE       0.000     unsatisfactory (throughout the interval)  95 %: 0.000 to 0.000");
    // Both plots share the event's prediction, so the predicted values do not vary and a
    // correlation has no meaning.
    EXPECT_EQ(line_with(r.out, "   r2"), "   r2     undefined: all predicted runoff is equal (2.00 cm)");
    EXPECT_EQ(line_with(r.out, "   Jul* "), "   Jul*       1      2    0.500    0.000      0.0    1.000        -        -");
    const auto marks = svg("comp.tab.svg");
    ASSERT_TRUE(marks.root);
    // The first plot is drawn as circles and the second as rectangles, one of each here.
    EXPECT_EQ(marks.root->all("circle", "plot1").size(), 1u);
    EXPECT_EQ(marks.root->all("rect", "plot2").size(), 1u);

    // One plot, one event: only the RMSE and PBIAS have values.
    f["h.obs"] = obs_header(false) + event(7, 84, "25.0", "15.0", "25.0");
    write(f);
    EXPECT_EQ(rnftest(), " RMSE =     0.50 based on     1 event-plots");
    const Result one = report();
    EXPECT_EQ(one.status, 0);
    EXPECT_EQ(line_with(one.out, "   NSE"), "   NSE    undefined: only one event-plot");
    // The single error of 0.5 over 1.5 observed is 33.3 percent.
    EXPECT_EQ(line_with(one.out, "   PBIAS "),
              "   PBIAS     +33.3 %   unsatisfactory (throughout the interval)  95 %: +33.3 to +33.3");
}

// An observed-event file with only its heading is valid input: status 0, with each statistic
// undefined.
TEST_F(Report, NoEvents) {
    Files f = hand();
    f["h.obs"] = obs_header(false);
    write(f);
    // Zero divided by zero event-plots gives NaN, and rnftest prints it as it is.
    EXPECT_EQ(rnftest(), " RMSE =      NaN based on     0 event-plots");
    const Result r = report();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(line_with(r.out, " Ks of the run"), " Ks of the run: not given");
    EXPECT_EQ(line_with(r.out, "   RMSE"), "   RMSE   undefined: no events");
    EXPECT_EQ(line_with(r.out, "   KGE"), "   KGE    undefined: no events");
    // The message of line_with is expected here: the report must leave rnftest's RMSE line out.
    EXPECT_EQ(line_with(r.out, "   rnftest's line"), "(no line starting \"   rnftest's line\")");
    // The pictures must still be well-formed although they have no events to show.
    for (const char* o : {"comp.tab.svg", "slope.tab.svg", "comp.tab-ks.svg"}) EXPECT_TRUE(svg(o).root) << o;
    EXPECT_EQ(file("comp.tab.csv"), "event,year,month,rain_cm,predicted_cm,observed1_cm,residual1_cm\n");
}

// The fields of one CSV record (quoted fields with "" for a quote).
std::vector<std::string> csv_fields(const std::string& line) {
    // Starts with one empty field, since a record with n commas has n + 1 fields; this also keeps
    // back() valid from the first character on.
    std::vector<std::string> out(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            // A doubled quote inside quotes stands for one, and the extra step skips the second.
            // For "Plot ""A"", west",5 the result is the two fields Plot "A", west and 5; the
            // comma inside the quotes separates nothing.
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') out.back() += '"', ++i;
            else if (c == '"') quoted = false;
            else out.back() += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            // A field is opened at its comma, so a comma at the end of the line yields a last
            // empty field.
            out.emplace_back();
        } else {
            out.back() += c;
        }
    }
    return out;
}

TEST_F(Report, FitCsvHasTheNamedColumns) {
    Files f = hand();
    // A run name with a comma and a quote is one quoted field.
    f["a.tab"] = coef_table("Plot \"A\", west");
    write(f);
    rnftest();
    ASSERT_EQ(report({".", "10"}).status, 0);
    const std::vector<std::string> lines = lines_of(file("comp.tab.fit.csv"));
    // One heading and one row: the file describes the run as a whole.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0],
              "run,events,event_plots,rmse,rmse_low,rmse_high,nse,nse_low,nse_high,pbias,pbias_low,pbias_high,kge,"
              "kge_low,kge_high,rsr,r2,best_ks,best_ks_low,best_ks_high,log_nse,replicate_nse,nse_plot1,nse_plot2,"
              "split_odd_ks,split_odd_nse,split_even_ks,split_even_nse,a_min,a_max");
    const std::vector<std::string> head = csv_fields(lines[0]);
    const std::vector<std::string> row = csv_fields(lines[1]);
    // Must hold before the loop below, which uses the index of a heading to read the row.
    ASSERT_EQ(row.size(), head.size()) << lines[1];
    // Looking up an unknown name in this map gives an empty string, which would pass the checks
    // for empty fields. The exact comparison of the heading above guards against a misspelt
    // column.
    std::map<std::string, std::string> v;
    for (std::size_t i = 0; i < head.size(); ++i) v[head[i]] = row[i];
    // The hand-worked figures (see hand()), each the shortest decimal that reads back to its value.
    EXPECT_EQ(v["run"], "Plot \"A\", west");
    EXPECT_EQ(v["events"], "5");
    EXPECT_EQ(v["event_plots"], "5");
    EXPECT_EQ(v["rmse"], "1");
    EXPECT_NEAR(std::stod(v["nse"]), 1.0 - 5.0 / 5.2, 1e-6);
    EXPECT_NEAR(std::stod(v["pbias"]), 25.0, 1e-6);
    EXPECT_EQ(v["pbias_low"], "-10");  // an independent computation of the resamples gives -10.0 and +55.56
    // The upper end is 5 / 9: five residuals of +1 over an observed sum of 9 cm, such as 1, 1, 2,
    // 2 and 3.
    EXPECT_NEAR(std::stod(v["pbias_high"]), 55.5556, 1e-4);
    EXPECT_EQ(v["rmse_low"], "1");     // every residual of the fixture is 1 or -1
    EXPECT_EQ(v["nse_low"], "");       // undefined in some resamples: an empty field
    // The best factor on rain - 0.5 is sum(O S) / sum(S S) = 42 / 55 = 0.7636, with S taken at Ks
    // 10. Its logarithm is -0.2697, so Ks = (0.3 - 0.2697) / 0.03 = 1.01.
    EXPECT_EQ(v["best_ks"], "1.01");
    EXPECT_EQ(v["replicate_nse"], "");  // one plot
    EXPECT_EQ(v["nse_plot2"], "");
    // With one plot the figure for that plot and the overall figure come from the same data and
    // must be the same text.
    EXPECT_EQ(v["nse_plot1"], v["nse"]);
    // On the four events of odd years the best factor is 40 / 54 = 0.7407, practically exp(-0.3),
    // which is the curve at Ks 0.
    EXPECT_EQ(v["split_odd_ks"], "0");
    EXPECT_EQ(v["split_odd_nse"], "");  // judged on one event-plot
    EXPECT_EQ(v["a_min"], "0");
    EXPECT_EQ(v["a_max"], "0.03");
    // Each filled field other than the name must be a number to its last character. Text such as
    // "1 cm" would parse but leave used short of the size, and a word would make stod throw, which
    // fails the test too.
    for (const auto& [k, x] : v) {
        if (k == "run" || x.empty()) continue;
        std::size_t used = 0;
        std::stod(x, &used);
        EXPECT_EQ(used, x.size()) << k << " = " << x;
    }
}

TEST_F(Report, ThePageHoldsTheFiguresTablesAndPictures) {
    write(hand());
    rnftest();
    ASSERT_EQ(report().status, 0);
    const std::string text = file("comp.tab.html");
    // Checked on the raw text, since the doctype has to be the very first thing in the file.
    ASSERT_EQ(text.rfind("<!DOCTYPE html>\n", 0), 0u);
    // Well-formed XML, so that every picture inlined in it is too.
    const xmlcheck::Document page = xmlcheck::parse(text);
    ASSERT_EQ(page.error, "");
    ASSERT_TRUE(page.root);
    EXPECT_EQ(page.root->name, "html");
    // Nothing that reaches out of the file: no scripts, no links, no external sources.
    EXPECT_TRUE(page.root->all("script").empty());
    EXPECT_TRUE(page.root->all("link").empty());
    // A search of the whole text also finds these inside the inlined pictures, whatever element
    // carries them.
    EXPECT_EQ(text.find("src="), std::string::npos);
    EXPECT_EQ(text.find("href"), std::string::npos);
    // The expected number of body rows: January and July in the month table, the twelve Ks values
    // that the console report lists, the two directions of the split sample, and the five events.
    const std::pair<const char*, std::size_t> tables[] = {
        {"fit-table", 7}, {"month-table", 2}, {"scan-table", 12}, {"split-table", 2}, {"event-table", 5}};
    for (const auto& [id, rows] : tables) {
        const xmlcheck::Element* t = page.root->by_id(id);
        ASSERT_NE(t, nullptr) << id;
        EXPECT_EQ(t->all("tbody").at(0)->all("tr").size(), rows) << id;
    }
    EXPECT_EQ(page.root->by_id("plot-table"), nullptr);  // one plot
    for (const char* id : {"comparison-picture", "residual-picture", "slope-picture", "scan-picture"}) {
        const xmlcheck::Element* svg = page.root->by_id(id);
        ASSERT_NE(svg, nullptr) << id;
        EXPECT_EQ(svg->name, "svg");
        // An inlined picture has to bring its own width, as it does when it stands alone.
        EXPECT_FALSE(svg->attr("width").empty());
    }
    EXPECT_EQ(page.root->by_id("comparison-picture")->all("circle", "plot1").size(), 5u);
    // Searched in the raw text because the escaping itself is what is tested, not the text it
    // stands for.
    EXPECT_NE(text.find("Hand plots 3 &amp; 4 &lt;west&gt;"), std::string::npos);
}

TEST_F(Report, RunNameCutInsideACharacter) {
    // rnftest keeps 40 bytes of the run name: here the 40th is the first byte of a two-byte "é".
    Files f = hand();
    // 39 letters and the lone first byte make exactly 40, so coef_table adds no blanks and the
    // broken character ends the name.
    const std::string name = std::string(39, 'x') + "\xC3";
    f["a.tab"] = coef_table(name);
    write(f);
    rnftest();
    ASSERT_EQ(report().status, 0);
    for (const char* o : {"comp.tab.svg", "comp.tab-residuals.svg", "slope.tab.svg", "comp.tab-ks.svg", "comp.tab.html"}) {
        const xmlcheck::Document d = xmlcheck::parse(file(o));
        EXPECT_EQ(d.error, "") << o;
        // The three bytes are the UTF-8 form of U+FFFD, the replacement character. With the lone
        // byte left in, the file would not be valid UTF-8 and so not well-formed XML.
        EXPECT_NE(file(o).find(std::string(39, 'x') + "\xEF\xBF\xBD"), std::string::npos) << o;
    }
    // The comma pins the byte to the end of the name field, where the cut character would be.
    EXPECT_EQ(file("comp.tab.fit.csv").find("\xC3,"), std::string::npos);
    EXPECT_NE(file("comp.tab.fit.csv").find(std::string(39, 'x') + "\xEF\xBF\xBD,"), std::string::npos);
}

TEST_F(Report, RunNameWithCharactersThatXmlForbids) {
    // U+FFFF, U+FFFE and a lone surrogate are each a stray for XML, as a cut character is; a
    // control character is a blank. The CSV, no markup, keeps them.
    Files f = hand();
    f["a.tab"] = coef_table("West \xEF\xBF\xBF field \xEF\xBF\xBE \x01 plot \xED\xA0\x80");
    write(f);
    rnftest();
    ASSERT_EQ(report().status, 0);
    const std::string fffd = "\xEF\xBF\xBD";
    const std::string shown = "West " + fffd + " field " + fffd + "   plot " + fffd + fffd + fffd;
    for (const char* o : {"comp.tab.svg", "comp.tab-residuals.svg", "slope.tab.svg", "comp.tab-ks.svg", "comp.tab.html"}) {
        EXPECT_EQ(xmlcheck::parse(file(o)).error, "") << o;
        EXPECT_NE(file(o).find(shown), std::string::npos) << o;
    }
    EXPECT_NE(file("comp.tab.fit.csv").find("\nWest \xEF\xBF\xBF field \xEF\xBF\xBE \x01 plot " + fffd + fffd + fffd + ","),
              std::string::npos);
}

TEST_F(Report, ReadsTheCoefficientTableOfARunNameWithALineEnd) {
    // rnftest writes the line end as a blank, so the table it fits keeps its records and reads back.
    Files f = hand();
    f.erase("a.tab");
    write(f);
    const Result run = run_in(dir_, RNFTEST_BIN, {"West\nfield", "10"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(file("a.tab").substr(0, 41), "West field" + std::string(30, ' ') + "\n");
    const Result r = report({".", "10"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(file("comp.tab.html").find("<title>Fit of the rnftest run &quot;West field&quot;</title>"), std::string::npos);
}

TEST_F(Report, OverflowedPredictionsAreNamed) {
    // A rain of 1.0E38 mm in January at Ks 130 gives a prediction beyond single precision (Inf), and
    // a rain of 9999999 mm one too wide for its field (asterisks); the table is read, the events named.
    Files f = hand();
    // At Ks 130 the factor is exp(3.9 - 0.3) = 36.6. 1.0E38 mm is 1.0E37 cm, and 36.6 times that
    // exceeds the largest float, about 3.4E38. 9999999 mm gives about 3.7E7 cm, which is finite
    // but does not fit a field of 7 characters with 2 decimals.
    f["h.obs"] += event(1, 84, "1.0E38", "1.0") + event(1, 85, "9999999", "1.0");
    write(f);
    const Result run = run_in(dir_, RNFTEST_BIN, {"ignored", "130"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string table = file("comp.tab");
    // These two checks make sure that the table really holds both kinds of overflow before the
    // report is judged on them.
    ASSERT_NE(table.find("     Inf"), std::string::npos) << table;
    ASSERT_NE(table.find("*******"), std::string::npos) << table;
    const Result r = report({".", "130"});
    // The overflow is named on standard error, yet the report counts as made, so the status stays
    // 0.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err,
              "rnfreport: comp.tab: record 7: pr_rnf overflowed its field (Inf, NaN or asterisks), and in 1 more "
              "record: the statistics that use these predictions are undefined\n");
    // The heading and the five hand events fill records 1 to 6, so the added ones are 7 and 8.
    EXPECT_EQ(line_with(r.out, " Predictions that"), " Predictions that overflowed their field in comp.tab: records 7, 8");
    EXPECT_EQ(line_with(r.out, "   RMSE"), "   RMSE   undefined: not a finite number (predictions out of range)");
    for (const char* o : outputs) EXPECT_TRUE(has(o)) << o;
    EXPECT_EQ(xmlcheck::parse(file("comp.tab.html")).error, "");
}

TEST_F(Report, AxesOfTheComparisonPicture) {
    // The hand fixture's runoff spans less than two decades: linear axes unless --log-axes is given.
    write(hand());
    rnftest();
    // Reads the picture again on each call, so the labels are those of the latest report.
    auto ticks = [&] {
        const xmlcheck::Document d = svg("comp.tab.svg");
        std::vector<std::string> t;
        for (const auto* e : d.root->all("text", "tick-x")) t.push_back(e->text);
        return t;
    };
    ASSERT_EQ(report().status, 0);
    EXPECT_EQ(ticks().front(), "0");
    ASSERT_EQ(report({"--log-axes"}).status, 0);
    // One label per power of ten, each with only the decimals its own value needs.
    EXPECT_EQ(ticks(), (std::vector<std::string>{"0.01", "0.1", "1", "10"}));
    // The options may stand anywhere among the arguments, but both together are refused, whichever
    // comes first.
    ASSERT_EQ(report({"--log-axes", ".", "10", "--linear-axes"}).status, 2);
    EXPECT_EQ(report({"--linear-axes", "--log-axes"}).err,
              "rnfreport: usage: rnfreport [--log-axes | --linear-axes] [FOLDER [KS]]: --log-axes and "
              "--linear-axes both given\n");
    // An option between the folder and the Ks must not shift either of them. The picture on disk
    // still had log axes, so a first label of 0 shows that it was written again.
    ASSERT_EQ(report({".", "--linear-axes", "10"}).status, 0);
    EXPECT_EQ(ticks().front(), "0");
}

// ---- Bad input: a clear report, exit status 2, nothing written. ----

TEST_F(Report, BadInput) {
    // One kind of bad input: change edits the input files and the text of a valid comparison
    // table, args go to rnfreport, and err is the exact error output. A table text left empty
    // means that no such file is written.
    struct Case {
        const char* what;
        std::function<void(Files&, std::string& table)> change;
        std::vector<std::string> args;
        std::string err;
    };
    const std::string mismatch = ": the comparison table does not belong to this observed-event file\n";
    // The replaced pieces of a row keep their width, so the columns after them do not move and
    // only the intended field is wrong. The "month 13" event is record 19, after 12 heading
    // records, 5 events and the blank record.
    const Case cases[] = {
        {"no comparison table", [](Files&, std::string& t) { t.clear(); }, {},
         "rnfreport: comp.tab: cannot open: no such file\n"},
        {"a row short", [](Files&, std::string& t) { t.erase(t.rfind('\n', t.size() - 2) + 1); }, {},
         "rnfreport: comp.tab: 4 event rows, but h.obs holds 5 events" + mismatch},
        {"a row more", [](Files&, std::string& t) { t += "      83    5.00    4.50    4.00    0.00\n"; }, {},
         "rnfreport: comp.tab: 6 event rows, but h.obs holds 5 events" + mismatch},
        {"another event",
         [](Files&, std::string& t) { t.replace(t.find("    3.50"), 8, "    3.60"); }, {},
         "rnfreport: comp.tab: record 3: year 81, rain 3.60, obsrnf1 2.00, obsrnf2 0.00 is not the event of "
         "h.obs record 14 (year 81, rain 3.50, runoff 2.00 and 0.00 cm)" + mismatch},
        {"letters in a row", [](Files&, std::string& t) { t.replace(t.find("    3.50"), 8, "    3.x0"); }, {},
         "rnfreport: comp.tab: record 3, columns 10-16: cannot read \"3.x0\" as a number\n"},
        {"not a comparison table", [](Files&, std::string& t) { t.replace(5, 4, "YEAR"); }, {},
         "rnfreport: comp.tab: record 1: not the header of a comparison table (\"    year    rain  pr_rnf "
         "obsrnf1 obsrnf2\")\n"},
        {"month 13", [](Files& f, std::string&) { f["h.obs"] += event(13, 84, "25.0", "1.0"); }, {},
         "rnfreport: h.obs: record 19, columns 11-12: month 13 is not 1 to 12\n"},
        {"short coefficient table", [](Files& f, std::string&) { f["a.tab"].resize(f["a.tab"].size() - 1); }, {},
         "rnfreport: a.tab: record 14: end of file: the record is missing\n"},
        {"no control file", [](Files& f, std::string&) { f.erase("infile"); }, {},
         "rnfreport: infile: cannot open: no such file\n"},
        {"no such folder", [](Files&, std::string&) {}, {"nowhere"}, "rnfreport: nowhere/infile: cannot open: no such file\n"},
        {"bad Ks", [](Files&, std::string&) {}, {".", "1x"},
         "rnfreport: command-line argument 2 (KS): columns 1-4: cannot read \"1x\" as a number\n"},
        {"three arguments", [](Files&, std::string&) {}, {".", "10", "more"},
         "rnfreport: usage: rnfreport [--log-axes | --linear-axes] [FOLDER [KS]]: 3 arguments given\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir_);
        fs::create_directory(dir_);
        write(hand());
        // The table is made from the untouched inputs first, since rnftest itself might refuse the
        // changed ones. What the case changes is then seen by rnfreport alone.
        rnftest();
        Files f = hand();
        std::string table = file("comp.tab");
        c.change(f, table);
        // The folder is emptied again so that a file the case erased, such as the control file, is
        // really absent.
        fs::remove_all(dir_);
        fs::create_directory(dir_);
        write(f);
        // Written separately because the table is an output of rnftest and is not among the
        // fixture's files.
        if (!table.empty()) write({{"comp.tab", table}});
        const Result r = report(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, c.err);
        // The error has to be found before any of the report is printed, not halfway through it.
        EXPECT_EQ(r.out, "");
        for (const char* o : outputs) EXPECT_FALSE(has(o)) << o;
    }
}

TEST_F(Report, RefusesOutputsThatNameAnInputWhateverTheSpelling) {
    // The soil file named as an output would be (comparison table "c", soil file "c.csv"), spelled
    // with "./" or "..", and a year file reached through a link that stands where the page goes.
    const std::string year61 = "ev/h" + std::string(20, ' ') + "_61.dat";
    auto soil_as = [](const std::string& soil) {
        return [soil](Files& f) {
            std::string& c = f["infile"];
            c.replace(c.find("h.sol"), 5, soil);
            c.replace(c.find("comp.tab"), 8, "c");
            f["c.csv"] = f["h.sol"];
            f["x/keep"] = "";
        };
    };
    struct Case {
        const char* what;
        std::function<void(Files&)> change;
        std::string err, input;  // the report; the input that must stay as it was
    };
    const Case cases[] = {
        {"soil file c.csv", soil_as("c.csv"), "rnfreport: c.csv: refused as the CSV table: it names the soil file c.csv\n",
         "c.csv"},
        {"soil file ./c.csv", soil_as("./c.csv"),
         "rnfreport: c.csv: refused as the CSV table: it names the soil file ./c.csv\n", "c.csv"},
        {"soil file x/../c.csv", soil_as("x/../c.csv"),
         "rnfreport: c.csv: refused as the CSV table: it names the soil file x/../c.csv\n", "c.csv"},
        {"a year file behind a link", [&](Files& f) { f[year61] = "event data\n"; },
         "rnfreport: comp.tab.html: refused as the report page: it names the event file " + year61 + "\n", year61},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Files f = hand();
        c.change(f);
        start_over(f);
        if (c.input == year61) fs::create_symlink(year61, dir_ / "comp.tab.html");
        rnftest();
        const std::string before = file(c.input);
        const std::set<std::string> names = listing();
        const Result r = report();
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(file(c.input), before);
        EXPECT_EQ(listing(), names);
    }
}

TEST_F(Report, RefusesToWriteOverAnInput) {
    // The observed events are in "comp.tab.csv", the name the CSV table of "comp.tab" would take.
    Files f = hand();
    f["infile"] = control("comp.tab.csv");
    f["comp.tab.csv"] = f["h.obs"];
    f.erase("h.obs");
    write(f);
    rnftest();
    const std::string before = file("comp.tab.csv");
    const Result r = report();
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "rnfreport: comp.tab.csv: refused as the CSV table: it names the observed-event file comp.tab.csv\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(file("comp.tab.csv"), before);
    EXPECT_EQ(listing(), (std::set<std::string>{"infile", "h.sol", "slope.tab", "a.tab", "comp.tab.csv", "comp.tab"}));
}

// ---- The bundled example: a full rnftest run that builds its tables, then the report. ----

TEST_F(Report, BundledExample) {
    ASSERT_EQ(run_in(dir_, HILLSLOPE_EXAMPLE_BIN, {"."}).status, 0);
    const std::string first = rnftest("12.5");
    const Result r = report();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // The tables were built by this run: it predicted with the unrounded fit of a.
    EXPECT_EQ(line_with(r.out, " Ks of the run:"),
              " Ks of the run: 12.5 cm per day (not given; the only Ks that reproduces the pr_rnf column)");
    EXPECT_EQ(line_with(r.out, "   rnftest's line:"), "   rnftest's line:" + first);

    // A second run reads the tables back and predicts with the coefficients as the table holds them.
    const std::string again = rnftest("12.5");
    const Result r2 = report({".", "12.5"});
    EXPECT_EQ(r2.status, 0);
    EXPECT_EQ(r2.err, "");
    EXPECT_EQ(line_with(r2.out, " Coefficients a:"), " Coefficients a: as in coef_a.tab");
    EXPECT_EQ(line_with(r2.out, "   rnftest's line:"), "   rnftest's line:" + again);

    const std::vector<std::string> csv = lines_of(file("compare.tab.csv"));
    const std::vector<std::string> table = lines_of(file("compare.tab"));
    EXPECT_EQ(csv.size(), table.size());
    const xmlcheck::Document cmp = svg("compare.tab.svg");
    ASSERT_TRUE(cmp.root);
    EXPECT_EQ(cmp.root->all("circle", "plot1").size(), table.size() - 1);
    EXPECT_EQ(cmp.root->all("rect", "plot2").size(), table.size() - 1);
    EXPECT_TRUE(svg("rnfslope.tab.svg").root);
    EXPECT_TRUE(svg("compare.tab-ks.svg").root);
}

}  // namespace
