// libFuzzer target: the input's bytes become a job (lights of every kind, boxes of every
// rotation, one or two views in either projection, any grid the record allows, floats of every
// class: NaN, infinities, huge, tiny and denormal) that runs through the stand-in runtime with
// the shipped library. It traps when
//   - a run is not Ok (the library aborted, or broke a rule of the host: a leak, a double free,
//     an overrun of a temporary block, a frame chain left changed);
//   - a canary word before or after the span array changed;
//   - an element is neither the empty span nor a span inside its bounds: the row range in
//     element 0 within 0..rows - 1, each row's columns within -1..columns, first <= last;
//   - an element past row rows - 1 of a block (spansPerItem may exceed rows + 1) is not empty;
//   - the spans differ between one worker and two;
//   - an item run as a job of its own gives blocks other than the ones it got in the full job,
//     which is how a write into another index's block shows.
// Out-of-bounds accesses elsewhere, float-to-integer conversions of NaN or out-of-range values
// and every other undefined behaviour are the sanitizers' to catch.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "footprint/runtime.h"

namespace footprint::fuzz {
namespace {

using namespace footprint::runtime;

constexpr uint32_t kCanary = 0xc0ffee11u;
constexpr uint32_t kUnwritten = 0x5a5a5a5au;  // what the span elements hold before a run
constexpr size_t kGuardWords = 16;

[[noreturn]] void Fail(const char* what, long a = 0, long b = 0) {
  std::fprintf(stderr, "job_fuzzer: %s (%ld, %ld)\n", what, a, b);
  std::fflush(stderr);
  __builtin_trap();
}

// Reads the input front to back; past its end every value is zero.
class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  uint8_t Byte() { return offset_ < size_ ? data_[offset_++] : 0; }
  uint32_t Word() {
    uint32_t w = 0;
    for (int n = 0; n < 4; ++n) w |= uint32_t{Byte()} << (8 * n);
    return w;
  }

