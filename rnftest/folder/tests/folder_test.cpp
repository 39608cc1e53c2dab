// The files of a run folder written and read back through the folder's own definitions: each write
// puts its values in the columns the read takes, and the lists of a run's files come in their orders.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "program.h"
#include "records/io.h"
#include "records/report.h"
#include "records/unit.h"
#include "rnftest/folder/control.h"
#include "rnftest/folder/fields.h"
#include "rnftest/folder/files.h"
#include "rnftest/folder/guard.h"
#include "rnftest/folder/observed.h"
#include "rnftest/folder/soil.h"
#include "rnftest/folder/tables.h"
#include "rnftest/folder/year_files.h"

namespace rnf::folder {
namespace {

// Gives each test a scratch folder of its own, since a new fixture object is made per test. A unit
// from opened() stays connected until the test closes it, while written() closes its unit itself.
class Folder : public testing::Test {
protected:
    // The name set here is the prefix of every report that the guard test expects on standard
    // error.
    static void SetUpTestSuite() { rec::set_program("rnf_folder_tests", rec::Flavour::leading_zero); }
    // The file `name` of the scratch folder, written by `write` on a free unit.
    template <typename Write>
    std::string written(const std::string& name, Write write) {
        const std::string path = (dir_.path() / name).string();
        const int unit = rec::free_unit();
        rec::open(unit, path, "REPLACE");
        write(unit);
        // The file is closed before its path is returned, so that a test can read the finished
        // text or open it again.
        rec::close(unit);
        return path;
    }
    // Opens a file of the scratch folder for reading on a free unit.
    int opened(const std::string& path) {
        const int unit = rec::free_unit();
        rec::open(unit, path, "OLD");
        return unit;
    }
    support::ScratchFolder dir_{"rnf_folder_test"};
};

Control example_control() {
    Control c;
    c.solfile.assign("hill04.sol");
    c.obsfile.assign("hill04.obs");
    c.outrnfsl.assign(usual_slope_table);
    c.outcomp.assign(usual_comparison_table);
    c.outa.assign(usual_coefficient_table);
    c.hill.assign("events/hill04_west_plt03");
    c.ia = 0.5f;
    c.bd = 1.38f;
    c.dul = -1.0f;
    return c;
}

TEST_F(Folder, ControlFileWrittenAsTheBundledExampleAndReadBack) {
    const Control c = example_control();
    // The last argument gives the decimals of each number: 1, 2 and 0 turn 0.5, 1.38 and -1 into
    // "0.5", "1.38" and "-1.", right-aligned in columns 14-18.
    const std::string path = written("infile", [&](int u) { write_control(u, c, {.ia = 1, .bd = 2, .dul = 0}); });
    EXPECT_EQ(support::slurp(path),
              "soil file    hill04.sol\n"
              "event file   hill04.obs\n"
              "slope table  rnfslope.tab\n"
              "comparison   compare.tab\n"
              "a table      coef_a.tab\n"
              "hourly base  events/hill04_west_plt03\n"
              "ia (cm)        0.5\n"
              "bd (g/cm3)    1.38\n"
              "dul (-1 est)   -1.\n"
              "(end of the control values)\n");

    // Reading into a fresh Control shows that the values come from the file and not from the one
    // that was written.
    Control back;
    const int u = opened(path);
    read_control(u, back);
    rec::close(u);
    EXPECT_EQ(back.solfile, c.solfile);
    EXPECT_EQ(back.obsfile, c.obsfile);
    EXPECT_EQ(back.outrnfsl, c.outrnfsl);
    EXPECT_EQ(back.outcomp, c.outcomp);
    EXPECT_EQ(back.outa, c.outa);
    EXPECT_EQ(back.hill, c.hill);
    EXPECT_EQ(back.ia, c.ia);
    EXPECT_EQ(back.bd, c.bd);
    EXPECT_EQ(back.dul, c.dul);
}

TEST_F(Folder, ControlNumbersWithTheDecimalsThatFitReadBackAsWritten) {
    struct Case {
        float v;
        int decimals;
        const char* shown;  // columns 14-18
    };
    // The sign, the digits before the point and the point itself use up the five columns, and the
    // decimals get what is left. So -1 leaves two, -12.5 one and 1234 none, though its point
    // stays.
    const Case cases[] = {
        {0.5f, 3, "0.500"}, {1.4f, 3, "1.400"}, {-1.0f, 2, "-1.00"}, {12.5f, 2, "12.50"},
        {-12.5f, 1, "-12.5"}, {123.4f, 1, "123.4"}, {1234.0f, 0, "1234."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.shown);
        EXPECT_EQ(decimals_that_fit(k.v), k.decimals);
        Control c = example_control();
        c.ia = k.v;
        const std::string path = written("infile", [&](int u) { write_control(u, c, {.ia = k.decimals, .bd = 2, .dul = 0}); });
        // Index 6 is the seventh record, the one for ia. The label is padded to 13 characters, so
        // the number must start exactly at column 14.
        EXPECT_EQ(support::lines_of(support::slurp(path))[6], std::string("ia (cm)      ") + k.shown);
        Control back;
        const int u = opened(path);
        read_control(u, back);
        rec::close(u);
        EXPECT_EQ(back.ia, k.v);
    }
}

TEST_F(Folder, SoilValuesWrittenAfterTheHeadAndReadBack) {
    const SoilValues v{.first = 20.0f, .sand = 42.0f, .clay = 19.0f, .om = 2.1f, .fifth = 14.5f, .rock = 4.0f};
    const std::string path = written("hill.sol", [&](int u) { write_soil(u, {"soil", "names", "units"}, v); });
    // The three heading records come first, so the values stand in the fourth, at index 3.
    EXPECT_EQ(support::lines_of(support::slurp(path))[3], "  20.0   42.000   19.000    2.100   14.500    4.000");
    SoilValues back;
    const int u = opened(path);
    EXPECT_EQ(read_soil_status(u, back), 0);
    rec::close(u);
    // These four are the values that the program passes on to its soil sample.
    EXPECT_EQ(back.sand, v.sand);
    EXPECT_EQ(back.clay, v.clay);
    EXPECT_EQ(back.om, v.om);
    EXPECT_EQ(back.rock, v.rock);
}

TEST_F(Folder, ObservedEventsWrittenWhereTheReadTakesThem) {
    // Past the event's number, the write of two plots holds the read's fields in the read's columns;
    // the write of one plot the same but plot 2.
    const std::vector<FieldColumns> read = fields_by_record(event_in).front();
    // The write with two plots takes seven values, yet five fields are left to compare once the
    // event's number is dropped: the text value between month and year is not listed as a field.
    std::vector<FieldColumns> two = fields_by_record(event_out(true)).front();
    two.erase(two.begin());
    EXPECT_EQ(two, read);
    std::vector<FieldColumns> one = fields_by_record(event_out(false)).front();
    one.erase(one.begin());
    // The last field of the read is the depth of plot 2, which the write for one plot leaves out.
    EXPECT_EQ(one, std::vector<FieldColumns>(read.begin(), read.end() - 1));
    EXPECT_EQ(fields_by_record(observed_head).size(), static_cast<std::size_t>(observed_head_records));

    // A header with the word in its place tells a second plot; the depths come back in cm.
    const std::string path = written("hill.obs", [&](int u) {
        static const rec::Layout line("(A)");
        for (int r = 1; r <= observed_head_records; ++r) {
            std::string text = "header " + std::to_string(r);
            // The blanks fill the columns before second_plot_column, so the word starts exactly
            // where the head is searched for it.
            if (r == second_plot_record) text = std::string(second_plot_column - 1, ' ') + std::string(second_plot_word);
            rec::write(u, line, text);
        }
        rec::write(u, event_out(true), 1, 7, std::string_view("14"), 85, 25.0f, 3.5f, 2.25f);
        // An empty record between the two events makes the second read skip one.
        rec::write(u, line, "");
        rec::write(u, event_out(false), 2, 12, std::string_view(" 3"), 5, 8.4f, 0.0f);
    });
    const int u = opened(path);
    // The head must be read first: it leaves the unit at the first event.
    EXPECT_TRUE(read_observed_head(u));
    ObservedEvent e;
    ASSERT_TRUE(next_observed_event(u, "hill.obs", e));
    EXPECT_EQ(e.month, 7);
    EXPECT_EQ(e.year, 85);
    // The file holds mm, so 25.0 comes back as 2.5. The expected values are divided in float, as
    // exact equality would fail on a result rounded differently.
    EXPECT_EQ(e.rain, 25.0f / 10.0f);
    EXPECT_EQ(e.obsrnf1, 3.5f / 10.0f);
    EXPECT_EQ(e.obsrnf2, 2.25f / 10.0f);
    EXPECT_FALSE(e.plot2_blank);
    // The same event object is used again, so plot2_blank has to turn from false to true and the
    // old month and year have to be replaced.
    ASSERT_TRUE(next_observed_event(u, "hill.obs", e));  // past the blank record
    EXPECT_EQ(e.month, 12);
    EXPECT_EQ(e.year, 5);
    EXPECT_TRUE(e.plot2_blank);
    EXPECT_FALSE(next_observed_event(u, "hill.obs", e));
    rec::close(u);
}

TEST_F(Folder, CalibrationTablesWrittenAndReadBack) {
    SlopeTable lnslope{};
    // Multiples of a quarter are exact in binary and need two decimals, so the table can be
    // compared for equality after its trip through text. The value -99 in month 4, pass 7 is set
    // apart to be found by its column.
    for (int m = 0; m < n_months; ++m)
        for (int i = 0; i < n_passes; ++i) lnslope[m][i] = m == 3 && i == 6 ? -99.0f : -0.25f * static_cast<float>(m + i);
    const std::string slopes = written("slopes.tab", [&](int u) { write_slopes(u, lnslope); });
    const std::vector<std::string> lines = support::lines_of(support::slurp(slopes));
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[0].size(), 110u);
    EXPECT_EQ(lines[0].substr(0, 22), "     Ks=001     Ks=006");
    EXPECT_EQ(lines[4].substr(66, 11), " -99.000000");
    SlopeTable back{};
    int u = opened(slopes);
    read_slopes(u, back);
    rec::close(u);
    EXPECT_EQ(back, lnslope);

