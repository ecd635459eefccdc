/*
 * Runs the master section on a stereo signal: an input guard, an equaliser, a density and punch
 * stage, the master level, a make-up gain and a look-ahead limiter, in that order. Setters only
 * store a parameter or an atomic switch; processBlock reads them once per block and turns them
 * into ramp targets, so changes fade in without clicks. prepareToPlay must run first, since it
 * sizes the scratch buffers, designs the filters and prepares the limiter. When the input stays
 * silent long enough the chain resets itself and sleeps, and the meters are fed through atomics
 * that processBlock raises.
 */
#include "dsp/MasterProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
    using Coefficients = juce::dsp::IIR::Coefficients<float>;

    // The smallest length of the scratch buffers. Longer blocks are still handled, since the
    // stages work through them in pieces of the scratch length.
    constexpr int minimumScratchLength = 8192;

    // The density enhancer's saturation: a rational approximation of tanh, accurate on -5 ... 5.
    inline float rationalTanh (float x) noexcept
    {
        const float x2 = x * x;
        const float x4 = x2 * x2;
        const float x6 = x4 * x2;
        // At x = 1 this gives 152839 / 200683 = 0.7616, as tanh does. Far outside the range it
        // grows like x / 28 instead of levelling off, so the caller has to clamp its input.
        return x * (135135.0f + 17325.0f * x2 + 378.0f * x4 + x6)
                 / (135135.0f + 62370.0f * x2 + 3150.0f * x4 + 28.0f * x6);
    }

    inline float decibelsToGainOrZero (float dB) noexcept
    {
        return dB <= -100.0f ? 0.0f : std::pow (10.0f, dB / 20.0f);
    }

    void raiseTo (std::atomic<float>& slot, float value) noexcept
    {
        // Raises the slot to value unless it already holds more. A failed exchange reloads seen,
        // so a meter that resets the slot in between is noticed and the comparison is made again.
        auto seen = slot.load (std::memory_order_relaxed);

        while (value > seen && ! slot.compare_exchange_weak (seen, value, std::memory_order_relaxed))
        {
        }
    }
}

MasterProcessor::MasterProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Entrada", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Saida", juce::AudioChannelSet::stereo(), true))
{
    auto parameter = std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "masterdb", 1 },
                                                                  "Master (dB)",
                                                                  juce::NormalisableRange<float> (minimumDb, maximumDb, 0.1f, 1.0f),
                                                                  0.0f);
    // Only a borrowed pointer: addParameter hands the parameter to the processor, which owns it
    // and keeps it alive as long as itself.
    masterDb = parameter.get();
    addParameter (parameter.release());

    // Gain 1 matches the parameter's default of 0 dB.
    masterGain.jumpTo (1.0f);
}

MasterProcessor::~MasterProcessor() = default;

bool MasterProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo()
        && layouts.getMainInputChannelSet() == juce::AudioChannelSet::stereo();
}

float MasterProcessor::targetMasterGain() const noexcept
{
    const float dB = masterDb->get();
    // The bottom of the range means silence, not a very small gain. Elsewhere the usual law holds:
    // -6 dB gives 0.501.
    return dB <= minimumDb ? 0.0f : std::pow (10.0f, dB / 20.0f);
}

void MasterProcessor::setMasterDb (float dB)
{
    // NaN would pass through jlimit unchanged, so values that are not finite are dropped before
    // it.
    if (! std::isfinite (dB))
        return;

    *masterDb = juce::jlimit (minimumDb, maximumDb, dB);
    sendChangeMessage();
}

void MasterProcessor::setAutoEq (bool on)
{
    // exchange returns the former state, so listeners hear only of real changes. The audio side
    // picks the switch up at its next block and ramps towards it.
    if (autoEqEnabled.exchange (on) != on)
        sendChangeMessage();
}

void MasterProcessor::setPunch (bool on)
{
    if (punchEnabled.exchange (on) != on)
        sendChangeMessage();
}

