// The main component's one-second tick on the fake device with an injected clock: the promotion on the 25th tick
// only, the DIAG line's repeat rule and the clip flags it takes, the withheld-input counters taken once, the status
// and latency texts at the two usual rates and without a device, the device bar's MIDI text and activity, the
// program display's content with the QA channel, a retiring engine removed by the tick, and a device offered on the
// audio page opened by the first tick after the page closed.

#include "audio/host/DeviceNames.h"
#include "tests/app/MainComponentRig.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Text.h"
#include "ui/audio/AudioSettingsHolder.h"

using namespace belvarion::test;
using namespace belvarion::test::app;

namespace
{
    /** The rig with a clock the test moves; the real timer is stopped, and every tick follows one device block so
        the device watch sees a running device. */
    struct TickRig
    {
        /** Only the drivers in `tellingTypes` tell of a change in their device lists. */
        explicit TickRig (std::vector<FakeDeviceSpec> devices = { FakeDeviceSpec() }, juce::StringArray tellingTypes = { "*" })
            : rig (std::move (devices))
        {
            rig.world.tellingTypes = std::move (tellingTypes);
            mc = &rig.start();
            mc->stopHousekeepingTimer();
            mc->setHousekeepingClock ([this] { return now; });
        }

        void tick (juce::uint32 advanceMs = 1000)
        {
            now += advanceMs;
            rig.world.runBlocks (1);
            mc->runHousekeepingTick();
        }

        /** A housekeeping run with no audio block before it: the device manager counts a block that overran its
            time as an xrun, which a loaded machine can cause and which changes the diagnostic line. */
        void tickWithoutAudio (juce::uint32 advanceMs)
        {
            now += advanceMs;
            mc->runHousekeepingTick();
        }

        MainComponentRig rig;
        MainComponent* mc = nullptr;
        juce::uint32 now = 100000;
    };

    FakeDeviceSpec deviceAt (double rate, int buffer)
    {
        FakeDeviceSpec s;
        s.sampleRates = { rate };
        s.bufferSizes = { buffer };
        s.defaultBufferSize = buffer;
        return s;
    }
}

TEST (MainComponentHousekeeping, TheSetupIsPromotedOnceOnTheTwentyFifthTick)
{
    TickRig t;
    t.rig.log.clear();

    for (int i = 0; i < 24; ++i)
        t.tick();

    EXPECT_EQ (t.mc->getTimerTickCount(), 24);
    EXPECT_EQ (t.rig.log.count ("AUDIO_GOOD: setup de audio atual promovido"), 0);
    t.tick();
    EXPECT_EQ (t.rig.log.count ("AUDIO_GOOD: setup de audio atual promovido"), 1);
    EXPECT_EQ (t.mc->getTimerTickCount(), -1);

    for (int i = 0; i < 30; ++i)
        t.tick();

    EXPECT_EQ (t.rig.log.count ("AUDIO_GOOD"), 1);
    EXPECT_EQ (MainComponentRig::settingsOnDisk()->getIntValue ("audioSetupPending", -1), 0);
}

TEST (MainComponentHousekeeping, TheQaPromotionDelayTakesWholeSecondsAndFallsBackToTwentyFiveTicks)
{
    struct Case { const char* value; int ticks; };

    for (auto c : { Case { "3", 3 }, Case { " 8 ", 8 }, Case { "1", 1 }, Case { "", 25 }, Case { "0", 25 },
                    Case { "-4", 25 }, Case { "2.5", 25 }, Case { "tres", 25 }, Case { "99999999999", 25 } })
        EXPECT_EQ (MainComponent::promoteAfterTicksFrom (c.value), c.ticks) << "\"" << c.value << "\"";
}

