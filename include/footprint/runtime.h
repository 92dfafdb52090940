// footprint runtime: a stand-in for the engine's job runtime, the host that loads the footprint
// job library and runs its job on worker threads.
//
//   Scene (camera, lights, boxes)
//     --BuildSceneJob--> FootprintJob record + LightRecord/BoxRecord arrays + span buffer
//     --Runtime::Run--> checked against the record's invariants, then the job entry is called
//                       once per worker (the calling thread is worker 0, the pool's threads
//                       the others); each worker takes index batches from its own run of
//                       indices, then from the others'
//     --> RunReport (status, abort, allocator statistics, recorded host calls)
//     --> SceneResult: the span block of every (view, item)
//     --> per-tile and per-cluster item lists for renderers: footprint/tile_lists.h
//
// Two ways of failing, kept apart:
// - Loading (the Runtime constructor) throws std::runtime_error, with dlerror's text, when the
//   library cannot be loaded or lacks one of its five exports.
// - A run never throws for a bad record or a misbehaving library. It returns a RunReport whose
//   status says what happened: Refused (the record or scene broke an invariant; nothing was
//   written), Aborted (the library raised its abort; the exception type and message are in the
//   report) or HostFault (the library broke a rule of the host: frame chain not restored, a
//   service that must never be called was called, temporary memory or handles misused).
//   Only std::bad_alloc and the like from the runtime's own allocations can escape.
//
// The services the library resolves by name, as this host answers them:
// - Host.Jobs::GetWorkRange hands out [0, view count x itemsPerView) in batches of at most
//   batchSize, each index to exactly one worker. Worker w starts on the w-th of `threads`
//   near-equal runs of consecutive indices, then takes batches from the others' runs once its
//   own is used up; after an abort it answers "none left" to everyone.
// - Host.Memory::Allocate / Free: a per-worker tracking allocator. Blocks are filled with a
//   non-zero byte pattern (the caller zeroes what it needs) and followed by guard bytes checked
//   on Free. Leaks, double and unknown frees, label mismatches and overruns make the run a
//   HostFault; blocks left live by an abort are reclaimed without a fault.
// - Host.Safety::GetTempMemoryHandle writes a recognisable handle (head word, serial, worker,
//   tail word); IsTempMemoryHandle answers 1 for such a handle; Release counts and checks it;
//   IsDefaultValue answers whether all 16 bytes are zero; Host.Jobs::AreHandlesPatched answers 0.
// - Host.Math::GetRotation is RotationOfMatrix below.
// - host_abort leaves the job with longjmp to the worker and reports Aborted.
// - Host.Safety::Create and SetNestedContainer must never be called: a call is a HostFault.
// Every job-entry call must leave the thread's frame-chain head as it found it, on return and
// on abort alike; otherwise the run is a HostFault ("frame chain head not restored").
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "footprint/footprint.h"

namespace footprint::runtime {

// The version of the runtime and of the job library it was built with, FOOTPRINT_VERSION
// ("major.minor.patch").
const char* Version();

// Where `cmake --install` puts the job library this runtime was built with: an absolute path
// under the install prefix the project was configured with (the library need not be there).
// A program that ships the library elsewhere passes its own path to Runtime.
std::string InstalledJobLibraryPath();

// ---------------------------------------------------------------------------------------------
// Options and reports
// ---------------------------------------------------------------------------------------------

// ---------------------------------------------------------------------------------------------
// The host's names
// ---------------------------------------------------------------------------------------------

// The strings through which a host and a job library find each other: the five export names,
// the twelve service names in the order the library asks the resolver for them, and the strings
// of its aborts. A library is built under one set (the build setting FOOTPRINT_HOST_NAMES); a
// runtime finds the exports and serves the services under the set it is given.
struct HostNames {
  std::string exportJob;
  std::string exportInitialize;
  std::string exportExternals;
  std::string exportStatics;
  std::string exportSetupExtra;
  std::vector<std::string> services;  // kServiceCount names, in the order of resolution
  std::string invalidOperation;
  std::string disposeInvalidAllocator;
  std::string disposeCustomAllocator;
  std::string outOfMemory;
  std::string tempAllocatorNoMemory;

