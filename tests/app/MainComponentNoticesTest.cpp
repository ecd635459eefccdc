// What the main window tells the player on screen in every layout, where before only the log or a label that the
// desktop forms hide heard of it: a load into a channel that failed (late, on the loader thread, and at once, for a
// damaged Nord piano), told with the channel and the reason once the window shows, and so is a stored state the
// chain could not give back to its engine or pad; a timbre that loaded without its damaged files, which names them
// and why; and PANIC and "Soltar notas",
// which now let the latched sustain go too (a key pressed after PANIC stops ringing when released) and say what
// they cut.

#include "app/CloseBound.h"
#include "audio/host/ChainStateXml.h"
#include "engine/state/VedizurProcessor.h"
#include "studio/RecordingLeftovers.h"
#include "tests/app/MainComponentOnScreen.h"
#include "tests/app/MainComponentRig.h"
#include "tests/app/WindowSnapshot.h"
#include "tests/engine/NordLoads.h"
#include "tests/support/DeepDocuments.h"
#include "tests/support/NordFiles.h"
#include "tests/support/RawWav.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Text.h"
#include "tests/support/Xvfb.h"

using namespace belvarion::test;
using namespace belvarion::test::app;

namespace
{
    bool engineReady (MainComponentRig& rig)
    {
        return pumpUntil ([&] { return rig.engine() != nullptr && rig.engine()->entriesReady && ! rig.engine()->isBusyLoading(); },
                          20000);
    }

    /** A catalogue entry whose two files are text under an audio name: its load starts and fails on the loader. */
    VedizurProcessor::TimbreEntry unreadableTimbre (const juce::String& name)
    {
        const auto folder = freshFolder ("notice-library").getChildFile (name);
        folder.createDirectory();
        VedizurProcessor::TimbreEntry e;
        e.name = name;
        e.category = "PIANOS";
        e.library = "Gerada";

        for (const auto* note : { "C3", "C5" })
        {
            const auto file = folder.getChildFile (name + " " + note + ".wav");
            file.replaceWithText ("isto nao e audio");
            e.files.add (file);
        }

        return e;
    }

    /** A Nord piano file cut in half: its header reads, its sound does not. */
    juce::File damagedNordPiano (const juce::String& fileName)
    {
        namespace nf = belvarion::test::nordfiles;
        auto bytes = nf::pianoFile (nf::oneStrokePiano ("Danificado", 4000, 6000.0));
        bytes.resize (bytes.size() / 2);
        const auto file = freshFolder ("notice-nord").getChildFile (fileName);
        EXPECT_TRUE (nf::writeBytes (file, bytes));
        return file;
    }

    bool toastSays (MainComponent& mc, const juce::String& text, int timeoutMs = 3000)
    {
        return pumpUntil ([&] { return mc.getStageToast().isVisible() && mc.getStageToast().getText() == text; }, timeoutMs);
    }
}