TEST (MainComponentHousekeeping, TheQaTickPeriodOnlyShortensTheSecondAndOnlyUnderTheSelfTest)
{
    struct Case { bool selfTest; const char* value; int ms; };

    for (auto c : { Case { true, "500", 500 }, Case { true, " 250 ", 250 }, Case { true, "1000", 1000 },
                    Case { true, "249", 1000 }, Case { true, "1001", 1000 }, Case { true, "0", 1000 }, Case { true, "", 1000 },
                    Case { true, "-500", 1000 }, Case { true, "0.5", 1000 }, Case { true, "meio", 1000 },
                    Case { true, "99999999999", 1000 }, Case { false, "500", 1000 }, Case { false, "250", 1000 } })
        EXPECT_EQ (MainComponent::housekeepingTickMsFrom (c.selfTest, c.value), c.ms)
            << (c.selfTest ? "self-test " : "") << "\"" << c.value << "\"";
}

TEST (MainComponentHousekeeping, AQaPromotionDelayPromotesTheSetupOnItsTickOnly)
{
    setEnv ("BELVARION_QA_AUDIO_PROMOTE_SECONDS", "3");
    TickRig t;
    setEnv ("BELVARION_QA_AUDIO_PROMOTE_SECONDS", {});
    t.rig.log.clear();

    t.tick();
    t.tick();
    EXPECT_EQ (t.rig.log.count ("AUDIO_GOOD: setup de audio atual promovido"), 0);
    t.tick();
    EXPECT_EQ (t.rig.log.count ("AUDIO_GOOD: setup de audio atual promovido"), 1);
    EXPECT_EQ (t.mc->getTimerTickCount(), -1);
}

TEST (MainComponentHousekeeping, TheDiagLineGoesEveryTenSecondsOnlyWhenItChangedOrFiveMinutesPassed)
{
    TickRig t;
    t.rig.log.clear();
    // No audio block at all: a block that overran on a loaded machine counts an xrun until the device is reopened
    // (which the ticks without audio below bring about), and that would change the line between two runs.
    t.tickWithoutAudio (1000);
    EXPECT_EQ (t.rig.log.count ("DIAG: "), 1);
    EXPECT_TRUE (t.rig.log.first ("DIAG: ").startsWith ("DIAG: timbre_processors=1 steals=0 nan=0 stream_misses=0 xruns="))
        << t.rig.log.first ("DIAG: ");

    // Ten-second runs of an unchanged line: nothing more for five minutes.
    for (int i = 0; i < 29; ++i)
        t.tickWithoutAudio (10000);

    EXPECT_EQ (t.rig.log.count ("DIAG: "), 1) << t.rig.log.all().joinIntoString ("\n");
    t.tickWithoutAudio (10000);
    EXPECT_EQ (t.rig.log.count ("DIAG: "), 2);

    // A clip changes the line at the next run; the console's own lamp flag is left for the console.
    auto* engine = t.rig.engine();
    engine->layerClipForDiagnostics[3].value.store (true);
    engine->layerClipForConsole[3].value.store (true);
    t.tickWithoutAudio (5000);
    EXPECT_EQ (t.rig.log.count ("DIAG: "), 2) << "runs are ten seconds apart";
    t.tickWithoutAudio (5000);
    EXPECT_EQ (t.rig.log.count ("DIAG: "), 3);
    juce::String lastDiag;

    for (auto& line : t.rig.log.all())
        if (line.startsWith ("DIAG: "))
            lastDiag = line;

    EXPECT_TRUE (lastDiag.endsWith (" clips=1")) << lastDiag;
    EXPECT_TRUE (engine->readAndResetLayerClip (3, VedizurProcessor::ClipReader::console));
    EXPECT_FALSE (engine->readAndResetLayerClip (3, VedizurProcessor::ClipReader::diagnostics));
}

// The line counts the running device's dropouts once each: a late block the driver also counted is one xrun.
TEST (MainComponentHousekeeping, TheDiagLineCountsADropoutBothToldOfOnce)
{
    TickRig t;
    t.rig.log.clear();

    // What the device blocks would report: one late block the driver counted too, one dropout of the driver's alone
    // a second later.
    auto& dropouts = t.mc->getOutputPath().dropouts;
    dropouts.blockEnded (256, true, 1);
    dropouts.blockEnded (44100, false, 1);
    dropouts.blockEnded (256, false, 2);
    t.tickWithoutAudio (1000);

    const auto line = t.rig.log.first ("DIAG: ");
    EXPECT_TRUE (line.contains (" xruns=2 driver_xruns=2 callback_overruns=1 ")) << line;
}

