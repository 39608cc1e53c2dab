// Global module: program-wide switches of the crop-simulation code base, with their defaults.
#include "crop/Global.h"

namespace crop {

void INIT_GLOBALS() {}

}  // namespace crop
