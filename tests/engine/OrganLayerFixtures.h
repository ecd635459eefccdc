#pragma once

#include "engine/content/SolmeaOrganLayerSource.h"
#include "tests/engine/EngineBlockFixtures.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

/** The rig of the organ layer tests: an engine with the built-in organ loaded into a layer, recordings of several
    blocks, and measurements of pitch, level and spectrum of what the layer played. */
namespace belvarion::test
{

namespace OrganParam = solmeaorgan::OrganParam;
using solmeaorgan::SolmeaOrganFamily;

/** The layer's organ as the built-in organ source, or null. */
inline engine::SolmeaOrganLayerSource* solmeaOrganOf (VedizurProcessor& e, int layer)
{
    return dynamic_cast<engine::SolmeaOrganLayerSource*> (e.organProcessors[(size_t) layer].get());
}

/** Loads the organ as the instrument picker does (no state, tone defaults). */
inline engine::SolmeaOrganLayerSource* loadOrgan (VedizurProcessor& e, int layer,
                                                  SolmeaOrganFamily family = SolmeaOrganFamily::tonewheel)
{
    if (! e.loadSolmeaOrganIntoLayer (layer, family, nullptr, true))
        return nullptr;

    return solmeaOrganOf (e, layer);
}

/** Renders `blocks` blocks into one recording; `midiFor` fills each block's host MIDI. */
inline juce::AudioBuffer<float> record (EngineRig& rig, int blocks, const std::function<void (int, juce::MidiBuffer&)>& midiFor = {})
{
    juce::AudioBuffer<float> out (2, blocks * rig.blockSize);
    juce::MidiBuffer midi;

    for (int b = 0; b < blocks; ++b)
    {
        midi.clear();

        if (midiFor)
            midiFor (b, midi);

        const auto& block = rig.render (midi);

        for (int c = 0; c < 2; ++c)
            out.copyFrom (c, b * rig.blockSize, block, c, 0, rig.blockSize);
    }

    return out;
}

/** Plays one note from the first block on and records `blocks` blocks. */
inline juce::AudioBuffer<float> recordNote (EngineRig& rig, int channel, int note, int blocks)
{
    return record (rig, blocks, [&] (int b, juce::MidiBuffer& m)
    {
        if (b == 0)
            m.addEvent (noteOn (channel, note, 100), 0);
    });
}

inline double rms (const juce::AudioBuffer<float>& b, int channel, int start, int length)
{
    double sum = 0.0;
    const auto* d = b.getReadPointer (channel, start);

    for (int i = 0; i < length; ++i)
        sum += (double) d[i] * d[i];

    return length > 0 ? std::sqrt (sum / length) : 0.0;
}

inline bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (c, i)))
                return false;

    return true;
}

/** The Hann window over `length` samples that the single-bin DFTs below weigh a stretch with. */
inline std::vector<double> hannWindow (int length)
{
    std::vector<double> window ((size_t) std::max (length, 0));

    for (int i = 0; i < length; ++i)
        window[(size_t) i] = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / (length - 1));

    return window;
}

/** Power of one frequency over `window.size()` samples from `d`, weighed by the window (a single-bin DFT). */
inline double powerAt (const float* d, const std::vector<double>& window, double frequency, double rate)
{
    const auto length = (int) window.size();
    const double w = juce::MathConstants<double>::twoPi * frequency / rate;
    double re = 0.0, im = 0.0;

    for (int i = 0; i < length; ++i)
    {
        // The C library's sincos gives the very values of its sin and cos, in one call.
        double sine = 0.0, cosine = 0.0;
        ::sincos (w * i, &sine, &cosine);
        re += d[i] * window[(size_t) i] * cosine;
        im -= d[i] * window[(size_t) i] * sine;
    }

    return (re * re + im * im) / ((double) length * length);
}

/** Power of one frequency over a Hann-windowed stretch (a single-bin DFT). */
inline double powerAt (const juce::AudioBuffer<float>& b, int channel, int start, int length, double frequency, double rate)
{
    return powerAt (b.getReadPointer (channel, start), hannWindow (length), frequency, rate);
}

