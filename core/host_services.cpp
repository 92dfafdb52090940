#include "core/host_services.h"

namespace footprint {

// Zero-initialized at load time: no code runs when the library is loaded.
HostServices gHost = {};

}  // namespace footprint
