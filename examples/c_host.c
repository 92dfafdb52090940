/* A complete host of the job library in plain C11, written from include/footprint/footprint.h and
 * docs/host-guide.md alone: no C++, no runtime.
 *
 *   c_host LIBRARY [--fail-allocation]
 *
 * It loads LIBRARY, finds the five exports, serves the twelve services (index ranges over two
 * threads, a temporary allocator, safety handles, the rotation of a matrix, the frame chain and
 * the abort), builds the job record of the scene below from its camera, runs the job and prints
 * every span block as CSV, in the form of `footprint run examples/c_host_scene.json --spans
 * OUT.csv` (the same scene), so the two can be compared byte for byte.
 *
 * With --fail-allocation the allocator answers its first non-empty request with no memory: the
 * library aborts, and the host reports the abort and checks that the frame chain came back.
 *
 * Build: cc -std=c11 -Wall -Wextra -Werror -I include -I BUILD/include examples/c_host.c -ldl
 * -lpthread (BUILD/include holds the build's footprint/host_names.h). */
#if !defined(_WIN32)
#define _POSIX_C_SOURCE 200809L
#endif

#include <math.h>
#include <setjmp.h>
#include <stdatomic.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "footprint/footprint.h"

/* ----------------------------------------------------------------------------------------------
 * The platform: loading a library and running a second thread
 * ------------------------------------------------------------------------------------------- */

#if defined(_WIN32)
#include <windows.h>

static void* OpenLibrary(const char* path) {
  return (void*)LoadLibraryA(path);
}
static void* FindExport(void* library, const char* name) {
  /* A function address travels as a data pointer here, as dlsym's does. */
  FARPROC address = GetProcAddress((HMODULE)library, name);
  void* data;
  memcpy(&data, &address, sizeof data);
  return data;
}

typedef HANDLE Thread;
typedef void (*ThreadMain)(void* argument);
typedef struct {
  ThreadMain main;
  void* argument;
} ThreadStart;
static DWORD WINAPI ThreadEntry(LPVOID start) {
  ThreadStart* s = (ThreadStart*)start;
  s->main(s->argument);
  return 0;
}
static int StartThread(Thread* thread, ThreadStart* start) {
  *thread = CreateThread(NULL, 0, ThreadEntry, start, 0, NULL);
  return *thread != NULL;
}
static void JoinThread(Thread thread) {
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
}
#else
#include <dlfcn.h>
#include <pthread.h>

static void* OpenLibrary(const char* path) {
  return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}
static void* FindExport(void* library, const char* name) {
  return dlsym(library, name);
}

typedef pthread_t Thread;
typedef void (*ThreadMain)(void* argument);
typedef struct {
  ThreadMain main;
  void* argument;
} ThreadStart;
static void* ThreadEntry(void* start) {
  ThreadStart* s = (ThreadStart*)start;
  s->main(s->argument);
  return NULL;
}
static int StartThread(Thread* thread, ThreadStart* start) {
  return pthread_create(thread, NULL, ThreadEntry, start) == 0;
}
static void JoinThread(Thread thread) {
  pthread_join(thread, NULL);
}
#endif

/* ----------------------------------------------------------------------------------------------
 * The services
 * ------------------------------------------------------------------------------------------- */

enum { kWorkers = 2, kBatch = 4 };

/* What the job entry's `ranges` points at: one counter of indices shared by both workers. */
typedef struct {
  atomic_int next;
  int32_t count;
  atomic_bool stop; /* set by an abort: the other worker takes no more indices */
} Ranges;

static uint8_t GetWorkRange(void* ranges, int32_t workerIndex, int32_t* begin, int32_t* end) {
  Ranges* r = (Ranges*)ranges;
  (void)workerIndex;
  if (atomic_load(&r->stop)) return 0;
  const int32_t first = atomic_fetch_add(&r->next, kBatch);
  if (first >= r->count) return 0;
  *begin = first;
  *end = first + kBatch < r->count ? first + kBatch : r->count;
  return 1;
}

