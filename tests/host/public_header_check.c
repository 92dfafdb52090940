/* The public boundary header compiled as strict C11, with what a C host writes against it: the
 * service names as an array, the records and the export signatures. The static assertions in
 * the header pin the same offsets here as in C++. */
#include "footprint/footprint.h"

const char* const kFootprintServiceNames[kServiceCount] = FOOTPRINT_SERVICE_NAMES;

_Static_assert(sizeof(kFootprintServiceNames) / sizeof(kFootprintServiceNames[0]) == 12,
               "twelve services");

void FootprintCallJobEntry(JobEntryFn entry, FootprintJob* job, void* ranges, int32_t worker);

void FootprintCallJobEntry(JobEntryFn entry, FootprintJob* job, void* ranges, int32_t worker) {
  entry(job, NULL, NULL, ranges, worker);
}
