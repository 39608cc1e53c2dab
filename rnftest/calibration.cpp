#include "calibration.h"

#include <array>
#include <span>
#include <string>
#include <utility>

#include "records/io.h"
#include "records/report.h"
#include "records/text.h"
#include "records/unit.h"
#include "rnftest/folder/fields.h"
#include "rnftest/folder/files.h"
#include "rnftest/folder/guard.h"
#include "rnftest/folder/staleness.h"
#include "rnftest/folder/tables.h"
#include "rnftest/folder/year_files.h"
#include "rnftest/model/coefficients.h"
#include "rnftest/model/regress.h"
#include "readhill.h"
#include "units.h"

namespace rnf {

namespace {

folder::TableFiles table_files(const RunValues& run) {
    return {std::string(run.control.outrnfsl.trimmed()), std::string(run.control.outa.trimmed())};
}

// The files the tables are built from, by name.
std::vector<std::string> calibration_inputs(const RunValues& run) {
    return folder::names(folder::calibration_inputs(run.control));
}

// A table is never written with a value that its read-back would refuse: the run stops instead.
[[noreturn]] void unwritable_value(std::string_view table_file, std::string_view what, const std::string& value) {
    rec::warn(std::string(table_file) + ": " + value + " does not fit its field in the " + std::string(what) +
              ", which could then not be read back; the table is not written");
    rec::stop(1);
}

// Month numbers out of their order in the coefficient table are read all the same (the coefficients
// go in record order), with a warning naming the first record whose month is not its place.
void warn_of_month_order(std::string_view table_file, const folder::MonthNumbers& month_read) {
    for (int m = 0; m < n_months; ++m) {
        if (month_read[m] == m + 1) continue;
        const folder::FieldColumns month = folder::fields_by_record(folder::coefs_in)[m + 1].front();
        rec::warn(std::string(table_file) + ": record " + std::to_string(m + 2) + ", " + folder::columns_text(month) +
                  ": month " + std::to_string(month_read[m]) + " where month " + std::to_string(m + 1) +
                  " belongs; the coefficients are taken in record order (records 2 to 13 for months 1 to 12)");
        return;
    }
}

}  // namespace

void runoff_slope_table(RunValues& run) {
    const std::string_view outrnfsl = run.control.outrnfsl.trimmed();
    if (rec::exists(outrnfsl)) {
        rec::list_write(rec::console_out, "*** READING runoff_slope FROM EXISTING FILE ***");
        rec::open(unit::slopes, outrnfsl, "OLD");
        folder::refuse_damaged_table(unit::slopes, outrnfsl, "runoff-slope table", folder::slopes_in);
        folder::read_slopes(unit::slopes, run.lnslope);
        if (auto stale = folder::stale_slopes(table_files(run), calibration_inputs(run))) rec::warn(*stale);
        return;
    }

    run.slopes_built = true;
    forget_year_files();
    std::array<rec::Text<2>, folder::n_years> years;
    for (int y = folder::first_year; y <= folder::last_year; ++y) {
        years[static_cast<std::size_t>(y - folder::first_year)] = folder::year_code(y);
    }
    // The first pass reads the year files; the storms they keep do not depend on Ks, so the other
    // passes replay them side by side, each into tables of its own. What every pass tells (its Ks,
    // the warnings of the files, a failed regression) is told afterwards, pass by pass, in order.
    std::array<StormTables, n_passes> tables;
    folder::SlopeTable runoff_slope{};  // [month][pass]
    const folder::PassKs& ks = folder::ks_of_passes;
    const float ia = run.control.ia;
    const rec::Text<24>& hill = run.control.hill;
    bool replayed = false;
    for (int i = 1; i <= n_passes; ++i) {
        StormTables& t = tables[static_cast<std::size_t>(i - 1)];
        static const rec::Layout ks_line("(/,1X,'Ks = ',I3)");
        rec::write(rec::console_out, ks_line, ks[static_cast<std::size_t>(i - 1)]);
        if (i == 1 || !replayed) {
            for (const rec::Text<2>& yy : years) readhill(run.sat, ia, yy, t, hill, ks[static_cast<std::size_t>(i - 1)], run.dul, run.avail);
        } else {
            for (const rec::Text<2>& yy : years) tell_kept_warning(hill, yy, ia);
        }
        for (int m = 0; m < n_months; ++m) {
            float b0 = 0.0f;
            float b1 = 0.0f;
            model::regress(t.srain[m], t.rnf[m], b0, b1, t.nstorm[m], true);
            runoff_slope[m][i - 1] = b1;
        }
        if (i == 1) {
            replayed = replay_passes(run.sat, ia, years, hill, std::span(ks).subspan(1), run.dul, run.avail,
                                     std::span(tables).subspan(1));
        }
    }
    forget_year_files();

    folder::require_file_name(outrnfsl, folder::slopes_record, "runoff-slope table");
    for (int m = 0; m < n_months; ++m) {
        for (int i = 0; i < n_passes; ++i) {
            run.lnslope[m][i] = model::lnslope_of(runoff_slope[m][i]);
            if (!folder::shows_as_number(run.lnslope[m][i], folder::slopes_out)) {
                unwritable_value(outrnfsl, "runoff-slope table",
                                 "the logarithm " + folder::number_text(run.lnslope[m][i]) + " of the runoff slope " +
                                     folder::number_text(runoff_slope[m][i]) + " of month " +
                                     std::to_string(m + 1) + " at Ks " + std::to_string(ks[static_cast<std::size_t>(i)]));
            }
        }
    }
    rec::open_atomic(unit::slopes, outrnfsl);
    folder::write_slopes(unit::slopes, run.lnslope);
    rec::commit(unit::slopes);
}

void coefficient_table(RunValues& run) {
    const std::string_view outa = run.control.outa.trimmed();
    if (rec::exists(outa)) {
        rec::list_write(rec::console_out, "*** READING a FROM EXISTING FILE ***");
        // The coefficient table takes the unit of the year files, replacing the last one read.
        rec::open(unit::coefficients, outa, "OLD");
        folder::refuse_damaged_table(unit::coefficients, outa, "coefficient table", folder::coefs_in);
        // The month numbers of the file are read and not used: the coefficients go in record order.
        folder::MonthNumbers month_read{};
        folder::read_coefficients(unit::coefficients, run.a, month_read);
        warn_of_month_order(outa, month_read);
        // Coefficients fitted from a runoff-slope table that this run has just replaced are stale
        // whatever the file times say.
        const folder::TableFiles files = table_files(run);
        const std::optional<std::string> stale =
            run.slopes_built ? folder::stale_table_message(files, files.coefs, files.slopes)
                             : folder::stale_coefs(files, calibration_inputs(run));
        if (stale) rec::warn(*stale);
        return;
    }

    folder::require_file_name(outa, folder::coefficients_record, "coefficient table");
    // The coefficient table takes the unit of the year files, replacing the last one read.
    rec::open_atomic(unit::coefficients, outa);
    for (int m = 0; m < n_months; ++m) {
        run.a[m] = model::fitted_coefficient(run.lnslope[m]);
        if (!folder::shows_as_number(run.a[m], folder::coef_line)) {
            unwritable_value(outa, "coefficient table",
                             "the coefficient a " + folder::number_text(run.a[m]) + " of month " + std::to_string(m + 1));
        }
    }
    folder::write_coefficients(unit::coefficients, run.runname, run.a);
    rec::commit(unit::coefficients);
}

void calibrate(RunValues& run) {
    folder::refuse_shared_tables(run.control);
    runoff_slope_table(run);
    coefficient_table(run);
}

}  // namespace rnf
