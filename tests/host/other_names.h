/* A profile of host names in which every string differs from the default one, with the
 * characters a profile may hold and a build script may trip over: semicolons, brackets, spaces,
 * '@', '$', '#' and non-ASCII letters. CI builds the library under it and checks its exports,
 * the resolver's order and the abort messages. */
/* clang-format off */

// The exports: symbol names, one with a leading underscore and one with a leading dot.
#define FOOTPRINT_EXPORT_JOB "other_job_entry.v2"
#define FOOTPRINT_EXPORT_INITIALIZE "_Other.Init"
#define FOOTPRINT_EXPORT_EXTERNALS "Other.Init.Externals"
#define FOOTPRINT_EXPORT_STATICS ".other.statics"
#define FOOTPRINT_EXPORT_SETUP_EXTRA "Other.SetupExtra"

#define FOOTPRINT_SERVICE_HOST_ABORT "Other::Abort [host]"
#define FOOTPRINT_SERVICE_GET_WORK_RANGE "Other.Jobs::NextRange;v2"
#define FOOTPRINT_SERVICE_IS_DEFAULT_VALUE "Other.Safety::IsDefault"
#define FOOTPRINT_SERVICE_FREE "Other.Memory::Free$"
#define FOOTPRINT_SERVICE_GET_ROTATION "Other.Math::Rotation@quat"
#define FOOTPRINT_SERVICE_ALLOCATE "Other.Memory::Allocate#temp"
#define FOOTPRINT_SERVICE_ARE_HANDLES_PATCHED "Other.Jobs::Patched?"
#define FOOTPRINT_SERVICE_IS_TEMP_MEMORY_HANDLE "Other.Safety::IsTemp"
#define FOOTPRINT_SERVICE_GET_TEMP_MEMORY_HANDLE "Other.Safety::TempHandle"
#define FOOTPRINT_SERVICE_RELEASE "Other.Safety::Release(handle)"
#define FOOTPRINT_SERVICE_CREATE "Other.Safety::Create ]["
#define FOOTPRINT_SERVICE_SET_NESTED_CONTAINER "Other.Safety::Nested ${x} @y@"

/* The aborts. */
#define FOOTPRINT_ABORT_INVALID_OPERATION "Other.Exceptions.Invalid"
#define FOOTPRINT_ABORT_DISPOSE_INVALID_ALLOCATOR "Kein gültiger Allokator; nicht freigegeben."
#define FOOTPRINT_ABORT_DISPOSE_CUSTOM_ALLOCATOR "Custom allocator [own]; give it back there."
#define FOOTPRINT_ABORT_OUT_OF_MEMORY "Other.Exceptions.NoMemory"
#define FOOTPRINT_ABORT_TEMP_ALLOCATOR_NO_MEMORY "No temporary memory; box dropped."