  // The five export names, the job entry first.
  std::vector<std::string> Exports() const;
};

// The names this runtime was built with (footprint/host_names.h).
const HostNames& CompiledHostNames();

// Reads a profile of host names, a C header of `#define FOOTPRINT_<NAME> "string"` lines with
// comments and blank lines between them, under the same rules as the build: every macro of the
// build's profile exactly once (the two out-of-memory strings may be left out and keep their
// defaults), each a string without quote, backslash or control character, of 1 to 255 bytes, no
// two exports or services under one name, export names made of letters, digits, '_' and '.'.
// Throws std::runtime_error when the file cannot be read and std::invalid_argument naming the
// file, the line and the macro when it breaks a rule.
HostNames ReadHostNames(const std::string& path);

// What a job library shows of its boundary before any job runs.
struct LibraryProbe {
  std::vector<std::string> missingExports;  // export names the library lacks, in HostNames order
  std::vector<std::string> resolved;  // the names it asked the resolver for, in order of asking
  bool setupReturnedAbort = false;    // set-up handed back the address resolved for the abort
};

// Loads the library at `path`, looks up the five exports of `names` and, when all are there,
// initializes it with a resolver that records every name it is asked for (and answers each
// service of `names` with a placeholder address) and sets it up. Throws std::runtime_error when
// the library cannot be loaded, and std::logic_error when a Runtime of this process holds it
// (its services would be replaced under it). No job may run on a probed library until a Runtime
// loads it again, which sets it up afresh.
LibraryProbe ProbeJobLibrary(const std::string& path, const HostNames& names);

struct RuntimeOptions {
  // Worker threads, at least 1, the calling thread included: the thread that calls Run or
  // ParallelFor does worker 0's share itself, and the Runtime constructor starts threads - 1
  // more that live as long as the Runtime. Every run uses all of them; with 1, nothing is
  // handed to another thread at all.
  int threads = 1;
  // Most job indices handed out per GetWorkRange answer, at least 1 (an answer stops short at
  // the end of a worker's run of indices).
  int batchSize = 16;
  // Record every host service call of a run in RunReport::calls.
  bool recordCalls = false;
  // When n > 0, the n-th Allocate call of each run (counted over all workers, from 1) returns
  // null instead of a block. With several workers, which request is the n-th depends on timing.
  int64_t failAllocateAt = 0;
  // Answer zero-size Allocate requests with null instead of a distinct, valid block.
  bool nullForZeroSize = false;
  // The names the library was built with; null: CompiledHostNames(). The runtime looks the
  // exports up and answers the resolver under these names.
  std::shared_ptr<const HostNames> names = nullptr;
};

enum class RunStatus {
  Ok,
  Refused,    // the job or scene was refused before anything ran; nothing was written
  Aborted,    // the library called its abort; see abortType and message
  HostFault,  // the library broke a rule of the host; see message
};

const char* ToString(RunStatus status);

// Counts over one run, all workers together.
struct AllocatorStats {
  int64_t allocateCalls = 0;     // every Allocate request
  int64_t blocksAllocated = 0;   // requests answered with a block
  int64_t bytesAllocated = 0;    // sum of the sizes of those blocks
  int64_t zeroSizeRequests = 0;  // requests of size 0 (answered per nullForZeroSize)
  int64_t injectedFailures = 0;  // requests answered with null because of failAllocateAt
  int64_t refusedRequests = 0;   // negative size or an alignment that is not a power of two
  int64_t frees = 0;             // Free calls that gave back a live block of the same worker
  int64_t doubleFrees = 0;       // Free of a block already given back
  int64_t unknownFrees = 0;      // Free of an address never handed out (or by another worker)
  int64_t labelMismatches = 0;   // Free label differs from the label the block was taken with
  int64_t overruns = 0;          // blocks whose guard bytes past the end were overwritten
  int64_t leakedBlocks = 0;      // blocks still live when the run ended (reclaimed then)
  int64_t leakedBytes = 0;
  int64_t handlesIssued = 0;        // GetTempMemoryHandle calls
  int64_t handlesReleased = 0;      // Release calls with a valid temporary-memory handle
  int64_t badReleases = 0;          // Release calls with anything else
  int64_t dirtyHandleRequests = 0;  // GetTempMemoryHandle given bytes that were not all zero
};

// The host services, as they appear in a recording.
enum class HostService : uint8_t {
  GetWorkRange,
  Allocate,
  Free,
  GetTempMemoryHandle,
  IsTempMemoryHandle,
  Release,
  IsDefaultValue,
  AreHandlesPatched,
  GetRotation,
  Create,
  SetNestedContainer,
};

const char* ToString(HostService service);

// One recorded service call.
//   GetWorkRange: value = begin, extra = end of the range handed out; both -1 when none was left.
//   Allocate: value = size in bytes, extra = allocator label.
//   Free: value = allocator label, extra = size in bytes of the block given back (-1 when the
//         address was not a live block), which tells the arrays of one box apart.
//   IsTempMemoryHandle, IsDefaultValue, AreHandlesPatched: value = the answer given.
//   Others: value and extra are 0.
struct HostCallRecord {
  HostService service;
  int32_t worker;
  int64_t value = 0;
  int64_t extra = 0;

