// Starts a JACK server with its dummy driver (a private server name, so parallel runs never meet), then the real
// Belvarion executable under a private X server on that device with the engine's self-test, and checks the device,
// the self-test run with its summary line, a clean close that promotes the healthy audio setup, and the main
// window's status pill on that device.

#include "app/AppPaths.h"
#include "app/MainComponent.h"
#include "engine/state/VedizurProcessor.h"
#include "app/BootRecovery.h"
#include "app/MainLayout.h"
#include "ui/look/DeviceInfoBar.h"
#include "services/DistributionConfig.h"
#include "tests/app/EndToEndSupport.h"
#include "tests/app/JackEndToEndFixture.h"
#include "tests/app/JackServer.h"
#include "tests/app/PointerEndToEnd.h"
#include "tests/app/RealPointer.h"
#include "tests/app/ScreenGrab.h"
#include "tests/nord/engines/PianoTestBank.h"
#include "tests/support/ChildRunner.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Xvfb.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace belvarion::test;

namespace jackEndToEnd
{

namespace
{
    constexpr int runTimeoutMs = 60000;

    /** The numbers of "SELFTEST_AUDIO_SUMMARY blocks=… audible=… peak=… max_load=…% invalid=… block_p50=…%
        block_p99=…% block_max=…% worst_block=… worst_cause=… overruns=… xruns=… start_gap_max=…% late_starts=…", and
        the device block fields the line lacks. */
    struct SelfTestSummary
    {
        bool found = false;
        int blocks = -1, audible = -1, invalid = -1;
        double peak = -1.0;
        juce::StringArray missingBlockFields;
    };

    SelfTestSummary parseSummary (const juce::StringArray& lines)
    {
        SelfTestSummary s;

        for (auto& line : lines)
        {
            if (! line.startsWith ("SELFTEST_AUDIO_SUMMARY "))
                continue;

            auto field = [&line] (const char* name)
            { return line.fromFirstOccurrenceOf (juce::String (" ") + name + "=", false, false).upToFirstOccurrenceOf (" ", false, false); };

            s.found = true;
            s.missingBlockFields.clear();

            for (auto* name : { "block_p50", "block_p99", "block_max", "worst_block", "worst_cause", "overruns", "xruns", "start_gap_max", "late_starts" })
                if (field (name).isEmpty())
                    s.missingBlockFields.add (name);

            s.blocks = field ("blocks").getIntValue();
            s.audible = field ("audible").getIntValue();
            s.peak = field ("peak").getDoubleValue();
            s.invalid = field ("invalid").getIntValue();
        }

        return s;
    }

    /** A 16-bit WAV of one second of a sine at the note's pitch. */
    void writeNoteWav (const juce::File& file, int note)
    {
        constexpr double rate = 44100.0;
        const double hz = 440.0 * std::pow (2.0, (note - 69) / 12.0);
        juce::AudioBuffer<float> tone (1, (int) rate);

        for (int i = 0; i < tone.getNumSamples(); ++i)
            tone.setSample (0, i, 0.4f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate));

        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
        writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples());
    }
}

