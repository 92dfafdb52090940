// Building a scene's job without checking the scene again, for the runtime's own callers that
// have just checked it: a scene of millions of items is then walked once for the check, not
// once per caller on the way.
#pragma once

#include "footprint/runtime.h"

namespace footprint::runtime {

// BuildSceneJob of a scene ValidateScene has accepted.
SceneJob BuildValidSceneJob(const Scene& scene);

}  // namespace footprint::runtime