  friend bool operator==(const HostCallRecord&, const HostCallRecord&) = default;
};

// "Allocate(96, label 2) on worker 0" and the like, for test failure output and logs.
std::string Describe(const HostCallRecord& call);

struct RunReport {
  RunStatus status = RunStatus::Ok;
  // Refused: what was wrong, naming the field and its value. Aborted: the abort's message.
  // HostFault: every fault found, separated by "; ".
  std::string message;
  std::string abortType;  // Aborted only: the exception type name the library passed
  AllocatorStats allocator;
  // With RuntimeOptions::recordCalls: every service call, worker 0's calls first, then worker
  // 1's, each worker's in the order it made them. Which indices a worker takes depends on timing.
  std::vector<HostCallRecord> calls;
  // The record each worker ran with, as the job left it (the job writes its scratch fields).
  // Empty when the run was refused.
  std::vector<FootprintJob> workerRecords;
  // Wall-clock seconds from handing the job to the workers until the last one finished (the
  // job's own work, without the record checks or building a scene's records). 0 when refused.
  double seconds = 0.0;

  bool ok() const { return status == RunStatus::Ok; }
};

// ---------------------------------------------------------------------------------------------
// Span layout: where a run's blocks lie, and reading them
// ---------------------------------------------------------------------------------------------

// The most columns or rows a grid can have: every span value, -1 to columns, fits an int16.
inline constexpr int64_t kMaxGridCells = 32767;
// The most span elements one run may address: spanBase is a 32-bit product.
inline constexpr int64_t kMaxSpanElements = (int64_t{1} << 31) - 1;

// Where the span blocks of a run lie: block (view, item) is the spansPerItem elements from
// element (view x items + item) x spansPerItem. Element 0 of a block is the item's row range,
// element 1 + r the columns it covers in grid row r (0 = bottom row); elements past rows are
// always empty. The fields are the record's: the view count, itemsPerView, gridSize and
// spansPerItem.
struct SpanLayout {
  int32_t views = 0;  // 1 or 2
  int32_t items = 0;  // itemsPerView
  int32_t columns = 0;
  int32_t rows = 0;
  int32_t spansPerItem = 0;  // at least rows + 1

  // views x items x spansPerItem, the elements the run writes.
  int64_t Elements() const { return int64_t{views} * items * spansPerItem; }

  friend bool operator==(const SpanLayout&, const SpanLayout&) = default;
};

// The layout of a record run with `viewCount` views.
SpanLayout LayoutOf(const FootprintJob& job, int32_t viewCount);

// The one check of a layout, which ValidateJob makes too: views 1 or 2; columns and rows 1 to
// kMaxGridCells; items not negative; spansPerItem >= rows + 1; Elements() at most
// kMaxSpanElements. Returns "" or one sentence naming the first field that breaks its rule, in
// the record's words, e.g. "gridSize.y (rows) must be between 1 and 32767 (got 0)".
std::string ValidateSpanLayout(const SpanLayout& layout);

// An inclusive range of grid columns or rows, held in 32 bits; empty when first > last.
struct CellRange {
  int32_t first = 0;
  int32_t last = -1;

