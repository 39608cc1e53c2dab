#include "rnftest/model/soil_water.h"

#include <cmath>

namespace rnf::model {

namespace {
constexpr float particle_density = 2.65f;  // g per cm3 of the mineral grains and rock fragments
}

std::string_view texture_message(Texture t) {
    switch (t) {
        case Texture::no_clay: return " Clay cannot be 0";
        case Texture::no_sand: return " Sand cannot be 0";
        case Texture::sand_and_clay: return " Impossible combination of sand and clay";
        case Texture::bulk_density: return " Impossible BD";
        case Texture::ok: break;
    }
    return "";
}

// The soil values are carried in double precision from the stored single-precision inputs and
// constants, and rounded where they are stored (oc, ll, dul, avail, sat).
float saturation(float bd) {
    return static_cast<float>(0.92f * (1.0 - static_cast<double>(bd) / particle_density));
}

SoilLimit soil_water_limit(const SoilSample& s, float dul_given) {
    SoilLimit r;
    r.oc = static_cast<float>(static_cast<double>(s.om) / 1.78f);
    r.dul = dul_given;

    if (s.clay == 0.0f) {
        r.texture = Texture::no_clay;
    } else if (s.sand == 0.0f) {
        r.texture = Texture::no_sand;
    } else if (static_cast<double>(s.sand) + s.clay > 100.0) {
        r.texture = Texture::sand_and_clay;
    } else if (s.bd > particle_density) {
        r.texture = Texture::bulk_density;
    }
    if (r.texture != Texture::ok) return r;

    const double d = static_cast<double>(s.bd) / particle_density;
    // Rock fragments count as solid volume; at 100 percent or more there is no fine earth left.
    if (s.rock >= 100.0f) {
        r.rock_undefined = true;
        return r;
    }

    float dul = dul_given;
    if (dul < 0.0f) {
        dul = static_cast<float>(0.186f * static_cast<double>(s.bd) *
                                 std::pow(static_cast<double>(s.sand) / s.clay, static_cast<double>(-0.141f)));
    }
    float ll = static_cast<float>(0.132f - 2.5e-6f * std::exp(0.105f * static_cast<double>(s.sand)));

    if (s.rock > 0.0f) {
        // Water content of the fine earth to water content of the whole soil.
        const double e = 1.0 + d / (100.0 / s.rock - 1.0);
        dul = static_cast<float>(dul / e);
        ll = static_cast<float>(ll / e);
    }

    dul = static_cast<float>(dul + 0.01f * static_cast<double>(r.oc));
    ll = static_cast<float>(ll + 0.005f * static_cast<double>(r.oc));

    const double satmax = 0.92f * (1.0 - d) - 0.01f;
    const double avail = static_cast<double>(dul) - ll;
    r.avail = avail < 0.01f ? 0.01f : static_cast<float>(avail);
    if (dul > satmax) dul = static_cast<float>(satmax);

    r.ll = ll;
    r.dul = dul;
    return r;
}

}  // namespace rnf::model