  // Mostly values of a plausible scene, so that the routines' geometry is reached, and
  // otherwise every class of float there is.
  float Float() {
    const uint8_t kind = Byte();
    if (kind < 160) return static_cast<float>(static_cast<int8_t>(Byte())) * 0.25f;
    if (kind < 200) {
      const uint8_t low = Byte();
      const uint8_t high = Byte();
      return static_cast<float>(static_cast<int16_t>(low | high << 8)) / 256.0f;
    }
    if (kind < 224) {
      static constexpr float kSpecial[] = {
          0.0f,    -0.0f,   NAN,       -NAN,         INFINITY, -INFINITY, 3.4e38f, -3.4e38f,
          1e-38f,  -1e-38f, 1.4e-45f,  -1.4e-45f,    1e20f,    -1e20f,    1e-20f,  65504.0f,
          32767.f, 32768.f, -32769.0f, 2147483648.f, 1.0f,     -1.0f,     0.5f,    16777217.0f};
      return kSpecial[Byte() % (sizeof kSpecial / sizeof kSpecial[0])];
    }
    const uint32_t bits = Word();
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }
  float3 Float3() { return {Float(), Float(), Float()}; }
  float4 Float4() { return {Float(), Float(), Float(), Float()}; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t offset_ = 0;
};

Camera DecodeCamera(Bytes& in, int32_t columns, int32_t rows) {
  const uint8_t flags = in.Byte();
  Camera camera;
  camera.projection = (flags & 1) != 0 ? Projection::Orthographic : Projection::Perspective;
  camera.tileWidth = 8;
  camera.tileHeight = 8;
  // A partial last tile when the screen is not a whole number of tiles.
  camera.screenWidth = columns * 8 - in.Byte() % 8;
  camera.screenHeight = rows * 8 - in.Byte() % 8;
  camera.verticalFovDegrees = 1.0f + static_cast<float>(in.Byte() % 178);
  camera.viewHeight = 0.25f + static_cast<float>(in.Byte());
  camera.nearPlane = 0.05f * static_cast<float>(1 + in.Byte() % 40);
  camera.farPlane = camera.nearPlane + static_cast<float>(1 + in.Byte());
  const int views = (flags & 2) != 0 ? 2 : 1;
  for (int v = 0; v < views; ++v) {
    if ((in.Byte() & 1) != 0) {
      const float4x4 m{
          {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {in.Float(), in.Float(), in.Float(), 1}};
      camera.views.push_back(View::FromMatrix(m));
    } else {
      camera.views.push_back(View::FromPose(in.Float3(), in.Float4()));
    }
  }
  // A view with a NaN or a zero orientation is the scene API's to refuse (its tests show it);
  // such a view is replaced here, and the raw-view flag below hands the job arbitrary values.
  for (View& view : camera.views) {
    Camera alone = camera;
    alone.views = {view};
    if (!ValidateCamera(alone).empty()) view = View::FromPose({0, 0, 10}, {0, 0, 0, 1});
  }
  return camera;
}

Light DecodeLight(Bytes& in) {
  Light light;
  const uint8_t kind = in.Byte();
  if (kind < 100) {
    light.kind = kLightCone;
  } else if (kind < 200) {
    light.kind = kLightSphere;
  } else {
    light.kind = static_cast<int32_t>(in.Word());  // kinds the job skips
  }
  light.position = in.Float3();
  light.forward = in.Float3();
  light.range = in.Float();
  light.coneAngleDegrees = in.Float() * 8.0f;
  return light;
}

Box DecodeBox(Bytes& in) {
  Box box;
  box.center = in.Float3();
  box.halfSize = in.Float3();
  switch (in.Byte() % 3) {
    case 0:
      break;
    case 1:
      box.rotationKind = Box::Rotation::Quaternion;
      box.quaternion = in.Float4();
      break;
    default:
      box.rotationKind = Box::Rotation::Matrix;
      box.matrix = {in.Float4(), in.Float4(), in.Float4(), in.Float4()};
      break;
  }
  return box;
}

// The grid: mostly small, now and then one column by the most rows the record allows.
void DecodeGrid(Bytes& in, int32_t& columns, int32_t& rows) {
  const uint8_t a = in.Byte();
  const uint8_t b = in.Byte();
  if (a == 0xff && b == 0xff) {
    columns = 1;
    rows = 32767;
    return;
  }
  columns = 1 + a % 64;
  rows = 1 + b % 64;
}

// Span storage with canary words on both sides.
struct GuardedSpans {
  std::vector<uint32_t> words;
  size_t count;

  explicit GuardedSpans(size_t n) : words(n + 2 * kGuardWords, kCanary), count(n) {
    std::fill(words.begin() + kGuardWords, words.end() - kGuardWords, kUnwritten);
  }
  RowSpan* data() { return reinterpret_cast<RowSpan*>(words.data() + kGuardWords); }
  RowSpan At(size_t n) const {
    RowSpan s;
    std::memcpy(&s, &words[kGuardWords + n], sizeof s);
    return s;
  }
  void CheckGuards() const {
    for (size_t n = 0; n < kGuardWords; ++n) {
      if (words[n] != kCanary) Fail("canary before the span array overwritten", long(n));
      if (words[words.size() - 1 - n] != kCanary) {
        Fail("canary after the span array overwritten", long(n));
      }
    }
  }
};

bool IsEmpty(RowSpan s) {
  return s.first == kEmptyFirst && s.last == kEmptyLast;
}

void CheckBlocks(const GuardedSpans& spans, const FootprintJob& job, int views) {
  spans.CheckGuards();
  const int32_t columns = job.gridSize.x;
  const int32_t rows = job.gridSize.y;
  const size_t blocks = static_cast<size_t>(views) * static_cast<size_t>(job.itemsPerView);
  for (size_t b = 0; b < blocks; ++b) {
    for (int32_t e = 0; e < job.spansPerItem; ++e) {
      const RowSpan s = spans.At(b * static_cast<size_t>(job.spansPerItem) + e);
      if (IsEmpty(s)) continue;
      if (e > rows) Fail("element past the last row written", long(b), e);
      const int32_t low = e == 0 ? 0 : -1;
      const int32_t high = e == 0 ? rows - 1 : columns;
      if (s.first > s.last || s.first < low || s.last > high) {
        std::fprintf(stderr, "block %zu element %d: (%d, %d), grid %d x %d\n", b, e, s.first,
                     s.last, columns, rows);
        Fail("span out of bounds or not reset", long(b), e);
      }
    }
  }
}

void RunChecked(Runtime& runtime, const FootprintJob& job, int views) {
  const RunReport report = runtime.Run(job, views);
  if (!report.ok()) {
    std::fprintf(stderr, "%s: %s %s\n", ToString(report.status), report.abortType.c_str(),
                 report.message.c_str());
    Fail("run not Ok");
  }
}

Runtime* gOne = nullptr;
Runtime* gTwo = nullptr;

void RunInput(Bytes& in) {
  int32_t columns = 0;
  int32_t rows = 0;
  DecodeGrid(in, columns, rows);
  const int32_t spare = in.Byte() % 4;
  const uint8_t counts = in.Byte();
  const bool rawView = (counts & 0x80) != 0;

  Scene scene;
  scene.camera = DecodeCamera(in, columns, rows);
  // The tallest grid is slow to walk row by row, so it gets one item in one view.
  const bool tall = rows == 32767;
  if (tall) scene.camera.views.resize(1);
  const int lights = tall ? counts & 1 : counts % 5;
  const int boxes = tall ? 1 - lights : (counts >> 3) % 5;
  for (int n = 0; n < lights; ++n) scene.lights.push_back(DecodeLight(in));
  for (int n = 0; n < boxes; ++n) scene.boxes.push_back(DecodeBox(in));
  if (scene.lights.empty() && scene.boxes.empty()) scene.boxes.push_back(DecodeBox(in));
  // The scene API refuses items outside the domain in which coverage is guaranteed, but a host
  // may hand the job any record. So the job is built from in-domain stand-ins, and the decoded
  // values then go into the records as they came (a box's rotation reaches the job only through
  // its matrix's rotation, which the stand-in centre does not change).
  Scene standIn = scene;
  for (Light& light : standIn.lights) {
    light.position = {0.0f, 0.0f, -5.0f};
    light.forward = {0.0f, 0.0f, -1.0f};
    light.range = 1.0f;
    light.coneAngleDegrees = 45.0f;
  }
  for (Box& box : standIn.boxes) {
    box.center = {0.0f, 0.0f, -5.0f};
    box.halfSize = {1.0f, 1.0f, 1.0f};
    // A zero, NaN or degenerate rotation is the scene API's to refuse (its tests show it): a
    // stand-in quaternion turns by none, and a decoded matrix goes into the record as it came,
    // below.
    Scene alone = standIn;
    alone.lights.clear();
    alone.boxes = {box};
    if (!ValidateScene(alone).empty()) box.quaternion = {0.0f, 0.0f, 0.0f, 1.0f};
    box.matrix = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, -5, 1}};
  }
  if (!ValidateScene(standIn).empty()) Fail("decoded scene refused");