  bool empty() const { return first > last; }
  int32_t count() const { return empty() ? 0 : last - first + 1; }
};

// The columns of a row span that are cells of the grid: -1 and `columns` stand for coverage
// beyond the left and right edges, which covers no cell, so (-1, 4) gives 0 to 4 and (-1, -1)
// nothing.
inline CellRange ClipToGrid(RowSpan span, int32_t columns) {
  return {span.first > 0 ? int32_t{span.first} : 0,
          span.last < columns - 1 ? int32_t{span.last} : columns - 1};
}

// The rows of a block that may hold column spans, from its row range (element 0), within the
// grid: the row lines walked run from the lower line of the lowest row to the upper line of
// the highest, and each widens the rows on both of its sides, so the row just below and the
// row just above the range may hold columns too. A range that is empty with rowMax + 1 <
// rowMin walked no line and gives nothing; (rows, rows - 1), the range of an item wholly above
// the grid's top row once clamped, still walked line rows, which widens the top row.
inline CellRange RowsTouched(RowSpan rowRange, int32_t rows) {
  if (int32_t{rowRange.last} + 1 < int32_t{rowRange.first}) return {};
  return {rowRange.first > 0 ? rowRange.first - 1 : 0,
          rowRange.last + 1 < rows - 1 ? rowRange.last + 1 : rows - 1};
}

// Read access to the span blocks of a run, as its layout places them. The view does not own
// the spans: they must outlive it. Accessors take indices within the layout and do not check
// them (SceneResult's do).
class SpanView {
 public:
  SpanView() = default;
  // Throws std::invalid_argument, with ValidateSpanLayout's sentence or naming both sizes, when
  // the layout is impossible or `spans` holds fewer than layout.Elements() elements.
  SpanView(std::span<const RowSpan> spans, const SpanLayout& layout);

  const SpanLayout& layout() const { return layout_; }
  // The spansPerItem elements of (view, item).
  const RowSpan* Block(int32_t view, int32_t item) const {
    return first_ + (int64_t{view} * layout_.items + item) * layout_.spansPerItem;
  }
  // Element 0 of the block: lowest and highest row reached, or the empty span.
  RowSpan RowRange(int32_t view, int32_t item) const { return Block(view, item)[0]; }
  // The columns covered in row r (0 = bottom row), -1 and columns meaning beyond the edges.
  RowSpan Row(int32_t view, int32_t item, int32_t r) const { return Block(view, item)[1 + r]; }
  // The same, cut to the grid's cells (ClipToGrid).
  CellRange Columns(int32_t view, int32_t item, int32_t r) const {
    return ClipToGrid(Row(view, item, r), layout_.columns);
  }
  // The rows of the block that may hold columns (RowsTouched).
  CellRange Rows(int32_t view, int32_t item) const {
    return RowsTouched(RowRange(view, item), layout_.rows);
  }

 private:
  const RowSpan* first_ = nullptr;
  SpanLayout layout_{};
};

// ---------------------------------------------------------------------------------------------
// Record checks
// ---------------------------------------------------------------------------------------------

// A host descriptor of `length` elements at `buffer`: minIndex 0, maxIndex length - 1, every
// other byte zero.
ArrayDescriptor DescribeArray(void* buffer, int32_t length);

// Checks every invariant the job relies on for a run of `viewCount` views:
//   itemsPerView >= 1; 0 <= lights.length <= itemsPerView; viewCount is 1 or 2;
//   1 <= gridSize.x (columns), gridSize.y (rows) <= kMaxGridCells; spansPerItem >= rows + 1;
//   viewCount x itemsPerView x spansPerItem < 2^31 and spans.length at least that product;
//   boxes.length >= itemsPerView - lights.length;
//   every buffer that must hold at least one element is non-null.
// Returns an empty string when the record is fine, else one sentence naming the first field
// that breaks its rule and the value found, e.g. "itemsPerView must be at least 1 (got 0)".
std::string ValidateJob(const FootprintJob& job, int viewCount);

// The rotation of a column-major matrix as a unit quaternion (x, y, z, w) with w >= 0: each of
// the first three columns is scaled to unit length first, then the quaternion component of
// largest magnitude is taken from the diagonal and the others from the off-diagonal sums and
// differences, which is well conditioned for every rotation, half turns included. Computed in
// double precision and rounded once; deterministic. A reflection or a degenerate matrix gives
// an unspecified (possibly NaN) but deterministic answer. This is the Host.Math::GetRotation
// service.
float4 RotationOfMatrix(const float4x4& matrix);

// ---------------------------------------------------------------------------------------------
// Scenes
// ---------------------------------------------------------------------------------------------

enum class Projection { Perspective, Orthographic };

// One view: a world-to-view matrix, or the camera's position and orientation in the world (its
// local-to-world rotation as a quaternion x, y, z, w of any non-zero length). The camera looks
// along its local -z, with +y up and +x to the right.
struct View {
  static View FromMatrix(const float4x4& worldToView);
  static View FromPose(float3 position, float4 orientation);