TEST_F (JackEndToEnd, TheWorkstationRunsItsSelfTestOnTheJackDeviceAndClosesCleanly)
{
    // The saved setup names the JACK device; the first run has none of its own.
    saveJackSetup();

    // The built-in library in the managed data folder holds a timbre whose name carries the self-test's keyword for
    // layer 0: the self-test loads it into layer 0 once the catalogue is scanned, and its chords sound.
    const auto timbre = AppPaths::managedDataFolder().getChildFile ("Libraries").getChildFile ("Library")
                            .getChildFile ("__NORD_FACTORY_PIANO__ Teste");

    for (const auto& [name, note] : { std::pair<const char*, int> { "C2.wav", 48 }, { "C3.wav", 60 }, { "C4.wav", 72 } })
        writeNoteWav (timbre.getChildFile (name), note);

    setEnv ("BELVARION_SELFTEST", "worship");
    setEnv ("BELVARION_SELFTEST_QUIT_SECONDS", "3");

    ChildRunner app;
    juce::StringArray lines;
    ASSERT_TRUE (app.start ({ BELVARION_EXECUTABLE }));
    ASSERT_TRUE (app.waitForLineContaining ("WINDOW: outer=", startTimeoutMs, &lines)) << lines.joinIntoString ("\n");
    ASSERT_TRUE (app.waitForLineContaining ("SELFTEST_AUDIO_SUMMARY", runTimeoutMs, &lines)) << lines.joinIntoString ("\n");
    ASSERT_TRUE (app.waitForExit (waitBoundMs)) << "the self-test's quit did not end the workstation";
    lines.addArray (app.readRemainingLines (waitBoundMs));

    EXPECT_TRUE (app.exitedNormally());
    EXPECT_EQ (app.exitCode(), 0);
    EXPECT_EQ (lines[0], "BELVARION_SHELL=computador");

    // The device: JACK opened without error, no input behind the user's back.
    EXPECT_TRUE (lines.contains ("AUDIO_STARTUP input_authorised=0 setup_inputs=0 active_inputs=0 callback_input_forwarding=0 policy_ok=1"))
        << lines.joinIntoString ("\n");
    EXPECT_FALSE (contains (lines, "AUDIO_DRIVER"));

    // The self-test: three seconds at 48 kHz in blocks of 256 are about 562 measured blocks, none invalid.
    EXPECT_TRUE (lines.contains ("AUDIO: TESTE WORSHIP SUAVE LIGADO"));
    const auto summary = parseSummary (lines);
    ASSERT_TRUE (summary.found);
    EXPECT_GE (summary.blocks, 500);
    EXPECT_LE (summary.blocks, 600);
    EXPECT_EQ (summary.invalid, 0);
    // The device blocks' times and their slowest block's cause go with it; the device thread said how it runs.
    EXPECT_TRUE (summary.missingBlockFields.isEmpty()) << summary.missingBlockFields.joinIntoString (" ");
    EXPECT_TRUE (contains (lines, "AUDIO: thread do dispositivo")) << lines.joinIntoString ("\n");
    // The timbre loaded into layer 0 and the generated chords sounded.
    EXPECT_TRUE (lines.contains ("AUDIO: teste carregando canal 1 = __NORD_FACTORY_PIANO__ Teste")) << lines.joinIntoString ("\n");
    EXPECT_TRUE (contains (lines, "BIBLIOTECA: timbre __NORD_FACTORY_PIANO__ Teste pronto em")) << lines.joinIntoString ("\n");
    EXPECT_GT (summary.audible, 0);
    EXPECT_GT (summary.peak, 0.0);

    // The housekeeping tick's diagnostics: the first line on the first tick, one engine in the chain.
    EXPECT_TRUE (contains (lines, "DIAG: timbre_processors=1 steals=")) << lines.joinIntoString ("\n");

    // A clean close: the last line, the boot flag gone, the healthy JACK setup promoted to the good copy.
    EXPECT_EQ (lines[lines.size() - 1], "Belvarion encerrado normalmente");
    EXPECT_FALSE (belvarionBootMarkerFile().exists());
    juce::PropertiesFile store (belvarionSettingsFile(), belvarionSettingsOptions());
    EXPECT_EQ (store.getIntValue ("audioSetupHealthy"), 1);
    EXPECT_TRUE (store.getValue ("audioSetupGood").contains ("deviceType=\"JACK\""));
    EXPECT_TRUE (store.getValue ("chain").contains ("id=\"internal:timbres\"")) << "the chain is saved at the close";
}

