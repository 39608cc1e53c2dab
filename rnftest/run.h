// The values one rnftest run shares between its stages: set by the driver from the command line, the
// control file and the soil, and the calibration tables that the stages fill.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "records/text.h"

namespace rnf {

constexpr int n_months = 12;
constexpr int n_passes = 10;   // calibration passes, one per Ks value
constexpr int first_year = 61; // year codes of the event files
constexpr int last_year = 90;

// Ks of calibration pass i (1-based): 1, 6, ..., 46 cm per day.
constexpr std::int32_t pass_ks(int i) { return 5 * i - 4; }

// The kept storms of one calibration pass, by month (index 0 is January). Storm k of a month is
// srain[m][k - 1] and rnf[m][k - 1]; entries past nstorm[m] are not meaningful.
struct StormTables {
    std::array<std::int32_t, n_months> nstorm{};
    std::array<std::vector<float>, n_months> srain;
    std::array<std::vector<float>, n_months> rnf;
};

struct RunValues {
    rec::Text<40> runname;
    float ksmacro = 0.0f;  // Ks at which the comparison evaluates the runoff curve, cm per day

    rec::Text<12> solfile, obsfile, outrnfsl, outcomp, outa;
    rec::Text<24> hill;    // base of the event file names, blanks included
    float ia = 0.0f;       // surface-store capacity, cm
    float bd = 0.0f;       // bulk density
    float dul = 0.0f;      // drained upper limit
    float avail = 0.0f;    // available water
    float sat = 0.0f;      // saturated water content

    StormTables storms;
    // [month][pass], months and passes from 0.
    std::array<std::array<float, n_passes>, n_months> runoff_slope{};
    std::array<std::array<float, n_passes>, n_months> lnslope{};
    std::array<float, n_months> a{};
    bool slopes_built = false;  // this run built the runoff-slope table (it did not read it back)
};

// The name of the control file, in the working directory.
inline constexpr const char* control_file = "infile";

}  // namespace rnf
