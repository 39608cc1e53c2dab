// Global module: program-wide switches of the crop-simulation code base, with their defaults.
#pragma once

namespace crop {

// Sets the defaults on its first call; later calls change nothing.
void INIT_GLOBALS();

}  // namespace crop
