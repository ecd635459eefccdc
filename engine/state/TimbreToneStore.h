#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <vector>

namespace BelvarionTimbreTone
{

/** One remembered tone of a layer: the layer's tone parameters as they stood. `rotMode` is the organ's rotary
    mode (0 stop, 1 slow, 2 fast, 3 brake) on a layer playing the built-in organ, otherwise the index of the
    layer's rotary choice (0 "Slow", 1 "Stop", 2 "Fast"). */
struct Settings
{
    int32_t profileRev = 0;
    float attack = 0.003f;
    float release = 0.55f;
    float eqLow = 0.0f;
    float eqMid = 0.0f;
    float eqHigh = 0.0f;
    float lcut = 0.0f;
    float hcut = 0.0f;
    bool aeq = false;
    int32_t rotMode = 1;
    float rotAmt = 0.0f;
    bool nfOn = false;
    int32_t nfType = 1;
    float nfCut = 18000.0f;
    float nfRes = 0.0f;
    int32_t nfTrack = 0;
    int32_t nfDrive = 0;
    bool nfBright = false;
    float nfEnvAmt = 0.0f;
    float nfEnvA = 0.001f;
    float nfEnvD = 10.0f;
    float nfEnvR = 0.55f;
    bool nfVel = false;
    bool nEqOn = false;
    float nEqBass = 0.0f;
    float nEqMid = 0.0f;
    float nEqMidHz = 850.0f;
    float nEqTreble = 0.0f;
};

/** Non-finite floats take their defaults, then every field is clamped to its parameter's range. Any thread. */
Settings bounded (Settings s) noexcept;

/** The per-layer, per-timbre tone memory: `Rows` rows of at most `Capacity` entries, oldest first, keyed by
    (timbre, library) ignoring case. It has its own lock, always the innermost one taken, so every operation
    may be called from any thread; in the engine the message thread uses it. */
template <int Rows, int Capacity>
class Store
{
public:
    static constexpr int timbreKeyLength = 160;
    static constexpr int libKeyLength = 1024;

    struct Entry
    {
        juce::String timbre;
        juce::String lib;
        Settings settings;
    };

    Store();

    /** Stores the bounded settings under the trimmed keys; an empty timbre key stores nothing. */
    void remember (int row, const juce::String& timbre, const juce::String& library, const Settings& settings);

    /** Finds a tone by its keys; an entry remembered without a library is adopted by the first library that
        asks for it. */
    bool recall (int row, const juce::String& timbre, const juce::String& library, Settings& out);

    /** The caller holds `getLock()` and passes a valid row. */
    void upsertUnlocked (int row, Entry entry);

    void clear();

    /** Appends one "TONE" child per entry, rows in order, oldest first. */
    void writeToXml (juce::XmlElement& parent) const;

    /** Replaces the whole memory with the "TONE" children of `parent` (bounded in count). */
    void readFromXml (const juce::XmlElement& parent);

    /** A copy of one row, oldest first (empty for an invalid row). */
    std::vector<Entry> entriesOf (int row) const;

    const juce::CriticalSection& getLock() const noexcept { return lock; }

private:
    juce::CriticalSection lock;
    std::array<std::vector<Entry>, (size_t) Rows> rows;
};

extern template class Store<14, 96>;

} // namespace BelvarionTimbreTone
