// The continuous pad's panel of the started workstation under a private X server, on a JACK server with its dummy
// driver, its tiles pressed with the real pointer (tests/app/RealPointer.h) over a pad folder ("~/Belvarion Pads")
// whose files come damaged (tests/support/DamagedWav.h), or as a FIFO: a key whose file cannot give sound says so
// in a stage notice and the log, naming the file, is never shown playing, and neither silences the key that sounds
// nor sounds itself (heard on the program's ports); a file whose sizes lie plays the frames it holds; and the
// program closes at once after a FIFO was pressed. At 1920 × 1080, 1280 × 720 and 960 × 600, each start pressing
// other files of the table. Also, over good files: Space and the dock's PANIC leave the open panel showing whether
// the pad plays.

#include "app/MainWindow.h"
#include "tests/app/JackServer.h"
#include "tests/app/PointerEndToEnd.h"
#include "tests/app/StageSounds.h"
#include "tests/support/DamagedWav.h"
#include "tests/support/HostileFiles.h"
#include "ui/padpanel/PadPanel.h"

using namespace belvarion::test;

namespace padPanelEndToEnd
{

namespace
{
    juce::String u8 (const char* text) { return juce::String::fromUTF8 (text); }

    /** What one start presses, after the good C: F while C sounds, G from silence (or a FIFO in its place), and D,
        whose file plays. Together the starts press every file of the table. */
    struct StartCase
    {
        const char* size;
        WavDamage whileSounding, fromSilence;
        bool fromSilenceIsFifo;
        WavDamage plays;
    };

    const StartCase startCases[] {
        { "1920x1080", WavDamage::thirtyByteHeader, WavDamage::empty, false, WavDamage::dataSizeLies },
        { "1280x720", WavDamage::noChannels, WavDamage::zeroRate, false, WavDamage::riffSizeLies },
        { "960x600", WavDamage::onlySilence, WavDamage::none, true, WavDamage::none },
    };

    juce::String reasonOf (WavDamage damage)
    {
        for (const auto& c : padWavCases())
            if (c.damage == damage)
                return u8 (c.reason);

        return {};
    }

    juce::File padFolder()
    {
        return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Belvarion Pads");
    }

    /** Seven pad sounds, one sine per letter, with the start's damaged files in F, G and D. */
    void writePadFolder (const StartCase& c)
    {
        const auto folder = padFolder();
        folder.deleteRecursively();

        for (const char letter : { 'A', 'B', 'C', 'D', 'E', 'F', 'G' })
        {
            const auto file = folder.getChildFile ("pad_" + juce::String::charToString (letter) + ".wav");
            writeSineWav (file, 48000.0, 110.0 * std::pow (2.0, (letter - 'A') / 7.0), 0.3f, 2.0);
        }

        damageWav (folder.getChildFile ("pad_F.wav"), c.whileSounding);
        damageWav (folder.getChildFile ("pad_D.wav"), c.plays);

        if (c.fromSilenceIsFifo)
        {
            ASSERT_TRUE (makeFifo (folder.getChildFile ("pad_G.wav")).exists());
        }
        else
        {
            damageWav (folder.getChildFile ("pad_G.wav"), c.fromSilence);
        }
    }

    /** The pad panel where the started program shows it: its tiles and its display's status corner on the screen,
        from the layout the panel computes for its size and the main component's scale. */
    struct PanelOnScreen
    {
        juce::Rectangle<int> bounds;
        double scale = 1.0;
        PadPanel::Layout layout;

        PanelOnScreen (juce::Rectangle<int> screenBounds, double scaleToUse)
            : bounds (screenBounds), scale (scaleToUse),
              layout (PadPanel::computeLayout (juce::roundToInt (screenBounds.getWidth() / scaleToUse),
                                               juce::roundToInt (screenBounds.getHeight() / scaleToUse), true))
        {
        }

        juce::Point<int> tile (int tone) const
        {
            return bounds.getPosition() + (layout.tiles[(size_t) tone].getCentre().toDouble() * scale).roundToInt();
        }

        /** Where the display writes "● TOCANDO": the bottom right corner of its text area. */
        juce::Rectangle<int> status() const
        {
            const auto d = layout.display;
            const juce::Rectangle<int> inner (d.getX() + 14, d.getY() + 8, std::max (d.getWidth() - 28, 0), std::max (d.getHeight() - 16, 0));
            const int w = std::min (inner.getWidth(), 140), h = std::min (inner.getHeight(), 11);
            const auto local = juce::Rectangle<int> (inner.getRight() - w, inner.getBottom() - h, w, h).toDouble() * scale;
            return local.getSmallestIntegerContainer() + bounds.getPosition();
        }
    };

