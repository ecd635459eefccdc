#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Constant data of the tonewheel organ model: keying tables, load and compensation curves, crosstalk, contact
// timing and the three word images the engine starts from. Where the instrument's data is known only by a few
// rows, the tables are smooth curves drawn through those rows; the rows themselves are exact.
namespace belvarion::nord::b3tables
{

constexpr int kWheels = 104;
constexpr int kKeys = 128;

// Word addresses of the three images in the engine's memory.
constexpr int32_t kImageAAddress = 610570;
constexpr int32_t kImageASize = 1206;
constexpr int32_t kImageBAddress = 733257;
constexpr int32_t kImageBSize = 5863;
constexpr int32_t kImageCAddress = 786934;
constexpr int32_t kImageCSize = 368;

/** One word of the engine memory, read as a float, a signed or an unsigned integer by use. */
union Word
{
    float f;
    int32_t i;
    uint32_t u;
};

extern const std::array<Word, kImageASize> kImageA;
extern const std::array<Word, kImageBSize> kImageB;
extern const std::array<Word, kImageCSize> kImageC;

// Wheel of each key contact and the contact's level, per manual kind (upper 9, percussion 2, bass A 2, bass B 6).
extern const std::array<std::array<uint8_t, 9>, kKeys> kKeyWheelsA;
extern const std::array<std::array<uint8_t, 2>, kKeys> kKeyWheelsB;
extern const std::array<std::array<uint8_t, 2>, kKeys> kKeyWheelsC;
extern const std::array<std::array<uint8_t, 6>, kKeys> kKeyWheelsD;
extern const std::array<std::array<uint8_t, 9>, kKeys> kKeyLevelsA;
extern const std::array<std::array<uint8_t, 2>, kKeys> kKeyLevelsB;
extern const std::array<std::array<uint8_t, 2>, kKeys> kKeyLevelsC;
extern const std::array<std::array<uint8_t, 6>, kKeys> kKeyLevelsD;

constexpr std::array<uint8_t, 9> kDrawbarGain { 0, 3, 6, 13, 22, 39, 62, 87, 127 };

/** Record 9 * first bass drawbar + second: two bass A levels, then six bass B levels. */
extern const std::array<std::array<uint8_t, 8>, 81> kBassGain;
extern const std::array<uint8_t, 100> kLoad;
extern const std::array<uint8_t, kWheels> kWheelStep;
extern const std::array<uint8_t, kWheels> kWheelBase;

constexpr std::array<int8_t, 15> kCompMainShift { -2, -2, -3, -3, -4, -4, -5, -5, -5, -7, -7, -8, -8, -8, -9 };
constexpr std::array<int32_t, 15> kCompMainOffset { 0,       2097152, 4194304, 5242880, 6291456,
                                                    6815744, 7340032, 7602176, 7864320, 8126464,
                                                    8192000, 8257536, 8290304, 8323072, 8355840 };
constexpr std::array<int8_t, 15> kCompPercShift { 1, 0, -2, -3, -3, -4, -4, -5, -6, -7, -8, -9, -10, -11, -12 };
constexpr std::array<int32_t, 15> kCompPercOffset { 0,       4194304, 6291456, 6815744, 7077888,
                                                    7340032, 7471104, 7602176, 7667712, 7700480,
                                                    7716864, 7725056, 7729152, 7731200, 7732224 };

/** Weight of source wheel (row) leaking into target wheel - 24 (column). */
extern const std::array<std::array<uint8_t, 79>, kWheels> kCrosstalk;

extern const std::array<std::array<uint8_t, 9>, 17> kPermutations;
extern const std::array<std::array<int16_t, 9>, 17> kDownDelays;
constexpr std::array<int16_t, 9> kUpDelays { 0, 31, 62, 93, 124, 155, 186, 217, 248 };

struct PatternRecord
{
    int32_t start, length, mask, unused, shift;
};

constexpr std::array<PatternRecord, 7> kDownPatterns { { { 0, 71, 127, 7, 16 },
                                                         { 0, 75, 32512, 7, 8 },
                                                         { 0, 89, 8323072, 7, 0 },
                                                         { 178, 97, 127, 7, 16 },
                                                         { 178, 111, 32512, 7, 8 },
                                                         { 178, 115, 8323072, 7, 0 },
                                                         { 408, 117, 127, 7, 16 } } };
constexpr std::array<PatternRecord, 15> kUpPatterns { { { 0, 11, 127, 7, 16 },
                                                        { 0, 13, 32512, 7, 8 },
                                                        { 0, 15, 8323072, 7, 0 },
                                                        { 30, 15, 127, 7, 16 },
                                                        { 30, 15, 32512, 7, 8 },
                                                        { 30, 15, 8323072, 7, 0 },
                                                        { 60, 17, 127, 7, 16 },
                                                        { 60, 21, 32512, 7, 8 },
                                                        { 60, 23, 8323072, 7, 0 },
                                                        { 106, 25, 127, 7, 16 },
                                                        { 106, 67, 32512, 7, 8 },
                                                        { 106, 77, 8323072, 7, 0 },
                                                        { 260, 89, 127, 7, 16 },
                                                        { 260, 139, 32512, 7, 8 },
                                                        { 260, 147, 8323072, 7, 0 } } };

// Fixed positions inside the images (indices into image A, B or C).
namespace layout
{
    // Image A: levels, gains and the state of the output chain.
    constexpr int wheelGain = 0;           // 104 floats
    constexpr int upperBus = 104;          // 80 floats
    constexpr int percussionBus = 184;     // 80 floats
    constexpr int mainCompensation = 264;
    constexpr int percussionCompensation = 265;
    constexpr int percussionLevel = 266;
    constexpr int mainUnderPercussion = 267;
    constexpr int percussionSoft = 268;
    constexpr int decayCoefficients = 269;    // factor, addend
    constexpr int rechargeCoefficients = 271; // factor, addend
    constexpr int envelopeState = 273;
    constexpr int envelopeValue = 274;
    constexpr int vibratoEnable = 275;
    constexpr int vibratoSmoothed = 276;
    constexpr int chorusDryMix = 277;
    constexpr int scannerTaps = 278;          // 9 integers
    constexpr int pitchFactor = 287;
    constexpr int mainCompensationFactor = 288;
    constexpr int percussionCompensationFactor = 289;
    constexpr int toneBiquad = 290;           // b0 b1 b2 a1 a2 s1 s2
    constexpr int bassBiquad = 297;
    constexpr int percussionBiquad1 = 304;
    constexpr int percussionBiquad2 = 311;
    constexpr int softBiquad = 318;
    constexpr int allpassCoefficients = 325;  // -a2, b2, -a1, b1, b0, unused: see the engine
    constexpr int upperHead = 331;            // 32 taps
    constexpr int upperHistory = 363;         // 33 samples
    constexpr int upperTail = 396;            // two sections: p1 p2 g0 q1 q2 w1 w2
    constexpr int percussionHead = 410;       // 60 taps
    constexpr int percussionHistory = 470;    // 61 samples
    constexpr int percussionTail = 531;       // two sections
    constexpr int shaperDelay = 545;
    constexpr int toneDelay = 546;
    constexpr int triggerPrevious = 547;
    constexpr int upperHistoryIndex = 548;
    constexpr int percussionHistoryIndex = 549;
    constexpr int scannerLine = 550;          // 38 floats
    constexpr int allpassStates = 588;        // 8 sections x 2
    constexpr int scannerRingIndex = 604;
    constexpr int scannerRings = 605;         // 9 rings of 64 frames (sections 0..8)
    constexpr int scannerRingLength = 64;

