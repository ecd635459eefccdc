// The tone a layer takes when content arrives: the factory shape, the timbre's sidecar defaults, and the tone the
// player last used with that content on that layer. Every write here is the engine's own, so MIDI learn ignores
// it (programmaticChangeDepth is raised for the duration).

#include "engine/content/TimbreZone.h"
#include "engine/content/ProgrammaticChange.h"
#include "engine/state/VedizurProcessor.h"

namespace
{
    using belvarion::engine::ProgrammaticChange;

    // The organ's catalogue parameter "organ.rotary.mode": 0 stop, 1 slow, 2 fast, 3 brake.
    constexpr int organRotaryModeId = 44;

    // The rotary choice's items are "Slow", "Stop", "Fast"; the organ's own modes are stop, slow, fast, brake.
    int rotaryChoiceForOrganMode (int mode) { return mode == 1 ? 0 : mode == 2 ? 2 : 1; }
}

void VedizurProcessor::applySidecarToneDefaults (int layer, const SidecarToneDefaults& d)
{
    if (layer < 0 || layer >= numLayers)
        return;

    const ProgrammaticChange change (programmaticChangeDepth);
    auto& L = layers[(size_t) layer];

    const auto setFloat = [] (juce::AudioParameterFloat* p, float v)
    {
        if (p != nullptr && SidecarToneDefaults::isSet (v))
            *p = v;
    };

    const auto setBool = [] (juce::AudioParameterBool* p, int32_t v)
    {
        if (p != nullptr && SidecarToneDefaults::isSet (v))
            *p = v != 0;
    };

    const auto setChoice = [] (juce::AudioParameterChoice* p, int32_t v)
    {
        if (p != nullptr && SidecarToneDefaults::isSet (v))
            *p = juce::jlimit (0, p->choices.size() - 1, (int) v);
    };

    setFloat (L.vol, d.volumeLinear);
    setFloat (L.attack, d.attackSeconds);
    setFloat (L.release, d.releaseSeconds);
    setFloat (L.lcut, d.lowCut);
    setFloat (L.hcut, d.highCut);
    setFloat (L.eqLow, d.eqLowDb);
    setFloat (L.eqMid, d.eqMidDb);
    setFloat (L.eqHigh, d.eqHighDb);
    setFloat (L.comp, d.compressor);
    setFloat (L.dly, d.delay);
    setFloat (L.rvb, d.reverbSend);
    setFloat (L.rotAmt, d.rotaryAmount);
    setFloat (L.nFilterCut, d.filterCutoffHz);
    setFloat (L.nFilterRes, d.filterResonance);
    setFloat (L.nFilterEnvAmt, d.filterEnvAmount);
    setFloat (L.nFilterEnvA, d.filterAttackSeconds);
    setFloat (L.nFilterEnvD, d.filterDecaySeconds);
    setFloat (L.nFilterEnvR, d.filterReleaseSeconds);
    setFloat (L.nAmpBass, d.ampEqBassDb);
    setFloat (L.nAmpMid, d.ampEqMidDb);
    setFloat (L.nAmpMidHz, d.ampEqMidHz);
    setFloat (L.nAmpTreble, d.ampEqTrebleDb);
    setBool (L.aeq, d.autoEq);
    setChoice (L.rotMode, d.rotaryMode);
    setBool (L.nFilterOn, d.filterEnabled);
    setChoice (L.nFilterType, d.filterType);
    setChoice (L.nFilterTrack, d.filterKeyTrack);
    setChoice (L.nFilterDrive, d.filterDrive);
    setBool (L.nFilterBright, d.filterBright);
    setBool (L.nFilterVel, d.filterVelocity);
    setBool (L.nAmpEqOn, d.ampEqEnabled);
}

void VedizurProcessor::applyFactoryVedizuRhape (int layer, const juce::String& name, const juce::String& category,
                                                bool allowRotary)
{
    if (layer < 0 || layer >= numLayers)
        return;

    const juce::ScopedLock content (contentLock);
    const auto cat = category.trim().toUpperCase();
    const bool organLike = looksLikeOrgan (name, category);
    const bool namedRotary = name.containsIgnoreCase ("rotary");

    const ProgrammaticChange change (programmaticChangeDepth);
    auto& L = layers[(size_t) layer];

    *L.attack = 0.003f;
    *L.release = 0.55f;
    *L.eqLow = 0.0f;
    *L.eqMid = 0.0f;
    *L.eqHigh = 0.0f;
    *L.aeq = false;
    resetNordSampleParameters (L);
    *L.lcut = (cat == "PADS" || cat == "AMBIENCIAS") ? 0.32f : 0.0f;
    *L.hcut = 0.0f;

    // An organ sample plays through the layer's rotary speaker unless its name says it was recorded with one.
    const bool simulateRotary = allowRotary && organLike && ! namedRotary;
    *L.rotMode = simulateRotary ? 0 : 1;
    *L.rotAmt = simulateRotary ? 0.65f : 0.0f;
}

bool VedizurProcessor::applyRememberedTimbreTone (int layer, const juce::String& timbre, const juce::String& library,
                                                  int minimumRevision)
{
    if (layer < 0 || layer >= numLayers)
        return false;

    const juce::ScopedLock content (contentLock);
    BelvarionTimbreTone::Settings s;

    // A tone remembered before the timbre's profile was revised gives way to the newer defaults (it is kept).
    if (! toneMemory.recall (layer, timbre, library, s) || s.profileRev < minimumRevision)
        return false;

    const ProgrammaticChange change (programmaticChangeDepth);
    auto& L = layers[(size_t) layer];

    *L.attack = s.attack;
    *L.release = s.release;
    *L.eqLow = s.eqLow;
    *L.eqMid = s.eqMid;
    *L.eqHigh = s.eqHigh;
    *L.lcut = s.lcut;
    *L.hcut = s.hcut;
    *L.aeq = s.aeq;

    if (solmeaOrgan[(size_t) layer].load())
    {
        // The organ takes the remembered mode itself (a brake included, which the layer's choice cannot show).
        // The choice shows it and is marked as already sent, so the next block leaves the organ's mode as set.
        if (auto* organ = organProcessors[(size_t) layer].get())
            organ->setParameterPlain (organRotaryModeId, (float) juce::jlimit (0, 3, (int) s.rotMode));

        const auto choice = rotaryChoiceForOrganMode (s.rotMode);
        *L.rotMode = choice;
        lastRotaryChoice[(size_t) layer].value.store (choice);
    }
    else
    {
        *L.rotMode = juce::jlimit (0, 2, (int) s.rotMode);
    }

    *L.rotAmt = s.rotAmt;
    *L.nFilterOn = s.nfOn;
    *L.nFilterType = (int) s.nfType;
    *L.nFilterCut = s.nfCut;
    *L.nFilterRes = s.nfRes;
    *L.nFilterTrack = (int) s.nfTrack;
    *L.nFilterDrive = (int) s.nfDrive;
    *L.nFilterBright = s.nfBright;
    *L.nFilterEnvAmt = s.nfEnvAmt;
    *L.nFilterEnvA = s.nfEnvA;
    *L.nFilterEnvD = s.nfEnvD;
    *L.nFilterEnvR = s.nfEnvR;
    *L.nFilterVel = s.nfVel;
    *L.nAmpEqOn = s.nEqOn;
    *L.nAmpBass = s.nEqBass;
    *L.nAmpMid = s.nEqMid;
    *L.nAmpMidHz = s.nEqMidHz;
    *L.nAmpTreble = s.nEqTreble;
    return true;
}
