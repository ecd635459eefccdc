#pragma once

#include "nord/fx/NordFxCommon.h"

namespace belvarion::nord
{

/** Auto-pan (mode 0) and tremolo (mode 1): a shaped LFO turned into two channel gains once per control pass.
    The unit runs the per-frame step (multiply by `gainLeft`, `gainRight`, calling `pass` on counter 0). */
class NordAutoPan
{
public:
    explicit NordAutoPan (int modeToUse = 0) : mode (modeToUse) {}

    void prepare (double hostRate);
    /** Writes the knobs and recomputes the targets (rate and depth knobs 0..127). */
    void setKnobs (float rate, float depth, bool secondVariant, float tempoHz);
    /** Control counter, phase and smoothed values back to their targets. */
    void restart();
    void pass();

    /** One frame in place: the pass on counter 0, then the two gains. */
    void process (float& left, float& right)
    {
        if (counter == 0)
            pass();
        counter = counter + 1 >= rate.decimation ? 0 : counter + 1;
        left *= gainLeft;
        right *= gainRight;
    }

    int mode = 0;
    int variant = 0;
    uint32_t phase = 0;
    uint32_t increment = 0;
    int32_t phaseOffset = 1 << 30;
    float scaleTarget = 0.0f, clipTarget = 1.0f, baseTarget = 1.0f;
    float scale = 0.0f, clip = 1.0f, base = 1.0f, lfo = 0.0f;
    float gainLeft = 1.0f, gainRight = 1.0f;
    int counter = 0;
    NordModelRate rate;

private:
    float rateKnob = 0.0f, depthKnob = 0.0f, tempo = 0.0f;
};

/** Ring modulator: a shaped carrier from 2.33 Hz to 2664 Hz, stereo with a quarter turn on the right. */
class NordRingMod
{
public:
    void prepare (double hostRate);
    void setKnobs (float rateKnob, float mixKnob, bool stereoCarrier);
    void process (float& left, float& right);

    uint32_t chipIncrement = 0, hostIncrement = 0, phase = 0;
    float wetTarget = 0.0f, dryTarget = 1.0f, wet = 0.0f, dry = 1.0f;
    float ramp = -1.0f;
    float mixCoefficient = 0.99951f;
    bool stereo = false;
    float rateValue = 0.0f, mixKnob = 0.0f;
    int counter = 0;
    NordModelRate rate;
};

namespace modfx
{
    /** The band filter of the two wahs: a state-variable band-pass swept per channel. */
    struct WahBand
    {
        struct Voicing
        {
            float freqBase, freqSpan, dampBase, dampSpan, gainBase, gainSpan;
        };

        static const Voicing cry, env, voicing;

        void prepare (const NordModelRate& r);
        void clear();
        /** One control pass: sweeps 0..1 per channel and the mix target. */
        void pass (const Voicing& v, float sweepLeft, float sweepRight, float mixTarget);

        float process (int channel, float x) noexcept
        {
            auto& st = state[channel];
            st.low += 2.0f * freq[channel] * st.band;
            const float d = (2.0f * x - st.low - 2.0f * damp[channel] * st.band) * freq[channel];
            st.band += 2.0f * d;
            const float y = st.band * gain[channel];
            return 2.0f * y * (1.0f + mix) - mix * x;
        }

        bool chipRate = false;
        bool warped[2] { false, false };
        double ratio = 1.0;
        float c = 0.99522996f, oneMinusC = 0.0047684f;
        float mix = 0.0f;
        float freq[2] {}, damp[2] {}, gain[2] {}, sweep[2] {}, lastX[2] {};
        struct Filter { float band = 0.0f, low = 0.0f; } state[2];
    };
} // namespace modfx

/** Envelope-following wah ("cry" or "env" voicing). */
class NordAutoWah
{
public:
    void prepare (double hostRate);
    void setKnobs (float sensitivityKnob, float mixKnob, bool envVoicing);
    void clear();
    void process (float& left, float& right);

    modfx::WahBand band;
    float sensitivity = 0.0f, mixTarget = -0.5f, rise = 0.0f, fall = 0.0f, threshold = 0.0f;
    float sums[2] {}, envelope[2] {};
    float sensitivityKnob = 0.0f, mixKnob = 0.0f;
    bool envMode = false;
    int counter = 0;
    NordModelRate rate;
};

/** Wah swept by its LFO (WAH LFO) or set by the position knob (WAH PED). */
class NordWah
{
public:
    void prepare (double hostRate);
    void setKnobs (float rateOrPosition, float mixKnob, bool lfo, float tempoHz);
    /** LFO phase cleared and the smoothed sweeps restarted at their rest value. */
    void restart();
    void process (float& left, float& right);

    modfx::WahBand band;
    bool lfoMode = true;
    float knob = 0.0f, tempo = 0.0f, position = 0.0f, mixTarget = 0.0f, mixKnob = 127.0f;
    uint32_t phase = 0, increment = 0;
    int counter = 0;
    NordModelRate rate;
};

/** Pump: a ducking gain that rises through each LFO cycle. The unit runs its per-frame step. */
class NordPump
{
public:
    void prepare (double hostRate);
    void setKnobs (float rateKnob, float depthKnob, float tempoHz);
    /** Phase, counter and shape back to rest; the gain to 1 - depth. */
    void restart();
    void pass();

    float process (float& left, float& right)
    {
        if (counter == 0)
            pass();
        counter = counter + 1 >= rate.decimation ? 0 : counter + 1;
        left *= gain;
        right *= gain;
        return gain;
    }

    float knob = 0.0f, depthKnob = 0.0f, tempo = 0.0f;
    uint32_t phase = 0, increment = 0;
    float depth = 0.0f, coefficient = 0.99f, shape = 0.0f, gain = 1.0f;
    int counter = 0;
    NordModelRate rate;
};

} // namespace belvarion::nord