static atomic_bool gFailNextAllocation;

/* Any allocator will do; the library zero-fills what it takes. A zero-size request gets a block
 * of its own. */
static void* Allocate(int64_t size, int32_t alignment, int32_t allocator, int64_t reserved0,
                      int64_t reserved1) {
  (void)alignment; /* 4: malloc's blocks are aligned more strictly */
  (void)allocator; /* FOOTPRINT_TEMP_ALLOCATOR */
  if (reserved0 != 0 || reserved1 != 0) {
    fprintf(stderr, "c_host: Allocate's trailing values are not zero\n");
    abort();
  }
  if (size > 0 && atomic_exchange(&gFailNextAllocation, false)) return NULL;
  return malloc(size > 0 ? (size_t)size : 1);
}

static void Free(void* block, int32_t allocator) {
  (void)allocator;
  free(block);
}

/* A temporary-memory handle: a recognisable head word, a serial, and a tail word. Release is
 * given either the handle of the allocation or, when IsTempMemoryHandle says yes, one whose first
 * twelve bytes come from a fresh handle: count releases, not pairs. */
enum { kHandleHead = 0x504d4554, kHandleTail = 0x4b4e4148 };
static atomic_uint gHandleSerial;
static atomic_int gHandlesIssued;
static atomic_int gHandlesReleased;

static void GetTempMemoryHandle(FootprintSafetyHandle* handle) {
  handle->words[0] = kHandleHead;
  handle->words[1] = atomic_fetch_add(&gHandleSerial, 1) + 1;
  handle->words[2] = 0;
  handle->words[3] = kHandleTail;
  atomic_fetch_add(&gHandlesIssued, 1);
}

static uint8_t IsTempMemoryHandle(FootprintSafetyHandle* handle) {
  return handle->words[0] == kHandleHead && handle->words[3] == kHandleTail;
}

static void Release(FootprintSafetyHandle* handle) {
  if (IsTempMemoryHandle(handle)) atomic_fetch_add(&gHandlesReleased, 1);
}

static uint8_t IsDefaultValue(FootprintSafetyHandle* handle) {
  return handle->words[0] == 0 && handle->words[1] == 0 && handle->words[2] == 0 &&
         handle->words[3] == 0;
}

static uint8_t AreHandlesPatched(void) {
  return 0;
}

/* The rotation of a column-major matrix as a unit quaternion (x, y, z, w) with w >= 0, in double
 * precision and rounded to float once: each of the first three columns is divided by its length,
 * then the component of largest magnitude is taken from the diagonal and the others from the
 * off-diagonal sums and differences (docs/host-guide.md gives the steps). */
