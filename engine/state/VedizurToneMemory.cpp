// Moving a layer's tone between its parameters and the per-layer, per-timbre tone memory.

#include "engine/content/OrganLayerControls.h"
#include "engine/state/VedizurProcessor.h"

#include <cmath>

// Gathers a layer's parameter values into one Settings value. An index outside 0..numLayers - 1
// yields default settings, which skip bounded(); every other result passes through it.
BelvarionTimbreTone::Settings VedizurProcessor::currentTimbreTone (int layer) const
{
    BelvarionTimbreTone::Settings s;

    if (layer < 0 || layer >= numLayers)
        return s;

    const auto& L = layers[(size_t) layer];

    // A revision outside 0..1000000 is pulled to the nearer end, so a negative one is stored as 0.
    s.profileRev = juce::jlimit (0, 1000000, toneProfileRevision[(size_t) layer]);
    s.attack = L.attack->get();
    s.release = L.release->get();
    s.eqLow = L.eqLow->get();
    s.eqMid = L.eqMid->get();
    s.eqHigh = L.eqHigh->get();
    s.lcut = L.lcut->get();
    s.hcut = L.hcut->get();
    s.aeq = L.aeq->get();
    s.rotMode = L.rotMode->getIndex();

    // On a layer playing the built-in organ the organ's own rotary mode is remembered (0 stop, 1 slow, 2 fast,
    // 3 brake): the brake, which the layer's choice cannot show, from the organ, the rest from the choice.
    if (solmeaOrgan[(size_t) layer].load())
    {
        if (auto* organ = organProcessors[(size_t) layer].get())
        {
            const auto* controls = dynamic_cast<const belvarion::engine::OrganLayerControls*> (organ);
            const bool brake = controls != nullptr && std::lround (controls->parameterPlain (44)) > 2;
            const int choice = L.rotMode->getIndex();
            // Brake wins over the choice. Otherwise the index is translated, not copied: 0 becomes
            // 1 (slow), 2 becomes 2 (fast) and any other becomes 0 (stop). With a null organ
            // pointer the raw index read earlier stays.
            s.rotMode = brake ? 3 : (choice == 0 ? 1 : (choice == 2 ? 2 : 0));
        }
    }
    s.rotAmt = L.rotAmt->get();
    s.nfOn = L.nFilterOn->get();
    s.nfType = L.nFilterType->getIndex();
    s.nfCut = L.nFilterCut->get();
    s.nfRes = L.nFilterRes->get();
    s.nfTrack = L.nFilterTrack->getIndex();
    s.nfDrive = L.nFilterDrive->getIndex();
    s.nfBright = L.nFilterBright->get();
    s.nfEnvAmt = L.nFilterEnvAmt->get();
    s.nfEnvA = L.nFilterEnvA->get();
    s.nfEnvD = L.nFilterEnvD->get();
    s.nfEnvR = L.nFilterEnvR->get();
    s.nfVel = L.nFilterVel->get();
    s.nEqOn = L.nAmpEqOn->get();
    s.nEqBass = L.nAmpBass->get();
    s.nEqMid = L.nAmpMid->get();
    s.nEqMidHz = L.nAmpMidHz->get();
    s.nEqTreble = L.nAmpTreble->get();
    return BelvarionTimbreTone::bounded (s);
}

// Holds contentLock throughout and takes namesLock inside it just long enough to copy the two
// keys, so namesLock is already free when the parameters are read.
void VedizurProcessor::rememberCurrentTimbreTone (int layer)
{
    if (layer < 0 || layer >= numLayers)
        return;

    const juce::ScopedLock content (contentLock);
    juce::String timbreKey, libKey;

    {
        const juce::ScopedLock names (namesLock);
        const auto& L = layers[(size_t) layer];

        // A hosted instrument is remembered under its plug-in identity.
        if (L.vstName.isNotEmpty() && L.vstId.isNotEmpty())
        {
            timbreKey = L.vstName;
            libKey = "@PLUGIN/" + L.vstId;
        }
        else
        {
            timbreKey = L.timbre;
            libKey = L.lib;
        }
    }

    // A name that is empty or only white space stores nothing; any other goes on untrimmed.
    if (timbreKey.trim().isEmpty())
        return;

    toneMemory.remember (layer, timbreKey, libKey, currentTimbreTone (layer));
}

void VedizurProcessor::rememberOutgoingTimbreTone (int layer)
{
    if (layer < 0 || layer >= numLayers)
        return;

    const juce::ScopedLock content (contentLock);
    bool pending;

    {
        const juce::ScopedLock names (namesLock);
        pending = restorePending[(size_t) layer].load();
    }

    // While a restore is pending, the remembered tone is left alone. contentLock stays held from
    // the check through the store; JUCE's CriticalSection is re-entrant, so
    // rememberCurrentTimbreTone can take it again.
    if (! pending)
        rememberCurrentTimbreTone (layer);
}