    // Image B: waves, oscillators, wheel outputs, accumulators, contact patterns and slot parameters.
    constexpr int waveRich = 0;
    constexpr int waveLow = 258;
    constexpr int waveMid = 387;
    constexpr int waveSine = 516;
    constexpr int masterIncrements = 645;     // 12 unsigned
    constexpr int triggerConstant = 669;      // two frames of 0.5 (669 and 670)
    constexpr int wheelOutputs = 671;         // 104 wheels x 2 frames, wheel-major: 671 + 2 * wheel + frame
    constexpr int accumulatorA = 880;         // two frame words each
    constexpr int accumulatorB = 882;
    constexpr int accumulatorTrigger = 884;
    constexpr int idle = 889;                 // two frame words, never read
    constexpr int closingPatterns = 916;
    constexpr int openingPatterns = 1558;
    constexpr int masterPhases = 2200;        // 12 unsigned
    constexpr int phaseOffsets = 2212;        // wheels 0..103 (12..103 used)
    constexpr int groupShift = 2316;          // 23 groups
    constexpr int groupWave = 2339;           // 23 groups (image B index of the wave)
    constexpr int slotParameters = 2400;      // 10 pairs x 9 parameters x 2 members
    constexpr int slotParameterCount = 9;
    constexpr int scannerWeights = 2600;      // 32 floats
    constexpr int scannerRates = 2632;        // 2
    constexpr int scannerPhases = 2634;       // 4
    constexpr int scannerPositions = 2638;    // 4
    constexpr int scannerCentreAddress = 2642;

    // Image C: the scanner shaping table, centre at word 108 (offsets -64..64).
    constexpr int shapingCentre = 108;
} // namespace layout

// Slot parameters, in the order they are stored for each pair.
enum SlotParameter : int
{
    slotGain = 0,
    slotCentre,
    slotLevel,
    slotSource,
    slotDestination,
    slotCounter,
    slotMask,
    slotShift,
    slotLimit
};

constexpr int32_t imageAAddress (int index) { return kImageAAddress + index; }
constexpr int32_t imageBAddress (int index) { return kImageBAddress + index; }
constexpr int32_t imageCAddress (int index) { return kImageCAddress + index; }

} // namespace belvarion::nord::b3tables
