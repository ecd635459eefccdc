// A rehearsal kept across a restart of the real workstation: scene 1 holds an organ on layer 1; the workstation
// starts with scene 1 on air, the player mutes the organ with a real click on the console, the workstation is
// closed (SIGTERM closes it as the close button does) or killed after its setup save, and started again. The next
// start must keep the muted organ that was playing, keep scene 1 on air and say that nothing was thrown away,
// instead of putting the scene's own sound back over the setup, and show on screen that the desk holds changes made
// after the scene, with the scene's key on the session page lit as on air.

#include "app/BootRecovery.h"
#include "app/MainComponent.h"
#include "audio/host/ChainStateXml.h"
#include "engine/state/VedizurProcessor.h"
#include "tests/app/EndToEndSupport.h"
#include "tests/app/RealPointer.h"
#include "tests/app/ScreenGrab.h"
#include "tests/support/ChildRunner.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Xvfb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>

using namespace belvarion::test;

namespace
{
    constexpr int startMs = waitBoundMs;
    constexpr int shutdownMs = waitBoundMs;
    constexpr const char* qaWindow = "1280x720";
    const juce::Colour muteOff (0xff2c2c38u), muteOn (0xfff4b73bu);
    /** The fill of the session page's key of the scene on air. */
    const juce::Colour onAirRed (0xffd92b40u);

    /** Layer 1 as the chain saved on disk holds it in the live engine's state. */
    struct SavedLayerOne
    {
        bool organ = false, muted = false;
        juce::String mark;
    };

    SavedLayerOne layerOneOnDisk()
    {
        SavedLayerOne saved;
        juce::PropertiesFile store (belvarionSettingsFile(), belvarionSettingsOptions());
        const auto xml = store.getXmlValue ("chain");
        const auto chain = belvarion::audiohost::ChainStateXml::fromXml (xml.get());

        if (! chain.has_value())
            return saved;

        saved.mark = chain->liveSceneMark;
        const auto text = chain->stateFor (0, "internal:timbres");
        juce::MemoryBlock block;

        if (! text.has_value() || ! belvarion::audiohost::decodeStateText (*text, block))
            return saved;

        if (const auto state = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize()))
            for (auto* layer : state->getChildWithTagNameIterator ("LAYER"))
                if (layer->getIntAttribute ("index", -1) == 0)
                {
                    saved.organ = layer->hasAttribute ("organFamily");
                    saved.muted = layer->getIntAttribute ("mute") != 0;
                }