TEST_F (JackEndToEnd, ASecondStartRestoresTheSavedLayersAndPlaysThemInTheRestoreSelfTest)
{
    saveJackSetup();
    const auto timbre = AppPaths::managedDataFolder().getChildFile ("Libraries").getChildFile ("Library")
                            .getChildFile ("__NORD_FACTORY_PIANO__ Teste");

    for (const auto& [name, note] : { std::pair<const char*, int> { "C2.wav", 48 }, { "C3.wav", 60 }, { "C4.wav", 72 } })
        writeNoteWav (timbre.getChildFile (name), note);

    // The first run loads its test content into layer 0 and saves the chain when it closes.
    {
        setEnv ("BELVARION_SELFTEST", "worship");
        setEnv ("BELVARION_SELFTEST_QUIT_SECONDS", "2");
        ChildRunner app;
        juce::StringArray lines;
        ASSERT_TRUE (app.start ({ BELVARION_EXECUTABLE }));
        ASSERT_TRUE (app.waitForLineContaining ("SELFTEST_AUDIO_SUMMARY", startTimeoutMs + runTimeoutMs, &lines))
            << lines.joinIntoString ("\n");
        ASSERT_TRUE (app.waitForExit (waitBoundMs));
        lines.addArray (app.readRemainingLines (waitBoundMs));
        ASSERT_TRUE (contains (lines, "BIBLIOTECA: timbre __NORD_FACTORY_PIANO__ Teste pronto em")) << lines.joinIntoString ("\n");
    }

    juce::PropertiesFile store (belvarionSettingsFile(), belvarionSettingsOptions());
    ASSERT_TRUE (store.getValue ("chain").contains ("internal:timbres"));

    // The second run loads nothing of its own: what plays is what the saved chain brings back.
    setEnv ("BELVARION_SELFTEST", "restore");
    setEnv ("BELVARION_SELFTEST_QUIT_SECONDS", "3");
    ChildRunner app;
    juce::StringArray lines;
    ASSERT_TRUE (app.start ({ BELVARION_EXECUTABLE }));
    ASSERT_TRUE (app.waitForLineContaining ("SELFTEST_AUDIO_SUMMARY", startTimeoutMs + runTimeoutMs, &lines))
        << lines.joinIntoString ("\n");
    ASSERT_TRUE (app.waitForExit (waitBoundMs));
    lines.addArray (app.readRemainingLines (waitBoundMs));

    EXPECT_TRUE (app.exitedNormally());
    EXPECT_TRUE (lines.contains ("AUDIO: TESTE RESTAURACAO LIGADO"));
    EXPECT_TRUE (lines.contains ("ESTADO: canal 1 restaurado = __NORD_FACTORY_PIANO__ Teste")) << lines.joinIntoString ("\n");
    EXPECT_FALSE (contains (lines, "AUDIO: teste carregando canal"));
    EXPECT_TRUE (contains (lines, "BIBLIOTECA: timbre __NORD_FACTORY_PIANO__ Teste pronto em")) << lines.joinIntoString ("\n");

    const auto summary = parseSummary (lines);
    ASSERT_TRUE (summary.found);
    EXPECT_EQ (summary.invalid, 0);
    EXPECT_GT (summary.audible, 0) << "the restored layer plays the generated chords";
    EXPECT_GT (summary.peak, 0.0);
}

TEST_F (JackEndToEnd, AServerThatStopsAndComesBackIsNoticedNeverPromotedAndReopened)
{
    saveJackSetup();
    setEnv ("BELVARION_SELFTEST", "1");
    setEnv ("BELVARION_SELFTEST_QUIT_SECONDS", {});
    // Everything below happens on housekeeping ticks (the device watch, the promotion, the reopening), which come
    // every half second here instead of every second. A running setup is promoted after this many ticks instead of
    // 25: long enough that the loss below comes first (the server's shutdown closes the device within a tick of
    // the window showing), short enough not to wait out the default. And a device whose blocks stop is taken as
    // lost after this many quiet ticks instead of 5, so the look for a second loss below is shorter by as much.
    constexpr int tickMs = 500, promoteTicks = 6, stallTicks = 3;
    setEnv ("BELVARION_QA_HOUSEKEEPING_TICK_MS", juce::String (tickMs));
    setEnv ("BELVARION_QA_AUDIO_PROMOTE_SECONDS", juce::String (promoteTicks));
    setEnv ("BELVARION_QA_AUDIO_STALL_TICKS", juce::String (stallTicks));

    ChildRunner app;
    juce::StringArray lines;
    ASSERT_TRUE (app.start ({ BELVARION_EXECUTABLE }));
    ASSERT_TRUE (app.waitForLineContaining ("WINDOW: outer=", startTimeoutMs, &lines)) << lines.joinIntoString ("\n");
    ASSERT_TRUE (lines.contains ("AUDIO_STARTUP input_authorised=0 setup_inputs=0 active_inputs=0 callback_input_forwarding=0 policy_ok=1"))
        << lines.joinIntoString ("\n");

    // The server goes away under the running program.
    stopServer();
    ASSERT_TRUE (app.waitForLineContaining ("AUDIO_DEVICE_LOST type=\"JACK\" device=\"system\"", waitBoundMs, &lines))
        << lines.joinIntoString ("\n");

    // The moment a running setup is promoted comes while the device is gone (its ticks count from before the
    // window showed): nothing is promoted, and the log says the promotion waits.
    ASSERT_TRUE (app.waitForLineContaining ("AUDIO_PROMOCAO: dispositivo de audio parado na hora de promover",
                                            promoteTicks * tickMs + 10000, &lines))
        << lines.joinIntoString ("\n");
    EXPECT_FALSE (contains (lines, "AUDIO_GOOD")) << lines.joinIntoString ("\n");

    // The server comes back: the saved setup is opened again, and only now, running, is it promoted.
    startServer();
    ASSERT_TRUE (app.waitForLineContaining ("AUDIO_DEVICE_REOPENED type=\"JACK\" device=\"system\"", waitBoundMs, &lines))
        << lines.joinIntoString ("\n");
    EXPECT_FALSE (contains (lines, "AUDIO_GOOD")) << "promoted while the device was gone: " << lines.joinIntoString ("\n");
    ASSERT_TRUE (app.waitForLineContaining ("AUDIO_GOOD: setup de audio atual promovido a ultima configuracao boa", waitBoundMs, &lines))
        << lines.joinIntoString ("\n");

    // Its blocks keep coming: no second loss while the watch would see them stop.
    EXPECT_FALSE (app.waitForLineContaining ("AUDIO_DEVICE_LOST", (stallTicks + 3) * tickMs, &lines)) << lines.joinIntoString ("\n");

    // And it is on the server again, its outputs connected to the playback ports, under the program's own name
    // as a patchbay shows it.
    expectProgramFeedsThePlayback();

    app.sendSignal (SIGTERM);
    ASSERT_TRUE (app.waitForExit (waitBoundMs));
    lines.addArray (app.readRemainingLines (waitBoundMs));
    EXPECT_TRUE (app.exitedNormally());
    EXPECT_EQ (app.exitCode(), 0);
    EXPECT_EQ (lines[lines.size() - 1], "Belvarion encerrado normalmente");

    juce::PropertiesFile store (belvarionSettingsFile(), belvarionSettingsOptions());
    EXPECT_EQ (store.getIntValue ("audioSetupHealthy"), 1);
    EXPECT_TRUE (store.getValue ("audioSetupGood").contains ("deviceType=\"JACK\""));
}

