// The libFuzzer program of the OS update wave reader.

#include "tests/nord/synth/fuzz/UpdateReaderFuzzTarget.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto problem = belvarion::test::nordfuzz::updateReader (data, size);

    if (problem.isNotEmpty())
    {
        std::fprintf (stderr, "%s\n", problem.toRawUTF8());
        std::abort();
    }

    return 0;
}
