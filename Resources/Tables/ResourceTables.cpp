/*
 * Looks up embedded resources by exact name and returns their bytes or source file name. Both
 * namespaces forward their own generated lists and count to shared helpers, which scan linearly
 * with strcmp. Only after a match does the byte search call the generated lookup, so unlisted
 * names never reach it. No state is modified here.
 */
#include "ResourceTables.h"

#include <cstdint>
#include <cstring>

namespace SLV
{
int resourceNameHash (const char* name) noexcept
{
    // Unsigned arithmetic makes overflow wrap, where signed overflow would be undefined.
    // Two-letter example: "Ab" gives 31 * 65 + 98 = 2113, and "BC" gives 31 * 66 + 67 = 2113.
    std::uint32_t hash = 0;

    if (name != nullptr)
        for (auto* c = name; *c != 0; ++c)
            hash = 31u * hash + (std::uint32_t) (std::int32_t) (signed char) *c;

    return (int) hash;
}

namespace
{
    using GeneratedLookup = const char* (*) (const char*, int&);

    // The generated lookup switches over name hashes only, so a name that merely shares a hash
    // with a resource ("BCout_png" and "About_png") would get that resource: the name must also
    // be one of the table's own.
    const char* findChecked (const char* name, int& sizeOut, GeneratedLookup lookup,
                             const char* const* names, int count) noexcept
    {
        // Cleared before the early returns, so a failed search cannot leave the caller's old size
        // behind.
        sizeOut = 0;

        if (name == nullptr || *name == 0)
            return nullptr;

        for (int i = 0; i < count; ++i)
        {
            if (std::strcmp (names[i], name) == 0)
            {
                // A local size keeps sizeOut at 0 if the lookup returns null.
                int size = 0;
                auto* data = lookup (names[i], size);

                if (data != nullptr)
                    sizeOut = size;

                return data;
            }
        }

        return nullptr;
    }

    const char* sourceFileNameOf (const char* name, const char* const* names, const char* const* files,
                                  int count) noexcept
    {
        if (name == nullptr)
            return nullptr;

        // The index found in names is used in files, so both lists need the same order and at
        // least count entries.
        for (int i = 0; i < count; ++i)
            if (std::strcmp (names[i], name) == 0)
                return files[i];

        return nullptr;
    }
} // namespace
} // namespace SLV

namespace ProductResources
{
const char* findResource (const char* name, int& sizeOut) noexcept
{
    return SLV::findChecked (name, sizeOut, &getNamedResource, namedResourceList, namedResourceListSize);
}

const char* findSourceFileName (const char* name) noexcept
{
    return SLV::sourceFileNameOf (name, namedResourceList, originalFilenames, namedResourceListSize);
}
} // namespace ProductResources

namespace SharedResources
{
const char* findResource (const char* name, int& sizeOut) noexcept
{
    // Unqualified names resolve inside SharedResources, so this searches a different table from
    // the ProductResources twin.
    return SLV::findChecked (name, sizeOut, &getNamedResource, namedResourceList, namedResourceListSize);
}

const char* findSourceFileName (const char* name) noexcept
{
    return SLV::sourceFileNameOf (name, namedResourceList, originalFilenames, namedResourceListSize);
}
} // namespace SharedResources