  SceneJob built = BuildSceneJob(standIn);
  for (size_t n = 0; n < scene.lights.size(); ++n) {
    LightRecord& record = built.lights[n];
    record.position = scene.lights[n].position;
    record.forward = scene.lights[n].forward;
    record.range = scene.lights[n].range;
    record.coneAngle = scene.lights[n].coneAngleDegrees;
  }
  for (size_t n = 0; n < scene.boxes.size(); ++n) {
    built.boxes[n].center = scene.boxes[n].center;
    built.boxes[n].extents = scene.boxes[n].halfSize;
    if (scene.boxes[n].rotationKind == Box::Rotation::Matrix) {
      built.boxes[n].localToWorld = scene.boxes[n].matrix;
    }
  }
  FootprintJob job = built.job;
  const int views = built.viewCount;
  if (rawView) {
    // The record's view values straight from the input, as a host could hand them over.
    for (int v = 0; v < views; ++v) {
      job.worldToView[v] = {in.Float4(), in.Float4(), in.Float4(), in.Float4()};
      job.viewScaleOffset[v] = in.Float4();
      job.viewBottom[v] = in.Float();
      job.viewTop[v] = in.Float();
    }
    job.gridScale = {in.Float(), in.Float()};
    job.rowStep = in.Float();
    job.nearPlane = in.Float();
    job.farPlane = in.Float();
  }
  job.spansPerItem = rows + 1 + spare;
  const size_t perItem = static_cast<size_t>(job.spansPerItem);
  const size_t items = static_cast<size_t>(job.itemsPerView);
  const size_t total = static_cast<size_t>(views) * items * perItem;

  GuardedSpans one(total);
  job.spans = DescribeArray(one.data(), static_cast<int32_t>(total));
  RunChecked(*gOne, job, views);
  CheckBlocks(one, job, views);

  GuardedSpans two(total);
  job.spans = DescribeArray(two.data(), static_cast<int32_t>(total));
  RunChecked(*gTwo, job, views);
  CheckBlocks(two, job, views);
  if (one.words != two.words) Fail("spans differ between one worker and two");

  // Each item alone: its blocks must be the ones it got beside the others.
  for (size_t item = 0; items > 1 && item < items; ++item) {
    FootprintJob alone = job;
    alone.itemsPerView = 1;
    if (item < built.lights.size()) {
      alone.lights = DescribeArray(&built.lights[item], 1);
      alone.boxes = ArrayDescriptor{};
    } else {
      alone.lights = DescribeArray(nullptr, 0);
      alone.boxes = DescribeArray(&built.boxes[item - built.lights.size()], 1);
    }
    GuardedSpans own(static_cast<size_t>(views) * perItem);
    alone.spans = DescribeArray(own.data(), static_cast<int32_t>(own.count));
    RunChecked(*gOne, alone, views);
    own.CheckGuards();
    for (int v = 0; v < views; ++v) {
      const size_t from = (static_cast<size_t>(v) * items + item) * perItem;
      for (size_t e = 0; e < perItem; ++e) {
        const RowSpan a = one.At(from + e);
        const RowSpan b = own.At(static_cast<size_t>(v) * perItem + e);
        if (a.first != b.first || a.last != b.last) {
          Fail("an item's block differs when it runs alone", long(item), long(e));
        }
      }
    }
  }
}

}  // namespace
}  // namespace footprint::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  using namespace footprint::runtime;
  // Created once and kept for the whole process, as a host keeps its workers.
  footprint::fuzz::gOne = new Runtime(FOOTPRINT_LIBRARY_PATH, RuntimeOptions{.threads = 1});
  footprint::fuzz::gTwo =
      new Runtime(FOOTPRINT_LIBRARY_PATH, RuntimeOptions{.threads = 2, .batchSize = 1});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  footprint::fuzz::Bytes in(data, size);
  footprint::fuzz::RunInput(in);
  return 0;
}
