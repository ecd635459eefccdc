/*
 * Feeds one byte buffer to the update reader, the image reader and the inflater in turn and
 * returns the first broken rule as text, or an empty string when each check held. A reader that
 * returns null has refused its input, which counts as a pass, so only a returned wave set is
 * examined.
 */
#include "tests/nord/synth/fuzz/UpdateReaderFuzzTarget.h"

#include "nord/synth/NordFirmwareWaves.h"

namespace belvarion::test::nordfuzz
{

namespace
{
    juce::String waveSetProblems (const nord::NordFirmwareWaves* set)
    {
        if (set == nullptr)
            return {};
        if (set->waves.empty())
            return "an empty wave set was returned";

        for (const auto& w : set->waves)
        {
            if (w.name.isEmpty() || w.name.length() > 32)
                return "wave name length out of range";
            for (const auto ch : w.name)
                if (ch < 32 || ch > 126)
                    return "wave name not printable";
            if (w.octaveShift < -4 || w.octaveShift > 0)
                return "octave shift out of range";
            // The slot needs 8 samples beyond its end as well: offset 100 with length 50 asks for
            // at least 158 samples.
            for (const auto& slot : w.pitchSlots)
                if (slot.length < 0 || slot.length > 16384 || (uint64_t) slot.offset + (uint64_t) slot.length + 8 > w.samples.size())
                    return "pitch slot outside the samples";
        }
        return {};
    }
}

juce::String updateReader (const uint8_t* data, size_t size)
{
    const auto fromUpdate = nord::NordFirmwareWaves::fromUpdateData (data, size);
    if (const auto problem = waveSetProblems (fromUpdate.get()); problem.isNotEmpty())
        return "update: " + problem;

    const auto fromImage = nord::NordFirmwareWaves::fromImage (data, size);
    if (const auto problem = waveSetProblems (fromImage.get()); problem.isNotEmpty())
        return "image: " + problem;

    std::vector<uint8_t> out;
    // The first byte picks the requested size, from 1 to 16321 in steps of 64. The size test
    // stands first so that data[0] is not read from an empty input. A refused inflate passes.
    if (size > 4 && nord::NordFirmwareWaves::inflate (data, size, out, 1 + (size_t) data[0] * 64) && out.size() != 1 + (size_t) data[0] * 64)
        return "inflate reported success with another size";

    return {};
}

} // namespace belvarion::test::nordfuzz
