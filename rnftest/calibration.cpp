#include "rnftest/calibration.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string>
#include <utility>

#include "records/io.h"
#include "records/report.h"
#include "records/text.h"
#include "records/unit.h"
#include "rnftest/fields.h"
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

// A table is never written with a value that its read-back would refuse: the run stops instead.
[[noreturn]] void unwritable_value(std::string_view table_file, std::string_view what, const std::string& value) {
    rec::warn(std::string(table_file) + ": " + value + " does not fit its field in the " + std::string(what) +
              ", which could then not be read back; the table is not written");
    rec::stop(1);
}

// Month numbers out of their order in the coefficient table are read all the same (the coefficients
// go in record order), with a warning naming the first record whose month is not its place.
void warn_of_month_order(std::string_view table_file, const std::array<std::int32_t, n_months>& month_read) {
    for (int m = 0; m < n_months; ++m) {
        if (month_read[m] == m + 1) continue;
        const FieldColumns month = fields_by_record(tables::coefs_in)[m + 1].front();
        rec::warn(std::string(table_file) + ": record " + std::to_string(m + 2) + ", " + columns_text(month) +
                  ": month " + std::to_string(month_read[m]) + " where month " + std::to_string(m + 1) +
                  " belongs; the coefficients are taken in record order (records 2 to 13 for months 1 to 12)");
        return;
    }
}

// A table read back with a record too short for the fields its read takes, or with a blank number, is
// damaged (cut or edited by hand): the program never writes such records, and the read would take
// zeros for the missing numbers. The records are looked at before the read proper, which then reports
// a table that ends too soon or holds a field that is no number; the unit is left at its start.
void refuse_damaged_table(int unit, std::string_view table_file, std::string_view what, const rec::Layout& read) {
    const auto records = fields_by_record(read);
    std::size_t width = 1;
    for (const auto& fields : records)
        for (const FieldColumns& f : fields) width = std::max(width, static_cast<std::size_t>(f.last));
    std::string text;
    for (std::size_t r = 0; r < records.size(); ++r) {
        if (rec::read_record_status(unit, text) != 0) break;
        // The record's own length, trailing blanks included: a field of blanks at its end is a blank
        // number, not a record that ends before it.
        const int length = static_cast<int>(text.size());
        text.resize(std::max(text.size(), width), ' ');
        std::string fault;
        for (const FieldColumns& f : records[r]) {
            const std::string columns = columns_text(f);
            if (rec::trimmed_length(text) == 0) {
                fault = ": the record is empty";
            } else if (length < f.last) {
                fault = ": the record ends at column " + std::to_string(length) +
                        (length < f.first ? ", before its field in " : ", inside its field in ") + columns;
            } else if (rec::trimmed_length(std::string_view(text).substr(f.first - 1, f.last - f.first + 1)) == 0) {
                fault = ", " + columns + ": the number field is blank";
            }
            if (!fault.empty()) break;
        }
        if (!fault.empty()) {
            rec::fail(std::string(table_file) + ": record " + std::to_string(r + 1) + fault + "; the " +
                      std::string(what) + " is damaged: remove " + std::string(table_file) + " to rebuild it");
        }
    }
    rec::rewind(unit);
}
}  // namespace

std::int32_t passes_in_fit(const std::array<float, n_passes>& lnslope_of_month) {
    std::int32_t n = 0;
    while (n < n_passes && lnslope_of_month[static_cast<std::size_t>(n)] != no_slope) ++n;
    return n;
}

