/*
 * Adapts the engine's effect interface to a single `nord::NordStageModFx` held by value, mostly by
 * passing calls on. Trims, level and clock are written straight into the model's fields, with
 * level and clock rate cleaned of unusable values on the way. Questions about the amp stage and
 * activity first adopt any newly published configuration, so an answer given before `process`
 * already reflects it. The level switch and the morph state are read without that step.
 */
#pragma once

#include "engine/realtime/LayerSources.h"
#include "nord/fx/NordStageModFx.h"

namespace belvarion::engine
{

/** The layer chain's Nord effect unit: the engine's view of a `nord::NordStageModFx`. The engine builds one per
    layer with itself. Threads as the interface says; the model adopts a newly published configuration on the
    rendering thread, here also before the chain first asks about the amp stage in a block. */
class NordStageModFxUnit final : public NordEffectUnit
{
public:
    NordStageModFxUnit() = default;

    void prepare (double sampleRate) override { fx.prepare (sampleRate); }
    void reset() noexcept override { fx.reset(); }

    void setTargetsFromFxState (const nord::NordLayerFxState& state, int tempo, bool applyProgramEq) override
    {
        fx.setTargetsFromFxState (state, tempo, applyProgramEq);
    }

    void clearTargets() override { fx.clearTargets(); }

    void setMorphWheel (int value) noexcept override { fx.setMorphWheel (value); }
    void setMorphAftertouch (int value) noexcept override { fx.setMorphAftertouch (value); }
    void setMorphControlPedal (int value) noexcept override { fx.setMorphControlPedal (value); }

    void setMorphState (const NordMorphState& s) noexcept override
    {
        // The engine and the model each have their own morph structure, so the values are copied
        // field by field; the engine's `controlPedal` is the model's `pedal`.
        nord::NordMorphState m;
        m.wheel = s.wheel;
        m.aftertouch = s.aftertouch;
        m.pedal = s.controlPedal;
        fx.setMorphState (m);
    }

    NordMorphState getMorphState() const noexcept override
    {
        const auto m = fx.getMorphState();
        return { m.wheel, m.aftertouch, m.pedal };
    }

    // Although const, this query and the ones that use `adopted()` can change the model, so they
    // belong on the rendering thread.
    bool hasAmpMidFreqMorph() const noexcept override { return adopted().hasAmpMidFreqMorph(); }
    float morphedAmpMidHz() const noexcept override { return adopted().ampMidHz; }
    bool isProgramEffectOn() const noexcept override { return adopted().ampActive; }
    int programEffectType() const noexcept override { return adopted().ampType; }

    void setHostAmpEq (bool on, float bassDb, float midDb, float trebleDb, float midHz) noexcept override
    {
        fx.setHostAmpEq (on, bassDb, midDb, trebleDb, midHz);
    }

    void setTrims (float inputTrim, float outputTrim) noexcept override
    {
        fx.inputGain = inputTrim;
        fx.outputGain = outputTrim;
    }

    bool isLevelOn() const noexcept override { return fx.levelOn; }

    void setLevel (bool on, float gain, bool jumpSmoother) noexcept override
    {
        fx.levelOn = on;
        // A gain that is negative, infinite or not a number becomes 0, which keeps such values out
        // of the level smoother.
        fx.levelTarget = std::isfinite (gain) ? std::max (0.0f, gain) : 0.0f;

        // Setting the current value to the target leaves no distance to glide over.
        if (jumpSmoother)
            fx.levelCurrent = fx.levelTarget;
    }

    void setLevelBeforeRotary (bool levelFirst) noexcept override { fx.levelBeforeReverb = levelFirst; }

    void setRotary (bool on, bool engaged, int speed, int drive, bool closeMic, int stopPreset,
                    bool programRotary) noexcept override
    {
        fx.setRotary (on, engaged, speed, drive, closeMic, stopPreset, programRotary);
    }

    void setMasterClock (double beatAtBlockStart, double beatsPerSample) noexcept override
    {
        // Beats go in unscaled, and the position may be negative after a restart. A rate that is
        // not positive and finite becomes 0.
        fx.clockPosition = beatAtBlockStart;
        fx.clockTicksPerSample = beatsPerSample > 0.0 && std::isfinite (beatsPerSample) ? beatsPerSample : 0.0;
    }

    void process (juce::AudioBuffer<float>& buffer, int numSamples) noexcept override { fx.process (buffer, numSamples); }
    void advanceSilently (int numSamples) noexcept override { fx.advanceSilently (numSamples); }
    bool isActive() const noexcept override { return adopted().isActive(); }

    nord::NordStageModFx& model() noexcept { return fx; }

private:
    /** The model with any newly published configuration taken (rendering thread). */
    const nord::NordStageModFx& adopted() const noexcept
    {
        fx.adoptPublishedConfiguration();
        return fx;
    }

    // Mutable so that the const queries can adopt a configuration before they answer.
    mutable nord::NordStageModFx fx;
};

} // namespace belvarion::engine