    MonthlyValues a{};
    for (int m = 0; m < n_months; ++m) a[m] = -0.0125f * static_cast<float>(m);
    const std::string coefs = written("coefs.tab", [&](int u) { write_coefficients(u, rec::Text<40>("run"), a); });
    MonthlyValues a_back{};
    MonthNumbers months{};
    u = opened(coefs);
    read_coefficients(u, a_back, months);
    rec::close(u);
    for (int m = 0; m < n_months; ++m) {
        EXPECT_EQ(months[m], m + 1);
        // The table keeps four decimals, so rounding can move a value by up to half a unit of the
        // fourth, which is 0.00005.
        EXPECT_NEAR(a_back[m], a[m], 0.00005f);
    }
}

TEST(ComparisonTable, EachHeadingEndsWithItsField) {
    rec::Text<64> head;
    rec::write_internal(head, comparison_head);
    const ComparisonColumns& c = comparison_columns();
    for (const FieldColumns& f : {c.year, c.rain, c.pr_rnf, c.obsrnf1, c.obsrnf2}) {
        SCOPED_TRACE(columns_text(f));
        // Columns count from 1 and the text from 0: for columns 34-40, index 39 must hold the
        // heading's last character and index 40 a blank.
        EXPECT_NE(head.view()[static_cast<std::size_t>(f.last - 1)], ' ');
        EXPECT_EQ(head.view()[static_cast<std::size_t>(f.last)], ' ');
    }
    EXPECT_TRUE(c.obsrnf2 == (FieldColumns{34, 40}));
    // A depth field alone is written as the row writes it.
    rec::Text<7> depth;
    rec::write_internal(depth, comparison_depth(), -12.345f);
    rec::Text<40> row;
    rec::write_internal(row, comparison_row, 81, 0.0f, -12.345f, 0.0f, 0.0f);
    // Text is compared with text, so the test holds whichever way -12.345 is rounded to two
    // decimals. Seven is the width of F7.2.
    EXPECT_EQ(row.view().substr(static_cast<std::size_t>(c.pr_rnf.first - 1), 7), depth.view());
}

// A control file whose names are short: the soil file s.sol, the observed-event file o.obs, the
// tables r.tab, c.tab and a.tab, the year files of the base "h".
Control short_names() {
    Control c;
    c.solfile.assign("s.sol");
    c.obsfile.assign("o.obs");
    c.outrnfsl.assign("r.tab");
    c.outcomp.assign("c.tab");
    c.outa.assign("a.tab");
    c.hill.assign("h");
    return c;
}

TEST(RunFiles, InputsAndTablesInTheirOrders) {
    const Control c = short_names();
    // The base is a text of 24 characters and is used at full length, so "h" is followed by 23
    // blanks before the underscore.
    const std::string first_year = "h" + std::string(23, ' ') + "_61.dat";

    const std::vector<RunFile> run = run_inputs(c);
    // One control file, one soil file, 30 year files and one observed-event file make 33. The
    // years start at index 2, which puts 1990 at index 31.
    ASSERT_EQ(run.size(), 33u);
    EXPECT_EQ(run[0].name, control_file);
    EXPECT_EQ(run[1].name, "s.sol");
    EXPECT_EQ(run[2].name, first_year);
    EXPECT_EQ(run[2].what, "event file");
    EXPECT_EQ(run[31].name, "h" + std::string(23, ' ') + "_90.dat");
    EXPECT_EQ(run[32].name, "o.obs");
    EXPECT_EQ(run[32].what, "observed-event file");
    EXPECT_EQ(calibration_inputs(c).size(), 32u);

    const std::vector<std::string> by_record = names(inputs_by_record(c));
    ASSERT_EQ(by_record.size(), 33u);
    // Here the observed-event file comes third, before the year files, as the control file names
    // it in its second record and the hourly base in its sixth.
    EXPECT_EQ(by_record[2], "o.obs");
    EXPECT_EQ(by_record[3], first_year);

    const std::vector<std::string> tables = names(run_tables(c));
    EXPECT_EQ(tables, (std::vector<std::string>{"r.tab", "a.tab", "c.tab"}));
    // The control file names the comparison table before the coefficient table, the reverse of the
    // order in run_tables.
    EXPECT_EQ(names(tables_by_record(c)), (std::vector<std::string>{"r.tab", "c.tab", "a.tab"}));
    EXPECT_EQ(year_file_names(c.hill).front(), first_year);
    // The year code as (I2) writes it.
    for (const auto& [y, yy] : {std::pair{61, "61"}, {90, "90"}, {5, " 5"}, {100, "**"}}) EXPECT_EQ(year_code(y), yy);
}

// A table that is another name of an input, or of another table, is refused before anything is
// written: a hard link has a name and a place of its own, so only the file's identity tells.
TEST_F(Folder, GuardRefusesATableThatIsAHardLinkToAFileOfTheRun) {
    const Control c = short_names();
    const std::string year61 = year_file_name(c.hill.view(), "61");
    struct Case {
        const char* table;  // made a hard link to `input`
        std::string input;
        std::string report;
    } cases[] = {
        {"c.tab", "o.obs", "c.tab: refused as the comparison table: it names the observed-event file o.obs of this run"},
        {"r.tab", "s.sol", "r.tab: refused as the runoff-slope table: it names the soil file s.sol of this run"},
        {"a.tab", year61, "a.tab: refused as the coefficient table: it names the event file " + year61 + " of this run"},
        {"a.tab", "r.tab", "a.tab: the coefficient table names the same file as the runoff-slope table r.tab"},
    };
    namespace fs = std::filesystem;
    const fs::path& dir = dir_.path();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.table);
        // The cases share one scratch folder, so the links and files of the case before are
        // cleared first.
        for (const auto& e : fs::directory_iterator(dir)) fs::remove(e.path());
        std::map<std::string, std::string> files = {
            {"s.sol", "soil\n"}, {"o.obs", "events\n"}, {year61, "year 61\n"}, {"r.tab", "slopes\n"}};
        // A hard link cannot be made over an existing file. This matters for r.tab, which is among
        // the files; for the other tables nothing is erased, and r.tab stays as the input of the
        // last case.
        files.erase(k.table);
        dir_.write(files);
        fs::create_hard_link(dir / k.input, dir / k.table);
        // The statement runs in a child process, so its change of folder and its exit leave the
        // test itself alone. The folder must change because the control file holds relative names.
        // Reaching exit(0) means that no table was refused, which fails the expected status 2.
        EXPECT_EXIT(
            {
                if (::chdir(dir.c_str()) == 0) refuse_shared_tables(c);
                std::exit(0);
            },
            testing::ExitedWithCode(2), testing::Matcher<const std::string&>("rnf_folder_tests: " + k.report + "\n"));
        // The link is removed before the copy, because copy_file fails on an existing target.
        fs::remove(dir / k.table);
        fs::copy_file(dir / k.input, dir / k.table);
        // The copy has the same content but an identity of its own, so the check must return
        // without a word on standard error.
        EXPECT_EXIT(
            {
                if (::chdir(dir.c_str()) == 0) refuse_shared_tables(c);
                std::exit(0);
            },
            testing::ExitedWithCode(0), testing::Matcher<const std::string&>(""))
            << "a copy of " << k.input << " is another file";
    }
}

}  // namespace
}  // namespace rnf::folder
