/*
 * Drives a whole engine object through the ways a layer's tone gets set: the factory shape, a tone
 * remembered for the timbre, and defaults read from sidecar JSON. A typical case dirties the
 * parameters, applies one source and reads them back, so an untouched parameter shows as clearly
 * as a written one. Restoring depends on order: names, parameters and profile revision must be in
 * place before the tone is remembered, and the memory is then searched by layer, timbre and
 * library. A listener checks during the writes that the engine marks them as its own, which cannot
 * be seen once the call has returned.
 */
#include "engine/content/SolmeaOrganLayerSource.h"
#include "engine/content/TimbreZone.h"
#include "engine/state/VedizurProcessor.h"

#include <gtest/gtest.h>

namespace
{
    // Counts parameter changes, and separately those that arrive while the engine's programmatic
    // depth is not raised. JUCE calls listeners synchronously from the write, so the depth read in
    // the callback is the one in force for that write.
    struct DepthWatcher : public juce::AudioProcessorParameter::Listener
    {
        explicit DepthWatcher (VedizurProcessor& e) : engine (e) {}

        void parameterValueChanged (int, float) override
        {
            ++changes;

            if (engine.programmaticChangeDepth.load() <= 0)
                ++unmarked;
        }

        void parameterGestureChanged (int, bool) override {}

        VedizurProcessor& engine;
        int changes = 0, unmarked = 0;
    };
}

TEST (TimbreToneMemory, FactoryShapeForSamplesSoundFontsAndPads)
{
    auto engine = std::make_unique<VedizurProcessor>();
    // The values set next all differ from the factory shape, so each later expectation proves a
    // write and not a leftover start value.
    auto& L = engine->layers[0];

    *L.attack = 1.0f;
    *L.eqMid = 5.0f;
    *L.aeq = true;
    *L.nFilterOn = true;
    *L.nFilterCut = 400.0f;
    *L.hcut = 0.5f;

    engine->applyFactoryVedizuRhape (0, "B3 Full", "ORGAOS", true);
    EXPECT_NEAR (L.attack->get(), 0.003f, 1e-4f);
    EXPECT_NEAR (L.release->get(), 0.55f, 1e-3f);
    EXPECT_EQ (L.eqMid->get(), 0.0f);
    EXPECT_FALSE (L.aeq->get());
    EXPECT_FALSE (L.nFilterOn->get());
    EXPECT_NEAR (L.nFilterCut->get(), 18000.0f, 1.0f);
    EXPECT_EQ (L.hcut->get(), 0.0f);
    EXPECT_EQ (L.lcut->get(), 0.0f);
    EXPECT_EQ (L.rotMode->getIndex(), 0) << "an organ sample plays through the rotary: Slow";
    EXPECT_NEAR (L.rotAmt->get(), 0.65f, 1e-6f);

    // The library is the same as before; the word in the timbre name alone switches the rotary to
    // Stop and its amount from 0.65 to 0.
    engine->applyFactoryVedizuRhape (0, "B3 Full ROTARY", "ORGAOS", true);
    EXPECT_EQ (L.rotMode->getIndex(), 1) << "recorded with a rotary: Stop";
    EXPECT_EQ (L.rotAmt->get(), 0.0f);

    engine->applyFactoryVedizuRhape (0, "B3 Full", "SOUNDFONTS", false);
    EXPECT_EQ (L.rotMode->getIndex(), 1);

    // The category is matched without regard to case or surrounding spaces. STRINGS comes last to
    // show that the low cut is written back to 0 and does not keep the 0.32 of the category before
    // it.
    engine->applyFactoryVedizuRhape (0, "Warm", " pads ", true);
    EXPECT_NEAR (L.lcut->get(), 0.32f, 1e-6f);
    engine->applyFactoryVedizuRhape (0, "Air", "Ambiencias", true);
    EXPECT_NEAR (L.lcut->get(), 0.32f, 1e-6f);
    engine->applyFactoryVedizuRhape (0, "Air", "STRINGS", true);
    EXPECT_EQ (L.lcut->get(), 0.0f);
}

