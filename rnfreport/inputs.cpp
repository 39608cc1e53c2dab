#include "rnfreport/inputs.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <span>
#include <string>

#include "records/io.h"
#include "records/report.h"
#include "records/text.h"
#include "records/unit.h"
#include "rnfreport/numbers.h"
#include "rnftest/comparison.h"
#include "rnftest/guard.h"
#include "rnftest/readhill.h"
#include "rnftest/staleness.h"
#include "rnftest/tables.h"

namespace rpt {

namespace {

// The units rnftest reads and writes these files on.
constexpr int control_unit = 10;
constexpr int table_unit = 30;
constexpr int coef_unit = 40;
constexpr int obs_unit = 50;
constexpr int slope_unit = 60;

// The depth fields of the comparison table.
const rec::Layout f72("(F7.2)");

std::string record_of(int unit) { return "record " + std::to_string(rec::record_number(unit)); }

void read_coefficients(RunData& run) {
    rec::open(coef_unit, run.outa, "OLD");
    rec::Text<40> runname;
    rec::read(coef_unit, rnf::tables::coef_name, runname);
    run.runname = std::string(runname.trimmed());
    rec::rewind(coef_unit);
    std::array<std::int32_t, n_months> month_read{};
    std::array<rec::Item, 2 * n_months> items;
    for (std::size_t m = 0; m < n_months; ++m) {
        items[2 * m] = rec::to_item(month_read[m]);
        items[2 * m + 1] = rec::to_item(run.a[m]);
    }
    rec::read_items(coef_unit, rnf::tables::coefs_in, items, false);
    rec::close(coef_unit);
}

void read_slopes(RunData& run) {
    rec::open(slope_unit, run.outrnfsl, "OLD");
    rec::read(slope_unit, rnf::tables::slopes_in, std::span<float>(&run.lnslope[0][0], n_months * n_passes));
    rec::close(slope_unit);
}

// The value of an F7.2 field of the comparison table that holds no number: Inf, -Inf, NaN, or
// asterisks (a value too wide for the field, taken as +Inf); nothing for a field that is a number.
// A field without the blanks around it.
std::string_view word_of(std::string_view field) {
    return rec::trim_right(field.substr(std::min(field.find_first_not_of(' '), field.size())));
}

std::optional<float> not_a_number(std::string_view field) {
    const std::string_view word = word_of(field);
    if (word == "Inf") return std::numeric_limits<float>::infinity();
    if (word == "-Inf") return -std::numeric_limits<float>::infinity();
    if (word == "NaN") return std::numeric_limits<float>::quiet_NaN();
    if (!word.empty() && word.find_first_not_of('*') == std::string_view::npos) {
        return std::numeric_limits<float>::infinity();
    }
    return std::nullopt;
}

// Whether a value read from the observed-event file shows in an F7.2 field of the table as the field
// does.
bool shows_in(float v, std::string_view field) {
    rec::Text<7> t;
    rec::write_internal(t, f72, v);
    return t.view() == field;
}

// Reads a row of the comparison table: (1X,I7,4(1X,F7.2)), year, rain, pr_rnf, obsrnf1, obsrnf2. A
// value too large for its field shows there as Inf, NaN or asterisks, which no number field reads:
// such a field is taken as the value it stands for (a pr_rnf so marks the event as overflowed);
// every other field must read as a number.
void read_row(const RunData& run, Event& e, std::array<std::string, 3>& depth_fields) {
    rec::Text<1024> row;
    static const rec::Layout as_text("(A)");
    rec::read(table_unit, as_text, row);
    std::string text(row.view());
    text.resize(std::max<std::size_t>(text.size(), 41), ' ');
    constexpr std::size_t rain_at = 9, pr_at = 17, obs1_at = 25, obs2_at = 33, width = 7;
    float* const values[] = {&e.t_rain, &e.t_pr, &e.t_obs1, &e.t_obs2};
    std::array<std::optional<float>, 4> special;
    std::array<std::string, 4> fields;
    std::size_t k = 0;
    for (std::size_t at : {rain_at, pr_at, obs1_at, obs2_at}) {
        fields[k] = text.substr(at, width);
        special[k] = not_a_number(fields[k]);
        if (special[k]) text.replace(at, width, "   0.00");
        ++k;
    }
    if (rec::read_internal_status(text, rnf::tables::comparison_row, e.t_year, e.t_rain, e.t_pr, e.t_obs1,
                                  e.t_obs2) != 0) {
        rec::IoError err = rec::last_error();
        err.file = run.outcomp;
        err.record = rec::record_number(table_unit);
        rec::set_last_error(err);
        rec::fail_last_error();
    }
    for (std::size_t i = 0; i < 4; ++i) {
        if (special[i]) *values[i] = *special[i];
    }
    if (special[1]) {
        e.t_pr_overflow = true;
        e.t_pr_field = fields[1];
    }
    depth_fields = {fields[0], fields[2], fields[3]};
}

// Reads the events of the observed-event file and the rows of the comparison table in step, and
// checks that the table was written from these events.
void read_events(RunData& run) {
    rec::open(table_unit, run.outcomp, "OLD");
    rec::Text<41> expected;
    rec::write_internal(expected, rnf::tables::comparison_head);
    rec::Text<256> head;
    static const rec::Layout as_text("(A)");
    if (rec::read_status(table_unit, as_text, head) != 0 || head.trimmed() != expected.trimmed()) {
        rec::fail(run.outcomp + ": record 1: not the header of a comparison table (\"" +
                  std::string(expected.trimmed()) + "\")");
    }

    rec::open(obs_unit, run.obsfile, "OLD");
    rec::Text<6> hdrword;
    rec::read(obs_unit, rnf::tables::obs_head, hdrword);
    run.twoplots = hdrword == rnf::tables::second_plot_word;

    std::size_t rows = 0;
    bool table_short = false;
    rnf::ObservedEvent o;
    while (rnf::next_observed_event(obs_unit, run.obsfile, o)) {
        Event e;
        e.month = o.month;
        e.year = o.year;
        e.rain = o.rain;
        e.obs1 = o.obsrnf1;
        e.obs2 = o.obsrnf2;
        e.obs_record = rec::record_number(obs_unit);
        if (!table_short && rnf::next_filled_record(table_unit)) {
            std::array<std::string, 3> shown;  // rain, obsrnf1, obsrnf2 as printed
            read_row(run, e, shown);
            e.table_record = rec::record_number(table_unit);
            ++rows;
            const bool same = e.t_year == e.year && shows_in(e.rain, shown[0]) && shows_in(e.obs1, shown[1]) &&
                              shows_in(e.obs2, shown[2]);
            if (!same) {
                auto word = [](const std::string& f) { return std::string(word_of(f)); };
                rec::fail(run.outcomp + ": " + record_of(table_unit) + ": year " + std::to_string(e.t_year) +
                          ", rain " + word(shown[0]) + ", obsrnf1 " + word(shown[1]) + ", obsrnf2 " +
                          word(shown[2]) + " is not the event of " + run.obsfile + " " +
                          record_of(obs_unit) + " (year " + std::to_string(e.year) + ", rain " +
                          fixed(e.rain, 2) + ", runoff " + fixed(e.obs1, 2) + " and " + fixed(e.obs2, 2) +
                          " cm): the comparison table does not belong to this observed-event file");
            }
        } else {
            table_short = true;
        }
        run.events.push_back(e);
    }
    std::size_t extra = 0;
    while (rnf::next_filled_record(table_unit)) {
        rec::Text<1024> skip;
        rec::read(table_unit, as_text, skip);
        ++extra;
    }
    if (table_short || extra > 0) {
        rec::fail(run.outcomp + ": " + std::to_string(rows + extra) + " event rows, but " + run.obsfile +
                  " holds " + std::to_string(run.events.size()) +
                  " events: the comparison table does not belong to this observed-event file");
    }
    rec::close(table_unit);
    rec::close(obs_unit);
}

}  // namespace

std::string in_folder(std::string_view folder, std::string_view name) {
    if (folder.empty() || folder == "." || (!name.empty() && name.front() == '/')) return std::string(name);
    std::string p(folder);
    if (p.back() != '/') p += '/';
    return p + std::string(name);
}

std::string base_name(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

RunData read_run(std::string_view folder) {
    RunData run;
    run.infile = in_folder(folder, rnf::control_file);
    rec::open(control_unit, run.infile, "OLD");
    rec::Text<12> solfile, obsfile, outrnfsl, outcomp, outa;
    rec::Text<24> hill;
    float bd = 0.0f, dul = 0.0f;
    rec::read(control_unit, rnf::tables::control, solfile, obsfile, outrnfsl, outcomp, outa, hill, run.ia, bd, dul);
    rec::close(control_unit);
    rnf::require_file_name(obsfile.view(), 2, "observed-event file", run.infile);
    rnf::require_file_name(outrnfsl.view(), 3, "runoff-slope table", run.infile);
    rnf::require_file_name(outcomp.view(), 4, "comparison table", run.infile);
    rnf::require_file_name(outa.view(), 5, "coefficient table", run.infile);
    run.solfile = in_folder(folder, solfile.trimmed());
    for (std::int32_t y = rnf::first_year; y <= rnf::last_year; ++y) {
        rec::Text<2> yy;
        static const rec::Layout year_code("(I2)");
        rec::write_internal(yy, year_code, y);
        run.event_files.push_back(in_folder(folder, rnf::event_file_name(hill, yy)));
    }
    run.obsfile = in_folder(folder, obsfile.trimmed());
    run.outcomp = in_folder(folder, outcomp.trimmed());
    run.outrnfsl = in_folder(folder, outrnfsl.trimmed());
    run.outa = in_folder(folder, outa.trimmed());

    read_coefficients(run);
    read_slopes(run);
    read_events(run);

    std::vector<std::string> inputs = rnf::calibration_inputs(solfile.view(), hill);
    for (std::string& in : inputs) in = in_folder(folder, in);
    const rnf::TableFiles tables{run.outrnfsl, run.outa};
    for (const auto& stale : {rnf::stale_slopes(tables, inputs), rnf::stale_coefs(tables, inputs)}) {
        if (stale) run.stale_tables.push_back(*stale);
    }
    return run;
}

}  // namespace rpt