    /** The pixels of the status corner in the green of "● TOCANDO". */
    int playingGreenPixels (const PanelOnScreen& panel)
    {
        const auto screen = grabScreen();
        const auto area = panel.status().getIntersection (screen.getBounds());
        int green = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = screen.getPixelAt (x, y);
                green += c.getGreen() > 120 && c.getRed() < 100 && c.getGreen() > c.getBlue() + 40 ? 1 : 0;
            }

        return green;
    }

    /** Waits until the display shows "● TOCANDO" (or, with `playing` false, shows no such word). A display that must
        keep what it shows is given a short span of its own: a wrong word that stays longer fails. */
    bool displayShowsPlaying (const PanelOnScreen& panel, bool playing, int timeoutMs = waitBoundMs)
    {
        return pumpUntil ([&] { return (playingGreenPixels (panel) > 10) == playing; }, timeoutMs);
    }

    juce::String windowLineOf (const juce::StringArray& lines)
    {
        for (const auto& l : lines)
            if (l.startsWith ("WINDOW: outer="))
                return l;

        return {};
    }

    /** JACK's clock, a number of seconds on. */
    jack_time_t after (jack_time_t from, double seconds) { return from + (jack_time_t) (seconds * 1.0e6); }
}

class PadPanelEndToEnd : public PointerEndToEnd
{
protected:
    void SetUp() override
    {
        emptyTheQaFolders();

        PointerEndToEnd::SetUp();

        if (IsSkipped() || HasFatalFailure())
            return;

        ASSERT_TRUE (jack.installed()) << "jackd (Debian package jackd2) is not installed";
        ASSERT_TRUE (jack.start()) << "the JACK server did not come up";
        saveJackAudioSetup();
    }

    void TearDown() override
    {
        PointerEndToEnd::TearDown();
        jack.stop();
        padFolder().deleteRecursively();
    }

    void pressTheTableAt (const StartCase& c);

    DummyJackServer jack;
};

void PadPanelEndToEnd::pressTheTableAt (const StartCase& c)
{
    writePadFolder (c);
    ChildRunner app;
    juce::StringArray lines;
    ASSERT_TRUE (start (app, c.size, lines)) << lines.joinIntoString ("\n");
    ControlsOnScreen controls (app, &lines);
    auto recorder = std::make_unique<JackOutputRecorder>();
    ASSERT_TRUE (recorder->connect ("Belvarion", waitBoundMs)) << "the workstation's outputs did not show on the server";

    const auto content = mainContentOnScreen (windowLineOf (lines), c.size);
    ASSERT_FALSE (content.isEmpty()) << lines.joinIntoString ("\n");
    const auto scale = computeScaledLayout (content.getWidth(), content.getHeight()).scale;

    ASSERT_TRUE (controls.click ({}, "navPad"));
    const auto shown = controls.waitFor ({}, "padPanel");
    ASSERT_TRUE (shown.has_value()) << lines.joinIntoString ("\n");
    const PanelOnScreen panel (shown->bounds, scale);
    const auto prefix = u8 ("Pad contínuo: ");

    // The good C plays, and says so.
    auto pressed = JackOutputRecorder::now();
    ASSERT_TRUE (RealPointer::click (panel.tile (0)));
    EXPECT_TRUE (pumpUntil ([&] { return recorder->firstAbove (0.05f, pressed) != 0; }, waitBoundMs)) << "C never reached the ports";
    EXPECT_TRUE (displayShowsPlaying (panel, true)) << "no \"● TOCANDO\" for C";
    keepScreen (juce::String ("pad-e2e-playing-") + c.size);

    // F cannot play: it is told, and C goes on past the length of a crossfade, still shown playing.
    ASSERT_TRUE (RealPointer::click (panel.tile (5)));
    const auto refused = controls.noticeStartingWith (prefix + "pad_F.wav");
    EXPECT_EQ (refused, prefix + u8 ("pad_F.wav não pode tocar — ") + reasonOf (c.whileSounding) + "; continua em C");
    EXPECT_TRUE (controls.waitForLine ("AVISO: " + refused)) << lines.joinIntoString ("\n");
    keepScreen (juce::String ("pad-e2e-refused-while-c-sounds-") + c.size);
    const auto told = JackOutputRecorder::now();
    ASSERT_TRUE (pumpUntil ([&] { return recorder->blocksSince (after (told, 2.0)); }, waitBoundMs));
    EXPECT_GT (recorder->peakSince (after (told, 1.8)), 0.05f) << "C was cut";
    EXPECT_TRUE (displayShowsPlaying (panel, true, 3000)) << "C is no longer shown playing";

    // Stopped, the pad fades out.
    const auto stopButton = controls.waitForMatch ([&] (const ScreenControl& s)
    {
        return s.text == "Parar" && panel.bounds.contains (s.bounds);
    });
    ASSERT_TRUE (stopButton.has_value());
    const auto stopped = JackOutputRecorder::now();
    ASSERT_TRUE (RealPointer::click (stopButton->bounds.getCentre()));
    ASSERT_TRUE (pumpUntil ([&] { return recorder->blocksSince (after (stopped, 2.4)); }, waitBoundMs));
    EXPECT_LT (recorder->peakSince (after (stopped, 2.0)), 1.0e-4f);
    EXPECT_TRUE (displayShowsPlaying (panel, false));

    // G, pressed from silence, cannot play: told, never shown playing, and silent.
    pressed = JackOutputRecorder::now();
    ASSERT_TRUE (RealPointer::click (panel.tile (7)));
    const auto silent = controls.noticeStartingWith (prefix + "pad_G.wav");
    const auto why = c.fromSilenceIsFifo ? u8 ("não é um arquivo comum (é um FIFO)") : reasonOf (c.fromSilence);
    EXPECT_EQ (silent, prefix + u8 ("pad_G.wav não pode tocar — ") + why);
    EXPECT_TRUE (controls.waitForLine ("AVISO: " + silent)) << lines.joinIntoString ("\n");
    keepScreen (juce::String ("pad-e2e-refused-from-silence-") + c.size);
    EXPECT_TRUE (displayShowsPlaying (panel, false, 3000)) << "G is shown playing";
    ASSERT_TRUE (pumpUntil ([&] { return recorder->blocksSince (after (pressed, 2.0)); }, waitBoundMs));
    EXPECT_LT (recorder->peakSince (pressed), 1.0e-4f) << "G sounded";

    // D's file plays what it holds.
    pressed = JackOutputRecorder::now();
    ASSERT_TRUE (RealPointer::click (panel.tile (2)));
    EXPECT_TRUE (pumpUntil ([&] { return recorder->firstAbove (0.05f, pressed) != 0; }, waitBoundMs)) << "D never reached the ports";
    EXPECT_TRUE (displayShowsPlaying (panel, true)) << "no \"● TOCANDO\" for D";
    keepScreen (juce::String ("pad-e2e-damaged-but-playing-") + c.size);

    // Nothing waits on the pad's loader at the close, a FIFO pressed or not.
    recorder.reset();
    quit (app);
}

