// The year files of a run: the hourly rain of each year code from 61 to 90 in a file named by all 24
// characters of the control file's base (trailing blanks included), "_", the two-digit year code and
// ".dat": a base of 24 characters ending in hill04, with year code 61, gives a name ending in
// hill04_61.dat.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "records/text.h"

namespace rnf::folder {

// The two-digit year code of y (61 to 90), as written with (I2).
rec::Text<2> year_code(int y);

// The year file of year code yy.
std::string year_file_name(std::string_view hill, std::string_view yy);
std::string year_file_name(const rec::Text<24>& hill, const rec::Text<2>& yy);

// The thirty year files, year code 61 first.
std::vector<std::string> year_file_names(const rec::Text<24>& hill);

}  // namespace rnf::folder