TEST_F (JackEndToEnd, AServerStartedAfterTheProgramIsFoundAndItsOutputOpened)
{
    // A first start with no sound server running: no device at all.
    stopServer();
    setEnv ("BELVARION_SELFTEST", "1");
    setEnv ("BELVARION_SELFTEST_QUIT_SECONDS", {});
    setEnv ("BELVARION_QA_HOUSEKEEPING_TICK_MS", "500");

    ChildRunner app;
    juce::StringArray lines;
    ASSERT_TRUE (app.start ({ BELVARION_EXECUTABLE }));
    ASSERT_TRUE (app.waitForLineContaining ("WINDOW: outer=", startTimeoutMs, &lines)) << lines.joinIntoString ("\n");
    ASSERT_TRUE (app.waitForLineContaining ("DIAG: ", startTimeoutMs, &lines)) << "the housekeeping ticks run";
    EXPECT_FALSE (contains (lines, "AUDIO_AUTORECONNECT")) << lines.joinIntoString ("\n");

    // The server starts while the program runs: a tick finds it and the output opens on it, connected.
    startServer();
    ASSERT_TRUE (app.waitForLineContaining ("AUDIO_AUTORECONNECT output=\"system\" ok", 20000, &lines))
        << lines.joinIntoString ("\n");
    JackOutputRecorder recorder;
    ASSERT_TRUE (recorder.connect ("Belvarion", 15000)) << "the program's outputs did not show on the server";
    const auto since = JackOutputRecorder::now();
    EXPECT_TRUE (pumpUntil ([&] { return recorder.blocksSince (since); }, 10000)) << "no block came from the program";
    expectProgramFeedsThePlayback();

    app.sendSignal (SIGTERM);
    ASSERT_TRUE (app.waitForExit (15000));
    lines.addArray (app.readRemainingLines (1000));
    EXPECT_TRUE (app.exitedNormally());
    EXPECT_EQ (lines[lines.size() - 1], "Belvarion encerrado normalmente");
}

