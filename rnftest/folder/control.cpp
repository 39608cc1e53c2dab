/*
 * Reads and writes the control file, nine labelled values in a fixed order: six names, then three
 * numbers. Reading and writing list the values in the same order, which has to stay so for a
 * written file to read back. Numbers go out with as many decimals as their five columns hold,
 * unless the caller chooses the decimals.
 */
#include "rnftest/folder/control.h"

#include <cstdio>
#include <string>

#include "records/io.h"
#include "records/report.h"

namespace rnf::folder {

namespace {

// A record of a name, and of a number with 0 to 3 decimals: the label, then the value from column 14.
const rec::Layout& name_out() {
    static const rec::Layout layout("(A13,A)");
    return layout;
}
const rec::Layout& number_out(int decimals) {
    static const rec::Layout layouts[4] = {rec::Layout("(A13,F5.0)"), rec::Layout("(A13,F5.1)"),
                                           rec::Layout("(A13,F5.2)"), rec::Layout("(A13,F5.3)")};
    // Clamped to 0 to 3, so that the index stays inside the four layouts.
    return layouts[decimals < 0 ? 0 : decimals > 3 ? 3 : decimals];
}

std::string label(std::size_t record) {
    // Records count from 1, the labels from 0.
    std::string s(control_labels[record - 1]);
    s.resize(13, ' ');
    return s;
}

}  // namespace

void read_control(int unit, Control& c) {
    rec::read(unit, control_in, c.solfile, c.obsfile, c.outrnfsl, c.outcomp, c.outa, c.hill, c.ia, c.bd, c.dul);
}

int read_control_status(int unit, Control& c) {
    return rec::read_status(unit, control_in, c.solfile, c.obsfile, c.outrnfsl, c.outcomp, c.outa, c.hill, c.ia,
                            c.bd, c.dul);
}

void require_file_name(std::string_view name, int record, std::string_view what, std::string_view control) {
    if (rec::trim_right(name).empty()) {
        rec::fail(std::string(control) + ": record " + std::to_string(record) + ", columns 14-25: no " +
                  std::string(what) + " name is given");
    }
}

// The most decimals, up to 3, that keep the number within 5 characters: 12.5 gives "12.500" (6),
// then "12.50" (5), so 2. When none of 3, 2 or 1 fits, 0 is the fallback, returned without a test.
int decimals_that_fit(float v) {
    for (int d = 3; d > 0; --d) {
        char buf[32];
        // snprintf returns the full length even when buf cuts the text short, so huge values are
        // still measured correctly.
        const int n = std::snprintf(buf, sizeof buf, "%.*f", d, static_cast<double>(v));
        if (n <= 5) return d;
    }
    return 0;
}

void write_control(int unit, const Control& c, const ControlDecimals& decimals) {
    std::size_t record = 0;
    for (const std::string_view name : {c.solfile.trimmed(), c.obsfile.trimmed(), c.outrnfsl.trimmed(),
                                        c.outcomp.trimmed(), c.outa.trimmed(), c.hill.trimmed()}) {
        rec::write(unit, name_out(), label(++record), name);
    }
    // The count runs on from the six names, so ia, bd and dul take labels 7, 8 and 9.
    rec::write(unit, number_out(decimals.ia), label(++record), c.ia);
    rec::write(unit, number_out(decimals.bd), label(++record), c.bd);
    rec::write(unit, number_out(decimals.dul), label(++record), c.dul);
    static const rec::Layout line("(A)");
    rec::write(unit, line, control_end);
}

void write_control(int unit, const Control& c) {
    write_control(unit, c, {decimals_that_fit(c.ia), decimals_that_fit(c.bd), decimals_that_fit(c.dul)});
}

}  // namespace rnf::folder
