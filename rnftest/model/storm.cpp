#include "rnftest/model/storm.h"

#include <cmath>

namespace rnf::model {

namespace {
// cm per day times 10/24 gives mm per hour.
constexpr float cm_day_to_mm_hour = 10.0f / 24.0f;
// A store holding less than this counts as empty.
constexpr float empty_store = 1e-6f;
}  // namespace

void initsoil(Profile& p, std::int32_t ks) {
    p.unused_head.fill(0.0f);
    p.pond = 0.0f;
    p.runoff = 0.0f;
    p.unused_text.fill(' ');
    p.unused_3.fill(0.0f);
    p.infil = 0.0f;
    p.unused_after_infil = 0.0f;
    p.unused_tail.fill(0.0f);
    p.unused_last = 0.5f;
    for (auto& lay : p.layer) {
        for (int v = 0; v < layer_size; ++v) {
            // The reader's inputs (dul, avail, sat) stay as they are.
            if (v == lay_dul || v == lay_avail || v == lay_sat) continue;
            lay[v] = 0.0f;
        }
    }
    const float dultop = p.layer[1][lay_dul];
    for (auto& lay : p.layer) {
        lay[lay_kfinal] = static_cast<float>(ks) / 3.0f;
        lay[lay_ks] = static_cast<float>(ks);
        lay[lay_dultop] = dultop;
    }
}

double infilcap(float kfinal, float sat, float dul, float infil, float q, float dt) {
    if (sat > dul) {
        // X, Y and Z in single precision, every operation rounded on its own: the final rate in mm
        // per hour, the water entered so far with this hour's rain in mm (a single sum, then a single
        // product), and seven times the room for water left in the soil.
        const float x = kfinal * cm_day_to_mm_hour;
        const float y = 10.0f * (infil + q);
        const float z = 7.0f * (sat - dul);
        // The capacity itself in double precision.
        const double xd = x;
        return xd / (1.0 - std::exp(-static_cast<double>(y) / (std::sqrt(xd) * z))) * dt /
               cm_day_to_mm_hour;
    }
    // Saturated (or a drained upper limit above saturation): the final rate over the step.
    return static_cast<double>(kfinal) * dt;
}

void stormrnf(Profile& p, float P, const std::array<float, 24>& hourly, std::int32_t n) {
    const float kfinal = p.l1(lay_kfinal);
    const float ks = p.l1(lay_ks);
    const float sat = p.l1(lay_sat);
    const float dultop = p.l1(lay_dultop);
    const float dt = dt_hour;

    float qmax = hourly[0];
    for (float q : hourly) qmax = q > qmax ? q : qmax;

    p.runoff = 0.0f;
    float t = 0.0f;
    // A storm whose heaviest hour, as a daily rate (a single-precision product), stays below the final
    // infiltration rate soaks in whole.
    if (24.0f * qmax < kfinal && std::fabs(p.pond) < empty_store) {
        p.infil = P;  // the whole storm infiltrates
    } else if (P <= 0.0f) {
        p.infil = 0.0f;
    } else {
        p.infil = 0.0f;
        for (std::int32_t i = 0; i < n && i < 24; ++i) {
            const float q = hourly[static_cast<std::size_t>(i)];
            t = t + dt;
            // The capacity, its adjustment, the hour's infiltration and the store's overflow are
            // carried in double precision and rounded where they are stored (pond, infil, runoff).
            double excess = 0.0;
            double f = infilcap(kfinal, sat, dultop, p.infil, q, dt);
            double inf = 0.0;
            if (std::fabs(p.pond) < empty_store && q < f) {
                inf = q;
            } else {
                const double full = static_cast<double>(dt) * ks;
                if (f <= full) {
                    // The capacity rises towards the saturated rate as the store fills; a store of
                    // no capacity counts as full.
                    const double ratio =
                        p.pondmax > 0.0f ? static_cast<double>(p.pond) / p.pondmax : 1.0;
                    f = f + (full - f) * (ratio * ratio);
                }
                const double offered = static_cast<double>(p.pond) + q;
                inf = offered <= f ? offered : f;
                p.pond = static_cast<float>(static_cast<double>(p.pond) + q - inf);
                if (p.pond < 0.0f) {
                    inf = inf + p.pond;
                    p.pond = 0.0f;
                }
                if (p.pond > p.pondmax) {
                    excess = static_cast<double>(p.pond) - p.pondmax;
                    p.pond = p.pondmax;
                }
            }
            p.infil = static_cast<float>(static_cast<double>(p.infil) + inf);
            p.runoff = static_cast<float>(static_cast<double>(p.runoff) + excess);
        }
    }

    // Water still in the store infiltrates over the rest of the day, at a rate between the final and
    // the saturated one; all in single precision.
    if (p.pond > 0.0f) {
        const float rest = (1.0f - t) * (0.2f * kfinal + 0.8f * ks);
        if (rest > p.pond) {
            p.infil = p.infil + p.pond;
            p.pond = 0.0f;
        } else {
            p.infil = p.infil + rest;
            p.pond = p.pond - rest;
        }
    }
}

}  // namespace rnf::model
