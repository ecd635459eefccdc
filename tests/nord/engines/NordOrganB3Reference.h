#pragma once

// The tonewheel organ model as first written: every wheel computed every pass, each bus summed frame by frame,
// every contact slot read through the engine's address lookup, each output filter run on its own. Kept only for
// the tests, which check that the engine in nord/engines renders the same passes.

#include "nord/engines/NordOrganB3Tables.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace belvarion::nord::reference
{


/** The tonewheel organ model ("B3", and "B3 Bass" through its bass mode). It runs at the organ engine rate:
    one pass is generator() then output(), two frames. All audio state lives in one array of 32-bit words laid
    out like a signal processor's memory (three constant images plus one scratch word); the key-level logic writes
    named values into it and the tone generator reads them.
    Threads: audio thread only (or whichever single thread renders the organ player); reset() runs from the
    player's prepare. Nothing allocates. */
class NordOrganB3Reference
{
public:
    static constexpr int kChannels = 1;
    static constexpr int kWheelCount = 104;
    static constexpr int kKeyCount = 128;
    static constexpr int kSlotCount = 20;

    struct Manual
    {
        int32_t kind = 0;
        int32_t footageCount = 0;
        int32_t heldKeys = 0;
        std::array<uint8_t, 9> drawbarLevels {};
        std::array<uint8_t, kKeyCount> keyIsDown {};
        std::array<uint8_t, kKeyCount> keyVelocity {};
        std::array<int32_t, 80> wheelSums {};
        std::array<int32_t, 80> wheelLeakage {};
        int32_t totalLevel = 0;
    };

    struct ContactSlot
    {
        bool active = false;
        int32_t releasing = 0;
        int64_t startTick = 0, switchTick = 0, endTick = 0;
        int32_t manualKind = 0, key = 0, footage = 0;
    };

    NordOrganB3Reference();

    /** The initial state the player's prepare and a reset request give (the bass-mode flag keeps its value). */
    void reset();

    // Keys (MIDI note numbers; the layer engine passes velocity 127). Out-of-range keys are ignored.
    void keyDown (int key, int velocity);
    void keyUp (int key);

    /** Applies a packed organ settings word (drawbar nibbles, percussion bits 36..39, vibrato bits 40..43, bass
        mode bit 44) and the nine drawbar positions, in the order the organ render applies them. */
    void applySettings (uint64_t settingsWord, const int* drawbars);

    /** The pitch factor (Q31) every oscillator increment is multiplied by; see nordWheelPitchFactor. */
    void setPitchFactor (int32_t q31);

    // One engine pass: two frames. renderPass also advances the control clock after every fifth pass.
    void generator();
    void output (float* out);
    void renderPass (float* out);

    // Per-manual logic, public for the organ render and for inspection.
    void noteOn (Manual& manual, int key, int velocity, int delayBase);
    void noteOff (Manual& manual, int key);
    void dropManual (Manual& manual);
    void applyDrawbars();
    void recomputeManual (Manual& manual);
    void leakage (Manual& manual);

    // Contacts.
    void writeContact (Manual& manual, int key, int footage, int wheel, int amount, int delay);
    int findSlot (int kind, int key, int footage) const;
    int allocateSlot() const;

    // Inspection.
    const Manual& upperManual() const { return upper; }
    const Manual& percussionManual() const { return percussion; }
    const Manual& bassAManual() const { return bassA; }
    const Manual& bassBManual() const { return bassB; }
    const ContactSlot& slot (int index) const { return slots[(size_t) index]; }
    int wheelLoadOf (int wheel) const { return wheelLoad[(size_t) wheel]; }
    float wheelGain (int wheel) const;
    float upperBusLevel (int slotIndex) const;
    float percussionBusLevel (int slotIndex) const;
    float mainCompensation() const;
    float percussionCompensation() const;
    float percussionEnvelope() const;
    int permutation() const { return permutationRow; }
    int64_t controlClock() const { return clock; }
    bool isBassMode() const { return bassMode; }
    bool isPercussionOn() const { return percussionOn; }
    int vibratoSelection() const { return vibratoMode; }
    int leakageModeValue() const { return leakageMode; }
    /** Sample of one wheel in the last generated step (frame 0 or 1). */
    float wheelSample (int wheel, int frame) const;

    /** A word of the engine memory by its processor address: 0 outside the three image windows. */
    b3tables::Word readWord (int32_t address) const;

    /** Compensation values for a total level: main (other kinds) and percussion manual. */
    static float mainCompensationFor (uint32_t total);
    static float percussionCompensationFor (uint32_t total);

    /** Advances the control clock by one tick (the player does it after every fifth pass). */
    void tickControlClock() { ++clock; }

private:
    static constexpr int kMemorySize = b3tables::kImageASize + b3tables::kImageBSize + b3tables::kImageCSize + 1;
    static constexpr int kBOffset = b3tables::kImageASize;
    static constexpr int kCOffset = b3tables::kImageASize + b3tables::kImageBSize;
    static constexpr int kScratch = kMemorySize - 1;

    std::array<b3tables::Word, kMemorySize> memory {};

    Manual upper, percussion, bassA, bassB;
    std::array<uint8_t, kWheelCount> wheelLoad {};
    std::array<uint8_t, 9> upperDrawbars {};
    std::array<uint8_t, 2> bassDrawbars {};
    bool bassMode = false;
    int32_t permutationRow = 0;
    int32_t downPatternIndex = 0, upPatternIndex = 0;
    int32_t tickPhase = 0;
    int64_t clock = 100000;
    bool percussionOn = false, percussionThird = false, percussionFast = false, percussionSoft = false;
    bool vibratoOn = false;
    int32_t vibratoMode = 5;
    int32_t leakageMode = 2;
    std::array<ContactSlot, kSlotCount> slots {};

    int resolve (int32_t address) const;
    b3tables::Word& a (int index) { return memory[(size_t) index]; }
    b3tables::Word& b (int index) { return memory[(size_t) (kBOffset + index)]; }
    b3tables::Word& c (int index) { return memory[(size_t) (kCOffset + index)]; }
    const b3tables::Word& a (int index) const { return memory[(size_t) index]; }
    const b3tables::Word& b (int index) const { return memory[(size_t) (kBOffset + index)]; }
    b3tables::Word& slotParameter (int slotIndex, int parameter);

    void updateWheelGain (int wheel);
    void loadWheel (int wheel);
    void unloadWheel (int wheel);
    void writeBusLevel (const Manual& manual, int slotIndex);
    void recomputeCompensation (const Manual& manual);
    void startPercussionTrigger (int velocity);
    int keyWheel (const Manual& manual, int key, int footage) const;
    int keyLevel (const Manual& manual, int key, int footage) const;
    void processSlots();
    void advanceScanner();
    float runScanner (float d);
};

} // namespace belvarion::nord::reference
