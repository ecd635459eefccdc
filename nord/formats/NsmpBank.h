#pragma once

#include "nord/formats/NordFormat.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace belvarion::nord
{

/** One key zone of a sample file. */
struct NsmpZoneDesc
{
    int32_t rootKey = 60;
    int32_t keyLow = 0;
    int32_t keyHigh = 127;
    int32_t velLow = 0;
    int32_t velHigh = 127;
    uint8_t fixedPitch = 0;     // 1: played at its recorded pitch on every key of the zone
    uint8_t zoneByte = 1;
    uint32_t sampleId = 0;      // the stream the zone plays
    int32_t sampleIndex = -1;   // into NsmpBank::samples; -1 until resolved or when not decoded
};

/** One decoded stream ("stk" chunk). */
struct NsmpDecodedSample
{
    uint32_t sampleId = 0;
    int32_t rootKey = 60;
    double sampleRate = 0.0;
    int32_t numChannels = 0;
    int32_t numFrames = 0;
    int32_t loopStart = 0;
    int32_t loopLength = 0;     // the loop always runs to the end of the sample; 0: no loop
    float loopGain = 1.0f;
    float levelDb = 0.0f;
    int32_t markFrame = 0;
    int32_t peak = 0;
    int32_t gainMantissa = 0;
    uint8_t gainExponent = 0;
    bool hasRecordedGain = false;
    juce::AudioBuffer<float> audio;
};

struct NsmpStyGroup
{
    int32_t words[3] = { 0, 0, 0 };
    bool empty = true;
};

/** The tone preset of a sample file ("sty" chunk), applied by the Nord engines. */
struct NsmpStyPreset
{
    bool present = false;
    bool extendedNonZero = false;
    int32_t dataLength = 0;
    uint8_t byte0 = 0;
    uint8_t byte1 = 0;
    int32_t modeA = 0;
    int32_t modeB = 0;
    int32_t selector = 6;
    uint8_t byte5 = 0;
    NsmpStyGroup groupA, groupB, groupC;
    uint8_t tail[9] = { 0, 0, 0, 0, 0, 0, 127, 127, 127 };
    bool tailFlag = false;
    int32_t tailMode = 0;
    bool switchA = false;
    uint8_t bytesA[3] = { 0, 0, 0 };
    bool switchB = false;
    bool switchC = false;
    bool switchD = false;
    uint8_t bytesD[3] = { 0, 0, 0 };
    bool switchE = false;
    uint8_t bytesE[3] = { 0, 0, 0 };
    uint8_t bytesG[2] = { 0, 0 };
    bool switchF = false;
    uint8_t bytesF[3] = { 0, 0, 0 };
    uint8_t byteH = 0;

    /** The chunk's first 90 data bytes as stored, read from a version-17 chunk of at least 90 bytes (all 0 for
        any other): the synth's voice start reads its tone values from them by byte position. */
    static constexpr int toneByteCount = 90;
    uint8_t toneBytes[toneByteCount] = {};

    /** Data byte `n` of the chunk as the voice start reads it: 0 outside the stored bytes. */
    uint8_t toneByte (int n) const noexcept { return n >= 0 && n < toneByteCount ? toneBytes[n] : (uint8_t) 0; }
};

/** The unison layout of a sample file (current maps of version 21 and later). */
struct NsmpUnisonMap
{
    bool enabled = false;
    uint8_t topKey = 127;
    uint16_t detune[4] = { 0, 0, 0, 0 };
    float mixA[3] = { 1.0f, 1.0f, 1.0f };
    float mixB[3] = { 0.0f, 0.0f, 0.0f };
    float spread[3] = { 0.0f, 0.0f, 0.0f };
    uint8_t byteAfterSpread = 0;
    bool trailerFlag = false;
    bool noPairTable = false;
    uint8_t pairs[128][2] = {};
    uint8_t pairCount[128] = {};
    uint8_t pairCount2[128] = {};
};

/** One decoded coded stream: the values of each channel and where the marked blocks began. */
struct RawLpcDecodeResult
{
    bool ok = false;
    size_t endPos = 0;
    std::vector<int32_t> channel[2];
    std::vector<std::pair<uint32_t, uint32_t>> marks;   // (unit position, values decoded before the block)
};

/** A (key, stream) pair of the automatic key split. */
struct AutoSplitPair
{
    int32_t key = 0;
    uint32_t sampleId = 0;
};

/** One Nord sample file (".nsmp" to ".nsmp4"), from a file, the preferred entry of a ZIP or bundle, or bytes:
    its name, zones, tone preset, unison and per-key gains, and on request every stream decoded to float audio.

    Thread contract: loaded once on one thread (a loader), then never changed and shared read-only through
    std::shared_ptr<const NsmpBank>; every const member may run on any thread. */
class NsmpBank
{
public:
    bool loadFromFile (const juce::File& file, bool decodeAudio, juce::String* error = nullptr);
    bool loadFromMemory (const void* data, size_t size, const juce::String& sourceName, bool decodeAudio,
                         juce::String* error = nullptr);

    /** The zone that plays a note (or the nearest playable one); null when no zone has a decoded sample. */
    const NsmpZoneDesc* findZone (int note, int velocity) const noexcept;
    const NsmpDecodedSample* getSampleForZone (const NsmpZoneDesc& zone) const noexcept;

    /** The playback gain of a sample on a key: 0.5 without a recorded gain, never above 16 (+24 dB). */
    float getRecordingGain (const NsmpDecodedSample& sample, int note) const noexcept;

    /** A seamless stereo pad loop built from five detuned copies of the bank around `rootNote`, normalised to a
        peak of 0.5. Loader thread only (it allocates). False, with `out` untouched, when nothing was rendered;
        `shouldStop`, when given, is polled between voices and gives up the render. */
    bool renderContinuousPadBuffer (juce::AudioBuffer<float>& out, double sampleRate, double seconds, int rootNote,
                                    const std::function<bool()>& shouldStop = {}) const;

    /** Decodes one coded stream from [start, end) of `data`; reads nothing outside that range. */
    static RawLpcDecodeResult decodeBlockLpc (const uint8_t* data, size_t start, size_t end, int channels, int variant);

    /** The longest run of valid key records in a map (11-byte records of current version-12 maps, or 15-byte
        records of legacy version-10 maps). */
    static std::vector<AutoSplitPair> scanLongestRecordRun (const uint8_t* data, size_t mapStart, size_t mapEnd,
                                                            int recordSize, const std::map<uint32_t, int32_t>& streamRootKeys);

    /** Contiguous zones from (key, stream) pairs: each stream covers the keys above the next lower one's. */
    static std::vector<NsmpZoneDesc> buildAutoSplitZones (const std::vector<AutoSplitPair>& pairs,
                                                          const std::map<uint32_t, int32_t>& streamRootKeys);

    NordCbinHeader header;
    bool loaded = false;
    bool legacyLayout = false;
    int32_t generation = 4;
    int32_t lpcVariant = 2;
    int32_t mapVersion = 0;
    juce::String name;
    juce::String sourceName;
    NsmpUnisonMap unison;
    NsmpStyPreset style;
    std::array<int32_t, 128> keyGain {};
    bool keyGainValid = false;
    std::vector<NsmpZoneDesc> zones;
    std::vector<NsmpDecodedSample> samples;

    /** Decoding limits: a stream or a bank that would decode to more values is cut off there, so that a crafted
        file of a few megabytes can never ask for gigabytes of audio. */
    static constexpr size_t maxValuesPerStream = size_t (1) << 26;
    static constexpr size_t maxValuesPerBank = size_t (1) << 28;

private:
    struct ChunkEntry
    {
        juce::String tag;
        uint32_t version = 0;
        uint32_t length = 0;
        uint64_t dataStart = 0;
        uint64_t dataEnd = 0;
    };

    void resetForLoad (const juce::String& newSourceName);
    void readStyle (const uint8_t* data, const ChunkEntry& chunk);
    void readCurrentMap (const uint8_t* data, const ChunkEntry& map);
    void readLegacyMap (const uint8_t* data, const ChunkEntry& map, const std::vector<const ChunkEntry*>& streams,
                        const std::map<uint32_t, int32_t>& streamRootKeys);
    void readZoneTable (const uint8_t* data, const ChunkEntry& map, size_t countOffset, bool withGlobalFlag, bool globalFlag);
    bool decodeStream (const uint8_t* data, const ChunkEntry& stk, size_t& valuesBudget);
};

} // namespace belvarion::nord