static void GetRotation(FootprintFloat4x4* matrix, FootprintFloat4* rotation) {
  const FootprintFloat4* columns[3] = {&matrix->c0, &matrix->c1, &matrix->c2};
  double r[3][3]; /* r[i][j]: row i of column j */
  for (int j = 0; j < 3; ++j) {
    const double x = columns[j]->x, y = columns[j]->y, z = columns[j]->z;
    const double length = sqrt((x * x) + (y * y) + (z * z));
    r[0][j] = x / length;
    r[1][j] = y / length;
    r[2][j] = z / length;
  }
  const double trace = r[0][0] + r[1][1] + r[2][2];
  double x, y, z, w;
  if (trace >= r[0][0] && trace >= r[1][1] && trace >= r[2][2]) {
    w = 0.5 * sqrt(1.0 + trace);
    const double s = 0.25 / w;
    x = (r[2][1] - r[1][2]) * s;
    y = (r[0][2] - r[2][0]) * s;
    z = (r[1][0] - r[0][1]) * s;
  } else if (r[0][0] >= r[1][1] && r[0][0] >= r[2][2]) {
    x = 0.5 * sqrt(1.0 + r[0][0] - r[1][1] - r[2][2]);
    const double s = 0.25 / x;
    w = (r[2][1] - r[1][2]) * s;
    y = (r[0][1] + r[1][0]) * s;
    z = (r[0][2] + r[2][0]) * s;
  } else if (r[1][1] >= r[2][2]) {
    y = 0.5 * sqrt(1.0 - r[0][0] + r[1][1] - r[2][2]);
    const double s = 0.25 / y;
    w = (r[0][2] - r[2][0]) * s;
    x = (r[0][1] + r[1][0]) * s;
    z = (r[1][2] + r[2][1]) * s;
  } else {
    z = 0.5 * sqrt(1.0 - r[0][0] - r[1][1] + r[2][2]);
    const double s = 0.25 / z;
    w = (r[1][0] - r[0][1]) * s;
    x = (r[0][2] + r[2][0]) * s;
    y = (r[1][2] + r[2][1]) * s;
  }
  if (w < 0.0) {
    x = -x;
    y = -y;
    z = -z;
    w = -w;
  }
  /* + 0.0 turns a -0 into +0. */
  rotation->x = (float)(x + 0.0);
  rotation->y = (float)(y + 0.0);
  rotation->z = (float)(z + 0.0);
  rotation->w = (float)(w + 0.0);
}

static void NeverCalled(void) {
  fprintf(stderr, "c_host: a service that is never called was called\n");
  abort();
}

/* The frame chain: one slot per thread, which the library pushes its frame onto. */
static _Thread_local void* tChainHead;

static void** FrameChainSlot(void) {
  return &tChainHead;
}

/* The abort: copy the two strings and leave the library's frames with longjmp to the point set
 * before the job-entry call. The library has already taken its frame off the chain. */
typedef struct {
  jmp_buf back;
  int aborted;
  char type[256];
  char message[512];
} AbortPoint;
static _Thread_local AbortPoint* tAbortPoint;

static void CopyString(char* to, size_t capacity, const char* from) {
  snprintf(to, capacity, "%s", from != NULL ? from : "(null)");
}

_Noreturn static void HostAbort(const char* exceptionType, const char* message) {
  AbortPoint* point = tAbortPoint;
  CopyString(point->type, sizeof point->type, exceptionType);
  CopyString(point->message, sizeof point->message, message);
  point->aborted = 1;
  longjmp(point->back, 1);
}

/* Casting between function and data pointers is what dlsym and every resolver do. */
#define SERVICE(function) ((void*)(uintptr_t)(function))

static void* Resolve(const char* name) {
  static const struct {
    const char* name;
    void* address;
  } kServices[] = {
      {FOOTPRINT_SERVICE_HOST_ABORT, SERVICE(HostAbort)},
      {FOOTPRINT_SERVICE_GET_WORK_RANGE, SERVICE(GetWorkRange)},
      {FOOTPRINT_SERVICE_IS_DEFAULT_VALUE, SERVICE(IsDefaultValue)},
      {FOOTPRINT_SERVICE_FREE, SERVICE(Free)},
      {FOOTPRINT_SERVICE_GET_ROTATION, SERVICE(GetRotation)},
      {FOOTPRINT_SERVICE_ALLOCATE, SERVICE(Allocate)},
      {FOOTPRINT_SERVICE_ARE_HANDLES_PATCHED, SERVICE(AreHandlesPatched)},
      {FOOTPRINT_SERVICE_IS_TEMP_MEMORY_HANDLE, SERVICE(IsTempMemoryHandle)},
      {FOOTPRINT_SERVICE_GET_TEMP_MEMORY_HANDLE, SERVICE(GetTempMemoryHandle)},
      {FOOTPRINT_SERVICE_RELEASE, SERVICE(Release)},
      {FOOTPRINT_SERVICE_CREATE, SERVICE(NeverCalled)},
      {FOOTPRINT_SERVICE_SET_NESTED_CONTAINER, SERVICE(NeverCalled)},
  };
  for (size_t i = 0; i < sizeof kServices / sizeof kServices[0]; ++i) {
    if (strcmp(name, kServices[i].name) == 0) return kServices[i].address;
  }
  return NULL;
}