        return saved;
    }

    /** The first shown mute button of the console inside `root`, in `root`'s coordinates. */
    juce::Rectangle<int> firstMuteButton (juce::Component& root)
    {
        juce::Rectangle<int> best;
        std::function<void (juce::Component&)> visit = [&] (juce::Component& parent)
        {
            for (auto* child : parent.getChildren())
            {
                if (! child->isVisible())
                    continue;

                if (child->getComponentID() == "consoleMute")
                {
                    const auto area = root.getLocalArea (child, child->getLocalBounds());

                    if (! area.isEmpty() && (best.isEmpty() || area.getX() < best.getX()))
                        best = area;
                }

                visit (*child);
            }
        };

        visit (root);
        return best;
    }

    class SceneRestartEndToEnd : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (turn.take());
            ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
            setEnv ("BELVARION_SELFTEST", "1");
            setEnv ("BELVARION_QA_WINDOW", qaWindow);
            // The setup save that follows a change comes 0.8 s after it instead of 2 s: these cases are about
            // what it keeps, not when.
            setEnv ("BELVARION_QA_SETUP_SAVE_DELAY_MS", "800");
            keepWorkstationOffTheInternet();

            // Each case starts without the scenes of an earlier one.
            belvarionSettingsFile().getSiblingFile ("live-scenes.xml").deleteFile();
            belvarionSettingsFile().getSiblingFile ("live-scene-pages").deleteRecursively();
        }

        void TearDown() override
        {
            setEnv ("BELVARION_QA_WINDOW", {});
            setEnv ("BELVARION_QA_SETUP_SAVE_DELAY_MS", {});
        }

        /** Starts the workstation and reads until one of `awaited` shows; returns the lines and the content's place. */
        juce::StringArray start (ChildRunner& app, const juce::StringArray& awaited, juce::Rectangle<int>& content)
        {
            juce::StringArray lines;
            EXPECT_TRUE (app.start ({ BELVARION_EXECUTABLE }));
            const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) startMs;
            const auto left = [end] { return (int) std::max<juce::int64> (0, (juce::int64) end - juce::Time::getMillisecondCounter()); };
            bool seen = false;

            // A quiet second while a loaded machine builds the organ is no end of the start: only the time or the
            // end of the output is.
            for (juce::String line; ! seen && left() > 0 && app.readLine (line, left());)
            {
                lines.add (line);

                if (line.startsWith ("WINDOW: outer="))
                    content = mainContentOnScreen (line, qaWindow);

                for (auto& a : awaited)
                    seen = seen || line.contains (a);
            }

            EXPECT_TRUE (seen) << lines.joinIntoString ("\n");
            return lines;
        }

        juce::StringArray quit (ChildRunner& app)
        {
            app.sendSignal (SIGTERM);
            const bool ended = app.waitForExit (shutdownMs);
            auto rest = app.readRemainingLines (waitBoundMs);
            EXPECT_TRUE (ended);
            EXPECT_TRUE (app.exitedNormally());
            return rest;
        }

        /** The share of a button's inner area painted in a colour, once the screen shows it (or the time is up). */
        static float shareOnScreen (juce::Rectangle<int> area, juce::Colour colour, const juce::String& snapshot)
        {
            juce::Image screen;
            float share = 0.0f;
            pumpUntil ([&]
            {
                screen = grabScreen();
                share = screen.isValid() ? shareNear (screen, area, colour, 40) : 0.0f;
                return share > 0.3f;
            }, waitBoundMs);

            if (auto folder = juce::File (juce::SystemStats::getEnvironmentVariable ("BELVARION_SNAPSHOT_DIR", {}));
                folder.isDirectory() && screen.isValid())
            {
                juce::PNGImageFormat png;
                auto file = folder.getChildFile ("e2e-scene-restart-" + snapshot + ".png");
                file.deleteFile();

                if (auto out = file.createOutputStream())
                    png.writeImageToStream (screen, *out);
            }

            return share;
        }

        /** Records scene 1, runs the rehearsal that mutes the organ and ends it (closed, or killed once the
            setup save after the change is on disk), and checks the next start. */
        void rehearseAndRestart (bool killed);

        EndToEndTurn turn;
    };
}

