#include "rnftest/comparison.h"

#include <cmath>
#include <string>

#include "records/io.h"
#include "records/report.h"
#include "records/unit.h"
#include "rnftest/guard.h"
#include "rnftest/tables.h"

namespace rnf {

namespace {
constexpr int table_unit = 30;
constexpr int obs_unit = 50;
// Intercept of the runoff curve, the same for every month.
constexpr float curve_intercept = 0.3f;

bool blank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }
}  // namespace

float predicted_runoff(float a, float ks, float rain, float ia) {
    const double r = std::exp(static_cast<double>(a) * ks - curve_intercept) * (static_cast<double>(rain) - ia);
    return r < 0.0 ? 0.0f : static_cast<float>(r);
}

bool next_filled_record(int unit) {
    while (!rec::at_end(unit)) {
        rec::Text<1024> whole;
        static const rec::Layout as_text("(A)");
        rec::read(unit, as_text, whole);
        if (blank(whole.view())) continue;
        rec::backspace(unit);
        return true;
    }
    return false;
}

bool next_observed_event(int unit, std::string_view obsfile, ObservedEvent& e) {
    e = ObservedEvent{};
    // A record that is entirely blank holds no event.
    while (next_filled_record(unit)) {
        rec::read(unit, tables::event, e.month, e.year, e.rain, e.obsrnf1, e.obsrnf2);
        if (e.month < 1 || e.month > n_months) {
            rec::fail(std::string(obsfile) + ": record " + std::to_string(rec::record_number(unit)) +
                      ", columns 11-12: month " + std::to_string(e.month) + " is not 1 to 12");
        }
        // Millimetres to centimetres.
        e.rain = e.rain / 10.0f;
        e.obsrnf1 = e.obsrnf1 / 10.0f;
        e.obsrnf2 = e.obsrnf2 / 10.0f;
        return true;
    }
    return false;
}

// The error, its square, the sum, the mean and its root: each a single-precision operation.
void add_squared_error(float& sse, float pr_rnf, float observed) {
    const float e = pr_rnf - observed;
    sse = sse + e * e;
}

float rmse_of(float sse, std::int32_t nplots) {
    return std::sqrt(sse / static_cast<float>(nplots));
}

void compare_events(const RunValues& run) {
    const std::string_view outcomp = run.outcomp.trimmed();
    const std::string_view obsfile = run.obsfile.trimmed();
    require_file_name(outcomp, 4, "comparison table");
    refuse_input_as_output(run, outcomp, "comparison table",
                           {{std::string(run.outrnfsl.trimmed()), "runoff-slope table"},
                            {std::string(run.outa.trimmed()), "coefficient table"}});
    rec::open(table_unit, outcomp, "REPLACE");
    rec::write(table_unit, tables::comparison_head);

    require_file_name(obsfile, 2, "observed-event file");
    rec::open(obs_unit, obsfile, "OLD");
    rec::Text<6> hdrword;
    rec::read(obs_unit, tables::obs_head, hdrword);
    const bool twoplots = hdrword == tables::second_plot_word;
    if (twoplots) rec::list_write(rec::console_out, "There is second plot");

    float sse = 0.0f;
    std::int32_t nplots = 0;
    ObservedEvent e;
    while (next_observed_event(obs_unit, obsfile, e)) {
        const float pr_rnf = predicted_runoff(run.a[static_cast<std::size_t>(e.month - 1)], run.ksmacro, e.rain, run.ia);
        ++nplots;
        add_squared_error(sse, pr_rnf, e.obsrnf1);
        if (twoplots) {
            ++nplots;
            add_squared_error(sse, pr_rnf, e.obsrnf2);
        }
        rec::write(table_unit, tables::comparison_row, e.year, e.rain, pr_rnf, e.obsrnf1, e.obsrnf2);
    }

    rec::write(rec::console_out, tables::rmse_line, rmse_of(sse, nplots), nplots);
}

}  // namespace rnf
