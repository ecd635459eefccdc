#pragma once

#include "nord/engines/NordOrganB3Tables.h"

#include <array>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64)
 #define BELVARION_B3_SSE2 1
 #include <emmintrin.h>
#else
 #define BELVARION_B3_SSE2 0
#endif

// Wider lanes for the wheels, built for AVX2 beside the baseline and used where the processor has it.
#if defined(__x86_64__) && defined(__GNUC__) && ! defined(__clang__) && BELVARION_B3_SSE2
 #define BELVARION_B3_WIDE 1
#else
 #define BELVARION_B3_WIDE 0
#endif

namespace belvarion::nord
{

/** The tonewheel organ model ("B3", and "B3 Bass" through its bass mode). It runs at the organ engine rate:
    one pass is generator() then output(), two frames. All audio state lives in one array of 32-bit words laid
    out like a signal processor's memory (three constant images plus one scratch word); the key-level logic writes
    named values into it and the tone generator reads them.
    Threads: audio thread only (or whichever single thread renders the organ player); reset() runs from the
    player's prepare. Nothing allocates. */
class NordOrganB3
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

    NordOrganB3();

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

    /** Chooses the lanes the wheels are worked out in: the wide ones where the processor has them (the default)
        or the baseline ones. Both give the same bits; tests run both. Same thread as renderPass. */
    void useWideLanes (bool wide);
    bool usesWideLanes() const { return wideLanes; }
    static bool wideLanesAvailable();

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

    /** Where each wheel above the twelve masters reads: its master, phase offset, octave shift and wave (image B
        index), taken from the constant image at reset. */
    struct WheelShape
    {
        int32_t master = 0;
        uint32_t offset = 0;
        int32_t shift = 0;
        int32_t wave = 0;
    };
    std::array<WheelShape, kWheelCount> wheelShapes {};
    /** The wheels' phase offsets side by side (0 for the masters), for four-wheel loads. */
    std::array<uint32_t, kWheelCount> wheelOffsets {};
    /** The same with each wheel's offset twice over (one for each frame). */
    std::array<uint32_t, 2 * kWheelCount> wheelOffsetsTwice {};

    /** A slot whose contact pattern reads 0 in both frames at this address, mask and shift adds nothing: it is
        passed over until one of them changes. Pinned: it has also reached the end of its pattern, where it stays
        until the slot is written again (which sets its level and counter afresh and forgets all of this), so its
        words are left as they are until then. */
    struct QuietSlot
    {
        int32_t address = -1;
        int32_t mask = 0;
        int32_t shift = 0;
        bool pinned = false;
    };
    std::array<QuietSlot, kSlotCount> quietSlots {};
    /** Every slot is pinned (processSlots found them so): the slots are passed over altogether until one is
        written again. */
    bool allSlotsPinned = false;

    /** Each bus wheel's levels as generator() multiplies a wheel's two frames with them: upper, upper, percussion,
        percussion (wheel 24 + i at 4 * i), taken from the bus level words whenever one of them was written. */
    alignas (16) std::array<float, 4 * 80> busQuads {};
    /** busQuads as the wide lanes take them: for each four wheels w..w + 3, the quads of w and w + 2, then of w + 1
        and w + 3. */
    alignas (32) std::array<float, 4 * 80> busLevelPairs {};
    bool busQuadsStale = true;

    /** The normal mode's bus sums of the last generator() (upper frames 0 and 1, percussion frames 0 and 1). */
    std::array<float, 4> busSums {};

    /** The twelve oscillator increments for the pitch factor they were worked out for (valid once set). */
    std::array<uint32_t, 12> increments {};
    int32_t incrementsPitch = 0;
    bool incrementsValid = false;

public:
    /** One output filter's FIR history held twice over (sample i at i and at i + length, length = taps + 1), so that
        every window of it lies in one piece; its taps in the order the lanes take them (each block of four
        reversed); and how many of its newest inputs in a row were zero (a window of zeros sums to +0 exactly, so it
        is not summed). The history words in the engine memory are written as well. Taps: a multiple of 4, at most 60. */
    struct OutputLine
    {
        std::array<float, 128> samples {};
        std::array<float, 60> taps {};
        int32_t zeroRun = 0;
        /** The two tail sections came back to the very state they started a pass from, fed with these two
            leaving samples: fed with the same two again, they give these two outputs and stay as they are (with
            silence coming in they often settle so, on values far below anything audible). Bit patterns; a settled
            output below the smallest normal number is kept as 0. */
        bool tailsSettled = false;
        std::array<uint32_t, 2> settledInputs {};
        std::array<float, 2> settledOutputs {};
    };

private:
    OutputLine upperLine, percussionLine;
    void prepareOutputLine (OutputLine& line, int head, int history, int taps);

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
    void prepareWheelShapes();
#if BELVARION_B3_SSE2
    /** The outputs of four wheels, frames interleaved: wheels 0 and 1, then wheels 2 and 3. */
    struct FourWheels
    {
        __m128 first, second;
    };
    /** Four wheels of one group, both frames: written to the outputs and returned as stored. */
    [[gnu::always_inline]] inline FourWheels toneFourWheels (int firstWheel, const uint32_t (&phases)[2][12],
                                                             b3tables::Word* outputs);
#endif
#if BELVARION_B3_WIDE
    /** The bus range of generator() (wheels first .. last, a multiple of four apart) in AVX2 lanes, four wheels of
        a group in both frames at once; fills the outputs and, in the normal mode, the bus sums. */
    void wideWheels (const uint32_t (&phases)[2][12], b3tables::Word* outputs, int first, int last);
#endif
    bool wideLanes = false;
    /** Where each of the nine scanner taps reads in the engine memory: base + ((ring index - delay) & mask), the
        mask 0 for a line word no section feeds. Worked out whenever the tap positions are written. */
    struct ScannerTapRead
    {
        int32_t base = 0, delay = 0, mask = 0;
    };
    std::array<ScannerTapRead, 9> scannerTapReads {};
    void prepareScannerTaps();
    /** The scanner's window of shaping words as last looked up: its centre address, where that lies in the
        memory, and whether all of the window lies in one image. */
    struct ScannerWindow
    {
        int32_t centre = 0;
        int inPlace = 0;
        bool whole = false, known = false;
    };
    ScannerWindow scannerWindow;
    void advanceScanner();
    float runScanner (float d);
};

/** Pitch factor (Q31) of the tonewheel and pipe models for a pitch-bend offset (wheel − 8192, ±8192). */
int32_t nordWheelPitchFactor (int bend);

/** Pitch factor (Q31) of the combo models for a pitch-bend offset (wheel − 8192, ±8192). */
int32_t nordComboPitchFactor (int bend);

namespace orgbend
{
/** Bend tables: 513 entries over ±200 cents (1,536 entries per octave), then three zero entries. */
extern const std::array<int32_t, 516> kVoxAndFarfisa;
extern const std::array<int32_t, 516> kWheelsAndPipes;
} // namespace orgbend

} // namespace belvarion::nord
