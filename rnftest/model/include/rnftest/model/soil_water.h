// The soil water limit: the drained upper limit (dul) and the available water of a soil, from its
// texture, bulk density, organic matter and rock fragments.
#pragma once

#include <string_view>

namespace rnf::model {

struct SoilSample {
    float sand = 0.0f;  // percent
    float clay = 0.0f;  // percent
    float om = 0.0f;    // organic matter
    float rock = 0.0f;  // rock fragments, percent by weight
    float bd = 0.0f;    // bulk density, g per cm3
};

enum class Texture { ok, no_clay, no_sand, sand_and_clay, bulk_density };

struct SoilLimit {
    Texture texture = Texture::ok;  // the first texture check that failed, or ok
    bool rock_undefined = false;    // rock of 100 or more: no rock fragment factor exists
    float oc = 0.0f;                // organic carbon, om / 1.78
    float ll = 0.0f;                // lower limit of soil water (when the texture passes)
    float dul = 0.0f;               // final drained upper limit
    float avail = 0.0f;             // available water; stays 0 when the texture fails
};

// The console text of a failed texture check (with its leading blank).
std::string_view texture_message(Texture t);

// dul_given is the control file's value; a negative one asks for the estimate from the texture. With
// a failed texture check, or with rock_undefined, dul is dul_given unchanged.
SoilLimit soil_water_limit(const SoilSample& s, float dul_given);

// Saturated water content of a soil of bulk density bd.
float saturation(float bd);

}  // namespace rnf::model
