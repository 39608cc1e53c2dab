// Global module: program-wide switches of the crop-simulation code base, with their defaults.
#include "crop/Global.h"

namespace crop {

GlobalSwitches& GLOBALS() {
    static GlobalSwitches switches;
    return switches;
}

void INIT_GLOBALS() {
    GlobalSwitches& g = GLOBALS();
    if (g.initialised) return;
    g.output_digits = 7;
    g.echo_input = 'N';
    g.debug_output = 'N';
    g.summary_output = 'Y';
    g.daily_output = 'N';
    g.water_stress_off = 'N';
    g.nitrogen_stress_off = 'N';
    g.hourly_rain = 'N';
    g.check_weather = 'Y';
    g.trace_calls = 'N';
    g.overwrite_output = 'N';
    g.initialised = true;
}

}  // namespace crop
