// The built-in demo: a night street with a few hundred sphere and cone lights and a few dozen
// boxes, on a 1920 x 1080 screen in 8-pixel tiles (240 x 135 cells), seen in perspective by a
// stereo pair of views or from straight above by an orthographic camera.
// The same scene on every run and platform: a fixed mt19937 seed, our own conversion of its
// output to floats (the standard distributions differ between standard libraries), and SLEEF's
// sine and cosine for the turns (C maths libraries differ in the last bits).
#pragma once

#include "footprint/runtime.h"
#include "tools/scene/scene_json.h"

namespace footprint::tools {

enum class DemoCamera {
  StereoPair,  // two eyes 6.4 cm apart looking down the street, in perspective
  PlanView,    // orthographic, looking straight down: the street's near half, then its far half
};

// The scene and, in `labels` when given, a name for every light and box. The lights and boxes
// are the same whichever camera looks at them.
runtime::Scene MakeDemoScene(DemoCamera camera = DemoCamera::StereoPair,
                             SceneLabels* labels = nullptr);

}  // namespace footprint::tools
