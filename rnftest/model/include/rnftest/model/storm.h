// The storm runoff model: a surface store of limited capacity fed by hourly rain, emptied by
// infiltration at a capacity that falls as the soil takes up water; what the store cannot hold runs
// off. Depths in cm, Ks and the rates derived from it in cm per day, time in days.
#pragma once

#include <array>
#include <cstdint>

namespace rnf::model {

// Values of one soil layer, by their place in the layer (the model reads layer 1 only). initsoil
// clears every value of every layer but the reader's three, then sets kfinal, dultop and ks.
enum LayerValue : int {
    lay_dul = 10,     // drained upper limit (set by the reader)
    lay_kfinal = 14,  // final infiltration rate, Ks / 3
    lay_avail = 15,   // available water (set by the reader; not used by the model)
    lay_sat = 20,     // saturated water content (set by the reader)
    lay_dultop = 27,  // drained upper limit that infilcap uses
    lay_ks = 28,      // saturated conductivity of the pass
};
constexpr int n_layers = 21;   // layers 0 to 20
constexpr int layer_size = 36; // values 0 to 35

// The model's state record, field by field in the order the record holds them. The fields marked
// "unused" belong to the record and are set by initsoil, but nothing reads them.
struct Profile {
    std::array<float, 12> unused_head{};
    float pond = 0.0f;           // water held in the surface store
    float pondmax = 0.0f;        // capacity of the surface store
    float runoff = 0.0f;         // runoff of the current storm
    std::array<char, 60> unused_text{};
    std::array<float, 3> unused_3{};
    float infil = 0.0f;          // infiltration of the current storm so far
    float unused_after_infil = 0.0f;
    std::array<std::array<float, layer_size>, n_layers> layer{};
    std::array<float, 14> unused_tail{};
    float unused_last = 0.0f;

    float& l1(LayerValue v) { return layer[1][v]; }
    float l1(LayerValue v) const { return layer[1][v]; }
};

// The hourly step of the model: 1/24 day in single precision.
constexpr float dt_hour = 1.0f / 24.0f;

// Prepares the record for the Ks of a pass. pondmax and layer 1's dul, avail and sat must be set.
void initsoil(Profile& p, std::int32_t ks);

// Runs one storm: P its rain total, hourly its rain per hour (slots after hour n zero), n hours.
// Leaves the storm's runoff in p.runoff, its infiltration in p.infil, the water left in p.pond.
void stormrnf(Profile& p, float P, const std::array<float, 24>& hourly, std::int32_t n);

// Infiltration capacity of one step, a depth in cm: kfinal (cm/day), sat and dul (volume fractions),
// infil the infiltration so far and q the rain of this step (cm), dt the step (days).
double infilcap(float kfinal, float sat, float dul, float infil, float q, float dt);

}  // namespace rnf::model
