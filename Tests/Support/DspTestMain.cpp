// Test entry point for the signal-processor tests. With --portable-variants every object the
// tests prepare runs the portable variant of the hot loops, which a processor with AVX2 would
// never choose by itself; CTest runs the whole suite that way a second time.
#include "Variants.h"

#include <gtest/gtest.h>

#include <cstring>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    for (int i = 1; i < argc; ++i)
        if (std::strcmp (argv[i], "--portable-variants") == 0)
            SLV::VariantChoice::forcePortable (true);
    return RUN_ALL_TESTS();
}
