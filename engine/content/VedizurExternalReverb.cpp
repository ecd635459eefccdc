// A reverb plug-in in one of the two global insert slots can take over the engine's reverb bus: it then runs on the
// send bus instead of the built-in reverb, its own "MIX" is held fully wet (the engine mixes), and the engine's
// machine choice and the reverb pedal's knobs are mapped onto its parameters by name. This file decides which slot
// holds that role and maps the controls; the audio path reads `externalReverbSlot`.

#include "engine/state/VedizurProcessor.h"

#include <cmath>

namespace
{
    using belvarion::engine::findPluginParameterByName;
    using belvarion::engine::setParameterWithGesture;

    /** The plug-in parameter each pedal knob reaches, after the machine's name in capitals; knob 2 (the mix) has
        none, because the plug-in's own mix is held wet. */
    const char* reverbKnobSuffix (int knob) noexcept
    {
        switch (knob)
        {
            case 0: return "_Decay";
            case 1: return "_PreDelay";
            case 3: return "_Tone";
            case 4: return "_MOD";
            default: return nullptr;
        }
    }
}

juce::String VedizurProcessor::reverbMachineName (int machine)
{
    static constexpr const char* names[] = { "Bloom", "Cloud", "Chorale", "Shimmer", "Magneto", "Nonlinear",
                                             "Reflections", "Room", "Hall", "Plate", "Spring", "Swell" };
    return machine >= 0 && machine < 12 ? juce::String (names[machine]) : juce::String();
}

void VedizurProcessor::refreshExternalReverbSlot (int changedSlot)
{
    const int previous = externalReverbSlot.load();
    int holder = -1;

    for (int s = 0; s < 2 && holder < 0; ++s)
    {
        auto* plugin = insertPlugins[(size_t) s].get();
        const int route = insertRoute[(size_t) s].load();

        if (plugin == nullptr || ! insertPrepared[(size_t) s].load() || route == 0)
            continue;

        if (route == 1 || plugin->getName().containsIgnoreCase ("bigsky"))
            holder = s;
    }

    if (previous != holder && previous != changedSlot)
        restoreDemotedExternalReverbMix (previous);
    else if (previous == changedSlot && isInsertSlot (previous) && previous != holder)
        reverbMixSaved[(size_t) previous] = false; // its plug-in left or was replaced: nothing to give back

    if (holder >= 0)
    {
        auto* plugin = insertPlugins[(size_t) holder].get();
        externalReverbMix = findPluginParameterByName (plugin, "MIX");
        externalReverbType = findPluginParameterByName (plugin, "EFFECT TYPE");
        externalReverbSlot.store (holder);

        if (holder != previous || holder == changedSlot)
            captureExternalReverbMix (holder);
    }
    else
    {
        externalReverbMix = nullptr;
        externalReverbType = nullptr;
        externalReverbSlot.store (-1);
    }

    // The bus switches between the plug-in and the built-in reverb: no stale tail of either may sound.
    if (holder != previous)
        settleReverb();
}

void VedizurProcessor::captureExternalReverbMix (int slot)
{
    if (! isInsertSlot (slot) || slot != externalReverbSlot.load())
        return;

    auto* mix = findPluginParameterByName (insertPlugins[(size_t) slot].get(), "MIX");

    if (mix == nullptr)
        return;

    savedReverbMix[(size_t) slot] = mix->getValue();
    reverbMixSaved[(size_t) slot] = true;
    setParameterWithGesture (*mix, 1.0f);
}

void VedizurProcessor::restoreDemotedExternalReverbMix (int slot)
{
    if (! isInsertSlot (slot) || ! reverbMixSaved[(size_t) slot])
        return;

    if (auto* mix = findPluginParameterByName (insertPlugins[(size_t) slot].get(), "MIX"))
        mix->setValueNotifyingHost (savedReverbMix[(size_t) slot]);

    reverbMixSaved[(size_t) slot] = false;
}