TEST_F (JackEndToEnd, TheRailsStatusPillIsGreenOnTheJackDevice)
{
    saveJackSetup();
    setEnv ("BELVARION_SELFTEST", "1");
    setEnv ("BELVARION_SELFTEST_QUIT_SECONDS", {});
    setEnv ("BELVARION_QA_WINDOW", "1280x720");

    ChildRunner app;
    juce::StringArray lines;
    ASSERT_TRUE (app.start ({ BELVARION_EXECUTABLE }));
    ASSERT_TRUE (app.waitForLineContaining ("WINDOW: outer=", startTimeoutMs, &lines)) << lines.joinIntoString ("\n");
    setEnv ("BELVARION_QA_WINDOW", {});
    ASSERT_TRUE (lines.contains ("AUDIO_STARTUP input_authorised=0 setup_inputs=0 active_inputs=0 callback_input_forwarding=0 policy_ok=1"))
        << lines.joinIntoString ("\n");

    juce::String windowLine;

    for (auto& line : lines)
        if (line.startsWith ("WINDOW: outer="))
            windowLine = line;

    // The rail's layout for the content's size, placed where the content stands on the screen.
    const auto content = mainContentOnScreen (windowLine, "1280x720");
    belvarion::mainlayout::LayoutInput in;
    in.width = content.getWidth();
    in.height = content.getHeight();
    in.onlyInstrument = true;
    const auto l = belvarion::mainlayout::computeMainLayout (in);
    ASSERT_TRUE (l.desktopRail);
    const auto pill = l.statusArea + content.getPosition();

    // The device runs from before the first paint: the pill is green from the start, never amber.
    juce::Image screen;
    EXPECT_TRUE (pumpUntil ([&]
    {
        screen = grabScreen();
        return screen.isValid() && shareNear (screen, pill, juce::Colour (0xff3ddc84u), 40) > 0.005f;
    }, waitBoundMs)) << "no green dot in " << pill.toString();
    EXPECT_EQ (shareNear (screen, pill, juce::Colour (0xfff4b73bu), 40), 0.0f);
    EXPECT_GT (shareNear (screen, { pill.getX() + 4, pill.getCentreY() - 6, 4, 12 }, juce::Colour (0xff0f1f17u), 16), 0.9f);

    // Within a few ticks the device bar's latency cell shows the device's latency ("5,3 ms · 48 kHz") in bright
    // type where a dim dash stood.
    const auto barArea = *l[belvarion::mainlayout::Control::deviceInfoBar].bounds + content.getPosition();
    const auto block = DeviceInfoBar::statusBlockArea (barArea.toFloat());
    const auto latencyValue = juce::Rectangle<float> (block.getX() + 0.74f * block.getWidth() + 28.0f, block.getCentreY(),
                                                      0.26f * block.getWidth() - 32.0f, block.getHeight() / 2.0f - 3.0f).toNearestInt();
    auto brightShare = [&latencyValue] (const juce::Image& image)
    {
        int bright = 0, all = 0;

        for (int y = latencyValue.getY(); y < latencyValue.getBottom(); ++y)
            for (int x = latencyValue.getX(); x < latencyValue.getRight(); ++x, ++all)
                bright += image.getPixelAt (x, y).getBrightness() > 0.6f ? 1 : 0;

        return all > 0 ? (float) bright / (float) all : 0.0f;
    };

    EXPECT_TRUE (pumpUntil ([&]
    {
        screen = grabScreen();
        return screen.isValid() && brightShare (screen) > 0.04f;
    }, waitBoundMs)) << "the latency cell stayed empty: " << brightShare (screen);

    if (auto folder = juce::File (juce::SystemStats::getEnvironmentVariable ("BELVARION_SNAPSHOT_DIR", {})); folder.isDirectory() && screen.isValid())
    {
        juce::PNGImageFormat png;
        auto file = folder.getChildFile ("e2e-jack-rail-1280x720.png");
        file.deleteFile();

        if (auto out = file.createOutputStream())
            png.writeImageToStream (screen.getClippedImage (content), *out);
    }

    app.sendSignal (SIGTERM);
    EXPECT_TRUE (app.waitForExit (waitBoundMs));
}

