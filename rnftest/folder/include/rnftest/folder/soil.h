// The soil file: three records passed over, then six values read free-form (they may run over
// several records): a value not used (the layer's depth), sand and clay in percent, organic matter,
// a value not used, rock fragments in percent by weight.
#pragma once

#include <array>
#include <string>

#include "records/layout.h"

namespace rnf::folder {

struct SoilValues {
    float first = 0.0f;  // not used
    float sand = 0.0f;
    float clay = 0.0f;
    float om = 0.0f;
    float fifth = 0.0f;  // not used
    float rock = 0.0f;
};

inline constexpr int soil_head_records = 3;

// Reads the soil values from the start of the unit. A failure ends the program with the record
// layer's report; the _status form returns the first status that is not 0 instead.
void read_soil(int unit, SoilValues& v);
int read_soil_status(int unit, SoilValues& v);

// Writes a soil file on the unit: the head records, then the six values in one record, as a new soil
// file writes them ("(F6.1,5(1X,F8.3))") or with the layout `values`.
void write_soil(int unit, const std::array<std::string, soil_head_records>& head, const SoilValues& v);
void write_soil(int unit, const std::array<std::string, soil_head_records>& head, const SoilValues& v,
                const rec::Layout& values);

}  // namespace rnf::folder
