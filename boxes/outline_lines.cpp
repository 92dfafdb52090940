// Compiled once per instruction set (see core/lanes.h). The lines of EdgeCrossesRowLine
// (boxes/outline_crossing.h) that each block performs in every lane stand above it.
#include "boxes/outline_lines.h"

#include "core/lanes.h"

namespace footprint::FOOTPRINT_LANE_NAMESPACE {

void ScanOutlineLines(FootprintJob& job, const float2* hull, int32_t hullCount) {
  const ColumnMapping mapping = ColumnMappingOf(job);
  const Floats zero = Splat(0.0f);
  const Floats one = Splat(1.0f);
  ScanRowLinesInLanes(job, [&](Floats y, LineSpans& spans) {
    for (int32_t i = 0; i < hullCount; ++i) {
      const float2 p = hull[i];
      const float2 q = hull[i + 1 < hullCount ? i + 1 : 0];
      // t = (y - p.y) / (q.y - p.y); t < 0 or t > 1 skips (a NaN t goes through)
      const Floats t = (y - Splat(p.y)) / Splat(q.y - p.y);
      const Ints taken = ~((t < zero) | (t > one));
      // x = p.x + ((q.x - p.x) * t); MarkColumn(x)
      const Floats x = Splat(p.x) + (Splat(q.x - p.x) * t);
      MarkColumns(mapping, x, taken, spans);
    }
  });
}

}  // namespace footprint::FOOTPRINT_LANE_NAMESPACE