  bool fromPose = false;
  float4x4 worldToView{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  float3 position{};
  float4 orientation{0, 0, 0, 1};
};

struct Camera {
  Projection projection = Projection::Perspective;
  float verticalFovDegrees = 60.0f;  // perspective: in (0, 180)
  float viewHeight = 10.0f;          // orthographic: world units the screen's height shows
  float nearPlane = 0.1f;            // perspective: > 0
  float farPlane = 1000.0f;          // > nearPlane
  int32_t screenWidth = 1920;        // pixels
  int32_t screenHeight = 1080;
  int32_t tileWidth = 8;  // pixels per grid cell
  int32_t tileHeight = 8;
  std::vector<View> views;  // one or two
};

struct Light {
  int32_t kind = kLightSphere;  // kLightCone, kLightSphere; other kinds are skipped by the job
  float3 position{};
  float3 forward{0, 0, -1};  // cone axis, any length
  float range = 1.0f;
  float coneAngleDegrees = 0.0f;  // full opening angle
};

struct Box {
  enum class Rotation { None, Quaternion, Matrix };

  float3 center{};
  float3 halfSize{1, 1, 1};
  Rotation rotationKind = Rotation::None;
  float4 quaternion{0, 0, 0, 1};  // Rotation::Quaternion: x, y, z, w of any non-zero length
  // Rotation::Matrix: its rotation is the box's (column scale and translation are ignored).
  float4x4 matrix{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};

struct Scene {
  Camera camera;
  std::vector<Light> lights;
  std::vector<Box> boxes;
};

// How the grid lies on the screen. The grid's cells are exactly the screen's tiles: column c
// covers pixels x in [c tileWidth, (c + 1) tileWidth) from the left edge, and row r covers the
// pixel rows [r tileHeight, (r + 1) tileHeight) counted from the BOTTOM edge upwards (the view's
// +y is up). When a size is not a multiple of its tile, the last column (at the right) and the
// last row (at the top) are partial tiles.
//
// A view-plane point p (x / depth, y / depth in perspective; x, y in orthographic) lands in
// grid coordinates gridScale x (p x scale + offset): viewport coordinates run from 0 at the
// left/bottom edge to 1 at the right/top edge, and gridScale counts tiles per viewport width
// and height. Row line k (the bottom edge of row k) lies at view-plane y
// viewBottom + (k x rowStep) x (viewTop - viewBottom), i.e. at k tileHeight pixels from the
// bottom.
struct GridMapping {
  int32_t columns = 0;  // ceil(screenWidth / tileWidth)
  int32_t rows = 0;     // ceil(screenHeight / tileHeight)
  float2 gridScale{};   // (screenWidth / tileWidth, screenHeight / tileHeight)
  // (scale.x, scale.y, offset.x, offset.y); with a = screenWidth / screenHeight and
  // t = tan(fov / 2): perspective (0.5 / (t a), 0.5 / t, 0.5, 0.5); orthographic with view
  // height h: (1 / (h a), 1 / h, 0.5, 0.5).
  float4 viewScaleOffset{};
  float viewBottom = 0.0f;  // -t or -h / 2
  float viewTop = 0.0f;     // +t or +h / 2
  float rowStep = 0.0f;     // tileHeight / screenHeight
};

// The columns and rows of a camera's grid, ceil(screen / tile) for positive sizes, in 64 bits so
// that no size overflows. ValidateCamera refuses a grid of more than kMaxGridCells of either.
int64_t GridColumns(const Camera& camera);
int64_t GridRows(const Camera& camera);

// Whether a perspective camera's vertical field of view, in degrees, lies strictly between 0
// and 180.
bool IsVerticalFovInRange(float degrees);

// The rotation of a quaternion (x, y, z, w) of any non-zero length as the three columns of a
// matrix, in double precision: normalised first, then the usual products of its components.
// Box rotations and camera poses both go through it.
void QuaternionColumns(float4 quaternion, double columns[3][3]);

// Checks the camera: finite values; positive screen and tile sizes; perspective fov in (0, 180)
// and near >= kMinPerspectiveNear; orthographic view height > 0; far > near; at most
// kMaxGridCells columns and rows; one or two views, each with a finite position within
// +-kMaxItemMagnitude and a finite, non-zero orientation, or a finite, invertible matrix that
// puts the eye within +-kMaxItemMagnitude. Returns "" or a sentence naming the field, e.g.
// "camera.tileWidth must be at least 1 (got 0)".
std::string ValidateCamera(const Camera& camera);

// The domain in which the job's coverage is guaranteed (every cell a light or box can light is
// inside its spans): light positions and box centres with every component within
// +-kMaxItemMagnitude; ranges and half sizes from 0 to kMaxItemMagnitude; for a cone, a finite
// forward of any non-zero length and an opening angle from 0 to 360 degrees. Beyond it single
// precision loses the geometry: a cone of range 1e11 or 1e20 collapses to a row or a cell.
inline constexpr float kMaxItemMagnitude = 1e9f;

// The camera's side of that domain: a perspective near plane of at least kMinPerspectiveNear
// (below it the near plane's sections and crossings lose their cells to rounding) and eye
// positions with every component within +-kMaxItemMagnitude.
inline constexpr float kMinPerspectiveNear = 0.001f;

// Whether a box rotation can be a rotation: a quaternion of finite, non-zero length; a matrix
// whose first three columns are finite, of non-zero length and span space (any scale, shear or
// translation is fine). A zero or NaN axis would make the job's rotation NaN and the box vanish.
bool IsRotationQuaternion(float4 quaternion);
bool IsRotationMatrix(const float4x4& matrix);

// Checks the camera, that the output fits (views x items x (rows + 1) < 2^31 span elements)
// and that every sphere, cone and box lies in the domain above; lights of other kinds are
// skipped by the job and not checked, and a sphere's forward and cone angle are never read.
// Returns "" or a sentence naming the first field outside its bounds and the value found, e.g.
// "lights[2].range must be between 0 and 1e9 (got 1e+11)", or a box rotation that cannot be a
// rotation (IsRotationQuaternion, IsRotationMatrix).
std::string ValidateScene(const Scene& scene);

// A scene that ValidateScene has accepted, held unchanged from then on. Making one is the check;
// what takes one (BuildSceneJob, Runtime::RunScene) does not walk the scene again, so a program
// that checks a scene, sizes what its run will need and then runs it checks it once.
class ValidScene {
 public:
  // Takes the scene over. Throws std::invalid_argument with ValidateScene's sentence when the
  // scene is refused.
  explicit ValidScene(Scene scene);

