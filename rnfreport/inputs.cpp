#include "inputs.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>

#include "records/io.h"
#include "records/report.h"
#include "records/text.h"
#include "records/unit.h"
#include "rnftest/folder/control.h"
#include "rnftest/folder/files.h"
#include "rnftest/folder/observed.h"
#include "rnftest/folder/staleness.h"
#include "rnftest/folder/tables.h"
#include "rnftest/folder/year_files.h"
#include "numbers.h"

namespace rpt {

namespace folder = rnf::folder;

namespace {

// Opens a file of the run on a free unit.
int open_old(const std::string& path) {
    const int unit = rec::free_unit();
    rec::open(unit, path, "OLD");
    return unit;
}

std::string record_of(int unit) { return "record " + std::to_string(rec::record_number(unit)); }

void read_coefficients(RunData& run) {
    const int unit = open_old(run.outa);
    rec::Text<40> runname;
    rec::read(unit, folder::coef_name, runname);
    run.runname = std::string(runname.trimmed());
    rec::rewind(unit);
    folder::MonthNumbers month_read{};
    folder::read_coefficients(unit, run.a, month_read);
    rec::close(unit);
}

void read_slopes(RunData& run) {
    const int unit = open_old(run.outrnfsl);
    folder::read_slopes(unit, run.lnslope);
    rec::close(unit);
}

// The value of a depth field of the comparison table that holds no number: Inf, -Inf, NaN, or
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

// Whether a value read from the observed-event file shows in a depth field of the table as the field
// does.
bool shows_in(float v, std::string_view field) {
    rec::Text<7> t;
    rec::write_internal(t, folder::comparison_depth(), v);
    return t.view() == field;
}

// Reads a row of the comparison table: year, rain, pr_rnf, obsrnf1, obsrnf2. A
// value too large for its field shows there as Inf, NaN or asterisks, which no number field reads:
// such a field is taken as the value it stands for (a pr_rnf so marks the event as overflowed);
// every other field must read as a number.
void read_row(const RunData& run, int table_unit, Event& e, std::array<std::string, 3>& depth_fields) {
    rec::Text<1024> row;
    static const rec::Layout as_text("(A)");
    rec::read(table_unit, as_text, row);
    std::string text(row.view());
    const folder::ComparisonColumns& c = folder::comparison_columns();
    text.resize(std::max<std::size_t>(text.size(), static_cast<std::size_t>(c.obsrnf2.last)), ' ');
    float* const values[] = {&e.t_rain, &e.t_pr, &e.t_obs1, &e.t_obs2};
    std::array<std::optional<float>, 4> special;
    std::array<std::string, 4> fields;
    std::size_t k = 0;
    for (const folder::FieldColumns& f : {c.rain, c.pr_rnf, c.obsrnf1, c.obsrnf2}) {
        const auto at = static_cast<std::size_t>(f.first - 1);
        const auto width = static_cast<std::size_t>(f.last - f.first + 1);
        fields[k] = text.substr(at, width);
        special[k] = not_a_number(fields[k]);
        // The field in its place, as a number the read takes.
        if (special[k]) text.replace(at, width, std::string(width - 4, ' ') + "0.00");
        ++k;
    }
    if (rec::read_internal_status(text, folder::comparison_row, e.t_year, e.t_rain, e.t_pr, e.t_obs1, e.t_obs2) !=
        0) {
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
    const int table_unit = open_old(run.outcomp);
    rec::Text<41> expected;
    rec::write_internal(expected, folder::comparison_head);
    rec::Text<256> head;
    static const rec::Layout as_text("(A)");
    if (rec::read_status(table_unit, as_text, head) != 0 || head.trimmed() != expected.trimmed()) {
        rec::fail(run.outcomp + ": record 1: not the header of a comparison table (\"" +
                  std::string(expected.trimmed()) + "\")");
    }

    const int obs_unit = open_old(run.obsfile);
    run.twoplots = folder::read_observed_head(obs_unit);

    std::size_t rows = 0;
    bool table_short = false;
    folder::ObservedEvent o;
    while (folder::next_observed_event(obs_unit, run.obsfile, o)) {
        Event e;
        e.month = o.month;
        e.year = o.year;
        e.rain = o.rain;
        e.obs1 = o.obsrnf1;
        e.obs2 = o.obsrnf2;
        e.obs_record = rec::record_number(obs_unit);
        if (!table_short && folder::next_filled_record(table_unit)) {
            std::array<std::string, 3> shown;  // rain, obsrnf1, obsrnf2 as printed
            read_row(run, table_unit, e, shown);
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
    while (folder::next_filled_record(table_unit)) {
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

RunData read_run(std::string_view dir) {
    RunData run;
    run.infile = in_folder(dir, folder::control_file);
    const int control_unit = open_old(run.infile);
    folder::Control control;
    folder::read_control(control_unit, control);
    rec::close(control_unit);
    run.ia = control.ia;
    folder::require_file_name(control.obsfile.view(), folder::observed_record, "observed-event file", run.infile);
    folder::require_file_name(control.outrnfsl.view(), folder::slopes_record, "runoff-slope table", run.infile);
    folder::require_file_name(control.outcomp.view(), folder::comparison_record, "comparison table", run.infile);
    folder::require_file_name(control.outa.view(), folder::coefficients_record, "coefficient table", run.infile);
    run.solfile = in_folder(dir, control.solfile.trimmed());
    for (const std::string& y : folder::year_file_names(control.hill)) run.year_files.push_back(in_folder(dir, y));
    run.obsfile = in_folder(dir, control.obsfile.trimmed());
    run.outcomp = in_folder(dir, control.outcomp.trimmed());
    run.outrnfsl = in_folder(dir, control.outrnfsl.trimmed());
    run.outa = in_folder(dir, control.outa.trimmed());

    read_coefficients(run);
    read_slopes(run);
    read_events(run);

    std::vector<std::string> inputs = folder::names(folder::calibration_inputs(control));
    for (std::string& in : inputs) in = in_folder(dir, in);
    const folder::TableFiles tables{run.outrnfsl, run.outa};
    for (const auto& stale : {folder::stale_slopes(tables, inputs), folder::stale_coefs(tables, inputs)}) {
        if (stale) run.stale_tables.push_back(*stale);
    }
    return run;
}

}  // namespace rpt
