#pragma once

#include "BaseDsp.h"

namespace SLV::Bench
{
/** An owner for a signal processor run without a processor: the signal processor keeps the
    reference to its owner but never uses it. */
inline BaseProcessor& unusedOwner()
{
    alignas (64) static unsigned char storage[64] {};
    return *reinterpret_cast<BaseProcessor*> (storage);
}
} // namespace SLV::Bench