  const Scene& scene() const { return scene_; }
  // Read as a scene wherever one is read.
  operator const Scene&() const { return scene_; }

 private:
  Scene scene_;
};

// The mapping of a valid camera. Throws std::invalid_argument with ValidateCamera's message
// for an invalid one.
GridMapping DeriveGridMapping(const Camera& camera);

// World-to-view matrix of a camera at `position` turned by `orientation` (normalised here):
// the inverse of its local-to-world rigid transform.
float4x4 WorldToViewFromPose(float3 position, float4 orientation);

// A job ready to run: the record and the arrays it points into. Move-only, since the record
// holds pointers into the vectors (a move keeps their buffers in place).
struct SceneJob {
  FootprintJob job{};
  int32_t viewCount = 0;
  std::vector<LightRecord> lights;
  std::vector<BoxRecord> boxes;
  std::vector<RowSpan> spans;  // viewCount x itemsPerView x spansPerItem, all empty

  SceneJob() = default;
  SceneJob(SceneJob&&) = default;
  SceneJob& operator=(SceneJob&&) = default;
  SceneJob(const SceneJob&) = delete;
  SceneJob& operator=(const SceneJob&) = delete;

  // Points the record's descriptors at the vectors again (after resizing one of them).
  void Bind();
};

// Builds the job of a valid scene: items are the lights in order, then the boxes; spansPerItem
// is rows + 1; per view the same grid mapping. When any box has a rotation,
// boxRotationFromMatrix is set and every box's localToWorld carries its rotation (a quaternion
// is turned into a matrix; a matrix is copied; an unrotated box gets the identity), with the
// box's centre as translation. A cone's forward is handed on scaled by the power of two that
// brings its length into [1, 2): the same direction to the bit, the same spans as the original
// wherever that one's length was moderate, and no underflow or overflow in the job's single-
// precision normalisation however long or short it was. Throws std::invalid_argument with
// ValidateScene's message for an invalid scene.
SceneJob BuildSceneJob(const Scene& scene);
// The same for a scene already checked, which is not checked again.
SceneJob BuildSceneJob(const ValidScene& scene);

// The answer for a scene: the span block of every (view, item), items numbered lights first.
// The five counts are the fields of its SpanLayout.
class SceneResult {
 public:
  RunReport report;
  int32_t viewCount = 0;
  int32_t itemCount = 0;
  int32_t columns = 0;
  int32_t rows = 0;
  int32_t spansPerItem = 0;
  std::vector<RowSpan> spans;  // empty unless the run was Ok

