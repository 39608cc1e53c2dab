#include "rnftest/folder/year_files.h"

#include "records/io.h"
#include "records/layout.h"
#include "rnftest/folder/calibration.h"

namespace rnf::folder {

rec::Text<2> year_code(int y) {
    static const rec::Layout code("(I2)");
    rec::Text<2> yy;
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