void SceneRestartEndToEnd::rehearseAndRestart (bool killed)
{
    // Not a first start: the chain names the built-in engine, which then plays no demo set.
    {
        juce::PropertiesFile store (belvarionSettingsFile(), belvarionSettingsOptions());
        store.setValue ("chain", "<CHAIN><SLOT index=\"0\" id=\"internal:timbres\"/></CHAIN>");
        ASSERT_TRUE (store.save());
    }

    // Scene 1 recorded with an organ on layer 1, by a main component of this process at the size the workstation's
    // content will have; it also tells where layer 1's mute button lies in that content.
    const auto expectedContent = mainContentOnScreen ("WINDOW: outer=1280x720 client=1280x720 workArea=1920x1080", qaWindow);
    juce::Rectangle<int> mute;
    {
        BelvarionMidiMapping::DeferredOwnerTeardownGate gate;
        MainComponent mc (false, &gate);
        ASSERT_TRUE (pumpUntil ([&] { return mc.getSolmeaLive() != nullptr && ! mc.getSolmeaLive()->isBusyLoading(); }, waitBoundMs));
        ASSERT_TRUE (mc.getSolmeaLive()->loadSolmeaOrganIntoLayer (0, solmeaorgan::SolmeaOrganFamily::tonewheel, nullptr, true));
        ASSERT_TRUE (pumpUntil ([&] { return ! mc.getSolmeaLive()->isBusyLoading(); }, waitBoundMs));
        mc.getLiveScenes().cenas[0].transition = 0.0;
        ASSERT_EQ (mc.capturarCena (0), BelvarionLive::Resultado::Ok);

        mc.setSize (expectedContent.getWidth(), expectedContent.getHeight());
        ASSERT_TRUE (pumpUntil ([&] { return ! (mute = firstMuteButton (mc)).isEmpty(); }, waitBoundMs));
        mc.beginOwnerTeardown();
    }

    ASSERT_TRUE (layerOneOnDisk().organ);
    ASSERT_FALSE (layerOneOnDisk().muted);

    // The rehearsal: the workstation starts with scene 1 on air, and the player mutes the organ.
    {
        ChildRunner app;
        juce::Rectangle<int> content;
        start (app, { "LIVE: cena 1 aplicada", "LIVE: cena 1 continua no ar" }, content);
        ASSERT_EQ (content.getWidth(), expectedContent.getWidth());
        ASSERT_EQ (content.getHeight(), expectedContent.getHeight());

        const auto button = (mute + content.getPosition()).reduced (3);
        ASSERT_GT (shareOnScreen (button, muteOff, "rehearsal"), 0.3f) << "layer 1's mute button is not at " << button.toString();

        // The pointer comes in from elsewhere, as a hand's does, and presses the button.
        ASSERT_TRUE (RealPointer::moveTo ({ 5, 5 }));
        ASSERT_TRUE (RealPointer::click (button.getCentre(), 200));
        EXPECT_GT (shareOnScreen (button, muteOn, "muted"), 0.3f) << "the click did not mute layer 1";

        if (killed)
        {
            // The setup save that follows a change, then a crash: nothing of the close runs.
            EXPECT_TRUE (pumpUntil ([] { return layerOneOnDisk().muted; }, waitBoundMs)) << "no setup save after the change";
            app.sendSignal (SIGKILL);
            ASSERT_TRUE (app.waitForExit (waitBoundMs));
            EXPECT_EQ (app.terminatingSignal(), SIGKILL);
        }
        else
        {
            quit (app);
        }
    }

    const auto afterRehearsal = layerOneOnDisk();
    ASSERT_TRUE (afterRehearsal.organ);
    ASSERT_TRUE (afterRehearsal.muted) << "the muted organ is saved";
    EXPECT_TRUE (afterRehearsal.mark.isNotEmpty());

    // The next start: the muted organ plays on, scene 1 stays on air, and the log says nothing was thrown away.
    ChildRunner app;
    juce::Rectangle<int> content;
    auto lines = start (app, { "LIVE: cena 1 continua no ar com os ajustes feitos depois dela" }, content);
    EXPECT_FALSE (lines.joinIntoString ("\n").contains ("LIVE: cena 1 aplicada")) << lines.joinIntoString ("\n");

    const auto button = (mute + content.getPosition()).reduced (3);
    EXPECT_GT (shareOnScreen (button, muteOn, killed ? "restarted-after-kill" : "restarted"), 0.3f)
        << "layer 1 is not muted after the restart";

    // The desk differs from scene 1, and every view of the scene on air says so: the stage notice (this form shows
    // no scene buttons, whose line said it before) and the chip of the scene strip, which keeps saying it.
    {
        ControlsOnScreen controls (app, &lines);
        EXPECT_TRUE (controls.waitFor (juce::String::fromUTF8 ("CENA 1 NO AR • AJUSTES MANTIDOS"), "stageToast").has_value())
            << lines.joinIntoString ("\n");
        EXPECT_TRUE (controls.waitFor (juce::String::fromUTF8 ("Faixa de cenas • no ar: 01 Cena 1 + ajustes mantidos"), "sceneStrip").has_value());
        ASSERT_TRUE (controls.click ("Cenas", "navScenes"));
        EXPECT_TRUE (controls.waitFor ("Salvar som atual aqui").has_value()) << "the scenes page opened";
        shareOnScreen (content, juce::Colour (0xff0a0a0du), killed ? "scenes-page-after-kill" : "scenes-page");

        // The session page picks the scene on air, and its key is lit as on air, not only drawn as picked.
        ASSERT_TRUE (controls.click ({}, "navPerformance"));
        const auto key = controls.waitFor ("1", "performanceScene0");
        ASSERT_TRUE (key.has_value()) << "the session page opened";
        EXPECT_GT (shareOnScreen (key->bounds.reduced (3).withWidth (10), onAirRed, killed ? "session-page-after-kill" : "session-page"), 0.3f)
            << "scene 1's key is not lit as on air after the restart";
    }

    lines.addArray (quit (app));
    EXPECT_FALSE (lines.joinIntoString ("\n").contains ("LIVE: cena 1 aplicada"));

    const auto afterRestart = layerOneOnDisk();
    EXPECT_TRUE (afterRestart.organ);
    EXPECT_TRUE (afterRestart.muted);

    const auto scenes = belvarionSettingsFile().getSiblingFile ("live-scenes.xml").loadFileAsString();
    EXPECT_TRUE (scenes.contains ("active=\"0\"")) << "scene 1 is still the one on air";
}

TEST_F (SceneRestartEndToEnd, ChangesMadeAfterTheActiveSceneSurviveARestartWithTheSceneStillOnAir)
{
    rehearseAndRestart (false);
}

TEST_F (SceneRestartEndToEnd, ChangesSavedAfterTheActiveSceneSurviveACrash)
{
    rehearseAndRestart (true);
}
