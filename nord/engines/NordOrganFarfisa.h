#pragma once

#include "nord/engines/NordOrganB3Tables.h"

#include <array>
#include <cstddef>
#include <cstdint>

// Constant data of the transistor combo model.
namespace belvarion::nord::farftables
{
constexpr int kMemoryWords = 1450;
constexpr int kLevelWords = 376;
constexpr int kVoiceCells = 21;
constexpr int kVoiceDataWords = 684;

extern const std::array<b3tables::Word, kMemoryWords> kImageDM;
/** Engine memory words that receive the tab voicing, cell n at kVoiceCell[n]. */
extern const std::array<uint16_t, kVoiceCells> kVoiceCell;
extern const std::array<float, kVoiceDataWords> kVoiceData;

struct VoiceGroup
{
    uint16_t tabMask, cellCount, firstCell, dataBase;
};
constexpr std::array<VoiceGroup, 10> kVoiceGroup { { { 0x000, 2, 0, 0 },
                                                     { 0x002, 1, 2, 2 },
                                                     { 0x008, 1, 3, 4 },
                                                     { 0x010, 1, 4, 6 },
                                                     { 0x044, 2, 5, 8 },
                                                     { 0x047, 4, 7, 16 },
                                                     { 0x0A0, 6, 11, 80 },
                                                     { 0x0BB, 1, 17, 104 },
                                                     { 0x0FF, 2, 18, 168 },
                                                     { 0x100, 1, 20, 680 } } };

struct Vibrato
{
    int32_t rate, depth;
};
constexpr std::array<Vibrato, 4> kVibrato { { { 989440, 23070976 },
                                              { 1147648, 23070976 },
                                              { 989440, 46390016 },
                                              { 1147648, 46390016 } } };

constexpr std::array<std::array<int8_t, 4>, 8> kPattern { { { 0, 1, 2, 3 },
                                                            { 0, 1, 2, 4 },
                                                            { 0, 2, 3, 4 },
                                                            { 0, 1, 2, 5 },
                                                            { 0, 2, 3, 4 },
                                                            { 0, 1, 3, 5 },
                                                            { 0, 2, 3, 4 },
                                                            { 0, 1, 3, 4 } } };

// Fixed words of the engine memory.
namespace words
{
    constexpr int pitch = 4;
    constexpr int vibratoRate = 6;
    constexpr int vibratoDepth = 7;
    constexpr int vibratoPhase = 8;
    constexpr int shape = 10; // 10, 12, 14
    constexpr int shaping = 384;
    constexpr int oscillators = 776;
    constexpr int dividerFirst = 898;
    constexpr int dividerSecond = 996;
    constexpr int stageCounts = 1098;
    constexpr int cells = 1104;
    constexpr int busThreeGain = 1130;
    constexpr int mixOne = 1131;      // 4 weights
    constexpr int mixFour = 1135;     // 2 weights (bus 2, bus 3)
    constexpr int onePoleK = 1137;    // 4
    constexpr int onePoleState = 1141;
    constexpr int chainACoefficients = 1145; // lane 0 a, b; lane 1 a, b
    constexpr int chainBCoefficients = 1149;
    constexpr int chainAStates = 1153;       // 2 x 4
    constexpr int chainBStates = 1161;       // 2 x 3
    constexpr int chainWeights = 1167;       // gliding copies of cells 0, 1, 5, 6
    constexpr int voiceOneStates = 1171;     // section, low-pass
    constexpr int setOne = 1173;             // 2 lanes x 4 sections x 5
    constexpr int setOneStates = 1213;       // 2 x 4 x 2
    constexpr int setTwo = 1229;             // 2 x 5 x 5
    constexpr int setTwoStates = 1279;       // 2 x 5 x 2
    constexpr int chainTwo = 1299;           // 2 x 3 x 5
    constexpr int chainTwoStates = 1329;     // 2 x 3 x 2
    constexpr int voiceSix = 1341;           // input gain, section coefficient, state, 3 low-pass k, 3 states
    constexpr int mixWeights = 1350;         // gliding copies of cells 10, 2, 3, 4, 12, 20
    constexpr int outputGainIn = 1356;
    constexpr int outputCoefficient = 1357;
    constexpr int outputState = 1358;
    constexpr int outputGainTarget = 1359;
    constexpr int outputGain = 1360;
    constexpr int outputLevel = 1361;
    constexpr int laneGains = 1362;          // set one: 0.25, 0.125; set two: 0.5, 0.125; chain two: 0.25, 0.125
} // namespace words

constexpr std::array<int, 4> kBias { 1416, 1417, 1420, 1421 };
constexpr std::array<int, 4> kTable { 0, 86, 184, 282 };
} // namespace belvarion::nord::farftables

