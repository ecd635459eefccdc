// One libFuzzer program per reader of the Nord library: the build defines which entry point this one drives.

#include "tests/nord/library/fuzz/NordLibraryFuzzTargets.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto problem = belvarion::test::nordfuzz::BELVARION_NORD_LIBRARY_FUZZ_TARGET (data, size);

    if (problem.isNotEmpty())
    {
        std::fprintf (stderr, "%s\n", problem.toRawUTF8());
        std::abort();
    }

    return 0;
}
