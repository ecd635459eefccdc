/*
 * Declares stereo modulation effects (phasers, flanger, choruses, vibe, ensemble and a
 * rotary-style spin) that take one left/right sample pair by reference per process call. Each
 * effect holds a NordModelRate, its knob values, a 32-bit LFO phase and a counter next to its
 * audio state. FloatRing supplies delay memory and BandSplit with BandSplitState supplies the
 * filtering that two of the effects share. A ring has no storage until it is sized, so prepare has
 * to come before process in every effect that owns one.
 */
#pragma once

#include "nord/fx/NordFxCommon.h"

#include <vector>

namespace belvarion::nord
{

namespace modfx
{
    /** A float ring of power-of-two length, sized in prepare only. */
    struct FloatRing
    {
        std::vector<float> data;
        int mask = 0;

        // The length has to be a power of two. A length of 6 would give mask 5 (binary 101), and
        // slots 2 and 3 could never be reached.
        void size (int length)
        {
            // Memory is reassigned only when the length changes, so preparing again at the same
            // size just clears the ring.
            if ((int) data.size() != length)
                data.assign ((size_t) length, 0.0f);
            // For length 8 the mask is 7: index 9 folds to 1 and index -1 folds to 7.
            mask = length - 1;
            clear();
        }

        void clear() { std::fill (data.begin(), data.end(), 0.0f); }
        // Accepts an index below zero or past the end, so a caller can subtract a delay from the
        // write position without wrapping it first. The ring must have been sized, because an
        // empty one has no slot 0.
        float& at (int index) noexcept { return data[(size_t) (index & mask)]; }
        float at (int index) const noexcept { return data[(size_t) (index & mask)]; }
    };

    /** The band-split coefficients (300 Hz and 1300 Hz) of the analog chorus and the vibe. */
    struct BandSplit
    {
        // All zero until prepare has run. With zero coefficients and fresh state, process returns
        // 0 for any input, so even the dry signal is muted.
        float c[8] {};
        void prepare (double hostRate);
    };

    /** The band-split voice of the analog chorus: the 300..1300 Hz band of the dry signal replaced by the tap's. */
    struct BandSplitState
    {
        // Filter memory of one audio channel. Two channels must not share an instance, since each
        // call overwrites all four values.
        float s1 = 0.0f, s2 = 0.0f, s3 = 0.0f, s4 = 0.0f;

        // The tap passes through a high-pass and then a low-pass to keep its middle band, while
        // the dry input goes through a separate low-pass and high-pass that keep its outer bands.
        // The result is the sum of the three paths.
        float process (const BandSplit& b, float x, float tap) noexcept
        {
            const float* c = b.c;
            const float t = tap * c[0];
            const float w1 = s1 + t;
            // Makes w1 the tap's change since the last sample plus c[1] times the old w1, so a
            // constant tap decays to zero here.
            s1 = c[1] * w1 - t;
            const float y = c[2] * w1 + s2;
            s2 = c[2] * w1 - c[3] * y;
            // Low side of the dry signal; the high side follows below. Each output reads its state
            // before that state is overwritten, so the statement order matters.
            const float yl = c[6] * x + s3;
            s3 = c[6] * x - c[7] * yl;
            const float yh = s4 + c[4] * x;
            s4 = c[5] * yh - c[4] * x;
            return yl + yh + y;
        }
    };
} // namespace modfx

/** Four-stage zero-delay-feedback phaser. */
class NordPhaser1
{
public:
    void prepare (double hostRate);
    void setKnobs (float rateKnob, float depthKnob, float tempoHz);
    void process (float& left, float& right);

private:
    void pass();

    // Passed by reference to processChannel, so both sides run the same routine with separate
    // memory.
    struct Channel { float s[4] {}; float z1 = 0.0f, z2 = 0.0f, fb = 0.0f; };
    float processChannel (Channel& c, float x) noexcept;

    NordModelRate rate;
    float rateKnobValue = 0.0f, depthKnobValue = 0.0f, tempo = 0.0f;
    // Unsigned, so the phase wraps cleanly at 2^32, which is one cycle. An increment of 197914
    // needs about 21701 passes per cycle, one second at the control rate.
    uint32_t phase = 0, increment = 0;
    float lowKnobs = 0.0f, highKnobs = 0.0f, low = 0.0f, high = 0.0f, depthTarget = 0.0f;
    float outputPole = 0.25f, coefficient = 0.0f, depth = 0.0f;
    float a = 0.0f, m2 = 0.0f, o = 0.0f, k = 0.0f, n = 1.0f, g2 = 0.0f, q = 0.0f, outGain = 1.5f;
    bool started = false;
    int counter = 0;
    Channel ch[2];
};

/** Three state-variable stages with feedback from the left chain. */
class NordPhaser2
{
public:
    void prepare (double hostRate);
    void setKnobs (float rateKnob, float depthKnob);
    void process (float& left, float& right);

private:
    NordModelRate rate;
    float rateKnobValue = 0.0f, depthKnobValue = 0.0f;
    uint32_t phase = 0, increment = 0;
    float feedbackTarget = 0.0f, feedback = 0.0f, fbCoefficient = 0.99523f;
    float c = 0.25f, feedbackSample = 0.0f;
    int counter = 0;
    float s[2][3][2] {};
};

class NordFlanger
{
public:
    void prepare (double hostRate);
    void setKnobs (float rateKnob, float depthKnob, bool oppositeTaps);
    void reset();
    void process (float& left, float& right);

