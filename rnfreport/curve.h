// Which runoff curve the run evaluated: the coefficients a and the Ks whose predictions reproduce the
// comparison table's pr_rnf column as printed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "data.h"

namespace rpt {

struct Curve {
    Coefficients a{};
    bool refitted = false;        // a fitted again from the runoff-slope table, not read from the coefficients
    std::optional<float> ks;      // the run's Ks, given or recovered
    bool ks_given = false;
    bool ks_free = false;         // every Ks reproduces the table: the predictions do not depend on Ks
    bool reproduced = false;      // the predictions at ks show as the table's pr_rnf column
    std::vector<float> candidates;        // Ks values of up to four characters that reproduce the table
    bool candidates_agree = true;         // they all give the same RMSE line
    std::optional<std::size_t> mismatch;  // at a given Ks that fails: the first event that differs
    std::vector<float> predictions;       // what the statistics use: at ks when reproduced, else the table's
};

// The coefficients a that rnftest fits from a runoff-slope table (its own fit, month by month).
Coefficients refitted_coefficients(const SlopeTable& lnslope);

// Tries the coefficients of the coefficient table, then those refitted from the runoff-slope table
// (the run that writes the coefficient table predicts with them unrounded); with each, the given Ks,
// or without one every Ks of up to four characters.
Curve find_curve(const RunData& run, std::optional<float> given_ks);

}  // namespace rpt
