#pragma once

#include "nord/formats/NordFormat.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace belvarion::nord
{

/** What piano lists show of a Nord piano file without loading its sound. */
struct NpnoHeaderSummary
{
    bool valid = false;
    uint8_t familyCode = 0;
    uint8_t typeCode = 0;
    uint8_t subtypeCode = 0;
    uint16_t version = 0;
    uint16_t strokeCount = 0;
    uint32_t channels = 2;
    uint32_t identityHash = 0;
    juce::String name;
    juce::String edition;
    juce::String model;
    juce::String size;          // "XL", "Lrg", "Med", "Sml" or empty
    juce::String versionText;
    juce::String category;
    uint32_t categoryCode = 0;  // 0 grand, 1 upright, 2 CP80 kind, 3 electric piano, 4 Wurlitzer kind,
                                // 5 digital or layer, 6 clavinet or harpsichord, 7 mallet or miscellaneous
    uint32_t sizeCode = 0;      // 4 XL, 3 Lrg, 2 Med, 1 Sml, 0 none

    /** Category, model, size and version joined with " · ", the parts that add something. */
    juce::String buildStudioSubtitle() const;
};

/** The category code of a piano file's type and family bytes, as `NpnoHeaderSummary::categoryCode` holds it. */
uint32_t npnoCategoryCodeOf (uint8_t typeCode, uint8_t familyCode) noexcept;

/** Trims, splits at white space and joins the pieces with single spaces. */
juce::String collapseExtraSpaces (const juce::String& text);

/** One stroke of a piano file: where its compressed audio is and how it plays. */
struct NpnoStrokeDesc
{
    uint32_t dataOffset = 0;          // chunk offset of the first audio block
    uint8_t kind = 0;                 // 0 attack pedal up, 1 attack pedal down, 2 release, 3 pedal noise
    uint8_t rawLevel = 0;
    int32_t level = 0;                // raw level x level scale
    uint32_t totalFrames = 0;
    uint16_t blockCount = 0;
    int32_t history[2][4] = {};       // per channel, newest first
    uint32_t loopStart = 0;
    uint32_t loopLength = 0;          // 0: no loop
    double loopDecay = 0.0;
    uint8_t rootKey = 0;
    float releasePeak = 0.0f;         // release strokes: the loudest 175-frame window's mean power
    int16_t attenuation = 0;
    uint8_t tuneCents = 0;
    int32_t partnerLevel = 0;
    uint8_t releaseModeA = 0;
    uint8_t releaseModeB = 0;
    uint32_t distanceDecay[15] = {};
};

struct NpnoZone
{
    int32_t rootKey = 0;
    int32_t lowKey = 0;
    int32_t highKey = 0;
    int32_t firstStroke = 0;
    int32_t strokeCount = 0;
    bool hasPedalDown = false;
    bool hasRelease = false;
};

/** One Nord piano file (".npno", ".npdl") ready to play: tables, zones and stroke records; the stroke audio stays
    compressed in the bank's bytes and is decoded while voices play (LpcBlockStream).

    The bank keeps its own copy of the file's bytes for its whole life: a piano file that is truncated or replaced
    on disk while it plays can never pull the bytes from under a voice.

    Thread contract: loaded once on one thread (message thread or a loader), then never changed and shared
    read-only (std::shared_ptr<const NpnoBank>): every const member may run on any thread, the audio thread
    included. */
class NpnoBank
{
public:
    NpnoBank();
    NpnoBank (const NpnoBank&) = delete;
    NpnoBank& operator= (const NpnoBank&) = delete;

    /** Loader thread. */
    bool loadFromFile (const juce::File& file, juce::String* error = nullptr);

    /** Loader thread. Copies the bytes and parses the copy. */
    bool loadFromMemory (const void* bytes, size_t size, const juce::String& sourceName, juce::String* error = nullptr);

    /** Loader thread. Parses bytes that stay owned elsewhere: the bank must not outlive them. */
    bool parseLoadedBuffer (const uint8_t* bytes, size_t size, const juce::String& sourceName, juce::String* error = nullptr);

    /** Fills the release peaks of a loaded bank (the last step of a successful parse). */
    void precomputeReleasePeaks();

    bool isAcousticGrandOrUpright() const;
    bool isElectricOrClav() const;
    bool isDigitalOrLayerPiano() const;
    bool isElectricPiano() const;
    bool isClavOrHarpsi() const;

    /** The piano's section type as the instrument's piano buttons name it: 0 GRAND, 1 UPR, 2 ELEC (electric pianos
        and electric grands), 3 CLAV (clavinets and harpsichords), 4 DIGI (digital and layered pianos), 5 MISC. */
    int pianoType() const;
    /** The file's own description after its name (the text behind '#'), spaces collapsed; empty when none. */
    juce::String informationLine() const;
    /** Only acoustic grands and uprights carry sympathetic string resonance. */
    bool supportsStringResonance() const { return isAcousticGrandOrUpright(); }

    int findZoneIndexForNote (int note) const noexcept;
    const NpnoZone* getZoneForNote (int note) const noexcept;

    const NpnoStrokeDesc* selectAttackStroke (int zoneIndex, int velocity, bool pedalDown) const noexcept;
    const NpnoStrokeDesc* selectSiblingStroke (int zoneIndex, int velocity, int variant) const noexcept;
    const NpnoStrokeDesc* selectReleaseStroke (int zoneIndex, int velocity) const noexcept;
    const NpnoStrokeDesc* selectPedalNoiseStroke (int level) const noexcept;

    /** Any thread. The summary from the first bytes of a file or buffer, without loading the sound. */
    static NpnoHeaderSummary inspectHeaderFromBytes (const void* bytes, size_t size, const juce::String& sourceName);

    /** Any thread. From a process-wide cache keyed by path, size and modification time, or the file's first
        2048 bytes. Invalid summaries are never cached. */
    static NpnoHeaderSummary inspectHeader (const juce::File& file);

    /** Any thread. The cached summary of `inspectHeader`, without opening the file; false when none is cached. */
    static bool cachedHeader (const juce::File& file, NpnoHeaderSummary& summary);

    /** The number of summaries the inspection cache holds (for tests and diagnostics). */
    static size_t inspectionCacheSize();

    std::vector<uint8_t> ownBytes;
    NordCbinHeader container;
    NpnoHeaderSummary summary;
    const uint8_t* chunk = nullptr;
    size_t chunkSize = 0;
    bool loaded = false;
    bool hasPedalDownAttacks = false;
    bool hasPedalNoise = false;
    uint8_t familyCode = 0;
    uint8_t typeCode = 0;
    uint8_t subtypeCode = 0;
    uint16_t formatVersion = 0;
    int32_t levelScale = 1;
    int32_t channels = 2;
    uint32_t blockWords = 1022;
    juce::String name;
    juce::String edition;
    juce::String sourceName;
    std::vector<NpnoZone> zones;
    std::vector<NpnoStrokeDesc> strokes;
    std::array<int16_t, 128> keyZone {};
    std::array<int8_t, 128> keyTuneCents {};
    std::array<int16_t, 128> keyLevelOffset {};
    int32_t globalLevelOffset = 0;
    std::array<uint8_t, 128> keyReleaseMode {};
    std::array<uint8_t, 128> keyPedalMix {};
    std::array<uint8_t, 128> keyReleaseAttenuation {};
    std::array<uint8_t, 122> velocityReleaseAttenuation {};
    uint8_t damperModeA = 0;
    uint8_t damperModeB = 0;
    bool hasDamperModes = false;

private:
    void resetForParse (const juce::String& newSourceName);
    const NpnoStrokeDesc* layerRule (const NpnoZone& zone, int kind, int velocity) const noexcept;
    const NpnoZone* zoneAt (int zoneIndex) const noexcept;
};

/** The streaming decoder of one stroke: a piano voice owns one and pulls a frame at a time, optionally looping
    the stroke's loop for ever.

    Thread contract: one thread at a time (the voice's render thread). Reads the bank's bytes only; nothing on
    the frame path allocates, locks or divides. */
class LpcBlockStream
{
public:
    /** Prepares the stream for one stroke of a loaded bank. False (and a finished stream) when there is nothing
        to decode. */
    bool init (const NpnoBank& bank, const NpnoStrokeDesc& stroke, bool loop) noexcept;

    /** The empty state: every read yields nothing. */
    void reset() noexcept;

    /** Opens the next block of the stroke; false (and finished) when it is missing or invalid. */
    bool openNextBlock() noexcept;

    /** The next frame as two integers (a mono stream gives its sample twice); false and zeros at the end. */
    bool nextFrameInt (int32_t out[2]) noexcept;

    /** The next frame x 2^-12. */
    bool nextFrameFloat (float& left, float& right) noexcept;

    bool isFinished() const noexcept { return state.finished; }
    uint32_t framesProduced() const noexcept { return state.frameIndex; }

    /** The attenuation byte of the block being read (0 before the first block opens): the block's level below
        full scale, which level meters read without decoding. */
    int blockAttenuation() const noexcept { return state.attenuation; }

    /** Whether the stream has jumped back to its loop start at least once. */
    bool hasLooped() const noexcept { return loopedOnce; }

    /** Blocks opened so far on the current pass (a loop jump returns to the loop start's count). */
    int blocksPlayed() const noexcept { return state.blockIndex + 1; }

private:
    struct State
    {
        const uint8_t* data = nullptr;
        size_t dataSize = 0;
        uint32_t dataOffset = 0;
        uint32_t totalFrames = 0;
        uint32_t loopStart = 0;
        uint32_t loopLength = 0;
        uint32_t frameIndex = 0;
        int32_t blockIndex = -1;
        int32_t blockFrames = 0;
        int32_t blockFramesDone = 0;
        size_t bytePos = 0;
        uint32_t bitPos = 0;
        int32_t blockWords = 0;
        uint32_t blockBytes = 0;
        uint16_t blockCount = 0;
        uint8_t channels = 1;
        uint8_t width = 0;
        uint8_t order = 0;
        uint8_t attenuation = 0;
        bool finished = true;
        int32_t history[2][4] = {};
    };

    int32_t readResidual() noexcept;

    State state;
    State snapshot;
    bool looping = false;
    bool snapshotTaken = false;
    bool loopedOnce = false;
};

/** Decodes up to `maxFrames` frames of a stroke into two lists (x 2^-12). Both lists stay empty when the stroke
    cannot be decoded. */
void decodeNpnoStrokeFrames (const NpnoBank& bank, const NpnoStrokeDesc& stroke, int maxFrames,
                             std::vector<float>& left, std::vector<float>& right, bool loop);

} // namespace belvarion::nord
