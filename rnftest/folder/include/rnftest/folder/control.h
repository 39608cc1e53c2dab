// The control file "infile": the names of a run's files and its three numbers, one value a record.
// Each record begins with a 13-column label that is not read; the value starts in column 14: five
// file names in columns 14-25, the base of the year file names in 14-37, then ia, bd and dul in
// 14-18. A tenth record must follow the ninth. Read and written here, by the one layout of its columns.
#pragma once

#include <array>
#include <string_view>

#include "records/layout.h"
#include "records/text.h"

namespace rnf::folder {

// The name of the control file, in the run's folder.
inline constexpr const char* control_file = "infile";

// The control file's values, record by record.
struct Control {
    rec::Text<12> solfile;   // 1: the soil file
    rec::Text<12> obsfile;   // 2: the observed-event file
    rec::Text<12> outrnfsl;  // 3: the runoff-slope table
    rec::Text<12> outcomp;   // 4: the comparison table
    rec::Text<12> outa;      // 5: the coefficient table
    rec::Text<24> hill;      // 6: the base of the year file names, all 24 characters (blanks included)
    float ia = 0.0f;         // 7: surface-store capacity, cm
    float bd = 0.0f;         // 8: bulk density, g per cm3
    float dul = 0.0f;        // 9: drained upper limit; a negative value asks for its estimate
};

// The record of each file name, as messages name it.
enum ControlRecord : int {
    soil_record = 1,
    observed_record = 2,
    slopes_record = 3,
    comparison_record = 4,
    coefficients_record = 5,
};

// The read of the whole file.
inline const rec::Layout control_in("(5(13X,A12,/),13X,A24,/,3(13X,F5.0,/))");

// Reads the control file from the start of the unit. A failure ends the program with the record
// layer's report; the _status form returns the read's status instead, with the record layer's last
// error set.
void read_control(int unit, Control& c);
int read_control_status(int unit, Control& c);

// Stops the run with an error report naming the control file's record when a file name there is
// blank (what: "soil file", ...); `control` is the control file as the program names it.
void require_file_name(std::string_view name, int record, std::string_view what,
                       std::string_view control = control_file);

// Writing (its layouts beside the write, in control.cpp): each record is its label in 13 columns, then
// the value from column 14: a name as it stands (trailing blanks left off), a number in columns 14-18
// with the decimals given, written with its point so that the read's F5.0 keeps them ("0.5" reads
// 0.5). The labels say what each record holds (the label "event file" names the observed-event file);
// a tenth record closes the values.
inline constexpr std::array<std::string_view, 9> control_labels = {
    "soil file", "event file", "slope table", "comparison", "a table",
    "hourly base", "ia (cm)", "bd (g/cm3)", "dul (-1 est)"};
inline constexpr std::string_view control_end = "(end of the control values)";

// Decimals of ia, bd and dul as written (0 to 3).
struct ControlDecimals {
    int ia;
    int bd;
    int dul;
};

// The most decimals, at most 3, with which v fits columns 14-18.
int decimals_that_fit(float v);

// Writes the ten records of a control file on the unit, from its first record on: each number with
// the decimals given, or with the most that fit.
void write_control(int unit, const Control& c, const ControlDecimals& decimals);
void write_control(int unit, const Control& c);

}  // namespace rnf::folder