TEST_F (JackEndToEnd, TwoScenesRecordedOnTheJackDeviceAndTheActiveOneIsReappliedAfterARestart)
{
    saveJackSetup();

    // Recorded and recalled by a main component on the JACK device in this process.
    {
        BelvarionMidiMapping::DeferredOwnerTeardownGate gate;
        MainComponent mc (false, &gate);
        ASSERT_TRUE (pumpUntil ([&] { return mc.getSolmeaLive() != nullptr && ! mc.getSolmeaLive()->isBusyLoading(); }, waitBoundMs));
        auto* engine = mc.getSolmeaLive();
        auto* volume = dynamic_cast<juce::RangedAudioParameter*> (engine->getParameters()[0]);
        ASSERT_NE (volume, nullptr);

        volume->setValueNotifyingHost (0.2f);
        ASSERT_EQ (mc.capturarCena (0), BelvarionLive::Resultado::Ok);
        volume->setValueNotifyingHost (0.8f);
        ASSERT_EQ (mc.capturarCena (1), BelvarionLive::Resultado::Ok);
        ASSERT_EQ (mc.aplicarCena (0, 0, false), BelvarionLive::Resultado::Ok);
        pumpUntil ([&] { return std::abs (volume->getValue() - 0.2f) < 1e-4f; }, waitBoundMs);
        EXPECT_NEAR (volume->getValue(), 0.2f, 1e-4f);
        // The recall is over only when its glide has landed on the scene's own values: closing a moment earlier
        // keeps the glided setup (and says so) at the next start, which is another case than this one.
        EXPECT_TRUE (pumpUntil ([&] { return ! mc.getLiveScenes().gravacaoDoSetupSuprimida(); }, waitBoundMs));
        mc.beginOwnerTeardown();
    }

    const auto scenesFile = belvarionSettingsFile().getSiblingFile ("live-scenes.xml");
    ASSERT_TRUE (scenesFile.loadFileAsString().contains ("active=\"0\""));

    setEnv ("BELVARION_SELFTEST", "restore");
    setEnv ("BELVARION_SELFTEST_QUIT_SECONDS", "3");
    ChildRunner app;
    juce::StringArray lines;
    ASSERT_TRUE (app.start ({ BELVARION_EXECUTABLE }));
    ASSERT_TRUE (app.waitForLineContaining ("LIVE: cena 1 aplicada", startTimeoutMs + runTimeoutMs, &lines))
        << lines.joinIntoString ("\n");
    ASSERT_TRUE (app.waitForExit (waitBoundMs));
    lines.addArray (app.readRemainingLines (waitBoundMs));
    EXPECT_TRUE (app.exitedNormally());
    EXPECT_FALSE (contains (lines, "LIVE: cena ativa do startup nao reconciliada"));
    EXPECT_FALSE (contains (lines, "LIVE: cena 2 aplicada")) << "only the saved active scene comes back";
}