TEST (MainComponentNotices, AFailedLoadIsToldOnScreenWithTheChannelAndTheReasonOnceTheWindowShows)
{
    MainComponentRig rig;
    auto& mc = rig.start();
    ASSERT_TRUE (engineReady (rig));
    auto* engine = rig.engine();
    engine->entries.add (unreadableTimbre ("Piano Quebrado"));

    // The load starts well and fails later on the loader thread, while the window is not on screen yet (a start
    // behind the splash): a notice now would be gone before anyone could read it, so it waits.
    engine->loadTimbreIntoLayer (2, engine->entries.getReference (engine->entries.size() - 1), true);
    ASSERT_TRUE (pumpUntil ([&] { return engine->loadFailed[2].load() && ! engine->isBusyLoading(); }, 15000));
    pumpMessages (200);
    EXPECT_FALSE (mc.getStageToast().isVisible());

    // The window shows: the next housekeeping second tells it, in every layout the same notice.
    const auto late = utf8 ("Canal 3: falha ao carregar Piano Quebrado — nenhuma amostra pôde ser lida");
    {
        MainComponentOnScreen screen (mc, 1280, 720);
        EXPECT_TRUE (toastSays (mc, late)) << mc.getStageToast().getText();
        EXPECT_EQ (rig.log.count ("AVISO: " + late), 1);

        // With the window up, a damaged Nord piano is told as soon as it is refused, and nothing is told twice.
        EXPECT_FALSE (loadNordAndWait (*engine, 0, damagedNordPiano ("Danificado.npno"), {}, true));
        EXPECT_TRUE (toastSays (mc, utf8 ("Canal 1: falha ao carregar Danificado.npno — arquivo de piano Nord danificado"), 1000))
            << mc.getStageToast().getText();
    }

    // The housekeeping ticks that follow tell nothing again: two of them now rather than the timer's in a second
    // and two.
    mc.runHousekeepingTick();
    mc.runHousekeepingTick();
    pumpPending();
    EXPECT_EQ (rig.log.count ("AVISO: " + late), 1);
}

TEST (MainComponentNotices, ATimbreThatLoadedWithoutItsDamagedFilesNamesThemAndWhyOnScreen)
{
    MainComponentRig rig;
    auto& mc = rig.start();
    ASSERT_TRUE (engineReady (rig));
    auto* engine = rig.engine();

    // Four files: one good, a size that lies, a header cut short and a file of nothing.
    const auto folder = freshFolder ("notice-damaged").getChildFile ("Piano Quebrado");
    VedizurProcessor::TimbreEntry e;
    e.name = "Piano Quebrado";
    e.category = "PIANOS";
    e.library = "Gerada";

    for (const auto& [name, wav] : { std::pair { "C3.wav", RawWav {} }, { "D3.wav", RawWav { 1, 44100, 0, 44100 } },
                                     { "E3.wav", RawWav { 1, 44100, 22050, -1, 30 } }, { "F3.wav", RawWav { 1, 44100, 22050, -1, 0 } } })
    {
        ASSERT_TRUE (wav.writeTo (folder.getChildFile (name)));
        e.files.add (folder.getChildFile (name));
    }

    engine->entries.add (e);
    MainComponentOnScreen screen (mc, 1280, 720);
    engine->loadTimbreIntoLayer (2, engine->entries.getReference (engine->entries.size() - 1), true);

    const auto told = utf8 ("Canal 3: Piano Quebrado pronto sem D3.wav (nenhum dos 44100 quadros declarados está no arquivo), "
                            "E3.wav (cabeçalho incompleto) e F3.wav (arquivo vazio)");
    EXPECT_TRUE (toastSays (mc, told, 15000)) << mc.getStageToast().getText();
    EXPECT_EQ (engine->layers[2].zones.size(), 1u) << "the good file plays";

    mc.runHousekeepingTick();
    mc.runHousekeepingTick();
    pumpPending();
    EXPECT_EQ (rig.log.count ("AVISO: " + told), 1) << "told once";
}

