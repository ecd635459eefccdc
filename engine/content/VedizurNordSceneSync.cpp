// The default program a panel edit makes of a layer, and the scene synchronisation of the session.

#include "engine/state/VedizurProcessor.h"

#include "engine/content/NordSessionFields.h"
#include "engine/content/ProgrammaticChange.h"
#include "nord/engines/NordLayerInstance.h"
#include "nord/library/NordSoundNames.h"
#include "nord/synth/maps/NordSynthMaps.h"

#include <cmath>

namespace vedizur_nord_scene_detail
{
static float paramValue (juce::RangedAudioParameter* p, float missing)
{
    if (p == nullptr)
        return missing;
    return p->convertFrom0to1 (p->getValue());
}
} // namespace vedizur_nord_scene_detail

void VedizurProcessor::ensureActiveNordProgramForLayer (int layer)
{
    namespace detail = vedizur_nord_scene_detail;
    using namespace belvarion::nord;

    if (nordSession.active)
        return;

    // The default program needs nothing of the library, but the sounds the player picks next do: the library is
    // walked on the pool now, so that it is usually indexed by then (what needs it sooner waits for this walk).
    if (! nordLibraryIndexed && ! nordLibraryIndexQueued)
        startNordLibraryIndexWalk();

    const int l = juce::jlimit (0, numLayers - 1, layer);
    auto& rec = layers[(size_t) l];
    const float g = detail::paramValue (rec.vol, 1.0f);
    const int knob = juce::jlimit (0, 127, (int) std::lround (nordLinearGainToLevelKnob (g)));
    const bool on = rec.on == nullptr || rec.on->get();
    const bool audible = on && ! (rec.mute != nullptr && rec.mute->get());

    ActiveNordProgramSession s;
    s.active = true;
    s.loadedFromProgram = false;
    s.program.parsed = true;
    s.program.kind = (uint8_t) NordFormatKind::Stage4Program;
    {
        const juce::ScopedLock names (namesLock);
        s.program.name = rec.timbre;
    }
    if (s.program.name.isEmpty())
        s.program.name = "Live Vavazoz";
    s.baseLayer = l;
    s.primarySubGain = g;

    for (auto& synth : s.program.synth.layers)
    {
        synth.ampEnvAttack = 42;
        synth.ampEnvDecay = 127;
        synth.ampEnvRelease = 74;
        synth.unison = 2;
        synth.filterOn = true;
        synth.filterType = 1;
        synth.filterCutoff = 86;
        // Fields of the synth record this engine does not use, at the values a default program carries.
        synth.flag58 = true;
        synth.value71 = 64;
        synth.count59 = 4;
    }

    const auto fx = readFallbackLayerFxState (l);
    bool owned = false, synthA = false;

    if (auto* instance = layerNordInstance[(size_t) l].load (std::memory_order_acquire))
    {
        owned = true;
        if (instance->getKind() == NordLayerInstance::synth)
        {
            synthA = true;
            s.sectionLayers[(size_t) nordSectionSlot (2, 0)] = l;
            auto& sec = s.program.synth;
            auto& a = sec.layers[0];
            sec.sectionOn[0] = sec.sectionOn[1] = audible;
            a.on[0] = a.on[1] = audible;
            a.level = knob;
            a.unison = instance->getSynthBase().unison;
            const auto* bank = instance->getSynthSampleBank();
            a.useOscillator = bank == nullptr;
            a.fx = fx;
            a.sampleHash = bank != nullptr ? nordSoundNameHash (bank->name) : 0u;
        }
        else
        {
            s.sectionLayers[(size_t) nordSectionSlot (1, 0)] = l;
            auto& sec = s.program.piano;
            auto& a = sec.layers[0];
            sec.sectionOn[0] = sec.sectionOn[1] = audible;
            a.on[0] = a.on[1] = audible;
            a.level = knob;
            const auto o = instance->getPianoOverrides();
            a.voicing = o.voicing;
            a.kbTouch = o.touch;
            a.dynComp = o.dynComp;
            a.unison = o.unison;
            a.stringResonance = o.stringRes;
            a.softRelease = o.softRelease;
            a.pedalNoise = o.pedalNoise;
            a.fx = fx;
            const auto* bank = instance->getCreatedPianoBank();
            a.pianoHash = bank != nullptr ? nordSoundNameHash (bank->name) : 0u;
        }
    }
    else if (solmeaOrgan[(size_t) l].load())
    {
        owned = true;
        s.sectionLayers[(size_t) nordSectionSlot (0, 0)] = l;
        auto& sec = s.program.organ;
        sec.sectionOn[0] = sec.sectionOn[1] = audible;
        sec.layers[0].on[0] = sec.layers[0].on[1] = audible;
        sec.layers[0].level = knob;
        sec.fx = fx;
    }

    if (owned)
        s.ownedLayerMask |= 1u << l;

    nordSession = std::move (s);
    nordSoloMask.store (0, std::memory_order_relaxed);
    if (synthA)
        syncNordProgramSynthFilterFromChannel (0, l);
    publishNordSessionAtomics();

    if (owned)
    {
        // The program level now lives in the session gain and the on/mute state in the program's switches. The
        // fader moves only after the session gain is published, so a block between the two is never louder.
        const belvarion::engine::ProgrammaticChange change (programmaticChangeDepth);
        if (rec.vol != nullptr)
            *rec.vol = 1.0f;
        if (rec.on != nullptr)
            *rec.on = true;
        if (rec.mute != nullptr)
            *rec.mute = false;
    }
}