namespace belvarion::nord
{

/** The transistor combo-organ model: twelve note-class oscillators with octave divider stages feed four footage
    busses; nine tabs choose the voicing network. Runs at the organ engine rate, one mono pass of two frames.
    Threads: audio thread only (the one that renders its player); reset from the player's prepare. Nothing
    allocates. */
class NordOrganFarfisa
{
public:
    static constexpr int kChannels = 1;
    static constexpr int kQueueSlots = 8;
    static constexpr int kQueueEntries = 128;
    static constexpr int32_t kFullKeyLevel = 127 * 2048;

    struct QueueEntry
    {
        uint8_t pending = 0, kind = 0, bus = 0;
        int16_t slot = 0;
        int32_t value = 0;
    };

    struct QueueSlot
    {
        int32_t count = 0;
        std::array<QueueEntry, kQueueEntries> entries {};
    };

    NordOrganFarfisa();

    void reset();

    /** Stores the nine tab bits and writes the voicing cells. */
    void setTabs (unsigned mask);

    /** Recomputes and schedules the bus levels; the key's held flag (and level) must be set before. */
    void keyFunction (int key, bool down);

    /** Sets the held flag and level of a key, then runs the key function: the layer's note-on and note-off. */
    void keyDown (int key, int velocity);
    void keyUp (int key);

    void setPitchFactor (int32_t q31);
    void setVibrato (bool on, int mode);
    void allNotesOff();

    void renderPass (float* out);
    void generator();
    void output (float* out);

    // Inspection.
    int32_t busLevelOf (int bus, int slot) const { return busLevel[(size_t) bus][(size_t) slot]; }
    float levelWord (int bus, int slot) const { return levelMemory[(size_t) (farftables::kTable[(size_t) bus] + slot)]; }
    float biasWord (int bus) const { return memory[(size_t) farftables::kBias[(size_t) bus]].f; }
    const b3tables::Word& memoryWord (int index) const { return memory[(size_t) index]; }
    const QueueSlot& queueSlot (int index) const { return queue[(size_t) index]; }
    int nextQueueSlot() const { return nextSlot; }
    unsigned tabs() const { return tabMask; }
    int heldKeyCount() const { return heldKeys; }
    float dividerOutput (int index, int frame) const;

private:
    std::array<b3tables::Word, farftables::kMemoryWords> memory {};
    std::array<float, farftables::kLevelWords> levelMemory {};
    std::array<int32_t, 128> keyLevel {};
    std::array<std::array<int32_t, 97>, 4> busLevel {};
    std::array<uint8_t, 128> keyHeld {};
    std::array<QueueSlot, kQueueSlots> queue {};
    unsigned tabMask = 0;
    int32_t nextSlot = 0;
    int32_t scheduleRotation = 0;
    int32_t passCounter = 0;
    int32_t heldKeys = 0;

    // The lists one key function builds, one per bus (levels of up to 97 slots plus the bias).
    std::array<std::array<QueueEntry, 98>, 4> lists {};
    std::array<int, 4> listCounts {};

    void tick();
    void applyEntry (const QueueEntry& e);
    void applySlot (QueueSlot& s);
    void cancelPending (const QueueEntry& e);
};

} // namespace belvarion::nord
