#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace belvarion::test
{

/** Writes small SoundFont 2 files for tests: 16-bit mono samples, instruments made of sample zones, and presets
    that each play one instrument. */
class SoundFontBuilder
{
public:
    struct Zone
    {
        int sample = 0;
        int keyLo = 0, keyHi = 127;
        int velLo = 0, velHi = 127;
        int rootKey = -1;              // overrides the sample's original pitch when 0..127
        int releaseTimecents = -12000; // the volume envelope's release (−12000 ≈ 1 ms, 0 = 1 s)
        bool loop = true;
    };

    /** Adds a sample; the loop runs from `loopStart` up to (not including) `loopEnd`. Returns its index. */
    int addSample (const juce::String& name, std::vector<int16_t> data, int sampleRate, int originalPitch,
                   int loopStart, int loopEnd);

    /** A sine of `periods` whole periods of `periodFrames` frames at `amplitude` (0..1), looped over all of them:
        it sounds at sampleRate / periodFrames Hz for as long as it is held. */
    int addSineSample (const juce::String& name, int periodFrames, int periods, int sampleRate, int originalPitch,
                       float amplitude = 0.5f);

    /** The sample's header claims `end` (an index into the file's sample data) as where it ends, whatever its data
        holds: a header that lies. */
    void claimSampleEnd (int sample, uint32_t end);

    int addInstrument (const juce::String& name, std::vector<Zone> zones);
    void addPreset (const juce::String& name, int bank, int program, int instrument);

    juce::MemoryBlock build() const;
    bool writeTo (const juce::File& file) const;

private:
    struct Sample { juce::String name; std::vector<int16_t> data; int rate, pitch, loopStart, loopEnd; int64_t claimedEnd = -1; };
    struct Instrument { juce::String name; std::vector<Zone> zones; };
    struct Preset { juce::String name; int bank, program, instrument; };

    std::vector<Sample> samples;
    std::vector<Instrument> instruments;
    std::vector<Preset> presets;
};

} // namespace belvarion::test
