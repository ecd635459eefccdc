// Each layer's effect chain and its place in the mix: compressor → low and high cut → three-band EQ → Nord effect
// unit → rotary speaker → delay → automatic EQ → inserts → fader, meters, mix and reverb send. A layer silent for
// about 0.6 s takes the idle path, which only keeps the effects' clocks and tails moving.

#include "engine/state/VedizurProcessor.h"

#include <cmath>

namespace
{
    using belvarion::engine::LayerChain;
    using belvarion::engine::LinearRamp;

    // Leaves the ramp alone while the target stays the same, so callers can pass the knob's value
    // every block without disturbing a ramp already on its way.
    void retarget (LinearRamp& ramp, float target) noexcept
    {
        if (! juce::approximatelyEqual (target, ramp.getTargetValue()))
            ramp.setTargetValue (target);
    }

    // Lock-free maximum. A failed compare_exchange_weak reloads current, so the loop ends either
    // when the value is stored or when another thread has already stored one at least as large.
    void raiseTo (std::atomic<float>& hold, float value) noexcept
    {
        float current = hold.load (std::memory_order_relaxed);

        while (value > current && ! hold.compare_exchange_weak (current, value, std::memory_order_relaxed))
        {
        }
    }

    /** dest[c] += src[c] × gain, constant when the gain hardly moves (nothing at or below 0.000001), else ramped. */
    void mixInto (juce::AudioBuffer<float>& dest, int destChannel, const juce::AudioBuffer<float>& src, int srcChannel,
                  int n, float g0, float g1, bool alwaysRamp = false) noexcept
    {
        // The ramped branch hands over a raw pointer and so cannot see the source's cleared flag.
        // Testing it here skips silent sources on both branches.
        if (src.hasBeenCleared())
            return;

        // The constant branch uses g1, the gain the next block starts from, so a skipped ramp
        // leaves a step below 0.0001. With g0 = 0.5 and g1 = 0.50005 the whole block is added at
        // 0.50005.
        if (! alwaysRamp && std::abs (g1 - g0) < 0.0001f)
        {
            if (g1 > 0.000001f)
                dest.addFrom (destChannel, 0, src, srcChannel, 0, n, g1);
        }
        else
        {
            dest.addFromWithRamp (destChannel, 0, src.getReadPointer (srcChannel), n, g0, g1);
        }
    }

    // The meter falls by 6 % per call, so its speed in seconds depends on the block size. From 1.0
    // it takes 112 calls to drop below 0.001, where it snaps to zero instead of creeping on.
    float decayedMeter (float meter) noexcept
    {
        const float m = meter * 0.94f;
        return m < 0.001f ? 0.0f : m;
    }

    /** Where the echo line is read: 0.38 s (at most the line's length less one) behind the write position. */
    int delayReadPosition (int write, int length, double rate) noexcept
    {
        // The offset is at most length - 1, so one wrap is enough and the result stays inside the
        // line. With write = 100, an offset of 18240 and length 20000, read is -18140 and wraps to
        // 1860.
        const int read = write - std::min ((int) std::floor (0.38 * rate), length - 1);
        return read < 0 ? read + length : read;
    }

