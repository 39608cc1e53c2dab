/*
 * Builds the names of the yearly rain files from a base, an underscore, a year code of two
 * characters and ".dat", from first_year to last_year. The base keeps its trailing blanks, so a
 * short one gives a name with blanks before the underscore.
 */
#include "rnftest/folder/year_files.h"

#include "records/io.h"
#include "records/layout.h"
#include "rnftest/folder/calibration.h"

namespace rnf::folder {

rec::Text<2> year_code(int y) {
    rec::Text<2> yy;
    if (y >= 10 && y <= 99) {
        // Two digits, as (I2) writes them: the run names its thirty files many times over.
        const char digits[2] = {static_cast<char>('0' + y / 10), static_cast<char>('0' + y % 10)};
        yy.assign(std::string_view(digits, 2));
        return yy;
    }
    // Years outside 10-99 come here: 5 becomes " 5", and 100 does not fit and becomes "**".
    static const rec::Layout code("(I2)");
    rec::write_internal(yy, code, y);
    return yy;
}

std::string year_file_name(std::string_view hill, std::string_view yy) {
    std::string name(hill);
    name += '_';
    name += yy;
    name += ".dat";
    return name;
}

std::string year_file_name(const rec::Text<24>& hill, const rec::Text<2>& yy) {
    return year_file_name(hill.view(), yy.view());
}

std::vector<std::string> year_file_names(const rec::Text<24>& hill) {
    std::vector<std::string> names;
    for (int y = first_year; y <= last_year; ++y) names.push_back(year_file_name(hill, year_code(y)));
    return names;
}

}  // namespace rnf::folder