    // Returns the target value, which is held apart from the running feedbackGain.
    float feedbackTarget() const { return fbTarget; }

private:
    void pass();

    NordModelRate rate;
    modfx::FloatRing ring[2];
    int index = 0, counter = 0;
    float rateKnobValue = 0.0f, depthKnobValue = 0.0f;
    bool opposite = true;
    uint32_t phase = 0, increment = 0;
    float eTarget = 50.0f, fTarget = 50.0f, fbTarget = 0.0f, e = 50.0f, f = 50.0f, feedbackGain = 0.0f;
    float delay[2] {}, fb[2] {};
};

// The dry level starts at 1 and both tap gains at 0, so a new instance begins fully dry.
class NordChorus
{
public:
    void prepare (double hostRate);
    void setKnobs (float rateKnob, float depthKnob);
    void reset();
    void process (float& left, float& right);

private:
    void pass();

    NordModelRate rate;
    modfx::FloatRing ring[2];
    int index = 0, counter = 0;
    float rateKnobValue = 0.0f, depthKnobValue = 0.0f;
    uint32_t phase = 0, increment = 0;
    float gainT[2] {}, widthT[2] {}, dryT = 1.0f, gain[2] {}, width[2] {}, dry = 1.0f;
    bool settled = false;
    int ip[2][2] {};
    float frac[2][2] {};
};

// Keeps a single delay ring but two band-split states, because each side needs its own filter
// memory.
class NordChorusAnalog
{
public:
    void prepare (double hostRate);
    void setKnobs (float rateKnob, float depthKnob);
    void reset();
    void process (float& left, float& right);

    float roundingCoefficient() const { return rounding; }

private:
    NordModelRate rate;
    modfx::FloatRing ring;
    modfx::BandSplit split;
    modfx::BandSplitState band[2];
    int index = 0, counter = 0;
    float rateKnobValue = 0.0f, depthKnobValue = 0.0f;
    uint32_t phase = 0, increment = 0;
    float rounding = 0.9998f, centreT = 0.0f, widthT = 0.0f, centre = 0.0f, width = 0.0f, roundState = 0.0f;
    int ip = 3;
    float frac = 0.0f;
};

class NordVibe
{
public:
    void prepare (double hostRate);
    void setKnobs (float rateKnob, float depthKnob, bool chorusMixFlag, bool stereoFlag);
    void reset();
    void process (float& left, float& right);

private:
    NordModelRate rate;
    modfx::FloatRing ring[2];
    modfx::BandSplit split;
    modfx::BandSplitState band[2];
    int index = 0, counter = 0, mixDelay = 1;
    float rateKnobValue = 0.0f, depthKnobValue = 0.0f;
    bool firstFlag = true, secondFlag = false, chorusMix = true;
    // The offset shares the phase's 32-bit scale, so adding it wraps in the same way.
    uint32_t phase = 0, increment = 0, stereoOffset = 0;
    float depth = 0.0f, base = 0.0401f, span = 0.0322f, damping = 1.5073f;
    float g[2] {};
    float sections[2][3][2] {};
};

class NordEnsemble
{
public:
    void prepare (double hostRate);
    void setKnobs (float rateKnob, float depthKnob, bool stereoFlag);
    void reset();
    void process (float& left, float& right);

private:
    void pass();

    NordModelRate rate;
    modfx::FloatRing ring[2];
    int index = 0, counter = 0;
    float rateKnobValue = 0.0f, depthKnobValue = 0.0f;
    bool stereo = true, settled = false;
    uint32_t phase = 0, increment = 0;
    float coefficient = 0.99f;
    // Running and target gain start equal, so there is no initial ramp between them.
    float ampT[3] {}, amp[3] {}, gainT = 0.33f, gain = 0.33f;
    int offset[2][3] {};
    float weight[2][3][2] {};
};

class NordSpin
{
public:
    void prepare (double hostRate);
    void setKnobs (float rateKnob, float depthKnob, bool secondVoicing);
    void reset();
    void process (float& left, float& right);

    // Current speed, stored separately from the target that the next getter returns.
    double getSpeed() const { return speed; }
    double getSpeedTarget() const { return speedTarget; }

private:
    void pass();
    float tapAt (const modfx::FloatRing& r, float position) const noexcept;

    NordModelRate rate;
    modfx::FloatRing input[2], loop[2];
    // Eight fixed slots per side, so crossIndex has to stay within 0..7; no mask folds it as in
    // FloatRing.
    float cross[2][8] {};
    int index = 0, crossIndex = 0, counter = 0, loopDelay = 298, crossDelay = 2;
    float rateKnobValue = 0.0f, depthKnobValue = 0.0f;
    bool second = false;
    double speed = 0.0, speedTarget = 0.0, lower = 0.0, upper = 0.0, acceleration = 0.0;
    uint32_t phase = 0;
    float value[2] {};
    float floorT = 1.0f, gainT = 1.0f, wetT = 0.0f, dryT = 1.0f;
    float floorV = 1.0f, gainV = 1.0f, wet = 0.0f, dry = 1.0f;
    float r = 0.95748675f, hGain = 0.9787434f, lGain = 0.021256626f, constant = 1.6f;
    float g1[2] {}, g2[2] {}, ampl[2] {}, pos[2][3] {};
    float lastLoop[2] {};
    float s1[2] {}, s2[2] {};
};

} // namespace belvarion::nord
