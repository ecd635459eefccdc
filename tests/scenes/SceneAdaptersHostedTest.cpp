// The layer engine's seam over what its page holds beyond its own parameters, on a real engine: the settings inside
// its hosted plug-ins (an insert's, a channel's plug-in instrument's) as its saved state gives them, with a count of
// the reports the plug-ins make of themselves on the reading thread (none for a load, a restore's included, nor for
// a report made on another thread, as while it renders); and the Nord program as the
// page saves it (a channel's Nord piano settings, the program session's sections, levels, scene and transposition),
// which a restore brings back as it was read.

#include "engine/state/VedizurProcessor.h"
#include "nord/engines/NordInstanceSynthEngine.h"
#include "nord/engines/NordLayerInstance.h"
#include "scenes/SceneTargetAdapters.h"
#include "tests/engine/HostedPluginRig.h"
#include "tests/scenes/PageSettingPlaces.h"
#include "tests/nord/library/NordBundleTestSupport.h"
#include "tests/nord/library/NordLibraryTestSupport.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <thread>

using namespace belvarion::scenes;
using namespace belvarion::test::hosted;

using belvarion::test::scenes::movedPlaces;

TEST (SceneAdapters, ThePlugInsSettingsAreReadAsTheStateSavesThemAndOnlyTheirOwnReportsAreCounted)
{
    PluginRig rig;
    VedizurSceneEngine engine (*rig.engine);
    auto echo = effectSpec ("Eco");
    echo.parameters = { { "Mix", 0.5f } };
    auto synth = instrumentSpec ("Sintetizador");
    synth.parameters = { { "Cutoff", 0.8f } };
    const auto savedEcho = bytes ({ 1, 2, 3 });
    const auto reports = engine.hostedPluginChanges();

    // An insert of channel 2 brought back with its saved settings, one of the engine's own, channel 5's instrument.
    ASSERT_TRUE (rig.loadInsert (6, rig.host.add (echo), &savedEcho, true).ok);
    ASSERT_TRUE (rig.loadInsert (1, rig.host.add (effectSpec ("Sala"))).ok);
    ASSERT_TRUE (rig.loadInstrument (4, rig.host.add (synth)).ok);
    EXPECT_EQ (engine.hostedPluginChanges(), reports) << "a load is no report of the plug-in's";

    const auto read = [&engine]
    {
        juce::MemoryBlock state;
        EXPECT_EQ (engine.captureState (state), SceneEngine::Capture::ok);
        SceneEngine::HostedPluginStates states;
        engine.readHostedPluginStates (state, states);
        return states;
    };

    auto was = read();
    const int instrumentsAt = VedizurProcessor::numInsertSlots;
    ASSERT_EQ (was.states.size(), instrumentsAt + VedizurProcessor::numLayers);
    ASSERT_EQ (was.playing.size(), (size_t) was.states.size());
    EXPECT_TRUE (was.states[6].contains (savedEcho.toBase64Encoding())) << was.states[6];
    EXPECT_EQ (was.playing[6], rig.insertOf (6));
    EXPECT_EQ (was.playing[(size_t) instrumentsAt + 4], rig.instrumentOf (4));
    EXPECT_TRUE (was.states[7].isEmpty());
    EXPECT_EQ (was.playing[7], nullptr);

    struct Case
    {
        const char* what;
        std::function<void()> change;
        bool counted;
        const char* place;   // none: the saved settings stay as they were
    };

    const auto parameter = [] (belvarion::test::FakeHostedPlugin* plugin, const char* name) { return plugin->parameterNamed (name); };
    const Case cases[] = {
        { "an insert's parameter that moves its settings",
          [&] { parameter (rig.insertOf (6), "Mix")->setValueNotifyingHost (0.9f); rig.insertOf (6)->stateGiven = bytes ({ 9 }); },
          true, "canal 2" },
        { "the engine's own insert telling its settings changed",
          [&] { rig.insertOf (1)->stateGiven = bytes ({ 7 }); rig.insertOf (1)->updateHostDisplay(); }, true, "efeitos" },
        { "a plug-in instrument's parameter that moves its settings",
          [&] { parameter (rig.instrumentOf (4), "Cutoff")->setValueNotifyingHost (0.1f); rig.instrumentOf (4)->stateGiven = bytes ({ 5 }); },
          true, "canal 5" },
        { "a parameter that leaves the saved settings as they were",
          [&] { parameter (rig.insertOf (6), "Mix")->setValueNotifyingHost (0.2f); }, true, nullptr },
        // As a meter or the plug-in's own modulation reports while it renders.
        { "a report from another thread",
          [&] { std::thread ([&] { parameter (rig.instrumentOf (4), "Cutoff")->setValueNotifyingHost (0.3f); }).join(); }, false, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto before = engine.hostedPluginChanges();
        c.change();
        EXPECT_EQ (engine.hostedPluginChanges() != before, c.counted) << "the plug-in's report is counted";

        const auto now = read();
        juce::StringArray places;

        for (int i = 0; i < now.states.size(); ++i)
            if (now.states[i] != was.states[i])
                places.add (engine.hostedPluginPlace (i));

        EXPECT_EQ (places, c.place != nullptr ? juce::StringArray (c.place) : juce::StringArray());
        was = now;
    }
}

TEST (SceneAdapters, TheNordProgramReadingsHoldWhatThePageSavesOfItAndARestoreBringsThemBack)
{
    belvarion::test::nordlib::ScopedNordPlaces places;
    belvarion::nord::installNordInstanceSynthEngine();
    VedizurProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    processor.nordLibraryIndexed = true;
    VedizurSceneEngine engine (processor);

    // Channel 4 plays a Nord piano from the Nord folder's library.
    const auto file = belvarion::test::nordlib::writeFileBytes (places.nordFile ("Library/Grand.npno"),
                                                                belvarion::test::nordlib::playablePiano ("Grand"));
    auto bank = std::make_shared<belvarion::nord::NpnoBank>();
    const auto pianoBytes = belvarion::test::nordlib::playablePiano ("Grand");
    ASSERT_TRUE (bank->loadFromMemory (pianoBytes.data(), pianoBytes.size(), "Grand.npno"));
    auto instance = belvarion::nord::NordLayerInstance::createPiano (bank, belvarion::nord::NordPianoParams {}, 48000.0, 256,
                                                                     file.getFullPathName(), "Grand");
    auto* piano = instance.get();
    ASSERT_TRUE (processor.commitNordLayerInstance (3, std::move (instance), file.getFullPathName(), {}, "Grand", "Nord", "PIANOS", true));

    struct Case
    {
        const char* what;
        std::function<void()> change;
        const char* place;
    };

    const Case cases[] = {
        { "the channel's piano voicing in the editor",
          [&] { auto o = piano->getPianoOverrides(); o.voicing = (o.voicing + 1) % 6; piano->setPianoOverrides (o); }, "canal 4" },
        { "the Nord program taking the channel at the panel's first edit", [&] { processor.ensureActiveNordProgramForLayer (3); },
          "programa Nord" },
        { "a section's level", [&] { processor.setNordProgramSubLayerLevel (3, 1, 0, 90); }, "programa Nord" },
        { "the program's transposition", [&] { processor.setNordProgramTranspose (3, true, 2); }, "programa Nord" },
        { "the program's second scene", [&] { processor.setNordProgramScene (3, 1); }, "programa Nord" },
    };

    SceneEngine::PageSettings before;
    engine.readPageSettings (before);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.change();
        SceneEngine::PageSettings after;
        engine.readPageSettings (after);
        ASSERT_EQ (after.texts.size(), before.texts.size());
        EXPECT_EQ (movedPlaces (engine, before, after), juce::StringArray (c.place));
        before = after;
    }

    // A recall's restore of the page, once its Nord file has landed, reads as the page was saved.
    juce::MemoryBlock page;
    ASSERT_EQ (engine.captureState (page), SceneEngine::Capture::ok);
    processor.setNordProgramSubLayerLevel (3, 1, 0, 40);
    processor.setNordProgramTranspose (3, false, 0);
    engine.restoreState (page);
    ASSERT_TRUE (belvarion::test::pumpUntil ([&] { return ! engine.isBusyLoading() && ! engine.restoreLoadInFlight(); },
                                             belvarion::test::waitBoundMs));
    SceneEngine::PageSettings restored;
    engine.readPageSettings (restored);
    EXPECT_EQ (movedPlaces (engine, before, restored), juce::StringArray());
    EXPECT_EQ (restored.texts, before.texts);
}