/** The strongest frequency between lo and hi Hz, by a fine scan of single-bin DFTs (one window for all). */
inline double dominantFrequency (const juce::AudioBuffer<float>& b, int channel, int start, int length, double rate,
                                 double lo, double hi, double step = 0.25)
{
    double best = lo, bestPower = -1.0;
    const auto* d = b.getReadPointer (channel, start);
    const auto window = hannWindow (length);

    for (double f = lo; f <= hi; f += step)
    {
        const double p = powerAt (d, window, f, rate);

        if (p > bestPower)
        {
            bestPower = p;
            best = f;
        }
    }

    return best;
}

inline double decibels (double powerRatio) { return 10.0 * std::log10 (std::max (powerRatio, 1.0e-30)); }

/** Every drawbar down but `drawbar` (fully out), no leakage, crosstalk or key click, and the layer's rotary
    stopped and dry: a plain sine per key, for pitch and spectrum measurements. */
inline void singleDrawbar (VedizurProcessor& e, int layer, int drawbar)
{
    auto* organ = e.organProcessors[(size_t) layer].get();

    for (int id = OrganParam::upper16; id <= OrganParam::pedal8; ++id)
        organ->setParameterPlain (id, id == drawbar ? 8.0f : 0.0f);

    organ->setParameterPlain (OrganParam::characterLeakage, 0.0f);
    organ->setParameterPlain (OrganParam::characterCrosstalk, 0.0f);
    organ->setParameterPlain (OrganParam::contactsClick, 0.0f);

    auto& L = e.layers[(size_t) layer];
    *L.rotMode = 1;   // "Stop"
    *L.rotAmt = 0.0f;
}

//==============================================================================
/** The built-in organ behind a watch: records what the engine does to it around a state capture. */
class WatchedOrgan final : public engine::OrganLayerSource,
                           public engine::OrganLayerControls
{
public:
    explicit WatchedOrgan (VedizurProcessor& e) : engineWatched (e) {}

    bool prepare (const engine::OrganPrepareSpec& s) override { return inner.prepare (s); }
    void reset() override { inner.reset(); }

    void setProcessingSuspended (bool s) override
    {
        ++suspensionCalls;
        inner.setProcessingSuspended (s);
    }

    double preparedSampleRate() const override { return inner.preparedSampleRate(); }
    int preparedMaximumBlock() const override { return inner.preparedMaximumBlock(); }

    void getStateInformation (juce::MemoryBlock& d) override
    {
        ++stateCalls;
        engineSuspendedDuringState = engineWatched.isSuspended();
        organSuspendedDuringState = inner.isProcessingSuspended();
        inner.getStateInformation (d);
    }

    bool setStateInformation (const void* data, size_t size) override { return inner.setStateInformation (data, size); }
    bool selectFamilyWhileSuspended (int f) override { return inner.selectFamilyWhileSuspended (f); }
    void setFamilyOutputTrim (int f, float t) override { inner.setFamilyOutputTrim (f, t); }
    int activeFamily() const override { return inner.activeFamily(); }
    bool isPrepared() const noexcept override { return inner.isPrepared(); }
    void setParameterPlain (int id, float v) noexcept override { inner.setParameterPlain (id, v); }
    void setChannelPerformanceEnvelopeSeconds (float a, float r) noexcept override { inner.setChannelPerformanceEnvelopeSeconds (a, r); }

    bool processBlock (juce::AudioBuffer<float>& b, const juce::MidiBuffer& m, juce::AudioBuffer<float>* aux) noexcept override
    {
        return inner.processBlock (b, m, aux);
    }

    bool changeQuality (int q, juce::String& error) override { return inner.changeQuality (q, error); }
    int preparedQuality() const override { return inner.preparedQuality(); }
    uint64_t preparedSeed() const override { return inner.preparedSeed(); }
    void releaseNewerState() override { inner.releaseNewerState(); }
    bool restoreDefaultSettings() override { return inner.restoreDefaultSettings(); }
    bool holdsNewerState() const override { return inner.holdsNewerState(); }
    float parameterPlain (int id) const noexcept override { return inner.parameterPlain (id); }
    bool isProcessingSuspended() const noexcept override { return inner.isProcessingSuspended(); }

    engine::SolmeaOrganLayerSource inner;
    VedizurProcessor& engineWatched;
    int suspensionCalls = 0, stateCalls = 0;
    bool engineSuspendedDuringState = true, organSuspendedDuringState = true;
};

} // namespace belvarion::test
