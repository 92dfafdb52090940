// Building a scene's job without checking the scene again, for the runtime's own callers that
// have just checked it: a scene of millions of items is then walked once for the check, not
// once per caller on the way.
#pragma once

#include "footprint/runtime.h"

namespace footprint::runtime {

// BuildSceneJob of a scene ValidateScene has accepted.
SceneJob BuildValidSceneJob(const Scene& scene);

// The parts BuildValidSceneJob puts together, for callers that run some of the items: the job
// record (array descriptors left empty, boxRotationFromMatrix set when any box of the scene is
// rotated) and each item's record. A box's record always carries its rotation matrix, the
// identity for an unrotated box, so it is the same whichever other boxes run with it.
FootprintJob SceneJobRecord(const Scene& scene);
LightRecord LightRecordOf(const Light& light);
BoxRecord BoxRecordOf(const Box& box);

}  // namespace footprint::runtime