TEST (TimbreToneMemory, RememberedToneComesBackOnReload)
{
    auto engine = std::make_unique<VedizurProcessor>();
    auto& L = engine->layers[2];

    {
        // Timbre and library are changed together under the lock. The scope closes before the
        // engine is asked to remember the tone, so the lock is not held across that call.
        const juce::ScopedLock names (engine->namesLock);
        L.timbre = "Warm Pad";
        L.lib = "Solmea Live";
    }

    *L.attack = 0.5f;
    *L.release = 4.0f;
    *L.eqLow = -3.0f;
    *L.rotMode = 2;
    *L.rotAmt = 0.4f;
    *L.nFilterOn = true;
    *L.nFilterType = 4;
    *L.nFilterCut = 1200.0f;
    *L.nAmpEqOn = true;
    *L.nAmpMidHz = 2000.0f;
    // The revision must be set before remembering, since it is stored with the tone and decides
    // below whether the tone may come back.
    engine->toneProfileRevision[2] = 2;
    engine->rememberCurrentTimbreTone (2);

    // Moves the parameters away from the remembered values; without this the restore could do
    // nothing and still pass.
    engine->applyFactoryVedizuRhape (2, "Warm Pad", "PADS", true);
    EXPECT_NEAR (L.attack->get(), 0.003f, 1e-4f);

    // A newer profile revision of the timbre keeps the fresh defaults.
    EXPECT_FALSE (engine->applyRememberedTimbreTone (2, "Warm Pad", "Solmea Live", 3));
    EXPECT_NEAR (L.attack->get(), 0.003f, 1e-4f);

    DepthWatcher watcher (*engine);

    for (auto* p : engine->getParameters())
        p->addListener (&watcher);

    // Revision 2 equals the stored one and is accepted, while 3 was refused above. The changed
    // case and the spaces show that the lookup normalises its keys.
    EXPECT_TRUE (engine->applyRememberedTimbreTone (2, " warm pad ", "SOLMEA LIVE", 2));

    // The parameters hold plain pointers to the watcher, so it has to be removed before it goes
    // out of scope.
    for (auto* p : engine->getParameters())
        p->removeListener (&watcher);

    EXPECT_GT (watcher.changes, 0);
    EXPECT_EQ (watcher.unmarked, 0) << "every write is marked as the engine's own";
    // The depth must come back to 0, or later changes by the user would also count as the engine's
    // own.
    EXPECT_EQ (engine->programmaticChangeDepth.load(), 0);

    EXPECT_NEAR (L.attack->get(), 0.5f, 1e-3f);
    EXPECT_NEAR (L.release->get(), 4.0f, 1e-2f);
    EXPECT_NEAR (L.eqLow->get(), -3.0f, 1e-4f);
    EXPECT_EQ (L.rotMode->getIndex(), 2);
    EXPECT_NEAR (L.rotAmt->get(), 0.4f, 1e-6f);
    EXPECT_TRUE (L.nFilterOn->get());
    EXPECT_EQ (L.nFilterType->getIndex(), 4);
    EXPECT_NEAR (L.nFilterCut->get(), 1200.0f, 1.0f);
    EXPECT_TRUE (L.nAmpEqOn->get());
    EXPECT_NEAR (L.nAmpMidHz->get(), 2000.0f, 1.0f);

    // Nothing remembered for another timbre or another layer.
    EXPECT_FALSE (engine->applyRememberedTimbreTone (2, "Other", "Solmea Live", 0));
    EXPECT_FALSE (engine->applyRememberedTimbreTone (3, "Warm Pad", "Solmea Live", 0));
    EXPECT_FALSE (engine->applyRememberedTimbreTone (14, "Warm Pad", "Solmea Live", 0));
}

