#include "rnftest/comparison.h"

#include <cmath>
#include <string>

#include "records/io.h"
#include "records/report.h"
#include "records/unit.h"
#include "rnftest/guard.h"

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

void compare_events(const RunValues& run) {
    const std::string_view outcomp = run.outcomp.trimmed();
    const std::string_view obsfile = run.obsfile.trimmed();
    require_file_name(outcomp, 4, "comparison table");
    refuse_input_as_output(run, outcomp, "comparison table",
                           {{std::string(run.outrnfsl.trimmed()), "runoff-slope table"},
                            {std::string(run.outa.trimmed()), "coefficient table"}});
    rec::open(table_unit, outcomp, "REPLACE");
    static const rec::Layout head("(1X,'   year',1X,'   rain',1X,' pr_rnf',1X,'obsrnf1',1X,'obsrnf2')");
    rec::write(table_unit, head);

    require_file_name(obsfile, 2, "observed-event file");
    rec::open(obs_unit, obsfile, "OLD");
    rec::Text<6> hdrword;
    static const rec::Layout obs_head("(9(/),61X,A6,2(/))");
    rec::read(obs_unit, obs_head, hdrword);
    const bool twoplots = hdrword == "runoff";
    if (twoplots) rec::list_write(rec::console_out, "There is second plot");

    float sse = 0.0f;
    std::int32_t nplots = 0;
    while (!rec::at_end(obs_unit)) {
        // A record that is entirely blank holds no event.
        rec::Text<1024> whole;
        static const rec::Layout as_text("(A)");
        rec::read(obs_unit, as_text, whole);
        if (blank(whole.view())) continue;
        rec::backspace(obs_unit);

        std::int32_t month = 0;
        std::int32_t year = 0;
        float rain = 0.0f;
        float obsrnf1 = 0.0f;
        float obsrnf2 = 0.0f;
        static const rec::Layout event("(10X,I2,16X,I2,2X,F7.0,2X,F7.0,11X,F7.0)");
        rec::read(obs_unit, event, month, year, rain, obsrnf1, obsrnf2);
        if (month < 1 || month > n_months) {
            rec::fail(std::string(obsfile) + ": record " + std::to_string(rec::record_number(obs_unit)) +
                      ", columns 11-12: month " + std::to_string(month) + " is not 1 to 12");
        }
        // Millimetres to centimetres.
        rain = rain / 10.0f;
        obsrnf1 = obsrnf1 / 10.0f;
        obsrnf2 = obsrnf2 / 10.0f;

        const float pr_rnf = predicted_runoff(run.a[static_cast<std::size_t>(month - 1)], run.ksmacro, rain, run.ia);
        ++nplots;
        const double e1 = static_cast<double>(pr_rnf) - obsrnf1;
        sse = static_cast<float>(sse + e1 * e1);
        if (twoplots) {
            ++nplots;
            const double e2 = static_cast<double>(pr_rnf) - obsrnf2;
            sse = static_cast<float>(sse + e2 * e2);
        }
        static const rec::Layout row("(1X,I7,4(1X,F7.2))");
        rec::write(table_unit, row, year, rain, pr_rnf, obsrnf1, obsrnf2);
    }

    const float rmse = static_cast<float>(std::sqrt(static_cast<double>(sse) / static_cast<float>(nplots)));
    static const rec::Layout rmse_line("(1X,'RMSE = ',F8.2,' based on ',I5,' event-plots')");
    rec::write(rec::console_out, rmse_line, rmse, nplots);
}

}  // namespace rnf
