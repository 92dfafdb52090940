/* The host's names: the strings under which the job library is loaded, asks for its engine
 * services and reports an abort. This file is the default profile of the build; an engine with
 * other names writes a file of the same form and configures with
 * -DFOOTPRINT_HOST_NAMES=/path/to/its-names.h (scripts/build.sh passes the environment variable
 * of the same name on).
 *
 * Every macro below must be defined once, as a plain string literal: no quote, backslash or
 * control character, at most 255 bytes, and no two exports (and no two services) under one
 * name. The two out-of-memory names may be left out; they then keep the values below. The
 * strings stay on one line each, so the formatter is kept off this file. */
/* clang-format off */

/* The five exported entry points, the job entry first. */
#define FOOTPRINT_EXPORT_JOB "a6f5259e22ed809ef3937424c4bd686d"
#define FOOTPRINT_EXPORT_INITIALIZE "lib.initialize"
#define FOOTPRINT_EXPORT_EXTERNALS "lib.initialize.externals.a6f5259e22ed809ef3937424c4bd686d"
#define FOOTPRINT_EXPORT_STATICS "lib.initialize.statics.a6f5259e22ed809ef3937424c4bd686d"
#define FOOTPRINT_EXPORT_SETUP_EXTRA "lib.setup_extra"

/* The twelve engine services, in the order the library asks the resolver for them. */
#define FOOTPRINT_SERVICE_HOST_ABORT "host_abort"
#define FOOTPRINT_SERVICE_GET_WORK_RANGE "Host.Jobs::GetWorkRange"
#define FOOTPRINT_SERVICE_IS_DEFAULT_VALUE "Host.Safety::IsDefaultValue"
#define FOOTPRINT_SERVICE_FREE "Host.Memory::Free"
#define FOOTPRINT_SERVICE_GET_ROTATION "Host.Math::GetRotation"
#define FOOTPRINT_SERVICE_ALLOCATE "Host.Memory::Allocate"
#define FOOTPRINT_SERVICE_ARE_HANDLES_PATCHED "Host.Jobs::AreHandlesPatched"
#define FOOTPRINT_SERVICE_IS_TEMP_MEMORY_HANDLE "Host.Safety::IsTempMemoryHandle"
#define FOOTPRINT_SERVICE_GET_TEMP_MEMORY_HANDLE "Host.Safety::GetTempMemoryHandle"
#define FOOTPRINT_SERVICE_RELEASE "Host.Safety::Release"
#define FOOTPRINT_SERVICE_CREATE "Host.Safety::Create"
#define FOOTPRINT_SERVICE_SET_NESTED_CONTAINER "Host.Safety::SetNestedContainer"

/* The aborts: the exception type and the two messages of giving back a temporary array, then
 * the exception type and message of a temporary allocator that answers a non-empty request
 * with no memory. */
#define FOOTPRINT_ABORT_INVALID_OPERATION "System.InvalidOperationException"
#define FOOTPRINT_ABORT_DISPOSE_INVALID_ALLOCATOR "The array can not be disposed because it was not allocated with a valid allocator."
#define FOOTPRINT_ABORT_DISPOSE_CUSTOM_ALLOCATOR "The array can not be disposed because it was allocated with a custom allocator; dispose it through that allocator."
#define FOOTPRINT_ABORT_OUT_OF_MEMORY "System.OutOfMemoryException"
#define FOOTPRINT_ABORT_TEMP_ALLOCATOR_NO_MEMORY "The temporary allocator returned no memory for a box's working array."