void VedizurProcessor::forceExternalReverbWet (int slot)
{
    if (isInsertSlot (slot) && slot == externalReverbSlot.load() && externalReverbMix != nullptr)
        setParameterWithGesture (*externalReverbMix, 1.0f);
}

//==============================================================================
int VedizurProcessor::getReverbMachine() const
{
    const int holder = externalReverbSlot.load();

    if (holder < 0)
        return rvbpreset != nullptr ? rvbpreset->getIndex() : 1;

    auto* type = findPluginParameterByName (insertPlugins[(size_t) holder].get(), "EFFECT TYPE");

    if (type == nullptr)
        return -1;

    const auto text = type->getCurrentValueAsText().trim();

    for (int m = 0; m < 12; ++m)
        if (text.equalsIgnoreCase (reverbMachineName (m)))
            return m;

    // A name the table does not know: the position of the value; halves go to the even machine.
    return juce::jlimit (0, 11, (int) std::nearbyint (type->getValue() * 11.0f));
}

void VedizurProcessor::setReverbMachine (int machine)
{
    if (machine < 0 || machine > 11)
        return;

    // The built-in choice follows the plug-in, so switching the role back keeps the same machine.
    if (rvbpreset != nullptr && rvbpreset->getIndex() != machine)
        setParameterWithGesture (*rvbpreset, (float) machine / 11.0f);

    if (const int holder = externalReverbSlot.load(); holder >= 0)
        if (auto* type = findPluginParameterByName (insertPlugins[(size_t) holder].get(), "EFFECT TYPE"))
            setParameterWithGesture (*type, (float) machine / 11.0f);
}

void VedizurProcessor::setPluginReverbMachineParam (const char* suffix, float value)
{
    const int holder = externalReverbSlot.load();
    const int machine = getReverbMachine();

    if (holder < 0 || machine < 0 || suffix == nullptr)
        return;

    const auto name = reverbMachineName (machine).toUpperCase() + suffix;

    if (auto* parameter = findPluginParameterByName (insertPlugins[(size_t) holder].get(), name))
        setParameterWithGesture (*parameter, value);
}

void VedizurProcessor::setReverbPedalKnob (int knob, float value)
{
    const float v = std::isfinite (value) ? juce::jlimit (0.0f, 1.0f, value) : 0.5f;

    if (knob < 0 || knob > 4)
        return;

    juce::RangedAudioParameter* engineParameters[] = { rvbdecay, rvbpredelay, rvbreturn, rvbtone, rvbmod };

    if (auto* parameter = engineParameters[knob])
        setParameterWithGesture (*parameter, parameter->convertTo0to1 (v));

    if (auto* suffix = reverbKnobSuffix (knob))
        setPluginReverbMachineParam (suffix, v);
}

void VedizurProcessor::setReverbPedalHold (bool on)
{
    if (rvbhold != nullptr)
        setParameterWithGesture (*rvbhold, on ? 1.0f : 0.0f);

    setPluginReverbMachineParam ("_Hold", on ? 1.0f : 0.0f);
}

juce::String VedizurProcessor::getReverbPedalPluginText (int knob) const
{
    const auto* suffix = reverbKnobSuffix (knob);
    const int holder = externalReverbSlot.load();

    if (suffix == nullptr || holder < 0)
        return {};

    const int machine = getReverbMachine();

    if (machine < 0)
        return {};

    const auto name = reverbMachineName (machine).toUpperCase() + suffix;

    if (auto* parameter = findPluginParameterByName (insertPlugins[(size_t) holder].get(), name))
        return parameter->getCurrentValueAsText();

    return {};
}

float VedizurProcessor::getMaxLayerReverbSend() const
{
    float largest = 0.0f;

    for (const auto& L : layers)
        if (L.rvb != nullptr)
            if (const float send = L.rvb->get(); std::isfinite (send) && send > largest)
                largest = send;

    return largest;
}
