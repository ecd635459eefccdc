/*
 * Declares the fixed tables of the combo organ, the word layout of its two working arrays and the
 * class that owns them. The names in words are plain indices, and each word is read as an integer
 * or a float depending on its index, so the table builders and the render code must agree on both.
 * Key and drawbar calls change levels through the counters and the queue, and renderPass() turns
 * the result into two samples. The ranges are packed closely, so growing one means moving its
 * neighbours.
 */
#pragma once

#include "nord/engines/NordOrganB3Tables.h"

#include <array>
#include <cstddef>
#include <cstdint>

// Constant data of the combo model with drawbars.
namespace belvarion::nord::voxtables
{
constexpr int kGeneratorWords = 3138;
constexpr int kCoefficientWords = 780;

extern const std::array<b3tables::Word, kGeneratorWords> kImageDM;
extern const std::array<b3tables::Word, kCoefficientWords> kImagePM;

// Semitones added to the key for each tap; equal offsets put two taps on one generator. A tap that
// kSlotRanks doesn't list stays at gain 0.
constexpr std::array<int8_t, 20> kRankOffset { -12, -5, 0, 7, 7, 12, 12, 16, 19, 19, 24, 24, 24, 28, 28, 31, 36, 36, 40, 48 };
/** Per drawbar: tap count, then up to four taps. */
constexpr std::array<std::array<uint8_t, 5>, 9> kSlotRanks { { { 1, 0, 0, 0, 0 },
                                                               { 1, 2, 0, 0, 0 },
                                                               { 1, 5, 0, 0, 0 },
                                                               { 1, 10, 0, 0, 0 },
                                                               { 2, 3, 13, 0, 0 },
                                                               { 3, 8, 11, 16, 0 },
                                                               { 4, 15, 17, 18, 19 },
                                                               { 0, 0, 0, 0, 0 },
                                                               { 0, 0, 0, 0, 0 } } };
// Q23 gain by drawbar position: position 8 gives 2076180 / 8388608, about 0.25.
constexpr std::array<int32_t, 9> kRankGain { 0, 629145, 838860, 1048576, 1258291, 1468006, 1677721, 1887436, 2076180 };
// By position of drawbar 8: the gain of the fully filtered path, then of the path that is only
// DC-blocked. Position 0 uses the first alone and position 8 the second alone.
constexpr std::array<std::array<float, 2>, 9> kMix { { { 1.0f, 0.0f },
                                                       { 1.0f, 0.041448f },
                                                       { 0.666807f, 0.081096f },
                                                       { 0.666807f, 0.17002f },
                                                       { 0.666807f, 0.250611f },
                                                       { 0.452376f, 0.250611f },
                                                       { 0.300954f, 0.250611f },
                                                       { 0.215774f, 0.250611f },
                                                       { 0.0f, 0.375837f } } };
// Q23 depth per mode; 147639 is a pitch swing of about 1.8 percent before the sweep's own limits.
constexpr std::array<int32_t, 3> kVibratoDepth { 58468, 96301, 147639 };
/** Rotation masks of the scheduler for 2..32 pending changes. */
constexpr std::array<uint8_t, 31> kStartMask { 1, 1, 3, 3, 3, 3, 7, 7, 7, 7, 7, 7, 7, 7, 15, 15,
                                               15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 31 };

namespace words
{
    // Generator memory.
    constexpr int pitch = 0;
    constexpr int vibratoDepth = 3;
    constexpr int modulatedPitch = 4; // 4 and 5
    constexpr int vibratoPhase = 272;
    constexpr int increments = 466;
    constexpr int curve = 562;
    // Middle of a 1025-word curve: offsets -512 to 512 reach words 562 to 1586.
    constexpr int curveCentre = 1074;
    constexpr int filterStates = 1600;  // per generator: previous shaped value, previous output
    constexpr int sectionStates = 1770; // three sections: previous input, previous output
    constexpr int balance = 1776;       // current pair
    constexpr int balanceTarget = 1778;
    constexpr int outputLevel = 1780;
    constexpr int generatorOutputs = 1800; // 96
    constexpr int phases = 2612;
    constexpr int topFactor = 2700;
    constexpr int partialIncrements = 2701; // 36
    constexpr int partialPhases = 2737;
    constexpr int partialGains = 2773;
    constexpr int sine = 2809;              // 4
    // Coefficient memory.
    constexpr int shapingGain = 0;
    constexpr int filterCoefficients = 84; // c0, c1, c2 per generator
    constexpr int partialMap = 336;        // 36
    constexpr int levels = 384;            // 96
    constexpr int sections = 480;          // three sections: b, b', a
} // namespace words
} // namespace belvarion::nord::voxtables

