// The display widgets on a private X server: a gallery of every widget in its looks, checked at a few regions and
// kept as a PNG; the 3-D piano rendering real 1280 x 720 frames with its key strip through OpenGL (Mesa), and its
// fallback text after a shader that does not compile and on a server without OpenGL.

#include "tests/support/LogCapture.h"
#include "tests/support/Text.h"
#include "tests/ui/look/WidgetTestSupport.h"
#include "ui/look/DeviceInfoBar.h"
#include "ui/look/LevelMeter.h"
#include "ui/look/OledDisplay.h"
#include "ui/look/Piano3DView.h"

#include <gtest/gtest.h>

using namespace belvarion::test::look;
using belvarion::test::pumpMessages;
using belvarion::test::pumpUntil;

namespace
{
    using belvarion::test::utf8;

    /** Every widget side by side on the main window's background. */
    struct Gallery : public juce::Component
    {
        Gallery()
        {
            for (auto* bar : { &chips, &compactChip, &rack, &status })
            {
                bar->keyboardName = "Launchkey 49 MK3";
                bar->keyboardKind = "USB";
                bar->keyboardConnected = true;
                bar->keyboardActive = true;
                bar->audioName = utf8 ("Placa de Áudio USB");
                bar->audioKind = "USB";
                bar->audioConnected = true;
                bar->mapCount = 3;
                bar->onClick = [] {};
                addAndMakeVisible (bar);
            }

            compactChip.compactLayout = true;
            rack.desktopLayout = true;
            status.desktopLayout = status.railLayout = true;
            status.setLatency (utf8 ("5,3 ms · 48 kHz"), "48.0 kHz");

            std::vector<OledDisplay::Row> rows;
            const juce::String labels[] = { "Piano de cauda", utf8 ("Órgão B3"), "Cordas", "Pad quente", "Sinos" };
            const OledDisplay::Icon icons[] = { OledDisplay::Icon::Keys, OledDisplay::Icon::Drawbars, OledDisplay::Icon::Wave,
                                                OledDisplay::Icon::Zigzag, OledDisplay::Icon::Bell };

            for (int i = 0; i < 5; ++i)
            {
                OledDisplay::Row r;
                r.number = i + 1;
                r.icon = icons[i];
                r.label = labels[i];
                r.value = i == 1 ? "+1.5" : i == 2 ? "-2.0" : "-12.0";
                r.valueDb = i == 1 ? 1.5f : i == 2 ? -2.0f : -12.0f;
                r.highlighted = i == 0;
                r.on = i != 3;
                r.empty = i == 4;
                rows.push_back (r);
            }

            for (auto* d : { &full, &compact, &strip })
            {
                d->setProgram ("CENA 3", utf8 ("Grande é o Senhor"), rows);
                d->channelLevelProvider = [] (int c) { return c == 0 ? 0.81f : c == 1 ? 0.25f : 0.04f; };
                d->chordTextProvider = [] { return juce::String ("Am7/E"); };
                addAndMakeVisible (d);
            }

            barMeter.showChannelLabels = barMeter.showReadout = barMeter.showScale = true;
            barMeter.limitProvider = [] { return false; };
            ledMeter.ledStyle = true;
            ledMeter.showChannelLabels = true;
            addAndMakeVisible (barMeter);
            addAndMakeVisible (ledMeter);

            chips.setBounds (20, 20, 360, 40);
            compactChip.setBounds (400, 20, 200, 44);
            rack.setBounds (20, 80, 420, 46);
            status.setBounds (460, 80, 560, 50);
            full.setBounds (20, 150, 700, 140);
            compact.setBounds (20, 310, 700, 70);
            strip.setBounds (20, 400, 700, 34);
            barMeter.setBounds (760, 150, 70, 260);
            ledMeter.setBounds (860, 150, 50, 260);
        }

        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff0a0a0du)); }

        DeviceInfoBar chips, compactChip, rack, status;
        OledDisplay full, compact, strip;
        float left = 0.7f, right = 1.2f;
        bool clip = true;
        LevelMeter barMeter { 2, [this] (int c) { return c == 0 ? left : right; }, [this] { return clip; } };
        LevelMeter ledMeter { 2, [this] (int c) { return c == 0 ? left : 0.05f; } };
    };
}

