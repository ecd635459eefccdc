#pragma once

#include <juce_core/juce_core.h>

/** Whether the samples a preset plays can play as their headers say, read from the file's headers alone. The
    synthesizer drops a sample whose start and end do not lie within the file's sample data (its keys fall silent)
    and plays one whose header gives no sample rate at a rate of its own guessing (every key off pitch); neither
    is said anywhere, so a damaged file would load as if it were whole. */
namespace solmeasf2
{

struct UnplayableSample
{
    enum class Fault
    {
        none,
        noSampleRate,    // the header's sample rate is 0
        outsideTheData   // start not before end, or end beyond the file's sample data
    };

    Fault fault = Fault::none;
    juce::String name;   // the sample's name as stored, printable characters only
};

/** The first sample that the preset of `bank` and `program` plays, through any zone of any of its instruments,
    with a fault. `Fault::none` when every sample is sound, and also when the file's records cannot be followed
    that far (the synthesizer's own load judges such a file). Never trusts a size or an index: every chunk must
    lie within the file, each chunk read is bounded, and each instrument is visited once. Any thread (reads the
    file). */
UnplayableSample firstUnplayableSample (const juce::File& file, int bank, int program);

} // namespace solmeasf2