void VedizurProcessor::syncActiveNordProgramSceneStates()
{
    if (! nordSession.active)
        return;

    auto& program = nordSession.program;
    program.applyGlobalFxForActiveScene();

    const bool retarget = program.sceneFxCopiesValid
                          && (program.globalCompressor || program.globalDelay || program.globalReverb);

    static constexpr int kinds[numNordSectionLayers] = { 0, 0, 1, 1, 2, 2, 2 };
    static constexpr int indices[numNordSectionLayers] = { 0, 1, 0, 1, 0, 1, 2 };

    for (int slot = 0; slot < numNordSectionLayers; ++slot)
    {
        // A materialisation may end the session (a failed organ load tears it down); stop then.
        if (! nordSession.active)
            return;

        const int kind = kinds[slot], index = indices[slot];
        const bool active = kind == 0 ? program.isOrganLayerActive (index)
                          : kind == 1 ? program.isPianoLayerActive (index)
                                      : program.isSynthLayerActive (index);
        int m = nordSession.sectionLayers[(size_t) slot];

        if (m < 0 && active)
        {
            // A section whose bank lands later is switched as the scene then stands: the build switches it on.
            const int n = findFreeNordSectionLayer();
            const auto switchAsTheScene = [this, n, kind, index] (bool landed)
            {
                if (! landed || ! nordSession.active || n == nordSession.baseLayer)
                    return;

                const belvarion::engine::ProgrammaticChange change (programmaticChangeDepth);

                if (auto* on = layers[(size_t) n].on)
                    *on = belvarion::engine::nord_session::isSectionLayerActive (nordSession.program, kind, index);
            };

            if (n >= 0 && materializeNordSessionSubLayer (n, kind, index, switchAsTheScene))
                m = n;
        }

        if (m < 0 || m >= numLayers)
            continue;

        if (m != nordSession.baseLayer)
            if (auto* on = layers[(size_t) m].on)
            {
                const belvarion::engine::ProgrammaticChange change (programmaticChangeDepth);
                *on = active;
            }

        if (retarget)
        {
            const auto& state = kind == 0 ? program.organ.fx
                              : kind == 1 ? program.piano.layers[index].fx
                                          : program.synth.layers[index].fx;
            if (auto& unit = nordEffectUnits[(size_t) m])
                unit->setTargetsFromFxState (state, program.masterClockBpm, false);
            syncNordAmpEqFromFxState (m, state);
        }
    }

    publishNordSessionAtomics();
}