    // Feedback echo on both channels in place, with one mix value per sample frame shared by left
    // and right. The caller runs it while either the knob or the mix ramp is above 0.001.
    void runDelay (LayerChain& chain, juce::AudioBuffer<float>& buffer, int n, double rate, float target) noexcept
    {
        const int length = chain.delayBuffer.getNumSamples();

        // With fewer than two samples the read position could not stay behind the write position.
        if (length < 2)
            return;

        int write = chain.delayWritePos;
        int read = delayReadPosition (write, length, rate);

        float* line[2] { chain.delayBuffer.getWritePointer (0), chain.delayBuffer.getWritePointer (1) };
        float* x[2] { buffer.getWritePointer (0), buffer.getWritePointer (1) };

        for (int k = 0; k < n; ++k)
        {
            const float mix = chain.delayMixRamp.getNextValue();

            for (int c = 0; c < 2; ++c)
            {
                // The order matters: the line must take x before the echo is added to it, or the
                // mix amount would enter the feedback. An impulse of 1.0 comes back as mix × 1,
                // then mix × 0.32, then mix × 0.1024.
                const float y = line[c][read];
                line[c][write] = x[c][k] + 0.32f * y;
                x[c][k] += mix * y;
            }

            if (++read == length)
                read = 0;

            if (++write == length)
                write = 0;
        }

        // The position carries over to the next block, and the quiet count restarts so that the
        // idle path measures silence only from the layer's last processed block.
        chain.delayWritePos = write;
        chain.delayActive = true;
        chain.delayIdleSamples = 0;

        // Both the knob and the ramp must be down, since the ramp may still be fading when the
        // knob already reads zero. Emptying the line keeps old echoes from returning when the knob
        // is raised again.
        if (target <= 0.001f && chain.delayMixRamp.getCurrentValue() <= 0.001f)
        {
            chain.delayBuffer.clear();
            chain.delayWritePos = 0;
            chain.delayActive = false;
        }
    }

    /** The echoes alone (the layer's input counts as silence); returns the largest |y| read. */
    float runDelayTail (LayerChain& chain, juce::AudioBuffer<float>& buffer, int n, double rate) noexcept
    {
        const int length = chain.delayBuffer.getNumSamples();

        if (length < 2)
            return 0.0f;

        int write = chain.delayWritePos;
        int read = delayReadPosition (write, length, rate);

        float* line[2] { chain.delayBuffer.getWritePointer (0), chain.delayBuffer.getWritePointer (1) };
        float* out[2] { buffer.getWritePointer (0), buffer.getWritePointer (1) };
        float largest = 0.0f;

        for (int k = 0; k < n; ++k)
        {
            const float mix = chain.delayMixRamp.getNextValue();

            for (int c = 0; c < 2; ++c)
            {
                const float y = line[c][read];
                // This assigns instead of adding, so whatever the buffer held is replaced by the
                // echoes.
                out[c][k] = mix * y;
                line[c][write] = 0.32f * y;
                // Taken before the mix is applied, so a low mix setting does not make a line that
                // still holds echoes look empty.
                largest = std::max (largest, std::abs (y));
            }

            if (++read == length)
                read = 0;

            if (++write == length)
                write = 0;
        }

        chain.delayWritePos = write;
        return largest;
    }

    // Leaves the line silent and marked inactive, which makes the idle path skip the tail and lets
    // the mix ramp jump straight to the knob.
    void releaseDelayLine (LayerChain& chain) noexcept
    {
        chain.delayBuffer.clear();
        chain.delayWritePos = 0;
        chain.delayActive = false;
        chain.delayIdleSamples = 0;
    }
}

// Gives the gain the fader should move towards, not the gain in use: runLayerChains limits how
// fast postFaderGain follows it. Zero stands for off, muted, or not soloed while another layer is.
float VedizurProcessor::computeLayerPostFaderTargetGainRT (int layer, bool anySolo, float globalGain) const noexcept
{
    if (layer < 0 || layer >= numLayers)
        return 0.0f;

    // Layers in the session's mask follow the anchor's on, mute and solo switches instead of their
    // own, and each also needs its own section switched on.
    if (nordSessionActive.load (std::memory_order_acquire)
        && (nordSessionLayerMask.load (std::memory_order_relaxed) & (1u << layer)) != 0)
    {
        const int anchor = juce::jlimit (0, numLayers - 1, nordSessionAnchorLayer.load (std::memory_order_relaxed));
        const auto& A = layers[(size_t) anchor];

        if (! A.on->get() || A.mute->get() || (anySolo && ! A.solo->get())
            || ! nordSectionOn[(size_t) layer].load (std::memory_order_relaxed))
            return 0.0f;

        // The anchor's volume knob already scales the whole group in the product below, so its own
        // level comes from nordOwnLevel; using the knob here too would count it twice. For another
        // layer, global gain 1.0, anchor volume 0.8 and its own volume 0.5 give 0.4.
        const float own = layer == anchor ? nordOwnLevel[(size_t) anchor].load (std::memory_order_relaxed)
                                          : layers[(size_t) layer].vol->get();
        return globalGain * A.vol->get() * own;
    }

    const auto& L = layers[(size_t) layer];

    if (! L.on->get() || L.mute->get() || (anySolo && ! L.solo->get()))
        return 0.0f;

    return globalGain * L.vol->get();
}