TEST (MainComponentHousekeeping, WithheldInputBlocksAreReportedOnceAndCountedAgainFromZero)
{
    TickRig t;
    t.tick();
    t.rig.log.clear();
    auto& path = t.mc->getOutputPath();
    path.blockedInputCallbacks.store (1000);
    path.maxBlockedInputChannels.store (2);

    t.tick (10000);
    ASSERT_EQ (t.rig.log.count ("AUDIO_IDLE"), 1);
    EXPECT_TRUE (t.rig.log.first ("AUDIO_IDLE").endsWith (" blocked_input_callbacks=1000 max_blocked_input_channels=2"));
    EXPECT_EQ (path.blockedInputCallbacks.load(), 0u);
    EXPECT_EQ (path.maxBlockedInputChannels.load(), 0);

    t.tick (10000);
    EXPECT_EQ (t.rig.log.count ("AUDIO_IDLE"), 1) << "no withheld input since: no line";
}

TEST (MainComponentHousekeeping, StatusAndLatencyAtTheTwoUsualRates)
{
    struct Case { double rate; int buffer; const char* status; const char* latency; };
    const Case cases[] = { { 48000.0, 256, "48.0 kHz  •  256 smp  •  CPU ", "5,3 ms · 48 kHz" },
                           { 44100.0, 512, "44.1 kHz  •  512 smp  •  CPU ", "11,6 ms · 44,1 kHz" } };

    for (const auto& c : cases)
    {
        TickRig t ({ deviceAt (c.rate, c.buffer) });
        t.tick();
        const auto status = t.mc->getStatusLabel().getText();
        EXPECT_TRUE (status.startsWith (utf8 (c.status))) << status;
        EXPECT_TRUE (status.endsWith ("%"));
        auto& bar = t.mc->getDeviceInfoBar();
        EXPECT_EQ (bar.latencyText, utf8 (c.latency));
        EXPECT_EQ (bar.latencyDetail, status);
        EXPECT_TRUE (bar.audioConnected);
        EXPECT_EQ (bar.audioName, "Placa Teste");
    }
}

TEST (MainComponentHousekeeping, WithoutADeviceTheStatusAsksToReopenAndAnErrorStaysReadable)
{
    TickRig t;
    t.tick();
    auto& host = t.mc->getAudioDeviceHost();

    t.mc->getDeviceManager().closeAudioDevice();
    t.tick();
    EXPECT_EQ (t.mc->getStatusLabel().getText(), utf8 ("Sem áudio / abra Áudio para reabrir"));
    EXPECT_FALSE (t.mc->getDeviceInfoBar().audioConnected);
    EXPECT_TRUE (t.mc->getDeviceInfoBar().audioName.isEmpty());
    EXPECT_TRUE (t.mc->getDeviceInfoBar().latencyText.isEmpty());

    // The interface is pulled out and the driver reports an error: the label says so and keeps the error's
    // tooltip while no device plays.
    t.rig.world.setDevices ({});
    pumpMessages (50);
    t.mc->audioDeviceError ("driver caiu");
    pumpMessages (50);
    t.tick();
    EXPECT_EQ (t.mc->getStatusLabel().getText(), utf8 ("Falha de áudio / abra Áudio"));
    EXPECT_TRUE (const_cast<juce::Label&> (t.mc->getStatusLabel()).getTooltip().startsWith ("driver caiu"));
    t.tick();
    EXPECT_TRUE (const_cast<juce::Label&> (t.mc->getStatusLabel()).getTooltip().startsWith ("driver caiu"));

    // Back and playing: the error and its tooltip are cleared on the next tick.
    t.rig.world.setDevices ({ FakeDeviceSpec() });
    pumpMessages (50);

    if (t.mc->getDeviceManager().getCurrentAudioDevice() == nullptr)
        t.mc->getDeviceManager().restartLastAudioDevice();

    t.tick();
    EXPECT_TRUE (t.mc->getStatusLabel().getText().contains ("kHz")) << t.mc->getStatusLabel().getText();
    EXPECT_TRUE (host.lastAudioError.isEmpty());
    EXPECT_TRUE (const_cast<juce::Label&> (t.mc->getStatusLabel()).getTooltip().isEmpty());
}

