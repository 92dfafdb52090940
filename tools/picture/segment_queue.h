// View-space segments of outlines on their way to one band of a panel: kept as they come, then
// cut to the depth range, projected onto the canvas and handed to the band's lines, in the order
// they came. Most segments lie within the depth range and within the panel; under AVX2 (and
// AVX-512) those are worked out four at a time, with the same IEEE operations in each lane as the
// others get one at a time, so the lines come out the same under every instruction set.
#pragma once

#include "tools/picture/canvas.h"
#include "tools/picture/outline.h"

namespace footprint::tools {

// How view space maps onto a panel of the canvas, and the depth limits, as doubles.
struct ViewToCanvas {
  double left, top, width, height;          // the panel on the canvas
  double scaleX, scaleY, offsetX, offsetY;  // the viewport's scale and offset
  double nearPlane, farPlane;
  bool perspective;
};

class SegmentQueue {
 public:
  SegmentQueue(const ViewToCanvas& map, LinesInBand& lines) : map_(map), lines_(lines) {}
  ~SegmentQueue() { Flush(); }
  SegmentQueue(const SegmentQueue&) = delete;
  SegmentQueue& operator=(const SegmentQueue&) = delete;

  // The part of the segment between the near and far planes, drawn; `ink` must outlive the next
  // Flush.
  void Add(Point3 a, Point3 b, const Ink& ink) {
    const int k = queued_;
    ax_[k] = a.x, ay_[k] = a.y, az_[k] = a.z;
    bx_[k] = b.x, by_[k] = b.y, bz_[k] = b.z;
    ink_[k] = &ink;
    if (++queued_ == kQueue) Flush();
  }
  // Hands every segment added so far to the lines (the destructor does too).
  void Flush();

 private:
  // Segment k, whatever it is, on its own: its two ends side by side in SSE2 lanes.
  void Project(int k);
  // Segments k .. k + 3 in the lanes of one instruction set (RunLaneKernel): in SSE2 each on its
  // own, in AVX2 those within the depth range and the panel at once.
  static void ProjectFourSse2(SegmentQueue& queue, int k);
  static void ProjectFourAvx2(SegmentQueue& queue, int k);

  static constexpr int kQueue = 256;
  const ViewToCanvas map_;
  LinesInBand& lines_;
  int queued_ = 0;
  // The ends a and b of each segment, coordinate by coordinate, so that four segments' x (and
  // so on) load as one vector.
  alignas(32) double ax_[kQueue], ay_[kQueue], az_[kQueue];
  alignas(32) double bx_[kQueue], by_[kQueue], bz_[kQueue];
  const Ink* ink_[kQueue];
};

}  // namespace footprint::tools
