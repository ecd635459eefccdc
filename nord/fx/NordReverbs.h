#pragma once

#include "nord/engines/NordRateBridge.h"
#include "nord/fx/NordFxCommon.h"
#include "nord/fx/NordFxTables.h"

#include <array>
#include <vector>

namespace belvarion::nord
{

namespace modfx
{
    /** The half-band low-pass at a quarter of the chip rate, transposed direct form II. */
    struct HalfBand
    {
        float s1 = 0.0f, s2 = 0.0f;

        float process (float x) noexcept
        {
            const float y = 0.2928932f * x + s1;
            s1 = 0.5857864f * x + s2;
            s2 = 0.292893f * x - 0.171573f * y;
            if (std::abs (s1) < 1.0e-20f && std::abs (s2) < 1.0e-20f)
                s1 = s2 = 0.0f;
            return y;
        }
    };

    /** Three half-band stages in series on four lanes. */
    struct HalfBandLanes
    {
        HalfBand stage[3][4];

        float process (int lane, float x) noexcept
        {
            for (auto& s : stage)
                x = s[lane].process (x);
            return x;
        }

        void clear() { *this = {}; }

        bool isZero() const
        {
            for (const auto& s : stage)
                for (const auto& l : s)
                    if (l.s1 != 0.0f || l.s2 != 0.0f)
                        return false;
            return true;
        }
    };
} // namespace modfx

/** The room reverb family (reverb types 2..11): two mono networks sharing a 16-bit tank and a float diffuser
    memory, run at the chip rate through its own rate bridge, with a silence flag that skips the core. */
class NordRoomReverb
{
public:
    NordRoomReverb();

    void prepare (double hostRate);
    void setPreset (int family, int brightness, int variant);
    /** Clears every memory and state, keeping the preset; the silence flag is set. */
    void clear();

    void engineFrame (float inL, float inR, float& outL, float& outR);

    /** One host frame through the bridge. */
    void process (float inL, float inR, float& outL, float& outR)
    {
        bridge.process (inL, inR, outL, outR, [this] (float a, float b, float& x, float& y) { engineFrame (a, b, x, y); });
    }

    bool isSilent() const { return silent; }
    int getFamily() const { return family; }
    int getCoreCalls() const { return coreCalls; }
    const roomfw::Record& activeRecord() const { return record; }

    static constexpr int kMemoryA = 20480;
    static constexpr int kMemoryB = 3140;

    /** True only when every filter state, stored sample and word of both memories is zero. */
    bool memoryIsZero() const;
    /** Non-zero words of memory A and entries of memory B (diagnostics). */
    int nonZeroMemoryWords() const;

private:
    void core();
    bool silentBlock();

    float readB (float position) const noexcept;
    void writeBlockA (int position, const float (&v)[4]) noexcept;
    void readBlockA (int position, float (&v)[4]) const noexcept;

    NordRateBridge bridge;
    int family = -1, brightness = -1, variant = -1;
    roomfw::Record record {};
    std::vector<uint16_t> memoryA;   // 2 x (20480 + 2) halves
    std::vector<float> memoryB;      // 3140 + 2
    int positionA = 0, positionB = 0;
    int parity = 1;
    uint32_t modPhase[2] {};
    float damping[2] {};
    float lowPass[2] {};
    float carried[2][2] {};          // per channel: the two low-passed samples waiting (newer first)
    float held[2][2] {};             // per channel: outputs held back for the next call
    float decimatedIn[2][2] {};      // [slot][channel]
    float outputs[2][2] {};          // [slot][channel]
    modfx::HalfBandLanes lanes;
    int counter = 0;
    bool silent = true;
    int silentCalls = 0;
    int coreCalls = 0;
};

/** The spring reverbs (types 0 and 1): a dispersive all-pass cascade with two return rings, at the chip rate. */
class NordSpringReverb
{
public:
    void prepare (double hostRate);
    void clear();
    void pass();

    void engineFrame (float inL, float inR, float& outL, float& outR)
    {
        inputBlock[counter][0] = inL;
        inputBlock[counter][1] = inR;
        outL = outputBlock[counter][0];
        outR = outputBlock[counter][1];

        if (++counter == 4)
        {
            counter = 0;
            pass();
        }
    }

    void process (float inL, float inR, float& outL, float& outR)
    {
        bridge.process (inL, inR, outL, outR, [this] (float a, float b, float& x, float& y) { engineFrame (a, b, x, y); });
    }

    const fxfw::SpringRecord* record = &fxfw::kSpring[0];

private:
    struct Biquad
    {
        float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        float process (const float* c, float x) noexcept
        {
            const float y = c[0] * x + c[1] * x1 + c[2] * x2 + c[3] * y1 + c[4] * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = std::isfinite (y) ? y : 0.0f;
            return y1;
        }
    };

    struct AllPass { float x1 = 0, x2 = 0, y1 = 0, y2 = 0; };

    NordRateBridge bridge;
    std::vector<float> ring1, ring2, ring3;
    int index1 = 0, index2 = 0, index3 = 0;
    float inputBlock[4][2] {}, outputBlock[4][2] {};
    int counter = 0;
    Biquad biquadA, biquadB, biquadC[2];
    AllPass cascade[4][22];
    float laneOut[4][2] {};      // each lane's cascade output of the previous block
    float mix[2][2] {};          // [channel][sample] before biquad C
    modfx::HalfBandLanes lanes;
};

} // namespace belvarion::nord