  bool ok() const { return report.ok(); }
  SpanLayout layout() const { return {viewCount, itemCount, columns, rows, spansPerItem}; }
  // The spans to read. Throws std::invalid_argument for a result that is not Ok, or that holds
  // items but has lost its spans (moved out or cleared); an Ok result without items gives a
  // view with no blocks.
  SpanView Blocks() const;
  // The spansPerItem elements of (view, item). Throws std::out_of_range for indices outside
  // the scene or a result without spans.
  std::span<const RowSpan> Block(int32_t view, int32_t item) const;
  // Element 0 of the block: lowest and highest row reached, or the empty span.
  RowSpan RowRange(int32_t view, int32_t item) const;
  // The columns covered in row r (0 = bottom row), -1 and columns meaning beyond the edges.
  RowSpan Row(int32_t view, int32_t item, int32_t r) const;
};

// ---------------------------------------------------------------------------------------------
// The runtime
// ---------------------------------------------------------------------------------------------

class Runtime {
 public:
  // Loads the job library at `libraryPath` (dlopen, RTLD_NOW | RTLD_LOCAL), finds its five
  // exports under options.names (a library built with other names is refused with the name of
  // the first export it lacks), initializes it with this runtime's service resolver and installs
  // the frame-chain getter, then starts the options.threads - 1 pool threads. Throws
  // std::invalid_argument for bad options and std::runtime_error (with dlerror's text) when loading
  // fails. Several runtimes may load the same library; it is set up once, when it is first loaded.
  explicit Runtime(const std::string& libraryPath, RuntimeOptions options = {});
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Checks the record (ValidateJob) and, if it passes, runs indices [0, viewCount x
  // itemsPerView) on all workers, each worker with its own copy of `job`: the caller's record
  // is never written, only the span elements of the blocks. Returns when every worker is done.
  // A refused record writes nothing. After an abort the remaining workers stop taking
  // indices, so some blocks may be left as they were. Runs on one Runtime are serialised;
  // the output of an Ok run does not depend on the thread count or on timing.
  RunReport Run(const FootprintJob& job, int viewCount);

  // Runs several records of `viewCount` views each in one round, every record as Run runs it:
  // each worker takes the records in order and moves on to the next as soon as the current one
  // has no indices left to hand out, so the items of neighbouring records run side by side and
  // the workers are woken once for all of them (a host running a frame's jobs on one pool does
  // the same). Returns one report per record, each gathered as Run gathers its own, with the
  // whole round's `seconds`; an abort stops the taking of indices of its own record only. When
  // any record fails ValidateJob nothing runs, and every report is Refused, naming the first
  // such record. No records: no round, no reports. The output of an Ok record does not depend
  // on the thread count, on timing or on the other records.
  std::vector<RunReport> RunMany(std::span<const FootprintJob> jobs, int viewCount);

  // Validates and builds the scene's job, runs it, and returns the blocks. A refused scene
  // gives an empty result whose report says why; a scene without lights and boxes gives an Ok
  // result without blocks (nothing is run). Spans are kept only when the run is Ok.
  SceneResult RunScene(const Scene& scene);
  // The same for a scene already checked, which is not checked again (nor is the record built
  // from it).
  SceneResult RunScene(const ValidScene& scene);

  // Runs task(part) once for every part in [0, parts) on the workers, the calling thread among
  // them, parts handed out one at a time from a counter, and returns when all are done. Work
  // that must not depend on timing gives each part its own output. Parts never overlap a Run
  // (both are serialised on one Runtime). A task must not call back into this Runtime, which is
  // busy with the very round the task is part of: ParallelFor called from a task throws
  // std::logic_error, and Run and RunScene called from a task return a Refused report (the
  // task may use another Runtime). When tasks throw, every part still runs and the exception of
  // the lowest-numbered failing part is rethrown here. parts <= 0 does nothing; any parts up to
  // INT32_MAX are each run once.
  void ParallelFor(int32_t parts, const std::function<void(int32_t part)>& task);

  const RuntimeOptions& options() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace footprint::runtime
