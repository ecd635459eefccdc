#pragma once

// The fixture of the tests that start the real workstation at a window size and press it with the real pointer:
// the machine-wide turn, the private X server, self-test mode off the internet, the start at a size, the quit and
// the screenshots kept for a person to look at.

#include "app/MainComponent.h"
#include "engine/state/VedizurProcessor.h"
#include "tests/app/EndToEndSupport.h"
#include "tests/app/RealPointer.h"
#include "tests/app/ScreenGrab.h"
#include "tests/support/ChildRunner.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Xvfb.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>

namespace belvarion::test
{

/** The screen as "<name>.png" in BELVARION_SNAPSHOT_DIR, when that names a folder, for a person to look at: once
    what the windows were asked to draw has been drawn. */
inline void keepScreenAs (const juce::String& name)
{
    const juce::File folder (juce::SystemStats::getEnvironmentVariable ("BELVARION_SNAPSHOT_DIR", {}));

    if (! folder.isDirectory())
        return;

    const auto screen = settledScreen();
    auto file = folder.getChildFile (name + ".png");
    file.deleteFile();
    juce::PNGImageFormat png;

    if (auto out = file.createOutputStream(); out != nullptr && screen.isValid())
        png.writeImageToStream (screen, *out);
}

/** The splash, or the main window itself: the windows named after the workstation. */
inline bool isAWindowNamedAfterTheWorkstation (const ScreenControl& c) { return c.text == "Belvarion" && c.id.isEmpty(); }

/** True when these controls of one answer show the main window without the splash: one window named after the
    workstation. */
inline bool theSplashHasGone (const std::vector<ScreenControl>& shown)
{
    return std::count_if (shown.begin(), shown.end(), isAWindowNamedAfterTheWorkstation) == 1;
}

class PointerEndToEnd : public ::testing::Test
{
protected:
    static constexpr int startTimeoutMs = waitBoundMs;

    void SetUp() override
    {
        ASSERT_TRUE (turn.take());
        ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
        BELVARION_SKIP_WITHOUT_REAL_POINTER();
        setEnv ("BELVARION_SELFTEST", "1");
        keepWorkstationOffTheInternet();
    }

    void TearDown() override { setEnv ("BELVARION_QA_WINDOW", {}); }

    /** Starts the workstation at a QA size and waits until its window's controls show; false on time-out. */
    static bool start (ChildRunner& app, const juce::String& size, juce::StringArray& lines)
    {
        setEnv ("BELVARION_QA_WINDOW", size);

        if (! app.start ({ BELVARION_EXECUTABLE }) || ! app.waitForLineContaining ("WINDOW: outer=", startTimeoutMs, &lines))
            return false;

        // The title bar's own buttons show once the window is on screen.
        ControlsOnScreen controls (app, &lines);
        return controls.waitFor ("close", {}, startTimeoutMs).has_value();
    }

    /** Waits until the splash has gone: the start has ended. The main window is then the only window of the
        workstation named after it. */
    static bool waitForTheSplashToGo (ControlsOnScreen& controls, int timeoutMs = waitBoundMs)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        do
        {
            if (theSplashHasGone (controls.now()))
                return true;

            juce::Thread::sleep (ControlsOnScreen::pollMs);
        }
        while (juce::Time::getMillisecondCounter() < end);

        return false;
    }

    static void quit (ChildRunner& app)
    {
        app.sendSignal (SIGTERM);
        EXPECT_TRUE (app.waitForExit (waitBoundMs));
        EXPECT_EQ (app.exitCode(), 0);
    }

    /** The scale the main window's content is drawn at (1 up to 1280 x 672), from the last "WINDOW: outer=" line of
        `lines` and the QA size the window was started at; 0 when no such line is among them. */
    static double contentScale (const juce::StringArray& lines, const juce::String& size)
    {
        for (int i = lines.size(); --i >= 0;)
            if (lines[i].contains ("WINDOW: outer="))
                return scaledContentOnScreen (lines[i], size).scale;

        return 0.0;
    }

    /** Empties the test's settings and data folders, so that the next start is a first start. */
    static void emptyTheQaFolders()
    {
        for (const auto& folder : { qaSettingsDir(), qaDataDir() })
            for (const auto& child : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
                child.deleteRecursively();
    }

    /** The screen as "<name>.png" in BELVARION_SNAPSHOT_DIR, when that names a folder. */
    static void keepScreen (const juce::String& name) { keepScreenAs (name); }

    /** Sets up the saved chain with a main component of this process: `prepare` works on its live engine, then
        the chain is saved and the component goes. */
    static void saveSetup (const std::function<void (VedizurProcessor&)>& prepare)
    {
        // Not a first start: the chain names the built-in engine, which then plays no demo set.
        {
            juce::PropertiesFile store (belvarionSettingsFile(), belvarionSettingsOptions());
            store.setValue ("chain", "<CHAIN><SLOT index=\"0\" id=\"internal:timbres\"/></CHAIN>");
            ASSERT_TRUE (store.save());
        }

        BelvarionMidiMapping::DeferredOwnerTeardownGate gate;
        MainComponent mc (false, &gate);
        ASSERT_TRUE (pumpUntil ([&] { return mc.getSolmeaLive() != nullptr && mc.getSolmeaLive()->entriesReady
                                             && ! mc.getSolmeaLive()->isBusyLoading(); }, waitBoundMs));
        prepare (*mc.getSolmeaLive());
        ASSERT_TRUE (pumpUntil ([&] { return ! mc.getSolmeaLive()->isBusyLoading(); }, waitBoundMs));
        ASSERT_TRUE (mc.saveChainStateNow());
        mc.beginOwnerTeardown();
    }

    EndToEndTurn turn;
};

} // namespace belvarion::test
