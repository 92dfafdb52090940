// The library built without lane kernels (footprint_scalar): the scalar routines are its only
// path, and they give the shipped library's spans to the bit, whatever instruction set the
// shipped one takes on this machine.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "footprint/runtime.h"
#include "reliability/mixed_scene.h"

namespace footprint::runtime {
namespace {

TEST(ScalarLibrary, GivesTheShippedLibrarysSpans) {
  Runtime shipped(FOOTPRINT_LIBRARY_PATH);
  Runtime scalar(FOOTPRINT_SCALAR_LIBRARY_PATH);
  for (const Projection projection : {Projection::Perspective, Projection::Orthographic}) {
    for (const int views : {1, 2}) {
      SCOPED_TRACE(
          std::string(projection == Projection::Perspective ? "perspective" : "orthographic") +
          ", " + std::to_string(views) + " views");
      const Scene scene = testing::MixedScene(31, 40, 20, projection, views);
      const SceneResult a = shipped.RunScene(scene);
      const SceneResult b = scalar.RunScene(scene);
      ASSERT_TRUE(a.ok()) << a.report.message;
      ASSERT_TRUE(b.ok()) << b.report.message;
      ASSERT_EQ(a.spans.size(), b.spans.size());
      EXPECT_EQ(std::memcmp(a.spans.data(), b.spans.data(), a.spans.size() * sizeof(RowSpan)), 0);
    }
  }
}

}  // namespace
}  // namespace footprint::runtime