TEST (MainComponentNotices, AStoredStateTheChainCouldNotGiveBackIsToldOnceTheWindowShowsAndKeptAsItWas)
{
    // Its box needs a display to stand on.
    ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };

    // The chain in the settings with states that decode but that their processors' own readers refuse (nested past
    // them), and one that does not decode: each leaves its engine or pad as it starts, and the channels empty.
    const auto deep = [] (const char* root)
    {
        return belvarion::audiohost::encodeStateText (binaryStateOf ("<" + std::string (root) + ">"
                                                                     + nestedElements (stackBreakingDepth) + "</" + root + ">"));
    };
    const auto channels = utf8 ("Canais 1 a 14: falha ao carregar o setup salvo — estado ilegível ou danificado");
    const auto pad = utf8 ("Pad contínuo: falha ao carregar o setup salvo — estado ilegível ou danificado");
    const auto padSynth = utf8 ("Pad Synth: falha ao carregar o setup salvo — estado ilegível ou danificado");

    struct Case
    {
        const char* what;
        std::optional<juce::String> engineState, padState, padSynthState;
        juce::StringArray notices;
    };
    const Case cases[] = {
        { "an engine state nested past its reader", deep ("VEDIZUR2"), std::nullopt, std::nullopt, { channels } },
        { "an engine state that does not decode", juce::String ("40.isto!nao%e@um*estado"), std::nullopt, std::nullopt, { channels } },
        { "a pad state nested past its reader", std::nullopt, deep ("PAD"), std::nullopt, { pad } },
        { "a pad synth state nested past its reader", std::nullopt, std::nullopt, deep ("PADSYNTH"), { padSynth } },
        { "all", deep ("VEDIZUR2"), deep ("PAD"), deep ("PADSYNTH"), { channels, pad, padSynth } },
    };

    /** The box the window shows for them, once it shows; its text, or empty when none came. */
    const auto boxOnScreen = []
    {
        juce::AlertWindow* box = nullptr;
        pumpUntil ([&] { return (box = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent())) != nullptr; }, waitBoundMs);
        return box;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        belvarion::audiohost::ChainStateXml chain;
        chain.padState = c.padState;
        chain.padSynthState = c.padSynthState;
        chain.slots.push_back ({ 0, "internal:timbres", c.engineState });
        MainComponentRig::writeSetting ("chain", chain.toXml()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));
        const auto notice = c.notices.joinIntoString ("; ");

        // Twice: the start after a save that changed nothing says it again, the states being kept as they were.
        for (int start = 0; start < 2; ++start)
        {
            SCOPED_TRACE (start == 0 ? "first start" : "next start");
            MainComponentRig rig;
            auto& mc = rig.start();
            ASSERT_TRUE (engineReady (rig));
            mc.runHousekeepingTick();
            pumpPending();
            EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr) << "told before the window shows";

            // A box that stays until the player answers it, not a notice of seconds.
            {
                MainComponentOnScreen screen (mc, 1280, 720);
                mc.runHousekeepingTick();
                auto* box = boxOnScreen();
                ASSERT_NE (box, nullptr) << rig.log.all().joinIntoString ("\n");
                EXPECT_EQ (box->getName(), utf8 ("Setup salvo não pôde ser lido"));
                EXPECT_TRUE (box->getComponentID() == "alertBox");
                keepWindowSnapshot (*box, juce::String ("unreadable-saved-state-") + juce::String (c.notices.size()));

                mc.runHousekeepingTick();
                pumpPending();
                EXPECT_EQ (rig.log.count ("AVISO: " + notice), 1) << "told once";
                EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), box) << "the box stays";
                box->triggerButtonClick ("Entendi");
                pumpMessages (50);
                EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
            }

            // What could not be given back is written back as it was while nobody changed the engine or the pads.
            ASSERT_TRUE (mc.saveChainStateNow());
            const auto saved = belvarion::audiohost::ChainStateXml::fromXml (juce::parseXML (MainComponentRig::chainOnDisk()).get());
            ASSERT_TRUE (saved.has_value());

            if (c.engineState.has_value())
                EXPECT_EQ (saved->stateFor (0, "internal:timbres"), c.engineState);

            if (c.padState.has_value())
                EXPECT_EQ (saved->padState, c.padState);

            if (c.padSynthState.has_value())
                EXPECT_EQ (saved->padSynthState, c.padSynthState);

            // Once the player changes the pad, its own state is what is saved.
            if (start == 1 && c.padState.has_value())
            {
                auto* continuous = mc.getPadProcessor();
                ASSERT_NE (continuous, nullptr);
                *continuous->volumeParam = 0.5f;
                ASSERT_TRUE (mc.saveChainStateNow());
                const auto changed = belvarion::audiohost::ChainStateXml::fromXml (juce::parseXML (MainComponentRig::chainOnDisk()).get());
                ASSERT_TRUE (changed.has_value());
                EXPECT_NE (changed->padState, c.padState);
                EXPECT_TRUE (changed->padState.has_value());
            }
        }
    }
}