TEST (DisplayWidgetsOnScreen, GalleryOfEveryLookCheckedAtItsRegions)
{
    ASSERT_TRUE (screenReady()) << "Xvfb could not be started";
    Gallery gallery;
    OnScreen screen (gallery, 1040, 460);

    for (auto* meter : { &gallery.barMeter, &gallery.ledMeter })
        for (int i = 0; i < 12; ++i)
            meter->timerCallback();

    for (auto* d : { &gallery.full, &gallery.compact, &gallery.strip })
        d->poll();

    const auto image = gallery.createComponentSnapshot (gallery.getLocalBounds(), true, 1.0f);
    keepPicture (image, "display_widgets_gallery");

    // The program display's screen black, its red badge and its amber chord chip.
    EXPECT_GT (shareNear (image, { 600, 240, 100, 30 }, juce::Colour (0xff0d0d0f), 6), 0.5f);
    EXPECT_GT (shareWhere (image, { 38, 162, 60, 22 },
                           [] (juce::Colour c) { return c.getRed() > 200 && c.getGreen() < 110 && c.getBlue() < 130; }), 0.5f);
    EXPECT_GT (shareNear (image, { 38, 200, 200, 60 }, juce::Colour (0xffffb648), 30), 0.01f);

    // The chips' card and the active keyboard's bright green dot.
    EXPECT_GT (shareNear (image, { 150, 25, 30, 6 }, juce::Colour (0xff14141a), 6), 0.8f);
    EXPECT_GT (shareNear (image, { 20, 20, 30, 40 }, juce::Colour (0xff3ddc84).brighter (0.25f), 40), 0.005f);

    // The bar meter: its latched clip lights the red outline; the left bar is lit near its bottom.
    EXPECT_GT (shareNear (image, { 760, 150, 70, 2 }, juce::Colour (0xffff1744), 80), 0.3f);
    const auto lit = LevelMeter::colourForDb (gallery.barMeter.levelDb[0]);
    EXPECT_GT (shareNear (image, { 766, 360, 20, 10 }, lit, 30), 0.5f);

    // The LED meter's lowest segment is lit green.
    EXPECT_GT (shareNear (image, { 862, 380, 20, 6 }, juce::Colour (0xff2fcb74), 40), 0.3f);
}

//==============================================================================
namespace
{
    struct KeyboardRig
    {
        KeyboardRig()
        {
            studio->outputWidth.store (1280);
            studio->performanceMode.store (true);
            studio->armed.store (true);

            for (int note : { 48, 60, 64, 67 })
                keys->observe (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100));
        }

        /** The newest frame the recorder got within the time, drawn wholly after this call began, or an invalid
            image. Frames are drawn one after the other, so the second one to come after the call was begun after
            it (the first may have been under way); when they come slower than the time (a loaded machine, the
            sanitizers), the wait goes on for that second frame, up to 30 s. */
        juce::Image latestFrame (int ms)
        {
            juce::Image latest, frame;
            double time = 0.0;
            int arrived = 0;

            while (studio->takeFrame (frame, time))
            {
                // Drawn before the call.
            }

            const auto start = juce::Time::getMillisecondCounter();

            for (;;)
            {
                pumpMessages (20);

                while (studio->takeFrame (frame, time))
                {
                    latest = frame;
                    ++arrived;
                }

                const auto elapsed = juce::Time::getMillisecondCounter() - start;

                if ((elapsed >= (juce::uint32) ms && arrived >= 2) || elapsed >= 30000)
                    break;
            }

            return arrived >= 2 ? latest : juce::Image();
        }

        std::shared_ptr<PianoVisualState> keys = std::make_shared<PianoVisualState>();
        std::shared_ptr<solmeastudio::VisualState> studio = std::make_shared<solmeastudio::VisualState>();
    };

    /** A pressed key: its ivory turned toward deep red. */
    bool isRed (juce::Colour c) { return c.getRed() > 150 && c.getRed() > c.getGreen() + 50 && c.getRed() > c.getBlue() + 40; }
    bool isIvory (juce::Colour c) { return c.getRed() > 150 && c.getGreen() > 150 && c.getBlue() > 130; }
}

