// The command's picture of the built-in demo, pixel for pixel, on any number of workers and
// under every instruction set the drawing may take.
#include "tools/picture/picture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "core/instruction_set.h"
#include "footprint/runtime.h"
#include "tools/output/span_output.h"
#include "tools/picture/canvas.h"
#include "tools/scene/demo_scene.h"

namespace footprint::tools {
namespace {

uint64_t PixelDigest(const Canvas& canvas) {
  uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a
  for (const Rgb& p : canvas.pixels()) {
    for (const uint8_t byte : {p.r, p.g, p.b}) h = (h ^ byte) * 0x100000001b3ull;
  }
  return h;
}

// The demo's pictures, pixel for pixel, so that work on the drawing's speed cannot change what
// it draws unnoticed. A deliberate change to the picture takes new digests. Drawn under every
// instruction set this processor runs, the plain path (kScalar) first.
TEST(Demo, PicturesKeepTheirDigest) {
  const InstructionSet chosen = gInstructionSet;
  const int32_t widest = static_cast<int32_t>(DetectInstructionSet());
  for (const auto& [camera, digest] : {std::pair{DemoCamera::StereoPair, 0xb465b3f1671679e3ull},
                                       std::pair{DemoCamera::PlanView, 0xe548e2c756087b0full}}) {
    const runtime::Scene scene = MakeDemoScene(camera);
    for (const int threads : {1, 2, 3}) {
      runtime::Runtime workers(FOOTPRINT_LIBRARY_PATH, runtime::RuntimeOptions{.threads = threads});
      const runtime::SceneResult result = workers.RunScene(scene);
      ASSERT_TRUE(result.ok()) << result.report.message;
      const SpanTable table = MakeSpanTable(scene, result);
      for (int32_t set = 0; set <= widest; ++set) {
        gInstructionSet = static_cast<InstructionSet>(set);
        EXPECT_EQ(PixelDigest(DrawPicture(scene, table.Blocks(), workers)), digest)
            << (camera == DemoCamera::StereoPair ? "stereo pair" : "plan view") << ", " << threads
            << " threads, instruction set " << set;
      }
    }
  }
  gInstructionSet = chosen;
}

}  // namespace
}  // namespace footprint::tools
