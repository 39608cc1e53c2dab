// The values one rnftest run shares between its stages: set by the driver from the command line, the
// control file and the soil, and the calibration tables that the stages fill.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "records/text.h"
#include "rnftest/folder/calibration.h"
#include "rnftest/folder/control.h"

namespace rnf {

using folder::n_months;
using folder::n_passes;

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

    folder::Control control;  // the control file as read: the run's files, ia, bd and the dul given
    float dul = 0.0f;      // drained upper limit: the control file's, then the soil water limit's
    float avail = 0.0f;    // available water
    float sat = 0.0f;      // saturated water content

    folder::SlopeTable lnslope{};  // [month][pass], months and passes from 0
    folder::MonthlyValues a{};
    bool slopes_built = false;  // this run built the runoff-slope table (it did not read it back)
};

}  // namespace rnf
