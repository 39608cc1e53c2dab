// Global module: program-wide switches of the crop-simulation code base, with their defaults.
//
// The switches hold 'Y' or 'N' once INIT_GLOBALS has run (a blank before). Nothing in this library
// reads them; they are kept for the simulation code that links it.
#pragma once

#include <cstdint>

namespace crop {

struct GlobalSwitches {
    bool initialised = false;
    std::int32_t output_digits = 0;  // significant digits of real values in the simulation's output
    char echo_input = ' ';           // echo every input record on the console
    char debug_output = ' ';         // write the debugging tables
    char summary_output = ' ';       // write the end-of-season summary
    char daily_output = ' ';         // write the daily output tables
    char water_stress_off = ' ';     // run without water stress
    char nitrogen_stress_off = ' ';  // run without nitrogen stress
    char hourly_rain = ' ';          // take rain from the hourly rain file
    char check_weather = ' ';        // check the weather records for holes
    char trace_calls = ' ';          // echo the call trace of the library's routines
    char overwrite_output = ' ';     // replace output files of an earlier run
};

// The program's switches; they live for the whole run.
GlobalSwitches& GLOBALS();

// Sets the defaults on its first call: output_digits 7, then the switches in the order above to
// N, N, Y, N, N, N, N, Y, N, N. Later calls change nothing.
void INIT_GLOBALS();

}  // namespace crop
