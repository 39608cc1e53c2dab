#include "rnftest/calibration.h"

#include <array>
#include <cmath>
#include <span>

#include "records/io.h"
#include "records/report.h"
#include "records/unit.h"
#include "rnftest/guard.h"
#include "rnftest/readhill.h"
#include "rnftest/regress.h"
#include "rnftest/staleness.h"
#include "rnftest/tables.h"

namespace rnf {

namespace {
constexpr int slope_unit = 60;
constexpr int coef_unit = 40;
// lnslope of a pass and month whose runoff slope is 0 or negative.
constexpr float no_slope = -99.0f;

constexpr std::array<float, n_passes> ksval = {1, 6, 11, 16, 21, 26, 31, 36, 41, 46};

TableFiles table_files(const RunValues& run) {
    return {std::string(run.outrnfsl.trimmed()), std::string(run.outa.trimmed())};
}
}  // namespace

std::int32_t passes_in_fit(const std::array<float, n_passes>& lnslope_of_month) {
    std::int32_t n = 0;
    while (n < n_passes && lnslope_of_month[static_cast<std::size_t>(n)] != no_slope) ++n;
    return n;
}

float fitted_coefficient(const std::array<float, n_passes>& lnslope_of_month) {
    const std::int32_t n = passes_in_fit(lnslope_of_month);
    if (n <= 1) return 0.0f;
    float b0 = 0.0f;
    float b1 = 0.0f;
    regress(ksval, lnslope_of_month, b0, b1, n, true);
    return b1;
}

void runoff_slope_table(RunValues& run) {
    const std::string_view outrnfsl = run.outrnfsl.trimmed();
    if (rec::exists(outrnfsl)) {
        rec::list_write(rec::console_out, "*** READING runoff_slope FROM EXISTING FILE ***");
        rec::open(slope_unit, outrnfsl, "OLD");
        rec::read(slope_unit, tables::slopes_in, std::span<float>(&run.lnslope[0][0], n_months * n_passes));
        if (auto stale = stale_slopes(table_files(run), calibration_inputs(run.solfile.view(), run.hill))) {
            rec::warn(*stale);
        }
        return;
    }

    run.slopes_built = true;
    StormTables& t = run.storms;
    forget_event_files();
    for (int i = 1; i <= n_passes; ++i) {
        const std::int32_t ks = pass_ks(i);
        static const rec::Layout ks_line("(/,1X,'Ks = ',I3)");
        rec::write(rec::console_out, ks_line, ks);

        t.nstorm.fill(0);
        for (std::int32_t y = first_year; y <= last_year; ++y) {
            rec::Text<2> yy;
            static const rec::Layout year_code("(I2)");
            rec::write_internal(yy, year_code, y);
            readhill(run.sat, run.ia, yy, t, run.hill, ks, run.dul, run.avail);
        }
        for (int m = 0; m < n_months; ++m) {
            float b0 = 0.0f;
            float b1 = 0.0f;
            regress(t.srain[m], t.rnf[m], b0, b1, t.nstorm[m], true);
            run.runoff_slope[m][i - 1] = b1;
        }
    }
    forget_event_files();

    require_file_name(outrnfsl, 3, "runoff-slope table");
    refuse_input_as_output(run, outrnfsl, "runoff-slope table");
    rec::open_atomic(slope_unit, outrnfsl);
    std::array<std::int32_t, n_passes> ks_heads{};
    for (int i = 1; i <= n_passes; ++i) ks_heads[i - 1] = pass_ks(i);
    rec::write(slope_unit, tables::slope_head, std::span<const std::int32_t>(ks_heads));
    for (int m = 0; m < n_months; ++m) {
        for (int i = 0; i < n_passes; ++i) {
            const float s = run.runoff_slope[m][i];
            run.lnslope[m][i] = s <= 0.0f ? no_slope : static_cast<float>(std::log(static_cast<double>(s)));
        }
        rec::write(slope_unit, tables::slopes_out, std::span<const float>(run.lnslope[m]));
    }
    rec::commit(slope_unit);
}

void coefficient_table(RunValues& run) {
    const std::string_view outa = run.outa.trimmed();
    if (rec::exists(outa)) {
        rec::list_write(rec::console_out, "*** READING a FROM EXISTING FILE ***");
        rec::open(coef_unit, outa, "OLD");
        // The month numbers of the file are read and not used: the coefficients go in record order.
        std::array<std::int32_t, n_months> month_read{};
        std::array<rec::Item, 2 * n_months> items;
        for (int m = 0; m < n_months; ++m) {
            items[2 * m] = rec::to_item(month_read[m]);
            items[2 * m + 1] = rec::to_item(run.a[m]);
        }
        rec::read_items(coef_unit, tables::coefs_in, items, false);
        // Coefficients fitted from a runoff-slope table that this run has just replaced are stale
        // whatever the file times say.
        const TableFiles files = table_files(run);
        const std::optional<std::string> stale =
            run.slopes_built ? stale_table_message(files, files.coefs, files.slopes)
                             : stale_coefs(files, calibration_inputs(run.solfile.view(), run.hill));
        if (stale) rec::warn(*stale);
        return;
    }

    require_file_name(outa, 5, "coefficient table");
    refuse_input_as_output(run, outa, "coefficient table");
    rec::open_atomic(coef_unit, outa);
    rec::write(coef_unit, tables::coef_name, run.runname);
    for (int m = 0; m < n_months; ++m) {
        run.a[m] = fitted_coefficient(run.lnslope[m]);
        rec::write(coef_unit, tables::coef_line, m + 1, run.a[m]);
    }
    rec::list_write(coef_unit);
    rec::commit(coef_unit);
}

void calibrate(RunValues& run) {
    runoff_slope_table(run);
    coefficient_table(run);
}

}  // namespace rnf