//==============================================================================
void MasterProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // An unusable rate falls back to 48000, so that the filter design and the ramp lengths below
    // have a valid number to work with.
    const double fs = (sampleRate > 0.0 && std::isfinite (sampleRate)) ? sampleRate : 48000.0;
    const int scratchLength = std::max (minimumScratchLength, maximumExpectedSamplesPerBlock);

    // At 48000 Hz the ramps last 2400 samples for the master level, 480 for the equaliser, and 240
    // for the punch and its make-up.
    masterGain.setLength ((int) std::floor (0.05 * fs));
    autoEqMix.setLength ((int) std::floor (0.01 * fs));
    punchMix.setLength ((int) std::floor (0.005 * fs));
    punchMakeUpDb.setLength ((int) std::floor (0.005 * fs));

    const bool eqOn = autoEqEnabled.load();
    const bool punchOn = punchEnabled.load();
    // Playback starts at the settled values: jumping here avoids a fade from whatever the ramps
    // held before.
    masterGain.jumpTo (targetMasterGain());
    autoEqMix.jumpTo (eqOn ? 1.0f : 0.0f);
    punchMix.jumpTo (punchOn ? 1.0f : 0.0f);
    punchMakeUpDb.jumpTo (punchOn ? 1.0f : 0.0f);
    autoEqIdleReset = punchIdleReset = false;
    overloadFlag.store (false);

    for (int ch = 0; ch < 2; ++ch)
    {
        peakForMainWindow[ch].store (0.0f);
        peakForMixer[ch].store (0.0f);
    }

    // Every section stays below 0.45 x the rate: a section tuned above the Nyquist frequency (the 3 kHz one at
    // rates below 6.7 kHz) has unstable poles and would fill the chain with NaN.
    auto belowNyquist = [fs] (double hz) { return std::min (hz, 0.45 * fs); };

    // The last argument is a linear gain: about +1.5 dB, -1.5 dB, -1 dB and +2 dB from top to
    // bottom. At a rate of 8000 Hz the limit is 3600 Hz, so the high shelf moves down to it while
    // the 3 kHz section stays.
    const Coefficients::Ptr eq[4] = {
        Coefficients::makeLowShelf (fs, belowNyquist (110.0), 0.7f, 1.1885022f),
        Coefficients::makePeakFilter (fs, belowNyquist (450.0), 1.0f, 0.84139514f),
        Coefficients::makePeakFilter (fs, belowNyquist (3000.0), 1.2f, 0.8912509f),
        Coefficients::makeHighShelf (fs, belowNyquist (11000.0), 0.7f, 1.2589254f)
    };
    const auto sideHighPass = Coefficients::makeHighPass (fs, belowNyquist (130.0));
    const auto lowShelf = Coefficients::makeLowShelf (fs, belowNyquist (90.0), 0.7f, 1.4125376f);
    const auto peak = Coefficients::makePeakFilter (fs, belowNyquist (320.0), 1.2f, 0.7943282f);

    for (int ch = 0; ch < 2; ++ch)
    {
        // Both channels share the coefficient objects, while each filter keeps its own state.
        for (int k = 0; k < 4; ++k)
            autoEq[ch][k].coefficients = eq[k];

        punchSideHighPass[ch].coefficients = sideHighPass;
        punchLowShelf[ch].coefficients = lowShelf;
        punchPeak[ch].coefficients = peak;
    }

    // Must follow the new coefficients: reset also sizes each filter's state for their order.
    // Otherwise the first processed sample would do it, allocating on the audio thread.
    resetAllFilters();

    autoEqScratch.setSize (2, scratchLength, false, true, false);
    punchCopy.setSize (2, scratchLength, false, true, false);
    punchSide.setSize (2, scratchLength, false, true, false);

    punchCompressor.prepare ({ fs, (juce::uint32) scratchLength, 2 });
    // A side signal at -7 dB lies 14 dB over the threshold; the ratio leaves 14 / 3.5 = 4 dB of
    // that, so it settles at -17 dB.
    punchCompressor.setThreshold (-21.0f);
    punchCompressor.setRatio (3.5f);
    punchCompressor.setAttack (12.0f);
    punchCompressor.setRelease (140.0f);
    punchCompressor.reset();

    limiter.prepare (fs, scratchLength);

    currentSampleRate = fs;
    silentSamples = 0;
    sleeping = false;
    gainReductionDb.store (0.0f);
    // The look-ahead delays the output, and reporting it lets the host line this processor up with
    // others.
    setLatencySamples (limiter.getLookaheadSamples());
}

void MasterProcessor::releaseResources()
{
    limiter.reset();
    silentSamples = 0;
    sleeping = false;
    gainReductionDb.store (0.0f);
}

void MasterProcessor::resetAutoEqSections() noexcept
{
    for (auto& channel : autoEq)
        for (auto& section : channel)
            section.reset();
}

