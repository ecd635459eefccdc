#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

/** The part of one zone's sample file that lives on disk: shared (reference-counted) by the zone that owns it and
    the disk streamer's voice streams that read it, so a zone's memory may go only once no stream names it. The
    streamer reads zone frame p at file frame p + `startFrame`. Filled by the decoder, immutable once a voice can
    see it. */
struct SampleStreamSource
{
    juce::File file;
    int64_t length = 0;      // frames that may be read
    int numChannels = 2;     // 1 or 2
    int64_t startFrame = 0;  // leading near-silent frames the decoder trimmed
};

/** The tone values of a timbre's sidecar file. Unset floats are NaN, unset flags and choices −1, an unset octave
    INT_MAX; every zone of one load carries the same record. The voices read `globalGain` (a linear factor) and
    `globalDetune` (cents). */
struct SampleToneDefaults
{
    static constexpr float unset = std::numeric_limits<float>::quiet_NaN();

    int32_t profileRevision = 0;
    float globalGain = 1.0f;    // linear factor on every voice of the timbre
    float globalDetune = 0.0f;  // cents
    float volumeLinear = unset;
    int32_t octave = INT_MAX;
    float attackSeconds = unset, releaseSeconds = unset, lowCut = unset, highCut = unset;
    float eqLowDb = unset, eqMidDb = unset, eqHighDb = unset;
    float compressor = unset, delay = unset, reverbSend = unset, rotaryAmount = unset;
    int32_t autoEq = -1, rotaryMode = -1, filterEnabled = -1, filterType = -1;
    float filterCutoffHz = unset, filterResonance = unset;
    int32_t filterKeyTrack = -1, filterDrive = -1, filterBright = -1;
    float filterEnvAmount = unset, filterAttackSeconds = unset, filterDecaySeconds = unset, filterReleaseSeconds = unset;
    int32_t filterVelocity = -1, ampEqEnabled = -1;
    float ampEqBassDb = unset, ampEqMidDb = unset, ampEqMidHz = unset, ampEqTrebleDb = unset;

    static bool isSet (float v) noexcept { return std::isfinite (v); }
    static bool isSet (int32_t v) noexcept { return v >= 0; }
};

/** One decoded sample file of a timbre: the one zone record of the program. Content loading builds it on a load
    job's thread; from the moment a layer holds it, it is immutable while any voice or stream can read it, and it
    is freed only once none does (the layer's retirement list). Each zone is owned by exactly one zone list at a
    time. */
struct SampleZone
{
    juce::AudioBuffer<float> head;   // the sample's first frames (at most 0.75 s), or all of it when not streamed
    juce::String fileName;           // with extension
    SampleToneDefaults toneDefaults;
    double sampleRate = 44100.0;
    int rootNote = 60;
    int keyLo = 0, keyHi = 127;
    int velLo = 0, velHi = 127;      // velHi is the top velocity of the zone's velocity layer
    int loopStart = 0, loopEnd = 0;  // explicit loop, frames from the zone's first frame
    int loopCrossfade = 0;           // frames of crossfade baked in before loopEnd
    bool hasLoop = false;
    float levelDb = -100.0f;         // measured onset level; −100 silent or unknown
    float levelMatchCentre = 64.0f;  // velocity at which the level correction is 0 dB
    float levelMatchLowDb = 0.0f;    // correction reached at velLo
    float levelMatchHighDb = 0.0f;   // correction reached at velHi
    bool rootFromName = true;
    std::shared_ptr<SampleStreamSource> source = std::make_shared<SampleStreamSource>();
    int totalFrames = 0;             // frames playable from the first frame (never more than 120 s of the file)
    bool streams = false;            // totalFrames exceeds the head: the rest comes from disk

    int headFrames() const noexcept { return head.getNumSamples(); }
    int numChannels() const noexcept { return head.getNumChannels(); }

    /** The level correction in dB for a note of this velocity: 0 at `levelMatchCentre`, leaning linearly to
        `levelMatchLowDb` at `velLo` and `levelMatchHighDb` at `velHi`. Any thread; no allocation. */
    float levelMatchCorrectionDb (int velocity) const noexcept
    {
        const auto low = (float) velLo, high = (float) velHi;
        const auto v = std::clamp ((float) velocity, std::min (low, high), std::max (low, high));
        const auto c = levelMatchCentre;

        if (v < c && levelMatchLowDb != 0.0f && c > low)
            return (c - v) * levelMatchLowDb / (c - low);

        if (v > c && levelMatchHighDb != 0.0f && high > c)
            return (v - c) * levelMatchHighDb / (high - c);

        return 0.0f;
    }
};

/** Per played note 0–127, the zones that cover it, in the order a voice start tries them (a layer's
    `zonesByNote`). Rebuilt on the message thread while no block can read it; the audio thread only reads. */
struct SampleZoneIndex
{
    std::array<std::vector<const SampleZone*>, 128> byNote;
    int zoneCount = 0;
    /** Counts the changes of this index's content (never swapped): a voice start that finds a new count is the
        first note on the new content. */
    uint32_t contentSerial = 0;

    void clear() noexcept
    {
        for (auto& list : byNote)
            list.clear();

        zoneCount = 0;
        ++contentSerial;
    }

    void swap (SampleZoneIndex& other) noexcept
    {
        byNote.swap (other.byNote);
        std::swap (zoneCount, other.zoneCount);
        ++contentSerial;
        ++other.contentSerial;
    }
};
