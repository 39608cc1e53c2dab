// The hillslope's soil and run values: sand, clay and organic matter (%), rock fragments (% by
// weight), bulk density (g/cm3), the surface store ia (cm), the drained upper limit dul (a negative
// value asks rnftest for its estimate from the soil) and the hillslope's name.
//
// They come from options or from a site file of "key = value" lines with the same keys ("#" starts a
// comment); an option wins over the file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "diagnostics.h"

namespace prep {

struct SiteValues {
    std::optional<float> sand, clay, om, rock, bd, ia, dul;
    std::optional<std::string> name;
};

// A hillslope's name heads a record of every file of the folder: a control character in it (a byte
// below 0x20, or 0x7F) would end or break that record. True when the name holds one; the name with
// each of them written as "_"; and why a name given with one is refused.
bool holds_control_character(std::string_view name);
std::string without_control_characters(std::string_view name);
inline constexpr std::string_view control_character_rule = "a hillslope's name cannot hold a control character (it heads records of the folder's files)";

// Reads a site file into `into`, keeping the values already set. A key given twice is refused, as is a
// name that holds a control character. 0, 1 for a refused line (reported),
// 2 when the file cannot be read.
int read_site_file(const std::string& path, SiteValues& into, Diagnostics& diag);

// The values a folder needs: sand, clay, bd and ia must be given (they decide the result); om and
// rock default to 0 and dul to -1. Reports every value that is missing or out of its range and returns
// false then.
bool complete_site(SiteValues& v, Diagnostics& diag);

}  // namespace prep