/* ----------------------------------------------------------------------------------------------
 * The scene and its job record
 * ------------------------------------------------------------------------------------------- */

typedef struct {
  float fovDegrees, nearPlane, farPlane;
  int32_t screenWidth, screenHeight, tileWidth, tileHeight;
  int viewCount;
  FootprintFloat3 position[2];
  FootprintFloat4 orientation[2]; /* quaternion (x, y, z, w) of any non-zero length */
} Camera;

/* The rotation of a quaternion as three columns, in double precision: normalised first. */
static void QuaternionColumns(FootprintFloat4 q, double c[3][3]) {
  const double n =
      sqrt(((double)q.x * q.x) + ((double)q.y * q.y) + ((double)q.z * q.z) + ((double)q.w * q.w));
  const double x = q.x / n, y = q.y / n, z = q.z / n, w = q.w / n;
  c[0][0] = 1 - 2 * (y * y + z * z);
  c[0][1] = 2 * (x * y + z * w);
  c[0][2] = 2 * (x * z - y * w);
  c[1][0] = 2 * (x * y - z * w);
  c[1][1] = 1 - 2 * (x * x + z * z);
  c[1][2] = 2 * (y * z + x * w);
  c[2][0] = 2 * (x * z + y * w);
  c[2][1] = 2 * (y * z - x * w);
  c[2][2] = 1 - 2 * (x * x + y * y);
}

/* A rigid matrix: the quaternion's columns rounded to float, and the translation. */
static FootprintFloat4x4 RigidMatrix(FootprintFloat4 q, FootprintFloat3 t) {
  double c[3][3];
  QuaternionColumns(q, c);
  FootprintFloat4x4 m = {
      {(float)c[0][0], (float)c[0][1], (float)c[0][2], 0},
      {(float)c[1][0], (float)c[1][1], (float)c[1][2], 0},
      {(float)c[2][0], (float)c[2][1], (float)c[2][2], 0},
      {t.x, t.y, t.z, 1},
  };
  return m;
}

/* The inverse of the camera's local-to-world transform T(p) R: the float rotation's transpose,
 * and the translation -(R^T p) with each dot product in double, rounded once. */
static FootprintFloat4x4 WorldToView(FootprintFloat3 p, FootprintFloat4 orientation) {
  const FootprintFloat3 zero = {0, 0, 0};
  const FootprintFloat4x4 r = RigidMatrix(orientation, zero);
  const FootprintFloat4* axes[3] = {&r.c0, &r.c1, &r.c2};
  float t[3];
  for (int i = 0; i < 3; ++i) {
    const FootprintFloat4* a = axes[i];
    t[i] = (float)-(((double)a->x * p.x) + ((double)a->y * p.y) + ((double)a->z * p.z));
  }
  FootprintFloat4x4 m = {
      {r.c0.x, r.c1.x, r.c2.x, 0},
      {r.c0.y, r.c1.y, r.c2.y, 0},
      {r.c0.z, r.c1.z, r.c2.z, 0},
      {t[0], t[1], t[2], 1},
  };
  return m;
}

/* The grid's cells are the screen's tiles; row 0 is the bottom row. Every value is worked out in
 * double precision and rounded to float once. */
