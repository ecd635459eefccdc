#pragma once

// Organ family 1, the transistor combo organ: its settings, prepare rules and event intake as the organ layer
// processor uses them. The sound engine itself (divider bank, tabs, vibrato, drive, output stage) is not built in
// this build yet: render writes silence. Everything the layer processor calls is here with its final signature, so
// the engine can be filled in without touching the processor.
//
// Threads: single-threaded; the owning layer processor calls it on the audio thread, or while processing is
// suspended.

#include <array>
#include <cstdint>

namespace solmeaorgan
{

/** 0..2 voicing set; values above 2 are ignored by setProfile. */
using TransistorOrganProfile = std::uint8_t;
/** 0..7: "Bass 16", "Principal 8", "Reed 8", "Flute 4", "String 4", "Bright 2", "Mixture", "Brilliance". */
using TransistorOrganTab = std::uint8_t;

constexpr int transistorTabCount = 8;

struct TransistorOrganPrepareSpec
{
    double sampleRate = 48000.0;
    std::uint64_t maximumBlock = 128;
    std::uint64_t seed = 0x434F4D424F4F5247ull;
    TransistorOrganProfile profile = 0;
    float outputTrim = 0.045f;
    float drive = 0.18f;
    float vibratoDepth = 0.22f;
    float stereoWidth = 0.55f;
    bool vibratoEnabled = false;
};

struct TransistorAudioBlockView
{
    float* left = nullptr;
    float* right = nullptr;
    std::uint64_t numSamples = 0;
};

class TransistorOrganEngine
{
public:
    /** The tab names, in tab order. */
    static const char* tabName (TransistorOrganTab tab) noexcept;
    /** The default tab levels of a profile (profile 0 for values above 2). */
    static std::array<float, transistorTabCount> defaultTabLevels (TransistorOrganProfile profile) noexcept;
    static bool validSpec (const TransistorOrganPrepareSpec& spec) noexcept;

    bool prepare (const TransistorOrganPrepareSpec& spec) noexcept;
    void reset() noexcept;
    bool render (const TransistorAudioBlockView& view) noexcept;

    bool queueUpperNoteOn (int note, int velocity, std::uint32_t sampleOffset) noexcept;
    bool queueUpperNoteOff (int note, std::uint32_t sampleOffset) noexcept;
    bool queueUpperAllNotesOff (std::uint32_t sampleOffset) noexcept;

    void setProfile (TransistorOrganProfile profile, bool loadDefaults) noexcept;
    void setTabLevel (TransistorOrganTab tab, float level) noexcept;
    float targetTabLevel (TransistorOrganTab tab) const noexcept { return tab < transistorTabCount ? tabLevels[tab] : 0.0f; }
    void setVibratoEnabled (bool enabled) noexcept { spec.vibratoEnabled = enabled; }
    void setVibratoDepth (float depth) noexcept;
    void setDrive (float drive) noexcept;
    void setStereoWidth (float width) noexcept;
    void setOutputTrim (float trim) noexcept;
    void setPerformanceEnvelopeMilliseconds (float attackMs, float releaseMs) noexcept;

    TransistorOrganProfile profile() const noexcept { return spec.profile; }
    bool vibratoEnabled() const noexcept { return spec.vibratoEnabled; }
    float vibratoDepth() const noexcept { return spec.vibratoDepth; }
    float drive() const noexcept { return spec.drive; }
    float stereoWidth() const noexcept { return spec.stereoWidth; }
    float outputTrim() const noexcept { return spec.outputTrim; }
    const TransistorOrganPrepareSpec& prepareSpec() const noexcept { return spec; }

    /** Keys that are down on the upper manual. */
    std::uint32_t activeUpperNoteCount() const noexcept { return heldCount; }
    std::uint64_t droppedEvents() const noexcept { return dropped; }

private:
    bool accept (std::uint32_t sampleOffset) noexcept;

    TransistorOrganPrepareSpec spec;
    std::array<float, transistorTabCount> tabLevels = defaultTabLevels (0);
    std::uint8_t held[128] {};
    std::uint32_t heldCount = 0;
    std::uint32_t queued = 0;
    std::uint64_t dropped = 0;
    float performanceAttackMs = 0.0f;
    float performanceReleaseMs = 0.0f;
    bool prepared = false;
};

} // namespace solmeaorgan