TEST_F (JackEndToEnd, ASavedNordPianoLayerAndNordSessionComeBackAndSoundInTheRestoreSelfTest)
{
    saveJackSetup();

    // An active live scene of an earlier run would be applied over the restored chain.
    belvarionSettingsFile().getSiblingFile ("live-scenes.xml").deleteFile();

    // The Nord folder holds one playable piano: the self-test's first run loads it into layer 0 as the best Nord
    // piano, and the chain saved at its close carries that Nord layer.
    const auto nordFolder = AppPaths::managedDataFolder().getChildFile ("Nord");
    const juce::ScopeGuard removeNordFolder { [nordFolder] { nordFolder.deleteRecursively(); } };
    const auto piano = nordFolder.getChildFile ("Pianos").getChildFile ("Grand Teste.npno");
    piano.getParentDirectory().createDirectory();
    ASSERT_TRUE (nordfiles::writeBytes (piano, pianofixture::pianoTestFile ({})));
    const auto pianoHash = (int) belvarion::nord::NpnoBank::inspectHeader (piano).identityHash;

    {
        setEnv ("BELVARION_SELFTEST", "worship");
        setEnv ("BELVARION_SELFTEST_QUIT_SECONDS", "2");
        ChildRunner app;
        juce::StringArray lines;
        ASSERT_TRUE (app.start ({ BELVARION_EXECUTABLE }));
        ASSERT_TRUE (app.waitForLineContaining ("SELFTEST_AUDIO_SUMMARY", startTimeoutMs + runTimeoutMs, &lines))
            << lines.joinIntoString ("\n");
        ASSERT_TRUE (app.waitForExit (waitBoundMs));
        lines.addArray (app.readRemainingLines (waitBoundMs));
        ASSERT_TRUE (lines.contains ("AUDIO: teste carregando canal 1 = Grand Teste")) << lines.joinIntoString ("\n");
    }

    // The saved engine state gains a Nord program session: piano A is the restored layer 0, piano B an empty
    // layer 1 that the restore builds from the saved piano.
    {
        juce::PropertiesFile store (belvarionSettingsFile(), belvarionSettingsOptions());
        auto chain = juce::parseXML (store.getValue ("chain"));
        ASSERT_NE (chain, nullptr);
        juce::XmlElement* slot = nullptr;

        for (auto* s : chain->getChildIterator())
            if (s->getStringAttribute ("id") == "internal:timbres")
                slot = s;

        ASSERT_NE (slot, nullptr);
        juce::MemoryBlock block;
        ASSERT_TRUE (block.fromBase64Encoding (slot->getStringAttribute ("state")));
        auto state = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        ASSERT_NE (state, nullptr);

        const juce::XmlElement* layer0 = nullptr;

        for (auto* l : state->getChildWithTagNameIterator ("LAYER"))
            if (l->getIntAttribute ("index") == 0)
                layer0 = l;

        ASSERT_NE (layer0, nullptr);
        ASSERT_EQ (layer0->getStringAttribute ("nordPath"), "Pianos/Grand Teste.npno") << state->toString();

        auto* session = new juce::XmlElement ("NORD_SESSION");
        session->setAttribute ("baseLayer", 0);
        session->setAttribute ("name", "Culto Teste");
        session->setAttribute ("pnoSecS1", 1);

        for (const auto* prefix : { "pno0", "pno1" })
        {
            const juce::String p (prefix);
            session->setAttribute (p + "Ch", p == "pno0" ? 0 : 1);
            session->setAttribute (p + "S1", 1);
            session->setAttribute (p + "Lvl", 100);
            session->setAttribute (p + "Hash", pianoHash);
        }

        state->insertChildElement (session, 0);
        block.reset();
        juce::AudioProcessor::copyXmlToBinary (*state, block);
        slot->setAttribute ("state", block.toBase64Encoding());
        store.setValue ("chain", chain->toString (juce::XmlElement::TextFormat().singleLine()));
        ASSERT_TRUE (store.save());
    }

    setEnv ("BELVARION_SELFTEST", "restore");
    setEnv ("BELVARION_SELFTEST_QUIT_SECONDS", "3");
    ChildRunner app;
    juce::StringArray lines;
    ASSERT_TRUE (app.start ({ BELVARION_EXECUTABLE }));
    ASSERT_TRUE (app.waitForLineContaining ("SELFTEST_AUDIO_SUMMARY", startTimeoutMs + runTimeoutMs, &lines))
        << lines.joinIntoString ("\n");
    ASSERT_TRUE (app.waitForExit (waitBoundMs));
    lines.addArray (app.readRemainingLines (waitBoundMs));

    EXPECT_TRUE (app.exitedNormally());
    EXPECT_TRUE (lines.contains ("AUDIO: TESTE RESTAURACAO LIGADO"));
    EXPECT_TRUE (contains (lines, "ESTADO: canal 1 restaurado = ")) << lines.joinIntoString ("\n");
    EXPECT_FALSE (contains (lines, "AUDIO: teste carregando canal"));

    const auto summary = parseSummary (lines);
    ASSERT_TRUE (summary.found);
    EXPECT_EQ (summary.invalid, 0);
    EXPECT_GT (summary.audible, 0) << "the restored Nord piano layers play the generated chords";
    EXPECT_GT (summary.peak, 0.0);

    // The chain saved at this close still holds the session, now owning both layers.
    juce::PropertiesFile store (belvarionSettingsFile(), belvarionSettingsOptions());
    const auto chain = juce::parseXML (store.getValue ("chain"));
    ASSERT_NE (chain, nullptr);

    for (auto* s : chain->getChildIterator())
    {
        if (s->getStringAttribute ("id") != "internal:timbres")
            continue;

        juce::MemoryBlock block;
        ASSERT_TRUE (block.fromBase64Encoding (s->getStringAttribute ("state")));
        const auto state = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        ASSERT_NE (state, nullptr);
        const auto* session = state->getChildByName ("NORD_SESSION");
        ASSERT_NE (session, nullptr) << state->toString();
        EXPECT_EQ (session->getStringAttribute ("name"), "Culto Teste");
        EXPECT_EQ (session->getIntAttribute ("pno0Ch"), 0);
        EXPECT_EQ (session->getIntAttribute ("pno1Ch"), 1);
    }
}

} // namespace jackEndToEnd
