/* The public boundary header compiled as strict C11, with what a C host writes against it: the
 * service names as an array, the records and the export signatures. The static assertions in
 * the header pin the same offsets here as in C++.
 *
 * An engine has vector types of its own under the short names; the header declares nothing
 * without its prefix, so they stand beside it. */
typedef struct float2 {
  double u, v;
} float2;
typedef struct float3 {
  double u, v, w;
} float3;
typedef struct float4 {
  double u, v, w, h;
} float4;
typedef struct int2 {
  long u, v;
} int2;
typedef float4 float4x4[4];
typedef int RowSpan;
typedef int SafetyHandle;
typedef int ArrayDescriptor;
typedef int LightRecord;
typedef int BoxRecord;
typedef int JobEntryFn;
enum { kLightCone = 7, kLightSphere = 9, kServiceCount = 5 };

#include "footprint/footprint.h"

const char* const kFootprintServiceNames[FootprintServiceCount] = FOOTPRINT_SERVICE_NAMES;

_Static_assert(sizeof(kFootprintServiceNames) / sizeof(kFootprintServiceNames[0]) == 12,
               "twelve services");
_Static_assert(sizeof(float4) == 32 && sizeof(FootprintFloat4) == 16, "both float4s");

void FootprintCallJobEntry(FootprintJobEntryFn entry, FootprintJob* job, void* ranges,
                           int32_t worker);

void FootprintCallJobEntry(FootprintJobEntryFn entry, FootprintJob* job, void* ranges,
                           int32_t worker) {
  entry(job, NULL, NULL, ranges, worker);
}