void MasterProcessor::resetPunchSections() noexcept
{
    for (int ch = 0; ch < 2; ++ch)
    {
        punchSideHighPass[ch].reset();
        punchLowShelf[ch].reset();
        punchPeak[ch].reset();
    }
}

void MasterProcessor::resetAllFilters() noexcept
{
    resetAutoEqSections();
    resetPunchSections();
}

//==============================================================================
void MasterProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Decaying filter tails end in denormal numbers, which many processors handle very slowly;
    // they are flushed to zero while this object lives.
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    if (numSamples <= 0 || numChannels <= 0)
        return;

    // Before a successful preparation the output is silent rather than unlimited.
    if (! limiter.isPrepared())
    {
        buffer.clear();
        return;
    }

    const bool eqOn = autoEqEnabled.load (std::memory_order_relaxed);
    const bool punchOn = punchEnabled.load (std::memory_order_relaxed);

    // 1. Input guard: a block holding NaN or infinity becomes silence and every stage starts afresh, so one bad
    //    block cannot leave the chain producing NaN.
    const int guardedChannels = std::min (2, numChannels);
    float inputPeak = 0.0f;
    bool nonFinite = false;

    for (int ch = 0; ch < guardedChannels; ++ch)
    {
        const float* data = buffer.getReadPointer (ch);
        double sum = 0.0;
        float peak = 0.0f;

        for (int i = 0; i < numSamples; ++i)
        {
            // One NaN or infinity makes the whole sum non-finite, so a single test after the loop
            // is enough. The peak cannot serve for this, because std::max keeps its first argument
            // when the second is NaN.
            sum += (double) data[i];
            peak = std::max (peak, std::abs (data[i]));
        }

        if (! std::isfinite (sum))
            nonFinite = true;

        inputPeak = std::max (inputPeak, peak);
    }

    bool resetByGuard = false;

    if (nonFinite)
    {
        buffer.clear();
        resetAllFilters();
        punchCompressor.reset();
        limiter.reset();
        resetByGuard = true;
        inputPeak = 0.0f;
    }
    else
    {
        // Scales the whole block, so its peak lands on the limit and the waveform keeps its shape.
        if (inputPeak > inputPeakLimit && ! buffer.hasBeenCleared())
            buffer.applyGain (inputPeakLimit / inputPeak);

        // 2. Ramp targets of this block.
        autoEqMix.setTarget (eqOn ? 1.0f : 0.0f);
        punchMix.setTarget (punchOn ? 1.0f : 0.0f);
        punchMakeUpDb.setTarget (punchOn ? 1.0f : 0.0f);
        // The targets are set before the gate below, so a switch or level changed during silence
        // starts a ramp and wakes the chain.
        masterGain.setTarget (targetMasterGain());
    }

    // 3. Silence gate: tails play out for a while, then the whole chain sleeps.
    const bool anyRamp = masterGain.isRunning() || autoEqMix.isRunning() || punchMix.isRunning()
                      || punchMakeUpDb.isRunning();

    if (! anyRamp && ! resetByGuard && inputPeak <= 1.0e-7f)
    {
        // At 48000 Hz the limit is 16800 samples. With blocks of 512 the 33rd silent block reaches
        // it and is the first one cleared here. Capping the count keeps it from overflowing during
        // a long silence.
        const int limit = std::max (2048, (int) std::floor (0.35 * currentSampleRate));
        silentSamples = std::min (limit, silentSamples + numSamples);

        if (silentSamples >= limit)
        {
            // The resets run once, on falling asleep. They drop what the filters, the compressor
            // and the limiter still hold, so no old tail sounds on waking.
            if (! sleeping)
            {
                resetAllFilters();
                punchCompressor.reset();
                limiter.reset();
                gainReductionDb.store (0.0f);
                sleeping = true;
            }

            buffer.clear();
            return;
        }
    }
    else
    {
        silentSamples = 0;
        sleeping = false;
    }

    // 4. Auto-EQ.
    if (! eqOn && ! autoEqMix.isRunning() && autoEqMix.getCurrent() == 0.0f)
    {
        if (! autoEqIdleReset)
        {
            // Cleared once on going idle, so the next fade-in does not start from the state of old
            // audio.
            resetAutoEqSections();
            autoEqIdleReset = true;
        }
    }
    else
    {
        autoEqIdleReset = false;
        processAutoEq (buffer);
    }

    // 5. Punch.
    if (! punchOn && ! punchMix.isRunning() && punchMix.getCurrent() == 0.0f)
    {
        if (! punchIdleReset)
        {
            resetPunchSections();
            // The compressor's envelope is cleared with the filters, or the next start would begin
            // with the gain reduction of old material.
            punchCompressor.reset();
            punchIdleReset = true;
        }
    }
    else
    {
        punchIdleReset = false;
        processPunch (buffer);
    }

    // 6, 7. Master level, then the punch make-up.
    applyMasterGain (buffer);
    // The make-up is a separate stage after the master level, and both come before the overload
    // test, which therefore sees their gain.
    applyMakeUp (buffer);

    // 8. Overload: the signal entering the limiter.
    if (! buffer.hasBeenCleared())
        for (int ch = 0; ch < guardedChannels; ++ch)
            if (buffer.getMagnitude (ch, 0, numSamples) > overloadLevel)
                overloadFlag.store (true, std::memory_order_relaxed);

    // 9, 10. Limiter and its reduction reading.
    limiter.process (buffer);
    // The floor keeps log10 away from zero. A limiter gain of 0.5 reads as -6.02 dB; the floor
    // itself would be -120 dB and is stored as -100.
    const float g = std::max (1.0e-6f, limiter.getGain());
    gainReductionDb.store (std::max (-100.0f, 20.0f * std::log10 (g)), std::memory_order_relaxed);

    // 11. Peak readings: slots only grow here; the meters reset them.
    for (int ch = 0; ch < guardedChannels; ++ch)
    {
        const float peak = buffer.hasBeenCleared() ? 0.0f : buffer.getMagnitude (ch, 0, numSamples);
        raiseTo (peakForMainWindow[ch], peak);
        raiseTo (peakForMixer[ch], peak);
    }
}