TEST (TimbreToneMemory, OrganLayerShowsTheOrgansModeAndMarksItSent)
{
    auto engine = std::make_unique<VedizurProcessor>();
    BelvarionTimbreTone::Settings brake;
    // The organ knows four modes, 0 to 3, but the layer parameter has three items. Mode 3
    // therefore has to appear as item 1, while the organ itself receives 3.
    brake.rotMode = 3;
    engine->toneMemory.remember (1, "Tonewheel", "Solmea Organ Engine", brake);
    engine->solmeaOrgan[1].store (true);

    // The organ itself takes the remembered mode: the block will not send it, the choice being marked as sent.
    engine->organProcessors[1] = belvarion::engine::makeSolmeaOrganLayerSource();
    auto* organ = dynamic_cast<belvarion::engine::OrganLayerControls*> (engine->organProcessors[1].get());
    ASSERT_NE (organ, nullptr);
    engine->organProcessors[1]->setParameterPlain (44, 2.0f); // fast before the tone comes back

    ASSERT_TRUE (engine->applyRememberedTimbreTone (1, "Tonewheel", "Solmea Organ Engine", 0));
    EXPECT_EQ (engine->layers[1].rotMode->getIndex(), 1) << "a brake shows as Stop";
    EXPECT_EQ (engine->lastRotaryChoice[1].value.load(), 1);
    EXPECT_EQ (organ->parameterPlain (44), 3.0f) << "the organ brakes";

    // The second mapping goes the other way: organ mode 1 is item 0 of the parameter. Remembering
    // under the same key replaces the brake tone.
    BelvarionTimbreTone::Settings slow;
    slow.rotMode = 1;
    engine->toneMemory.remember (1, "Tonewheel", "Solmea Organ Engine", slow);
    ASSERT_TRUE (engine->applyRememberedTimbreTone (1, "Tonewheel", "Solmea Organ Engine", 0));
    EXPECT_EQ (engine->layers[1].rotMode->getIndex(), 0);
    EXPECT_EQ (engine->lastRotaryChoice[1].value.load(), 0);
    EXPECT_EQ (organ->parameterPlain (44), 1.0f) << "the organ turns slowly";

    // Not an organ layer: the stored index is the choice itself, clamped to the three items.
    engine->toneMemory.remember (4, "Keys", "Lib", brake);
    ASSERT_TRUE (engine->applyRememberedTimbreTone (4, "Keys", "Lib", 0));
    EXPECT_EQ (engine->layers[4].rotMode->getIndex(), 2);
    // -1 means that no choice is marked as sent, as this layer has no organ to receive one.
    EXPECT_EQ (engine->lastRotaryChoice[4].value.load(), -1);
}

TEST (TimbreToneMemory, SidecarDefaultsReachOnlyTheParametersTheyGive)
{
    auto engine = std::make_unique<VedizurProcessor>();
    auto& L = engine->layers[5];

    const auto d = VedizurTimbreLibrary::readSidecarToneDefaults (juce::JSON::parse (R"({
        "globalGain": {"linear": 0.5},
        "tone": {"profileRevision": 4, "volumeLinear": 0.7, "releaseSeconds": 2, "eqHighDb": 3, "reverbSend": 0.25,
                 "autoEq": true, "rotaryMode": "fast", "octave": 2},
        "nord_program": {"filterType": "HP", "filterKeyTrack": "2/3", "filterDrive": 2, "bright": true,
                         "eqTrebleDb": -4}})"));

    *L.attack = 0.3f;
    *L.nFilterVel = true;

    DepthWatcher watcher (*engine);
    L.vol->addListener (&watcher);
    engine->applySidecarToneDefaults (5, d);
    L.vol->removeListener (&watcher);
    EXPECT_EQ (watcher.unmarked, 0);

    // The volume is exactly the given 0.7; the global gain of 0.5 is not multiplied in, which
    // would give 0.35.
    EXPECT_NEAR (L.vol->get(), 0.7f, 1e-6f);
    EXPECT_NEAR (L.release->get(), 2.0f, 1e-2f);
    EXPECT_NEAR (L.eqHigh->get(), 3.0f, 1e-4f);
    EXPECT_NEAR (L.rvb->get(), 0.25f, 1e-6f);
    EXPECT_TRUE (L.aeq->get());
    EXPECT_EQ (L.rotMode->getIndex(), 2);
    EXPECT_TRUE (L.nFilterOn->get());
    EXPECT_EQ (L.nFilterType->getIndex(), 5);
    EXPECT_EQ (L.nFilterTrack->getIndex(), 2);
    EXPECT_EQ (L.nFilterDrive->getIndex(), 2);
    EXPECT_TRUE (L.nFilterBright->get());
    EXPECT_TRUE (L.nAmpEqOn->get());
    EXPECT_NEAR (L.nAmpTreble->get(), -4.0f, 1e-4f);

    // Unset values leave their parameters alone; gain, detune and octave belong to no parameter.
    EXPECT_NEAR (L.attack->get(), 0.3f, 1e-3f);
    EXPECT_TRUE (L.nFilterVel->get());
    EXPECT_EQ (L.eqLow->get(), 0.0f);

    // Valid layers are 0 to 13, so 14 is the first index that must be turned away.
    engine->applySidecarToneDefaults (14, d); // ignored
}