float lnslope_of(float runoff_slope) {
    // The single-precision logarithm of the stored single-precision slope.
    return runoff_slope <= 0.0f ? no_slope : std::log(runoff_slope);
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
        refuse_damaged_table(slope_unit, outrnfsl, "runoff-slope table", tables::slopes_in);
        rec::read(slope_unit, tables::slopes_in, std::span<float>(&run.lnslope[0][0], n_months * n_passes));
        if (auto stale = stale_slopes(table_files(run), calibration_inputs(run.solfile.view(), run.hill))) {
            rec::warn(*stale);
        }
        return;
    }

    run.slopes_built = true;
    forget_event_files();
    std::array<rec::Text<2>, last_year - first_year + 1> years;
    for (std::int32_t y = first_year; y <= last_year; ++y) {
        static const rec::Layout year_code("(I2)");
        rec::write_internal(years[static_cast<std::size_t>(y - first_year)], year_code, y);
    }
    // The first pass reads the event files; the storms they keep do not depend on Ks, so the other
    // passes replay them side by side, each into tables of its own. What every pass tells (its Ks,
    // the warnings of the files, a failed regression) is told afterwards, pass by pass, in order.
    std::array<StormTables, n_passes> tables;
    std::array<std::int32_t, n_passes> ks{};
    for (int i = 1; i <= n_passes; ++i) ks[static_cast<std::size_t>(i - 1)] = pass_ks(i);
    bool replayed = false;
    for (int i = 1; i <= n_passes; ++i) {
        StormTables& t = tables[static_cast<std::size_t>(i - 1)];
        static const rec::Layout ks_line("(/,1X,'Ks = ',I3)");
        rec::write(rec::console_out, ks_line, ks[static_cast<std::size_t>(i - 1)]);
        if (i == 1 || !replayed) {
            for (const rec::Text<2>& yy : years) readhill(run.sat, run.ia, yy, t, run.hill, ks[static_cast<std::size_t>(i - 1)], run.dul, run.avail);
        } else {
            for (const rec::Text<2>& yy : years) tell_kept_warning(run.hill, yy, run.ia);
        }
        for (int m = 0; m < n_months; ++m) {
            float b0 = 0.0f;
            float b1 = 0.0f;
            regress(t.srain[m], t.rnf[m], b0, b1, t.nstorm[m], true);
            run.runoff_slope[m][i - 1] = b1;
        }
        if (i == 1) {
            replayed = replay_passes(run.sat, run.ia, years, run.hill, std::span(ks).subspan(1), run.dul, run.avail,
                                     std::span(tables).subspan(1));
        }
    }
    run.storms = std::move(tables.back());
    forget_event_files();

    require_file_name(outrnfsl, 3, "runoff-slope table");
    for (int m = 0; m < n_months; ++m) {
        for (int i = 0; i < n_passes; ++i) {
            run.lnslope[m][i] = lnslope_of(run.runoff_slope[m][i]);
            if (!shows_as_number(run.lnslope[m][i], tables::slopes_out)) {
                unwritable_value(outrnfsl, "runoff-slope table",
                                 "the logarithm " + number_text(run.lnslope[m][i]) + " of the runoff slope " +
                                     number_text(run.runoff_slope[m][i]) + " of month " + std::to_string(m + 1) +
                                     " at Ks " + std::to_string(pass_ks(i + 1)));
            }
        }
    }
    rec::open_atomic(slope_unit, outrnfsl);
    std::array<std::int32_t, n_passes> ks_heads{};
    for (int i = 1; i <= n_passes; ++i) ks_heads[i - 1] = pass_ks(i);
    rec::write(slope_unit, tables::slope_head, std::span<const std::int32_t>(ks_heads));
    for (int m = 0; m < n_months; ++m) rec::write(slope_unit, tables::slopes_out, std::span<const float>(run.lnslope[m]));
    rec::commit(slope_unit);
}

void coefficient_table(RunValues& run) {
    const std::string_view outa = run.outa.trimmed();
    if (rec::exists(outa)) {
        rec::list_write(rec::console_out, "*** READING a FROM EXISTING FILE ***");
        rec::open(coef_unit, outa, "OLD");
        refuse_damaged_table(coef_unit, outa, "coefficient table", tables::coefs_in);
        // The month numbers of the file are read and not used: the coefficients go in record order.
        std::array<std::int32_t, n_months> month_read{};
        std::array<rec::Item, 2 * n_months> items;
        for (int m = 0; m < n_months; ++m) {
            items[2 * m] = rec::to_item(month_read[m]);
            items[2 * m + 1] = rec::to_item(run.a[m]);
        }
        rec::read_items(coef_unit, tables::coefs_in, items, false);
        warn_of_month_order(outa, month_read);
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
    rec::open_atomic(coef_unit, outa);
    rec::write(coef_unit, tables::coef_name, run.runname);
    for (int m = 0; m < n_months; ++m) {
        run.a[m] = fitted_coefficient(run.lnslope[m]);
        if (!shows_as_number(run.a[m], tables::coef_line)) {
            unwritable_value(outa, "coefficient table",
                             "the coefficient a " + number_text(run.a[m]) + " of month " + std::to_string(m + 1));
        }
        rec::write(coef_unit, tables::coef_line, m + 1, run.a[m]);
    }
    rec::list_write(coef_unit);
    rec::commit(coef_unit);
}

void calibrate(RunValues& run) {
    refuse_shared_tables(run);
    runoff_slope_table(run);
    coefficient_table(run);
}

}  // namespace rnf