static void DescribeCamera(const Camera* camera, FootprintJob* job) {
  const double width = camera->screenWidth, height = camera->screenHeight;
  const double pi = 3.14159265358979323846;
  const double t = tan((double)camera->fovDegrees * (pi / 360.0));
  const double aspect = width / height;
  job->gridSize.x = (camera->screenWidth + camera->tileWidth - 1) / camera->tileWidth;
  job->gridSize.y = (camera->screenHeight + camera->tileHeight - 1) / camera->tileHeight;
  job->gridScale.x = (float)(width / camera->tileWidth);
  job->gridScale.y = (float)(height / camera->tileHeight);
  job->rowStep = (float)(camera->tileHeight / height);
  for (int v = 0; v < 2; ++v) {
    const int view = v < camera->viewCount ? v : 0;
    job->worldToView[v] = WorldToView(camera->position[view], camera->orientation[view]);
    job->viewScaleOffset[v].x = (float)(0.5 / (t * aspect));
    job->viewScaleOffset[v].y = (float)(0.5 / t);
    job->viewScaleOffset[v].z = 0.5f;
    job->viewScaleOffset[v].w = 0.5f;
    job->viewBottom[v] = (float)-t;
    job->viewTop[v] = (float)t;
  }
  job->nearPlane = camera->nearPlane;
  job->farPlane = camera->farPlane;
  job->orthographic = 0;
  job->spansPerItem = job->gridSize.y + 1;
}

static FootprintLightRecord Light(int32_t kind, FootprintFloat3 position, float range,
                                  FootprintFloat3 forward, float coneAngle) {
  FootprintLightRecord light;
  memset(&light, 0, sizeof light);
  light.kind = kind;
  light.position = position;
  light.range = range;
  light.forward = forward;
  light.coneAngle = coneAngle;
  return light;
}

static FootprintBoxRecord Box(FootprintFloat3 center, FootprintFloat3 halfSize,
                              FootprintFloat4 rotation) {
  FootprintBoxRecord box;
  memset(&box, 0, sizeof box);
  box.center = center;
  box.extents = halfSize;
  box.localToWorld = RigidMatrix(rotation, center);
  return box;
}

/* ----------------------------------------------------------------------------------------------
 * Running the job
 * ------------------------------------------------------------------------------------------- */

typedef struct {
  FootprintJobEntryFn entry;
  FootprintJob job; /* this worker's own copy: the job writes its scratch fields */
  Ranges* ranges;
  int32_t index;
  AbortPoint abortPoint;
  int chainRestored;
} Worker;

/* setjmp sits in a function whose frame holds nothing that changes after it. */
static void CallJobEntry(Worker* worker) {
  tAbortPoint = &worker->abortPoint;
  void* const before = tChainHead;
  if (setjmp(worker->abortPoint.back) == 0) {
    worker->entry(&worker->job, NULL, NULL, worker->ranges, worker->index);
  } else {
    atomic_store(&worker->ranges->stop, true);
  }
  worker->chainRestored = tChainHead == before;
  tAbortPoint = NULL;
}

static void WorkerMain(void* worker) {
  CallJobEntry((Worker*)worker);
}