// A device that came while the audio page was open is offered on it, not opened; the first tick after the page
// closed, however it closed, opens it, and every place that shows the device says so: the status line, the device
// bar, and the page opened again (its chip, its output box, no offer left).
TEST (MainComponentHousekeeping, AnOutputOfferedOnTheAudioPageOpensAtTheFirstTickAfterThePageClosesHoweverItCloses)
{
    using belvarion::audiopage::AudioSettingsHolder;
    const struct Case
    {
        const char* name;
        std::function<void (MainComponent&, AudioSettingsHolder&)> close;
    } cases[] = {
        { "Concluir", [] (MainComponent&, AudioSettingsHolder& page) { page.getDoneButton().triggerClick(); } },
        { "the close button", [] (MainComponent&, AudioSettingsHolder& page) { page.getCloseButton().triggerClick(); } },
        { "Escape", [] (MainComponent&, AudioSettingsHolder& page) { page.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); } },
        { "the audio button again", [] (MainComponent& mc, AudioSettingsHolder&) { mc.getAudioMidiButton().triggerClick(); } },
    };

    std::function<juce::ComboBox* (juce::Component&)> outputBox = [&outputBox] (juce::Component& root) -> juce::ComboBox*
    {
        for (auto* child : root.getChildren())
        {
            if (auto* combo = dynamic_cast<juce::ComboBox*> (child); combo != nullptr && combo->getComponentID() == "audioOutput")
                return combo;

            if (auto* found = outputBox (*child))
                return found;
        }

        return nullptr;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TickRig t ({}, {});
        auto& manager = t.mc->getDeviceManager();
        t.tickWithoutAudio (1000);
        ASSERT_EQ (manager.getCurrentAudioDevice(), nullptr);

        t.mc->showAudioSettings();
        auto* page = dynamic_cast<AudioSettingsHolder*> (t.mc->getAudioSettingsPage());
        ASSERT_NE (page, nullptr);

        // The interface is plugged in while the player is on the page: its driver tells nobody; the tick finds it.
        t.rig.world.setDevices ({ FakeDeviceSpec() });
        t.tickWithoutAudio (1000);
        pumpPosted();
        t.tickWithoutAudio (1000);
        EXPECT_EQ (manager.getCurrentAudioDevice(), nullptr) << "opened under the player's hand";
        EXPECT_EQ (page->getOfferText(), utf8 ("Saída de áudio disponível: \"Placa Teste\" (Fake). Toque em Reiniciar áudio para abri-la."));
        EXPECT_EQ (t.mc->getStatusLabel().getText(), utf8 ("Sem áudio / abra Áudio para reabrir"));

        c.close (*t.mc, *page);
        ASSERT_TRUE (pumpUntil ([&] { return t.mc->getAudioSettingsPage() == nullptr; }, waitBoundMs));
        t.tickWithoutAudio (1000);
        ASSERT_NE (manager.getCurrentAudioDevice(), nullptr) << t.rig.log.all().joinIntoString ("\n");
        EXPECT_EQ (t.rig.log.count ("AUDIO_AUTORECONNECT output=\"Placa Teste\" ok"), 1);
        t.tick();

        EXPECT_TRUE (t.mc->getStatusLabel().getText().contains ("kHz")) << t.mc->getStatusLabel().getText();
        EXPECT_TRUE (t.mc->getDeviceInfoBar().audioConnected);
        EXPECT_EQ (t.mc->getDeviceInfoBar().audioName, "Placa Teste");

        t.mc->showAudioSettings();
        page = dynamic_cast<AudioSettingsHolder*> (t.mc->getAudioSettingsPage());
        ASSERT_NE (page, nullptr);
        EXPECT_EQ (page->statusChipText(), "Pronto para tocar");
        EXPECT_TRUE (page->getOfferText().isEmpty());
        auto* output = outputBox (page->getSelector());
        ASSERT_NE (output, nullptr);
        EXPECT_EQ (output->getText(), "Placa Teste");
        t.mc->showAudioSettings();
    }
}

