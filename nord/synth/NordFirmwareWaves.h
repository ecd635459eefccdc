#pragma once

#include "nord/synth/maps/NordSynthParams.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace belvarion::nord
{

/** One of the instrument's own waves: 128 pitch-dependent chunks of 16-bit samples, slot 0 for the highest
    pitches. Each chunk is followed by a 12-sample guard so an 8-tap interpolator may read past any position. */
struct NordFirmwareWave
{
    struct PitchSlot
    {
        uint32_t offset = 0;   // first sample in `samples`
        int32_t length = 0;    // samples in one pass, 0..16384
    };

    juce::String name;
    int32_t octaveShift = 0;   // -4..0: each chunk holds 2^-octaveShift periods
    std::array<PitchSlot, 128> pitchSlots {};
    std::vector<int16_t> samples;

    /** Builds the 128 slots from a slot table of 512 little-endian words {start, length, -, -} and the wave's
        sample data. False when a length exceeds 16384, a chunk lies outside the data or the final check fails. */
    bool build (const uint8_t* table, const int16_t* sampleData, size_t sampleCount);
};

/** The instrument's waves, read from a Stage 4 OS update file the user supplies. Built once on a background
    thread, then published into the process-wide slot, where it stays for the rest of the process. */
struct NordFirmwareWaves
{
    std::vector<NordFirmwareWave> waves;
    juce::String sourcePath;

    /** Polled between candidate headers and zip entries: returning true gives up the read (null result). */
    using StopCheck = std::function<bool()>;

    /** Reads an update file (raw or zipped, at most 96 MiB). Background thread; null when no usable waves were
        found or the stop check asked to stop. */
    static std::unique_ptr<NordFirmwareWaves> fromUpdateFile (const juce::File& file, const StopCheck& shouldStop = {});

    /** Searches a whole file image for the compressed section. Any thread. */
    static std::unique_ptr<NordFirmwareWaves> fromUpdateData (const uint8_t* bytes, size_t size, const StopCheck& shouldStop = {});

    /** Decompresses an LZO1X stream into exactly `expectedSize` bytes (bounds-checked). Any thread. */
    static bool inflate (const uint8_t* source, size_t sourceSize, std::vector<uint8_t>& output, size_t expectedSize);

    /** Finds the wave directory in a decompressed image and builds the waves. Any thread. */
    static std::unique_ptr<NordFirmwareWaves> fromImage (const uint8_t* bytes, size_t size);

    /** The wave of that exact name, or null. */
    const NordFirmwareWave* find (const juce::String& name) const noexcept;

    /** The process-wide slot: null until a load succeeds. A published set is never freed (voices on the audio
        thread hold plain pointers into it); a later load stores a new pointer and keeps the old set alive. The
        loader stores with release order; readers load with acquire order, without locks. */
    static std::atomic<NordFirmwareWaves*>& slot() noexcept;

    /** Stores a set into the slot and keeps every set ever published alive until exit. Any thread. */
    static void publish (std::unique_ptr<NordFirmwareWaves> waves);

    static constexpr size_t maxFileSize = 100663296;       // 96 MiB
    static constexpr size_t maxImageSize = 67108864;       // 64 MiB
    static constexpr uint32_t imageBaseAddress = 0xC0000000u;
};

/** The instrument wave the parameters ask for (the wave bank's waves and the analog "Super" waves 2..4), or null
    when no set is published or it holds no wave of that name. Render thread: reads the slot without locks. */
const NordFirmwareWave* firmwareWaveFor (const NordSynthParams& params) noexcept;

} // namespace belvarion::nord