void MasterProcessor::processAutoEq (juce::AudioBuffer<float>& buffer) noexcept
{
    const int numSamples = buffer.getNumSamples();
    const int channels = std::min (2, buffer.getNumChannels());
    const int scratchLength = autoEqScratch.getNumSamples();

    // Filters a copy of the block and crossfades it with the dry signal. Filter and ramp state
    // carry over from one piece to the next, so the cut into pieces leaves no seam.
    for (int start = 0; start < numSamples; start += scratchLength)
    {
        const int length = std::min (scratchLength, numSamples - start);

        for (int ch = 0; ch < channels; ++ch)
        {
            float* s = autoEqScratch.getWritePointer (ch);

            if (buffer.hasBeenCleared())
                juce::FloatVectorOperations::clear (s, length);
            else
                juce::FloatVectorOperations::copy (s, buffer.getReadPointer (ch, start), length);

            // The four sections run in series on the same samples, each over the whole piece
            // before the next one starts.
            for (auto& section : autoEq[ch])
                for (int i = 0; i < length; ++i)
                    s[i] = section.processSample (s[i]);
        }

        const float* wet0 = autoEqScratch.getReadPointer (0);
        const float* wet1 = autoEqScratch.getReadPointer (1);
        float* out0 = buffer.getWritePointer (0, start);
        float* out1 = channels > 1 ? buffer.getWritePointer (1, start) : nullptr;

        for (int i = 0; i < length; ++i)
        {
            // The ramp advances once per frame, so both channels share one mix value: 0 leaves the
            // dry signal, 1 gives the filtered one.
            const float m = autoEqMix.next();
            out0[i] += (wet0[i] - out0[i]) * m;

            if (out1 != nullptr)
                out1[i] += (wet1[i] - out1[i]) * m;
        }
    }
}

