#include "job/footprint_routines.h"

namespace footprint {

// Not built yet: the block stays as the driver reset it.
void FootprintPerspectiveLight(FootprintJob&, int32_t) {}

}  // namespace footprint
