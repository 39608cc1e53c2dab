// The hillslope's soil and run values: sand, clay and organic matter (%), rock fragments (% by
// weight), bulk density (g/cm3), the surface store ia (cm), the drained upper limit dul (a negative
// value asks rnftest for its estimate from the soil) and the hillslope's name.
//
// They come from options or from a site file of "key = value" lines with the same keys ("#" starts a
// comment); an option wins over the file.
#pragma once

#include <optional>
#include <string>

#include "diagnostics.h"

namespace prep {

struct SiteValues {
    std::optional<float> sand, clay, om, rock, bd, ia, dul;
    std::optional<std::string> name;
};

// Reads a site file into `into`, keeping the values already set. 0, 1 for a refused line (reported),
// 2 when the file cannot be read.
int read_site_file(const std::string& path, SiteValues& into, Diagnostics& diag);

// The values a folder needs: sand, clay, bd and ia must be given (they decide the result); om and
// rock default to 0 and dul to -1. Reports every value that is missing or out of its range and returns
// false then.
bool complete_site(SiteValues& v, Diagnostics& diag);

}  // namespace prep