void MasterProcessor::processPunch (juce::AudioBuffer<float>& buffer) noexcept
{
    const int numSamples = buffer.getNumSamples();
    const bool stereo = buffer.getNumChannels() >= 2;
    const int channels = stereo ? 2 : 1;
    // Decided once for the block. With the mix settled at 1 the stage works directly in the buffer
    // and needs no dry copy; a ramp that ends inside the block still finishes it by mixing.
    const bool fullyOn = ! punchMix.isRunning() && punchMix.getCurrent() == 1.0f;
    const int scratchLength = std::min (punchCopy.getNumSamples(), punchSide.getNumSamples());

    for (int start = 0; start < numSamples; start += scratchLength)
    {
        const int length = std::min (scratchLength, numSamples - start);
        float* target[2] = { nullptr, nullptr };

        for (int ch = 0; ch < channels; ++ch)
        {
            if (fullyOn)
            {
                target[ch] = buffer.getWritePointer (ch, start);
            }
            else
            {
                target[ch] = punchCopy.getWritePointer (ch);
                juce::FloatVectorOperations::copy (target[ch], buffer.getReadPointer (ch, start), length);
            }
        }

        // Side path: high-passed, compressed, then saturated and added back.
        float* side0 = punchSide.getWritePointer (0);
        float* side1 = punchSide.getWritePointer (1);

        for (int ch = 0; ch < channels; ++ch)
        {
            float* side = ch == 0 ? side0 : side1;
            // The side signal is taken before anything is written to target, which may be the
            // buffer itself; later it would already contain the processed sound.
            juce::FloatVectorOperations::copy (side, buffer.getReadPointer (ch, start), length);

            for (int i = 0; i < length; ++i)
                side[i] = punchSideHighPass[ch].processSample (side[i]);
        }

        // With one channel the second side lane gets the same signal, so the compressor's two
        // envelopes keep moving together.
        if (! stereo)
            juce::FloatVectorOperations::copy (side1, side0, length);

        for (int i = 0; i < length; ++i)
            side0[i] = punchCompressor.processSample (0, side0[i]);

        for (int i = 0; i < length; ++i)
            side1[i] = punchCompressor.processSample (1, side1[i]);

        for (int ch = 0; ch < channels; ++ch)
        {
            const float* side = ch == 0 ? side0 : side1;
            float* t = target[ch];

            for (int i = 0; i < length; ++i)
                t[i] += 0.45f * rationalTanh (juce::jlimit (-5.0f, 5.0f, 1.95f * side[i]));

            for (int i = 0; i < length; ++i)
                t[i] = punchLowShelf[ch].processSample (t[i]);

            for (int i = 0; i < length; ++i)
                t[i] = punchPeak[ch].processSample (t[i]);
        }

        if (fullyOn)
        {
            punchMix.skip (length);
            continue;
        }

        float* out0 = buffer.getWritePointer (0, start);
        float* out1 = stereo ? buffer.getWritePointer (1, start) : nullptr;

        for (int i = 0; i < length; ++i)
        {
            const float m = punchMix.next();
            // The buffer still holds the dry signal here, because target pointed into punchCopy.
            out0[i] += (target[0][i] - out0[i]) * m;

            if (out1 != nullptr)
                out1[i] += (target[1][i] - out1[i]) * m;
        }
    }
}

void MasterProcessor::applyMasterGain (juce::AudioBuffer<float>& buffer) noexcept
{
    // A settled gain is applied to the whole buffer at once; only a running ramp needs the loop
    // over single samples.
    if (! masterGain.isRunning())
    {
        buffer.applyGain (masterGain.getCurrent());
        return;
    }

    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    float* const* data = buffer.getArrayOfWritePointers();

    for (int i = 0; i < numSamples; ++i)
    {
        // One step per frame, not per channel; stepping inside the inner loop would shorten the
        // ramp and give the channels different gains.
        const float g = masterGain.next();

        for (int ch = 0; ch < numChannels; ++ch)
            data[ch][i] *= g;
    }
}

void MasterProcessor::applyMakeUp (juce::AudioBuffer<float>& buffer) noexcept
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    int i = 0;

    if (punchMakeUpDb.isRunning())
    {
        float* const* data = buffer.getArrayOfWritePointers();

        for (; i < numSamples && punchMakeUpDb.isRunning(); ++i)
        {
            // The ramp runs in decibels and is converted at each sample: halfway from 0 to 1 dB
            // the gain is 1.059, at the end 1.122.
            const float g = decibelsToGainOrZero (punchMakeUpDb.next());

            for (int ch = 0; ch < numChannels; ++ch)
                data[ch][i] *= g;
        }
    }

    const float g = decibelsToGainOrZero (punchMakeUpDb.getCurrent());

    // Covers what is left after a ramp that ended inside the block, or the whole block when none
    // ran. At 0 dB the gain is exactly 1 and nothing is touched.
    if (i < numSamples && g != 1.0f)
        for (int ch = 0; ch < numChannels; ++ch)
            buffer.applyGain (ch, i, numSamples - i, g);
}
