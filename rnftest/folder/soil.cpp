/*
 * Reads and writes the soil file: three head records, then six values in one fixed order that both
 * reads and the write share.
 */
#include "rnftest/folder/soil.h"

#include "records/io.h"

namespace rnf::folder {

void read_soil(int unit, SoilValues& v) {
    // A read with no items consumes one record without interpreting it, which brings the unit to
    // the values.
    for (int i = 0; i < soil_head_records; ++i) rec::list_read(unit);
    rec::list_read(unit, v.first, v.sand, v.clay, v.om, v.fifth, v.rock);
}

int read_soil_status(int unit, SoilValues& v) {
    for (int i = 0; i < soil_head_records; ++i) {
        // Returning at once leaves v untouched when a head record fails.
        if (const int st = rec::list_read_status(unit); st != 0) return st;
    }
    return rec::list_read_status(unit, v.first, v.sand, v.clay, v.om, v.fifth, v.rock);
}

void write_soil(int unit, const std::array<std::string, soil_head_records>& head, const SoilValues& v) {
    // The 1X keeps neighbouring numbers apart, as the free-form read needs.
    static const rec::Layout values("(F6.1,5(1X,F8.3))");
    write_soil(unit, head, v, values);
}

void write_soil(int unit, const std::array<std::string, soil_head_records>& head, const SoilValues& v,
                const rec::Layout& values) {
    static const rec::Layout line("(A)");
    for (const std::string& h : head) rec::write(unit, line, h);
    rec::write(unit, values, v.first, v.sand, v.clay, v.om, v.fifth, v.rock);
}

}  // namespace rnf::folder
