// Every string the host sees, in one table. A host that names its entry points, services or
// exceptions differently is served by changing this file alone.
//
// The export names are macros because they become assembler labels (names with dots are not C++
// identifiers) and because the build reads them from here to write the linker's export list.
#pragma once

// Exported entry points.
#define FOOTPRINT_EXPORT_JOB "a6f5259e22ed809ef3937424c4bd686d"
#define FOOTPRINT_EXPORT_INITIALIZE "lib.initialize"
#define FOOTPRINT_EXPORT_EXTERNALS "lib.initialize.externals.a6f5259e22ed809ef3937424c4bd686d"
#define FOOTPRINT_EXPORT_STATICS "lib.initialize.statics.a6f5259e22ed809ef3937424c4bd686d"
#define FOOTPRINT_EXPORT_SETUP_EXTRA "lib.setup_extra"

namespace footprint::names {

// Engine services, in the order the library asks the resolver for them.
inline constexpr const char* kServiceNames[12] = {
    "host_abort",
    "Host.Jobs::GetWorkRange",
    "Host.Safety::IsDefaultValue",
    "Host.Memory::Free",
    "Host.Math::GetRotation",
    "Host.Memory::Allocate",
    "Host.Jobs::AreHandlesPatched",
    "Host.Safety::IsTempMemoryHandle",
    "Host.Safety::GetTempMemoryHandle",
    "Host.Safety::Release",
    "Host.Safety::Create",
    "Host.Safety::SetNestedContainer",
};

// The abort's exception type and the two messages of disposing a temporary array.
inline constexpr const char kInvalidOperation[] = "System.InvalidOperationException";
inline constexpr const char kDisposeInvalidAllocator[] =
    "The array can not be disposed because it was not allocated with a valid allocator.";
inline constexpr const char kDisposeCustomAllocator[] =
    "The array can not be disposed because it was allocated with a custom allocator; dispose it "
    "through that allocator.";

// The abort raised when the host's temporary allocator answers a non-empty request with no
// memory: an empty array there would silently drop a box that covers cells.
inline constexpr const char kOutOfMemory[] = "System.OutOfMemoryException";
inline constexpr const char kTempAllocatorNoMemory[] =
    "The temporary allocator returned no memory for a box's working array.";

}  // namespace footprint::names