// Expects renderVoices to have filled layerBuffer and layerSounding for this block. Each layer's
// buffer is processed in place and then added to output and reverbBus, neither of which is cleared
// here.
void VedizurProcessor::runLayerChains (juce::AudioBuffer<float>& output, int n, bool anySolo) noexcept
{
    const double rate = engineSampleRate;
    const float globalGain = gain->get();
    // At 48 kHz with 512 samples, maxStep is 512 / 960 = 0.533 and idleLimit is 28800 / 512
    // rounded down to 56 blocks. The lower bounds of 1 keep a zero rate or an empty block from
    // dividing by zero.
    const float maxStep = (float) n / (float) std::max (1.0, 0.02 * rate);
    const int idleLimit = (int) std::floor (0.6 * rate / (double) std::max (n, 1));
    const int outChannels = std::min (2, output.getNumChannels());

    for (int l = 0; l < numLayers; ++l)
    {
        // A held layer is silent: its chain and inserts may be changing on the message thread.
        if ((chainHeldThisBlock & (1u << l)) != 0)
            continue;

        const auto i = (size_t) l;
        auto& chain = layerChains[i];
        auto& L = layers[i];
        auto& buffer = layerBuffer[i];
        auto* unit = nordEffectUnits[i].get();

        const bool organLayer = solmeaOrgan[i].load (std::memory_order_relaxed);
        const bool nordOrgan = nordOrganLayer[i].load (std::memory_order_relaxed);
        // A SoundFont takes precedence over a Nord engine here just as in renderVoices' choice of
        // source; the two must agree, or a layer would get the wrong trims and send rule.
        const bool nordEngine = nordActive[i].load (std::memory_order_relaxed) && ! soundFont[i].load (std::memory_order_relaxed);
        const int family = organFamily[i];
        // Nord organ layers are left out because they get their rotary from the effect unit in
        // step 4; running both would apply the effect twice.
        const bool rotaryEnabled = organLike[i] && ! nordOrgan && (! organLayer || family == 1 || family == 2);
        const int rotaryChoice = L.rotMode->getIndex();

        // Send: "rvbon" fades every send over 30 ms; on a Nord engine layer it adds to the send instead.
        retarget (chain.sendRamp, L.rvb->get());
        // The ramp is read before and after skipping the block, and mixInto later draws a straight
        // line between the two values.
        float sendStart = chain.sendRamp.getCurrentValue();
        chain.sendRamp.skip (n);
        float sendEnd = chain.sendRamp.getCurrentValue();

        if (nordEngine)
        {
            sendStart += reverbEnableGainStart;
            sendEnd += reverbEnableGainEnd;
        }
        else
        {
            sendStart *= reverbEnableGainStart;
            sendEnd *= reverbEnableGainEnd;
        }

        // Fader: at most 1.0 per 20 ms, linearly.
        const float target = computeLayerPostFaderTargetGainRT (l, anySolo, globalGain);
        // From 0.2 towards 1.0 with maxStep 0.533, this block ends at 0.733 and the next at 1.0.
        // The end value is stored before the path is chosen, so the fader also keeps moving while
        // the layer is idle.
        const float gainStart = chain.postFaderGain;
        const float gainEnd = gainStart + juce::jlimit (-maxStep, maxStep, target - gainStart);
        chain.postFaderGain = gainEnd;

        // Same test and slots as in processLayerInserts: layer 0 owns slots 2 to 5, layer 1 slots
        // 6 to 9. A running insert keeps the layer on the full path, because it can sound without
        // input and the idle path does not call it.
        bool readyInsert = false;

        for (int s = 4 * l + 2; s <= 4 * l + 5; ++s)
            readyInsert = readyInsert || (insertPlugins[(size_t) s] != nullptr
                                          && insertPrepared[(size_t) s].load (std::memory_order_relaxed)
                                          && ! insertBypass[(size_t) s].load (std::memory_order_relaxed));

        // The counter is compared before it is raised: with a limit of 56, silent blocks 1 to 56
        // still take the full path and the 57th may go idle. Any sounding block starts the count
        // again.
        bool fullPath = layerSounding[i];

        if (fullPath)
            chain.idleBlocks = 0;
        else
            fullPath = chain.idleBlocks++ < idleLimit || (unit != nullptr && unit->isActive()) || readyInsert;

        const auto configureAmpEq = [&]
        {
            if (unit == nullptr)
                return;

            // A program effect of type 8 or above forces the mid band to 0 whatever the knob says.
            // A morphed mid frequency replaces the knob's and is held to 200 to 8000 Hz.
            const float mid = unit->isProgramEffectOn() && unit->programEffectType() >= 8 ? 0.0f : L.nAmpMid->get();
            const float midHz = unit->hasAmpMidFreqMorph() ? juce::jlimit (200.0f, 8000.0f, unit->morphedAmpMidHz())
                                                           : L.nAmpMidHz->get();
            unit->setHostAmpEq (L.nAmpEqOn->get(), L.nAmpBass->get(), mid, L.nAmpTreble->get(), midHz);
        };

        // Rises at once to a new peak and otherwise falls at decayedMeter's pace.
        const auto updateMeter = [&] (float peak)
        {
            const float meter = std::max (decayedMeter (layerMeter[i].value.load (std::memory_order_relaxed)), peak);
            layerMeter[i].value.exchange (meter);
        };

        // Peaks are taken before the fader is applied to the samples, so the gain is multiplied in
        // here. Left and right feed separate holds, while the returned value is the larger of the
        // two.
        const auto measure = [&] (float gainForPeak)
        {
            float peak = 0.0f;
            std::atomic<float>* holds[2] { &peakHoldLeft[i].value, &peakHoldRight[i].value };

            for (int c = 0; c < 2; ++c)
            {
                const float channelPeak = buffer.getMagnitude (c, 0, n) * gainForPeak;
                raiseTo (*holds[c], channelPeak);
                peak = std::max (peak, channelPeak);
            }

            // Exactly 1.0 is not a clip. The flags are only set here, so a later quiet block does
            // not take a clip back.
            if (peak > 1.0f)
            {
                layerClipForConsole[i].value.store (true);
                layerClipForDiagnostics[i].value.store (true);
            }

            return peak;
        };

        // The send is post-fader: its gain is the send times the fader at both ends of the block.
        const auto mixAndSend = [&] (bool alwaysRamp, bool withOrganSend)
        {
            for (int c = 0; c < outChannels; ++c)
                mixInto (output, c, buffer, c, n, gainStart, gainEnd, alwaysRamp);

            // Testing the larger end lets a send that fades from 0.2 to 0 in this block finish its
            // ramp instead of being cut off.
            if (std::max (sendStart, sendEnd) > 0.0005f && reverbBusReady)
                for (int c = 0; c < 2; ++c)
                    mixInto (reverbBus, c, buffer, c, n, sendStart * gainStart, sendEnd * gainEnd, alwaysRamp);

            // The organ's own send buffer follows the fader but not the layer's send knob.
            if (withOrganSend && organLayer && reverbBusReady)
                for (int c = 0; c < 2; ++c)
                    mixInto (reverbBus, c, organSendBuffer[i], c, n, gainStart, gainEnd, alwaysRamp);
        };

        if (! fullPath)
        {
            // Idle path: clocks, ramps and tails only.
            layerMeter[i].value.exchange (decayedMeter (layerMeter[i].value.load (std::memory_order_relaxed)));

            // Moved on even in silence so that the rotor does not resume from a stale position
            // when the layer sounds again.
            if (rotaryEnabled)
                chain.rotary.advanceSilently (n, rotaryChoice);

            chain.threeBandEq.advanceSilently (n, L.eqLow->get(), L.eqMid->get(), L.eqHigh->get());

            if (unit != nullptr)
            {
                configureAmpEq();
                unit->advanceSilently (n);
            }

            const float dly = L.dly->get();
            retarget (chain.delayMixRamp, dly);

            // With no echo in the line a jump in the mix cannot be heard, so the ramp goes
            // straight to the knob. An active line is released only once the knob and the ramp are
            // both down.
            if (! chain.delayActive)
                chain.delayMixRamp.setCurrentAndTargetValue (dly);
            else if (dly <= 0.001f && chain.delayMixRamp.getCurrentValue() <= 0.001f)
                releaseDelayLine (chain);

            const float comp = L.comp->get();
            // No signal passes the compressor here, so its amount jumps to the knob, and the
            // make-up gain is set to match. The first block back then starts at the right gain
            // instead of gliding from an old one.
            chain.compAmountRamp.setCurrentAndTargetValue (comp);

            if (comp > 0.001f)
            {
                chain.compressorMakeup = std::pow (10.0f, 7.0f * comp / 20.0f);
            }
            else if (chain.compressorEngaged)
            {
                chain.compressor.reset();
                chain.compressorEngaged = false;
                chain.compressorMakeup = 1.0f;
            }

            if (chain.delayActive)
            {
                // This overwrites the layer buffer, which holds no sound on this path, and keeps
                // the mix ramp moving.
                const float largest = runDelayTail (chain, buffer, n, rate);

                // One quiet block may be just a gap between echoes. The line is released only
                // after about its whole length has been read below 0.00001; until then quiet
                // blocks are neither mixed nor measured.
                if (largest < 0.00001f)
                {
                    const int length = chain.delayBuffer.getNumSamples();
                    chain.delayIdleSamples = std::min (chain.delayIdleSamples + n, length);

                    if (chain.delayIdleSamples >= length - 1)
                        releaseDelayLine (chain);
                }
                else
                {
                    chain.delayIdleSamples = 0;

                    // Of the later effects only the automatic EQ colours the tail. It must run
                    // before the measuring and mixing below.
                    if (L.aeq->get())
                        chain.layerEq.process (buffer, n);

                    const float peak = measure (std::max (gainStart, gainEnd));
                    mixAndSend (true, false);
                    updateMeter (peak);
                }
            }

            continue;
        }

        // 1. Compressor with make-up gain.
        retarget (chain.compAmountRamp, L.comp->get());
        // The amount is taken once per block, at the ramp's end, so threshold and ratio are
        // constant within a block and only the make-up gain is ramped.
        chain.compAmountRamp.skip (n);
        const float c = chain.compAmountRamp.getCurrentValue();
        // Up to 7 dB: an amount of 0.5 gives 3.5 dB, a factor of about 1.496.
        const float makeUp = std::pow (10.0f, 7.0f * c / 20.0f);

        if (c > 0.001f)
        {
            // An amount of 0.5 sets the threshold to -18 and the ratio to 4.5; full amount gives
            // -30 and 8.
            chain.compressor.setThreshold (-6.0f - 24.0f * c);
            chain.compressor.setRatio (1.0f + 7.0f * c);

            for (int ch = 0; ch < 2; ++ch)
            {
                auto* x = buffer.getWritePointer (ch);

                for (int k = 0; k < n; ++k)
                    x[k] = chain.compressor.processSample (ch, x[k]);
            }

            // Ramping from the last block's make-up gain avoids a step while the knob moves.
            buffer.applyGainRamp (0, n, chain.compressorMakeup, makeUp);
            chain.compressorMakeup = makeUp;
            chain.compressorEngaged = true;
        }
        else if (chain.compressorEngaged)
        {
            // The first block after switching off glides the make-up gain back to 1.0. The reset
            // then keeps the old envelope from acting when the compressor is engaged again.
            buffer.applyGainRamp (0, n, chain.compressorMakeup, 1.0f);
            chain.compressor.reset();
            chain.compressorEngaged = false;
        }

        if (c <= 0.001f)
            chain.compressorMakeup = 1.0f;

        // 2. Low cut (20 Hz … 800 Hz) and high cut (18 kHz … 800 Hz), first order.
        const float lcut = L.lcut->get();
        const float hcut = L.hcut->get();

        // With both filters off their memories are zeroed, so turning a knob up later does not
        // start from a stale level.
        if (lcut <= 0.001f && hcut <= 0.001f)
        {
            chain.lowCutState = {};
            chain.highCutState = {};
        }
        else
        {
            const double twoPi = juce::MathConstants<double>::twoPi;
            // One-pole coefficient 1 - exp(-2πf / rate), with the knob moving f exponentially. At
            // 0.5 the low cut sits at 20 × √40 ≈ 126 Hz and the high cut at 18000 / √22.5 ≈ 3795
            // Hz.
            const float aLow = (float) (1.0 - std::exp (-twoPi * 20.0 * std::pow (40.0, (double) lcut) / rate));
            const float aHigh = (float) (1.0 - std::exp (-twoPi * 18000.0 / std::pow (22.5, (double) hcut) / rate));
            const bool lowOn = lcut > 0.001f, highOn = hcut > 0.001f;

            for (int ch = 0; ch < 2; ++ch)
            {
                auto* x = buffer.getWritePointer (ch);
                float low = chain.lowCutState[(size_t) ch];
                float high = chain.highCutState[(size_t) ch];

                for (int k = 0; k < n; ++k)
                {
                    float v = x[k];

                    // The low cut subtracts a smoothed copy of the signal, while the high cut
                    // below outputs the smoothed copy itself. The high cut works on what the low
                    // cut left.
                    if (lowOn)
                    {
                        low += aLow * (v - low);
                        v -= low;
                    }

                    if (highOn)
                    {
                        high += aHigh * (v - high);
                        v = high;
                    }

                    x[k] = v;
                }

                chain.lowCutState[(size_t) ch] = low;
                chain.highCutState[(size_t) ch] = high;
            }
        }

        // 3. Three-band EQ.
        chain.threeBandEq.process (buffer, n, L.eqLow->get(), L.eqMid->get(), L.eqHigh->get());

        // 4. Nord effect unit.
        if (unit != nullptr)
        {
            configureAmpEq();

            belvarion::engine::NordLayerLevel level;
            float inputTrim = 1.0f, outputTrim = 1.0f;
            bool levelOn = false;
            float levelGain = 1.0f;

            if (nordEngine && nordStage != nullptr)
                level = nordStage->layerLevel (l);

            // Without an instance the trims stay at 1.0 and the level stays off.
            if (nordEngine && level.hasInstance)
            {
                inputTrim = level.synth ? 0.25f : 1.14f;
                outputTrim = level.synth ? 3.25f : 2.5f;
                levelOn = level.levelOn;
                levelGain = level.levelGain;
            }
            else if (nordOrgan)
            {
                inputTrim = 1.6f;
                outputTrim = 1.3f;
                const uint64_t word = nordOrganLevelWord[i].load (std::memory_order_relaxed);

                // A non-zero upper half marks the word as holding a level. The lowest byte is the
                // unsigned base and the next three are signed offsets for wheel, aftertouch and
                // pedal: base 100 with wheel offset -40 and the wheel at 0.5 gives 80.
                if ((word >> 32) != 0)
                {
                    const auto m = unit->getMorphState();
                    const float wheel = juce::jlimit (0.0f, 1.0f, m.wheel);
                    const float aftertouch = juce::jlimit (0.0f, 1.0f, m.aftertouch);
                    const float pedal = juce::jlimit (0.0f, 1.0f, m.controlPedal);
                    const float value = (float) (word & 0xFF)
                                      + wheel * (float) (int8_t) ((word >> 8) & 0xFF)
                                      + aftertouch * (float) (int8_t) ((word >> 16) & 0xFF)
                                      + pedal * (float) (int8_t) ((word >> 24) & 0xFF);
                    levelOn = true;
                    levelGain = nordStage != nullptr ? nordStage->levelToLinearGain (juce::jlimit (0.0f, 127.0f, value)) : 1.0f;
                }
            }

            unit->setTrims (inputTrim, outputTrim);
            // The last argument is true only in the block where the level goes from off to on.
            // isLevelOn must therefore be read before setLevel takes effect.
            unit->setLevel (levelOn, levelGain, levelOn && ! unit->isLevelOn());
            unit->setLevelBeforeRotary (nordSessionLevelBeforeRotary.load (std::memory_order_relaxed));

            const float rotAmt = L.rotAmt->get();

            if (nordOrgan)
            {
                const int speed = rotaryChoice == 0 ? 64 : (rotaryChoice == 2 ? 127 : 0);
                unit->setRotary (true, rotAmt > 0.001f, speed, nordOrganRotaryDrive[i].load (std::memory_order_relaxed),
                                 rotAmt > 0.925f, nordOrganStopPreset[i].load (std::memory_order_relaxed), false);
            }
            else if (nordEngine && unit->isProgramEffectOn() && unit->programEffectType() == 7)
            {
                // One load keeps the packed fields consistent with each other. 0x130A40, for
                // example, unpacks to 64 and 10 from the two low bytes, 3 from bits 16 to 19, and
                // a set bit 20.
                const auto word = nordSessionRotary.load (std::memory_order_relaxed);
                unit->setRotary (true, true, (int) (word & 0xFF), (int) ((word >> 8) & 0xFF), ((word >> 20) & 1u) != 0,
                                 (int) ((word >> 16) & 0xF), true);
            }
            else
            {
                // Switched off explicitly, since the unit would otherwise keep the settings of an
                // earlier block.
                unit->setRotary (false, false, 0, 0, false, 0, false);
            }

            double beat = 0.0, beatsPerSample = 0.0;

            if (nordStage != nullptr)
                nordStage->effectClock (l, beat, beatsPerSample);

            // Trims, level, rotary and clock must all be set before process, which works on this
            // block with them. Without a stage the clock stands at zero.
            unit->setMasterClock (beat, beatsPerSample);
            unit->process (buffer, n);

            // Applies only to the layers that were given the special trims above.
            if (((nordEngine && level.hasInstance) || nordOrgan) && ! buffer.hasBeenCleared())
                buffer.applyGain (0, n, 0.622f);
        }

        // 5. Rotary speaker.
        if (rotaryEnabled)
            chain.rotary.process (buffer, n, L.rotAmt->get(), rotaryChoice);

        // 6. Delay: one echo every 380 ms, each 0.32 of the one before.
        const float dly = L.dly->get();
        retarget (chain.delayMixRamp, dly);

        // Keeps running while the ramp is above the threshold, so turning the knob to zero fades
        // the echoes out instead of cutting them.
        if (dly > 0.001f || chain.delayMixRamp.getCurrentValue() > 0.001f)
            runDelay (chain, buffer, n, rate, dly);

        // 7–8.
        if (L.aeq->get())
            chain.layerEq.process (buffer, n);

        // Inserts run before the fader, so fader and mute moves change what leaves them and not
        // what they are fed.
        processLayerInserts (l, buffer, n);

        // 9. Fader, meters, mix and send.
        float peak = 0.0f;

        // Checking both ends lets the last fading block out after a mute. A fully muted layer
        // skips only the mixing; its effects above have still run and stay current.
        if (gainStart != 0.0f || gainEnd != 0.0f)
        {
            peak = measure (gainEnd);
            mixAndSend (false, true);
        }

        // Called with a peak of 0 for a muted layer too, so that its meter falls instead of
        // freezing.
        updateMeter (peak);
    }

    // A Nord program session lowers the whole layer mix (not the reverb sends).
    if (nordSessionActive.load (std::memory_order_acquire) && ! output.hasBeenCleared())
        for (int c = 0; c < outChannels; ++c)
            output.applyGain (c, 0, n, 0.6f);
}