TEST (MainComponentNotices, WhatTheLastCloseCouldNotWriteIsToldOnceTheWindowShowsAndThenForgotten)
{
    ASSERT_TRUE (belvarionRememberUnsavedAtClose ({ utf8 ("os mapas MIDI") }));
    const auto told = utf8 ("O último fechamento passou do tempo e não gravou os mapas MIDI. Confira se está como você deixou.");

    {
        MainComponentRig rig;
        auto& mc = rig.start();
        EXPECT_TRUE (rig.log.has ("SHUTDOWN: o fechamento anterior nao gravou: os mapas MIDI"));

        // Not while the window is not on screen: it would be gone before anyone could read it.
        mc.runHousekeepingTick();
        EXPECT_NE (mc.getStageToast().getText(), told);
        EXPECT_TRUE (belvarionUnsavedAtCloseFile().existsAsFile());

        MainComponentOnScreen screen (mc, 1280, 720);
        EXPECT_TRUE (toastSays (mc, told, waitBoundMs)) << mc.getStageToast().getText();
        EXPECT_FALSE (belvarionUnsavedAtCloseFile().exists()) << "told once, the next start says it again";
    }

    MainComponentRig rig;
    rig.start();
    EXPECT_FALSE (rig.log.has ("SHUTDOWN: o fechamento anterior nao gravou"));
}

TEST (MainComponentNotices, PanicAndReleaseNotesLetTheLatchedSustainGoAndSayWhatTheyCut)
{
    MainComponentRig rig;
    auto& mc = rig.start();
    ASSERT_TRUE (engineReady (rig));
    auto* engine = rig.engine();
    ASSERT_NE (engine->gsus, nullptr);
    const auto& keys = *mc.getPianoVisualState();

    const auto released = utf8 (" • sustain preso solto");
    const struct
    {
        const char* what;
        bool latched;
        std::function<void()> press;
        juce::String notice;
    } cases[] = {
        { "the dock's PANIC", true, [&] { mc.getStageSafetyDock().onPanic(); }, utf8 ("PANIC: notas, pads e efeitos cortados") + released },
        { "Escape", true, [&] { mc.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); }, utf8 ("PANIC: notas, pads e efeitos cortados") + released },
        { "the performance panel's PANIC", true, [&] { mc.performancePanic(); }, utf8 ("PANIC: notas, Pad contínuo e efeitos cortados") + released },
        { "Soltar notas", true, [&] { mc.getStageSafetyDock().onReleaseNotes(); }, utf8 ("Notas soltas; Pad e efeitos seguem tocando") + released },
        { "PANIC without a latch", false, [&] { mc.getStageSafetyDock().onPanic(); }, utf8 ("PANIC: notas, pads e efeitos cortados") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        engine->gsus->setValueNotifyingHost (c.latched ? 1.0f : 0.0f);
        // The key picture takes the latch at the next housekeeping tick: one now rather than the timer's a second
        // later (a tick that finds the MIDI side busy leaves it to the timer).
        mc.runHousekeepingTick();
        ASSERT_TRUE (pumpUntil ([&] { return keys.sustainLatched.load() == c.latched; }, 3000));

        c.press();
        EXPECT_FALSE (engine->gsus->get());
        EXPECT_FALSE (keys.sustainLatched.load()) << "the note monitor says \"Sustain solto\" at once";
        EXPECT_EQ (keys.sustainChannels.load(), 0u);
        EXPECT_EQ (mc.getStageToast().getText(), c.notice);
    }
}