TEST (MainComponentHousekeeping, TheDeviceBarNamesTheFirstEnabledKeyboardAndLightsWhileMidiArrives)
{
    TickRig t;
    juce::Array<juce::MidiDeviceInfo> inputs { juce::MidiDeviceInfo ("Teclado USB", "usb-1"), juce::MidiDeviceInfo ("Piano", "p-2"),
                                               juce::MidiDeviceInfo ("Pads", "p-3"), juce::MidiDeviceInfo ("Desligado", "off") };
    t.mc->setMidiInputSeam ([&inputs] { return inputs; }, [] (const juce::String& id) { return id != "off"; });

    t.tick();
    auto& bar = t.mc->getDeviceInfoBar();
    EXPECT_EQ (bar.keyboardName, prettifyDeviceName ("Teclado USB") + "  +2");
    EXPECT_EQ (bar.keyboardKind, "USB");
    EXPECT_TRUE (bar.keyboardConnected);
    EXPECT_EQ (bar.mapCount, 0);

    // A note a second ago lights the activity; 1.1 s without one puts it out.
    t.mc->getMidiSide().state().lastMidiActivityMs.store (t.now + 1000 - 1000);
    t.tick (1000);
    EXPECT_TRUE (bar.keyboardActive);
    t.tick (1100);
    EXPECT_FALSE (bar.keyboardActive);

    // The list is enumerated again at most every four seconds.
    inputs.remove (0);
    t.tick (1000);
    EXPECT_EQ (bar.keyboardName, prettifyDeviceName ("Teclado USB") + "  +2") << "still the cached list";
    t.tick (3000);
    EXPECT_EQ (bar.keyboardName, "Piano  +1");
}

TEST (MainComponentHousekeeping, TheProgramDisplayShowsTheEngineAndTheQaChannelIsAppliedOnce)
{
    setEnv ("BELVARION_QA_OLED_CHANNEL", "9");
    TickRig t;
    setEnv ("BELVARION_QA_OLED_CHANNEL", {});
    auto* engine = t.rig.engine();
    ASSERT_NE (engine, nullptr);

    t.tick();
    EXPECT_EQ (engine->selectedLayer.load(), 8);
    auto& display = t.mc->getProgramDisplay();
    EXPECT_TRUE (display.title.startsWith ("Canal 9"));
    EXPECT_EQ (display.subtitle, "QA Nivel C9");
    EXPECT_FALSE (display.rows.empty());

    engine->selectedLayer.store (-1);
    t.tick();
    EXPECT_EQ (engine->selectedLayer.load(), -1) << "applied once";
    EXPECT_EQ (display.title, "Solmea Live");
}

TEST (MainComponentHousekeeping, ARetiringEngineGoesOnTheFirstTickAfterItsReaderLetGo)
{
    TickRig t;
    auto& chain = t.mc->getChain();
    const auto engineNode = chain.slot (0).nodeId;

    ASSERT_TRUE (t.mc->acquireOwnerLease());
    chain.slot (0).chooser.setSelectedId (1, juce::sendNotificationSync);
    ASSERT_EQ (chain.slot (0).retiringNodeId, engineNode);

    t.tick();
    EXPECT_NE (t.mc->getGraph().getNodeForId (engineNode), nullptr);
    t.mc->releaseOwnerLease();
    t.tick();
    EXPECT_EQ (t.mc->getGraph().getNodeForId (engineNode), nullptr);
    EXPECT_EQ (chain.slot (0).retiringNodeId, juce::AudioProcessorGraph::NodeID());
}