namespace belvarion::nord
{

/** The combo-organ model with drawbars: 96 semitone generators summed with per-generator levels, each key
    feeding twenty footage taps whose gains the drawbars set; key changes are spread by the level queue.
    Threads: audio thread only (the one that renders its player); reset from the player's prepare. Nothing
    allocates. */
class NordOrganVox
{
public:
    static constexpr int kChannels = 1;
    // schedule() places changes up to five slots ahead, so the ring needs at least six.
    static constexpr int kQueueSlots = 8;
    static constexpr int kQueueEntries = 128;
    // Must hold the changes of one key event, at most one per tap; kStartMask covers counts up to
    // this size.
    static constexpr int kPendingEntries = 32;

    // A cancelled entry has pending 0 but keeps its place until the slot is emptied.
    struct Entry
    {
        uint8_t pending = 0;
        int32_t generator = 0;
        int32_t level = 0;
    };

    struct QueueSlot
    {
        int32_t count = 0;
        std::array<Entry, kQueueEntries> entries {};
    };

    NordOrganVox();

    void reset();
    void keyDown (int key, int velocity);
    void keyUp (int key);
    void setDrawbars (const int* values);
    void setDrawbar (int index, int value);
    int32_t level (int generator) const;
    void setPitchFactor (int32_t q31);
    void setVibrato (bool on, int mode);
    void allNotesOff();

    void renderPass (float* out);
    // The two halves of renderPass(); calling them directly leaves the level queue standing still.
    void generator();
    void output (float* out);

    // Inspection.
    float levelWord (int generator) const { return coefficients[(size_t) (voxtables::words::levels + generator)].f; }
    // The target level in Q23, which runs ahead of levelWord() while a change is queued.
    int32_t generatorLevel (int generator) const { return genLevel[(size_t) generator]; }
    int32_t tapGainOf (int tap) const { return tapGain[(size_t) tap]; }
    const QueueSlot& queueSlot (int index) const { return queue[(size_t) index]; }
    int nextQueueSlot() const { return nextSlot; }
    int heldKeyCount() const { return heldKeys; }
    float generatorOutput (int generator) const
    {
        return memory[(size_t) (voxtables::words::generatorOutputs + generator)].f;
    }

private:
    // Holds constants, settings, phases and filter histories side by side, so it can't be shared
    // between instances.
    std::array<b3tables::Word, voxtables::kGeneratorWords> memory {};
    std::array<b3tables::Word, voxtables::kCoefficientWords> coefficients {};
    std::array<int32_t, 20> tapGain {};
    // Velocity times 32768 while the key is held, kept so that keyUp() subtracts exactly what
    // keyDown() added.
    std::array<int32_t, 128> keyVelocity {};
    // Counts key and tap pairs, so a key counts twice where two of its taps meet.
    std::array<int32_t, 96> genCount {};
    std::array<int32_t, 96> genSum {};
    // Last level requested per generator, not necessarily the one sounding.
    std::array<int32_t, 96> genLevel {};
    // Keys holding each tap, per generator. Folding lets keys share a cell: keys 24 and 36 both
    // reach generator 0 through tap 0.
    std::array<std::array<uint8_t, 20>, 96> tapKeyCount {};
    std::array<uint8_t, 128> keyHeld {};
    std::array<int32_t, 9> drawbar {};
    std::array<QueueSlot, kQueueSlots> queue {};
    std::array<Entry, kPendingEntries> pendingList {};
    int32_t heldKeys = 0;
    int32_t pendingCount = 0;
    // The slot due next; schedule() counts its distances from here.
    int32_t nextSlot = 0;
    int32_t passCounter = 0;
    // Carries each pass's two mixed frames from generator() to output().
    std::array<float, 2> frameSums {};

    void tick();
    void applySlot (QueueSlot& s);
    void writeLevel (int generator, int32_t value);
    void appendPending (int generator, int32_t value);
    void schedule (int key, bool up);
};

} // namespace belvarion::nord