TEST (MainComponentNotices, AfterPanicAKeyPressedOverALatchedSustainStopsRingingWhenReleased)
{
    MainComponentRig rig;
    auto& mc = rig.start();
    ASSERT_TRUE (engineReady (rig));
    auto* engine = rig.engine();
    ASSERT_TRUE (engine->loadSolmeaOrganIntoLayer (0, solmeaorgan::SolmeaOrganFamily::tonewheel, nullptr, true));
    ASSERT_TRUE (pumpUntil ([&] { return ! engine->isBusyLoading(); }, 10000));
    auto* device = rig.world.openDevice();
    ASSERT_NE (device, nullptr);

    const auto blocksFor = [&] (double seconds)
    {
        return juce::jmax (1, (int) std::ceil (seconds * device->getCurrentSampleRate() / device->getCurrentBufferSizeSamples()));
    };
    const auto peakOver = [&] (double seconds)
    {
        device->resetPeak();

        for (int left = blocksFor (seconds); left > 0; left -= 4)
        {
            rig.world.runBlocks (juce::jmin (4, left));
            pumpMessages (1);
        }

        return device->peakSinceReset();
    };

    // The latched sustain is on and something rings; the player presses PANIC.
    engine->gsus->setValueNotifyingHost (1.0f);
    mc.getStageSafetyDock().onPanic();
    rig.world.runBlocks (8);

    // A key held 0.4 s sounds, and once released the organ falls silent: nothing holds it any more.
    rig.inject (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    EXPECT_GT (peakOver (0.4), 0.01f) << "the organ plays the key";
    rig.inject (juce::MidiMessage::noteOff (1, 60));
    peakOver (0.5);
    EXPECT_LT (peakOver (0.5), 0.001f) << "the key still rings after its release";
}

// A recording the disk cut short (or a program that ended during one) leaves its partial files in a hidden folder
// beside the player's movies, where they keep the disk full. The next start says once where they are and how large;
// a folder a saved movie took with it, or one with nothing in it, is not told, and nothing is removed.
TEST (MainComponentNotices, TheNextStartSaysOnceWhereUnfinishedRecordingsLeftTheirFilesAndHowLarge)
{
    const auto movies = freshFolder ("notice-movies");
    const auto workFolder = [&movies] { return movies.getChildFile (".belvarion-recording-" + juce::Uuid().toString()); };
    const auto kept = workFolder(), empty = workFolder(), saved = workFolder();
    ASSERT_TRUE (kept.createDirectory());
    ASSERT_TRUE (empty.createDirectory());
    juce::MemoryBlock audio (3700000, true), picture (100000, true);
    ASSERT_TRUE (kept.getChildFile ("daw.wav").replaceWithData (audio.getData(), audio.getSize()));
    ASSERT_TRUE (kept.getChildFile ("video.mov").replaceWithData (picture.getData(), picture.getSize()));

    {
        auto settings = MainComponentRig::settingsOnDisk();

        for (const auto& f : { saved, kept, empty })
            solmeastudio::rememberRecordingWorkFolder (*settings, f);

        ASSERT_TRUE (settings->save());
    }

    const auto title = "AVISO: " + juce::String::fromUTF8 ("Arquivos parciais do Studio");
    const auto place = "STUDIO: arquivos parciais de gravacao nao concluida em " + kept.getFullPathName() + " (3,8 MB)";

    for (int start = 0; start < 2; ++start)
    {
        SCOPED_TRACE (start == 0 ? "the next start" : "the start after it");
        MainComponentRig rig;
        rig.start();
        EXPECT_EQ (rig.log.count (title), start == 0 ? 1 : 0) << rig.log.all().joinIntoString ("\n");
        EXPECT_EQ (rig.log.count ("STUDIO: arquivos parciais"), start == 0 ? 1 : 0);
        EXPECT_EQ (rig.log.count (place), start == 0 ? 1 : 0);
        rig.stop();
    }

    EXPECT_TRUE (kept.getChildFile ("daw.wav").existsAsFile()) << "nothing is removed";
    EXPECT_TRUE (empty.isDirectory());
}
