// The steps of FootprintOrthographicLight that the benchmarks run on their own, to time the
// row-line passes apart from the rest of the routine.
#pragma once

#include "footprint/footprint.h"
#include "lights/orthographic_cone_outline.h"
#include "lights/orthographic_section_lines.h"

namespace footprint {

// The light in view space as the routine reads it from its record. isCone is set for a cone
// (kind 0) whose angle leaves part of the ball unlit; a sphere gets no axis and no angle.
OrthographicLight ReadOrthographicLight(const FootprintJob& job, const LightRecord& record,
                                        bool& isCone);

// The planes in which the ball may leave a section circle: 0 through the centre, 1 near, 2 far.
void SetUpSectionPlanes(const FootprintJob& job, const OrthographicLight& light,
                        SectionPlane planes[3]);

// The section circles' crossings alone over rowMin to rowMax + 1 (the part of the routine's pass
// that does not depend on a cone's outline), under the chosen instruction set: for the tests that
// look at that pass apart from the cone's own crossings.
void ScanSectionLines(FootprintJob& job, const OrthographicLight& light, bool isCone,
                      const SectionPlane planes[3]);

// The row-line pass over rowMin to rowMax + 1: the section circles' crossings and, for a cone,
// its own, through the lane kernels of the chosen instruction set (gInstructionSet), or through
// the scalar steps line by line, the reference the kernels reproduce.
void ScanLightLines(FootprintJob& job, const OrthographicLight& light, bool isCone,
                    const SectionPlane planes[3], const OrthographicConeFrame& cone);

}  // namespace footprint