TEST (Piano3DOnScreen, ThePianoRendersFramesWithItsKeyStripForTheRecorder)
{
    ASSERT_TRUE (screenReady (belvarion::test::DisplayNeeds::openGL)) << "Xvfb could not be started";
    belvarion::test::LogCapture log;
    KeyboardRig rig;
    Piano3DView view (rig.keys, rig.studio);
    OnScreen screen (view, 640, 360);

    auto frame = rig.latestFrame (400);
    ASSERT_TRUE (frame.isValid()) << log.all().joinIntoString ("\n");
    EXPECT_FALSE (view.hasFailed());
    keepPicture (frame, "piano3d_frame_1280");

    EXPECT_EQ (frame.getWidth(), 1280);
    EXPECT_EQ (frame.getHeight(), 720);
    // The performance layout without a camera: the stage's rule and the keyboard bed around the strip.
    EXPECT_GT (shareNear (frame, { 44, 478, 66, 1 }, juce::Colour (0xffed5172), 30), 0.9f) << "the accent of the rule";
    EXPECT_GT (shareNear (frame, { 37, 600, 4, 50 }, juce::Colour (0xff080a0e), 6), 0.9f) << "the keyboard bed";

    // The key strip: ivory keys across its width, the four held keys deep red, nothing outside it.
    const juce::Rectangle<int> strip (42, 548, 1196, 154);
    EXPECT_GT (shareWhere (frame, strip, isIvory), 0.3f);
    EXPECT_GT (shareWhere (frame, strip, isRed), 0.01f);
    EXPECT_EQ (shareWhere (frame, { 0, 340, 1280, 130 }, isIvory), 0.0f);
    EXPECT_LT (shareWhere (frame, strip.withX (42).withWidth (300), isRed), 0.001f) << "no held key in the lowest octaves";

    // The held notes C3 C4 E4 G4 read as C major in the caption.
    ASSERT_TRUE (pumpUntil ([&] { return view.currentCaption().name == "C"; }, 2000));
    EXPECT_EQ (view.getTitle(), "Acorde: C");
    EXPECT_EQ (view.getDescription(), view.currentCaption().notes);

    // The studio switched to its full-HD output: frames of 1920 x 1080.
    rig.studio->outputWidth.store (1920);
    frame = rig.latestFrame (300);
    ASSERT_TRUE (frame.isValid());
    EXPECT_EQ (frame.getWidth(), 1920);
    EXPECT_EQ (frame.getHeight(), 1080);
    EXPECT_GT (shareWhere (frame, { 63, 822, 1794, 231 }, isIvory), 0.3f);

    // Off the performance composition the caption resets and no key strip is drawn.
    rig.studio->performanceMode.store (false);
    frame = rig.latestFrame (300);
    ASSERT_TRUE (frame.isValid());
    EXPECT_EQ (shareWhere (frame, { 63, 822, 1794, 231 }, isIvory), 0.0f);
    EXPECT_EQ (view.getTitle(), Piano3DView::idleTitle());
    EXPECT_EQ (view.currentCaption().kind, 0);
}

namespace
{
    /** A view that gave up on OpenGL: no frame for the recorder, and its fallback text in white on its background. */
    void expectTheFallbackAlone (Piano3DView& view, solmeastudio::VisualState& studio, const char* picture)
    {
        juce::Image frame;
        double time = 0.0;
        EXPECT_FALSE (studio.takeFrame (frame, time)) << "no frame reaches the recorder";

        const auto image = view.createComponentSnapshot (view.getLocalBounds(), true, 1.0f);
        keepPicture (image, picture);
        EXPECT_GT (shareNear (image, { 0, 0, 640, 120 }, juce::Colour (0xff13171f), 2), 0.99f);
        EXPECT_GT (shareWhere (image, { 170, 165, 300, 30 }, [] (juce::Colour c) { return c.getBrightness() > 0.8f; }), 0.03f)
            << "the fallback text is drawn in white at the centre";
    }

    class BrokenShaderView : public Piano3DView
    {
    public:
        using Piano3DView::Piano3DView;

    protected:
        juce::String fragmentShaderSource() const override { return "void main() { this is not a shader; }"; }
    };
}

TEST (Piano3DOnScreen, AShaderThatFailsLeavesThePianoPaintingItsFallbackText)
{
    ASSERT_TRUE (screenReady (belvarion::test::DisplayNeeds::openGL)) << "Xvfb could not be started";
    belvarion::test::LogCapture log;
    KeyboardRig rig;
    BrokenShaderView view (rig.keys, rig.studio);
    OnScreen screen (view, 640, 360);

    ASSERT_TRUE (pumpUntil ([&] { return view.hasFailed() && ! view.isTimerRunning(); }, 5000));
    EXPECT_EQ (log.startingWith ("Piano 3D shader: ").size(), 1);

    expectTheFallbackAlone (view, *rig.studio, "piano3d_fallback");
}

// A server without OpenGL (a remote session, a broken driver): the framework's context would read a configuration
// it never got and end the program as soon as the view shows. The view asks first and paints its fallback text.
TEST (Piano3DWithoutOpenGL, TheViewPaintsItsFallbackTextAndTheProgramGoesOn)
{
    ASSERT_TRUE (screenReady()) << "Xvfb could not be started";
    if (Piano3DView::displayOffersOpenGL())
        GTEST_SKIP() << "this process's X server has OpenGL for another test; ctest runs this case on a server without it";

    KeyboardRig rig;
    Piano3DView view (rig.keys, rig.studio);
    EXPECT_TRUE (view.hasFailed()) << "known before the view shows";
    OnScreen screen (view, 640, 360);
    view.requestFrame();

    ASSERT_TRUE (pumpUntil ([&] { return ! view.isTimerRunning(); }, 5000));
    pumpMessages (200);
    EXPECT_TRUE (view.isShowing());

    expectTheFallbackAlone (view, *rig.studio, "piano3d_without_opengl");
}