TEST_F (PadPanelEndToEnd, ADamagedPadFileIsToldNeverShownPlayingAndNeitherCutsNorSounds)
{
    for (const auto& c : startCases)
    {
        SCOPED_TRACE (c.size);
        pressTheTableAt (c);
    }
}

TEST_F (PadPanelEndToEnd, SpaceAndThePanicLeaveTheOpenPanelShowingWhatThePadDoes)
{
    for (const auto* size : { "1920x1080", "1280x720", "960x600" })
    {
        SCOPED_TRACE (size);
        writePadFolder ({ size, WavDamage::none, WavDamage::none, false, WavDamage::none });
        ChildRunner app;
        juce::StringArray lines;
        ASSERT_TRUE (start (app, size, lines)) << lines.joinIntoString ("\n");
        ControlsOnScreen controls (app, &lines);
        const auto content = mainContentOnScreen (windowLineOf (lines), size);
        ASSERT_FALSE (content.isEmpty()) << lines.joinIntoString ("\n");

        ASSERT_TRUE (controls.click ({}, "navPad"));
        const auto shown = controls.waitFor ({}, "padPanel");
        ASSERT_TRUE (shown.has_value()) << lines.joinIntoString ("\n");
        const PanelOnScreen panel (shown->bounds, computeScaledLayout (content.getWidth(), content.getHeight()).scale);

        ASSERT_TRUE (RealPointer::click (panel.tile (0)));
        ASSERT_TRUE (displayShowsPlaying (panel, true)) << "C is not shown playing";

        // Space stops the pad and the panel says so; Space again starts it on its last key, and the panel says so.
        ASSERT_TRUE (RealPointer::typeKey ("space"));
        EXPECT_TRUE (displayShowsPlaying (panel, false)) << "Space stopped the pad, the panel still shows it playing";
        keepScreen (juce::String ("pad-space-stopped-") + size);
        ASSERT_TRUE (RealPointer::typeKey ("space"));
        EXPECT_TRUE (displayShowsPlaying (panel, true)) << "Space started the pad again, the panel shows it stopped";
        keepScreen (juce::String ("pad-space-started-") + size);

        // The dock's PANIC stops the pad too.
        ASSERT_TRUE (controls.click ({}, "stageSafetyPanic"));
        ASSERT_TRUE (controls.waitForLine ("PANIC: botao fixo")) << lines.joinIntoString ("\n");
        EXPECT_TRUE (displayShowsPlaying (panel, false)) << "PANIC stopped the pad, the panel still shows it playing";
        keepScreen (juce::String ("pad-panic-stopped-") + size);
        quit (app);
    }
}

} // namespace padPanelEndToEnd