static void PrintSpans(const FootprintJob* job, int viewCount, const FootprintRowSpan* spans,
                       int32_t lightCount) {
  printf("view,item,kind,rowFirst,rowLast,row,columnFirst,columnLast,name\n");
  for (int v = 0; v < viewCount; ++v) {
    for (int32_t item = 0; item < job->itemsPerView; ++item) {
      const FootprintRowSpan* block =
          spans + ((int64_t)v * job->itemsPerView + item) * job->spansPerItem;
      const char* kind = "box";
      if (item < lightCount) {
        const FootprintLightRecord* lights = (const FootprintLightRecord*)job->lights.buffer;
        kind = lights[item].kind == FOOTPRINT_LIGHT_CONE ? "cone" : "sphere";
      }
      char head[64];
      if (block[0].first > block[0].last) {
        snprintf(head, sizeof head, "%d,%d,%s,,", v, (int)item, kind);
      } else {
        snprintf(head, sizeof head, "%d,%d,%s,%d,%d", v, (int)item, kind, block[0].first,
                 block[0].last);
      }
      int any = 0;
      for (int32_t r = 0; r < job->gridSize.y; ++r) {
        const FootprintRowSpan s = block[1 + r];
        if (s.first > s.last) continue;
        any = 1;
        printf("%s,%d,%d,%d,\n", head, (int)r, s.first, s.last);
      }
      if (!any) printf("%s,,,,\n", head);
    }
  }
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: c_host LIBRARY [--fail-allocation]\n");
    return 2;
  }
  const int failAllocation = argc > 2 && strcmp(argv[2], "--fail-allocation") == 0;

  void* library = OpenLibrary(argv[1]);
  if (library == NULL) {
    fprintf(stderr, "c_host: cannot load %s\n", argv[1]);
    return 1;
  }
  const char* names[5] = {FOOTPRINT_EXPORT_INITIALIZE, FOOTPRINT_EXPORT_EXTERNALS,
                          FOOTPRINT_EXPORT_STATICS, FOOTPRINT_EXPORT_SETUP_EXTRA,
                          FOOTPRINT_EXPORT_JOB};
  void* exports[5];
  for (int i = 0; i < 5; ++i) {
    exports[i] = FindExport(library, names[i]);
    if (exports[i] == NULL) {
      fprintf(stderr, "c_host: %s lacks the export '%s'\n", argv[1], names[i]);
      return 1;
    }
  }
  FootprintInitializeFn initialize = (FootprintInitializeFn)(uintptr_t)exports[0];
  FootprintSetupExtraFn setupExtra = (FootprintSetupExtraFn)(uintptr_t)exports[3];
  FootprintJobEntryFn entry = (FootprintJobEntryFn)(uintptr_t)exports[4];

  initialize(Resolve);
  if (setupExtra(FrameChainSlot) != HostAbort) {
    fprintf(stderr, "c_host: set-up did not hand back the host's abort\n");
    return 1;
  }

  /* A stereo pair of views turned 20 degrees to the left and tilted down, over a street. */
  const Camera camera = {
      .fovDegrees = 60.0f,
      .nearPlane = 0.1f,
      .farPlane = 200.0f,
      .screenWidth = 1280,
      .screenHeight = 720,
      .tileWidth = 16,
      .tileHeight = 16,
      .viewCount = 2,
      .position = {{-0.032f, 1.7f, 0.0f}, {0.032f, 1.7f, 0.0f}},
      .orientation = {{-0.0434f, 0.1729f, 0.0076f, 0.9839f}, {-0.0434f, 0.1729f, 0.0076f, 0.9839f}},
  };
  const FootprintFloat3 down = {0.0f, -1.0f, 0.0f};
  const FootprintFloat3 forward = {0.3f, -0.5f, -1.0f};
  FootprintLightRecord lights[] = {
      Light(FOOTPRINT_LIGHT_SPHERE, (FootprintFloat3){-3.0f, 4.5f, -12.0f}, 2.5f, down, 0.0f),
      Light(FOOTPRINT_LIGHT_SPHERE, (FootprintFloat3){2.0f, 1.0f, -4.0f}, 3.0f, down, 0.0f),
      Light(FOOTPRINT_LIGHT_CONE, (FootprintFloat3){-6.0f, 6.0f, -20.0f}, 9.0f, down, 70.0f),
      Light(FOOTPRINT_LIGHT_CONE, (FootprintFloat3){1.0f, 2.0f, -8.0f}, 6.0f, forward, 120.0f),
      Light(FOOTPRINT_LIGHT_SPHERE, (FootprintFloat3){0.5f, 1.5f, 0.5f}, 1.0f, down, 0.0f),
  };
  const FootprintFloat4 upright = {0.0f, 0.0f, 0.0f, 1.0f};
  FootprintBoxRecord boxes[] = {
      Box((FootprintFloat3){-8.0f, 3.0f, -25.0f}, (FootprintFloat3){4.0f, 3.0f, 6.0f}, upright),
      Box((FootprintFloat3){3.0f, 0.8f, -9.0f}, (FootprintFloat3){1.0f, 0.8f, 2.2f},
          (FootprintFloat4){0.0f, 0.3826834f, 0.0f, 0.9238795f}),
      Box((FootprintFloat3){0.0f, 2.0f, -1.0f}, (FootprintFloat3){1.5f, 1.5f, 3.0f},
          (FootprintFloat4){0.2f, 0.1f, -0.3f, 0.9f}),
  };
  const int32_t lightCount = (int32_t)(sizeof lights / sizeof lights[0]);
  const int32_t boxCount = (int32_t)(sizeof boxes / sizeof boxes[0]);

  FootprintJob job;
  memset(&job, 0, sizeof job); /* reserved and padding bytes: any value will do, zero is tidy */
  DescribeCamera(&camera, &job);
  job.itemsPerView = lightCount + boxCount;
  job.boxRotationFromMatrix = 1;
  const int32_t indices = camera.viewCount * job.itemsPerView;
  const size_t spanCount = (size_t)indices * (size_t)job.spansPerItem;
  FootprintRowSpan* spans = (FootprintRowSpan*)malloc(spanCount * sizeof *spans);
  if (spans == NULL) return 1;
  for (size_t i = 0; i < spanCount; ++i) {
    spans[i].first = FOOTPRINT_EMPTY_FIRST;
    spans[i].last = FOOTPRINT_EMPTY_LAST;
  }
  job.lights.buffer = lights;
  job.lights.length = lightCount;
  job.lights.maxIndex = lightCount - 1;
  job.boxes.buffer = boxes;
  job.boxes.length = boxCount;
  job.boxes.maxIndex = boxCount - 1;
  job.spans.buffer = spans;
  job.spans.length = (int32_t)spanCount;
  job.spans.maxIndex = (int32_t)spanCount - 1;

  Ranges ranges;
  atomic_init(&ranges.next, 0);
  atomic_init(&ranges.stop, false);
  ranges.count = indices;
  atomic_store(&gFailNextAllocation, failAllocation != 0);

  /* Worker 0 is this thread, worker 1 a thread of its own. */
  static Worker workers[kWorkers];
  for (int32_t w = 0; w < kWorkers; ++w) {
    memset(&workers[w], 0, sizeof workers[w]);
    workers[w].entry = entry;
    workers[w].job = job;
    workers[w].ranges = &ranges;
    workers[w].index = w;
  }
  ThreadStart start = {WorkerMain, &workers[1]};
  Thread thread;
  if (!StartThread(&thread, &start)) return 1;
  CallJobEntry(&workers[0]);
  JoinThread(thread);

  int status = 0;
  int aborted = 0;
  for (int w = 0; w < kWorkers; ++w) {
    if (!workers[w].chainRestored) {
      fprintf(stderr, "c_host: worker %d's frame chain was not restored\n", w);
      status = 1;
    }
    if (workers[w].abortPoint.aborted) {
      aborted = 1;
      fprintf(stderr, "c_host: worker %d aborted: %s: %s\n", w, workers[w].abortPoint.type,
              workers[w].abortPoint.message);
    }
  }
  if (failAllocation) {
    /* The first box to take memory aborts with the out-of-memory exception. */
    const AbortPoint* point = &workers[0].abortPoint;
    if (!point->aborted) point = &workers[1].abortPoint;
    if (!point->aborted || strcmp(point->type, FOOTPRINT_ABORT_OUT_OF_MEMORY) != 0 ||
        strcmp(point->message, FOOTPRINT_ABORT_TEMP_ALLOCATOR_NO_MEMORY) != 0) {
      fprintf(stderr, "c_host: no out-of-memory abort after a failed allocation\n");
      status = 1;
    }
  } else if (aborted) {
    status = 1;
  } else {
    PrintSpans(&job, camera.viewCount, spans, lightCount);
  }
  fprintf(stderr, "c_host: %d temporary-memory handles issued, %d released\n",
          atomic_load(&gHandlesIssued), atomic_load(&gHandlesReleased));
  free(spans);
  return status;
}
