#pragma once

#include <juce_dsp/juce_dsp.h>

namespace belvarion::engine
{

/** The five normalised coefficients of a second-order section, copied from the framework's coefficient object so
    the audio loop reads plain floats. A design of another order leaves the section passing audio unchanged. */
struct BiquadSection
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;

    void setFrom (const juce::dsp::IIR::Coefficients<float>& c) noexcept
    {
        if (c.getFilterOrder() != 2)
        {
            *this = BiquadSection {};
            return;
        }

        const auto* r = c.getRawCoefficients();
        b0 = r[0];
        b1 = r[1];
        b2 = r[2];
        a1 = r[3];
        a2 = r[4];
    }
};

/** One channel's state of a section (transposed direct form II). */
struct BiquadState
{
    float s1 = 0.0f, s2 = 0.0f;

    void reset() noexcept { s1 = s2 = 0.0f; }
};

/** Filters n samples in place, in the framework filter's transposed direct form II arithmetic. */
inline void runBiquad (const BiquadSection& c, BiquadState& state, float* x, int n) noexcept
{
    float s1 = state.s1, s2 = state.s2;

    for (int i = 0; i < n; ++i)
    {
        const float in = x[i];
        const float out = c.b0 * in + s1;
        s1 = c.b1 * in - c.a1 * out + s2;
        s2 = c.b2 * in - c.a2 * out;
        x[i] = out;
    }

    state.s1 = s1;
    state.s2 = s2;
}

/** The same on two channels at once; the two recursions are independent, so they run side by side. */
inline void runBiquadStereo (const BiquadSection& c, BiquadState& left, BiquadState& right, float* l, float* r, int n) noexcept
{
    float ls1 = left.s1, ls2 = left.s2, rs1 = right.s1, rs2 = right.s2;

    for (int i = 0; i < n; ++i)
    {
        const float inL = l[i], inR = r[i];
        const float outL = c.b0 * inL + ls1;
        const float outR = c.b0 * inR + rs1;
        ls1 = c.b1 * inL - c.a1 * outL + ls2;
        rs1 = c.b1 * inR - c.a1 * outR + rs2;
        ls2 = c.b2 * inL - c.a2 * outL;
        rs2 = c.b2 * inR - c.a2 * outR;
        l[i] = outL;
        r[i] = outR;
    }

    left.s1 = ls1;
    left.s2 = ls2;
    right.s1 = rs1;
    right.s2 = rs2;
}

} // namespace belvarion::engine
