#pragma once

// The two embedded resource tables, each mapping a resource name (the file name with "."
// replaced by "_") to its bytes. The data, the named constants (for example
// ProductResources::Background_png and ProductResources::Background_pngSize) and the lists come
// from the generated headers; the lookups here add the name check that a hash alone lacks.
// Constant data: any thread may read it.

#include "ProductResources.h"
#include "SharedResources.h"

namespace SLV
{
/** The hash of a resource name: h = 31 h + c over its bytes as signed 8-bit values, wrapping in
    32 bits; 0 for a null or empty name. */
int resourceNameHash (const char* name) noexcept;
} // namespace SLV

namespace ProductResources
{
/** The named resource's bytes and size, or null and size 0 when the name is not in this table
    (also for a null or empty name, and for another name with the same hash). */
const char* findResource (const char* name, int& sizeOut) noexcept;

/** The source file name of a listed resource name, or null. */
const char* findSourceFileName (const char* name) noexcept;

/** The resource names in the byte-wise order of their source file names. */
inline const char* const* const resourceNames = namedResourceList;
/** The source file names, in the same order. */
inline const char* const* const sourceFileNames = originalFilenames;
/** Number of entries in both lists. */
inline constexpr int resourceCount = namedResourceListSize;
} // namespace ProductResources

namespace SharedResources
{
/** The named resource's bytes and size, or null and size 0 when the name is not in this table. */
const char* findResource (const char* name, int& sizeOut) noexcept;

/** The source file name of a listed resource name, or null. */
const char* findSourceFileName (const char* name) noexcept;

/** The resource names in the byte-wise order of their source file names. */
inline const char* const* const resourceNames = namedResourceList;
/** The source file names, in the same order. */
inline const char* const* const sourceFileNames = originalFilenames;
/** Number of entries in both lists. */
inline constexpr int resourceCount = namedResourceListSize;
} // namespace SharedResources
