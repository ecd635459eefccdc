// The overlay's own painting in a real window (a private X server): the section cards, the knob captions with their
// values, the drawbar footages, the piano picture, and the Full Nord background with its "Pedais" caption.

#include "ui/nordeditor/NordStageEditorOverlay.h"
#include "tests/app/WindowSnapshot.h"
#include "tests/support/TestEnvironment.h"
#include "tests/ui/nordpanel/CanvasEngineFixture.h"
#include "tests/support/Xvfb.h"

#include <gtest/gtest.h>


using namespace belvarion::test;

namespace
{
using Overlay = belvarion::nord::NordStageEditorOverlay<VedizurProcessor>;

juce::Image overlaySnapshot (juce::Component& c, const juce::String& name)
{
    return belvarion::test::app::keepWindowSnapshot (c, name);
}

/** How many pixels of a region are brighter than `level` in every channel: drawn text on the dark cards. */
int brightPixels (const juce::Image& image, juce::Rectangle<int> area, int level = 140)
{
    area = area.getIntersection (image.getBounds());
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            n += p.getRed() > level && p.getGreen() > level && p.getBlue() > level ? 1 : 0;
        }
    return n;
}

/** The strip under a knob where its caption and value stand. */
juce::Rectangle<int> captionStrip (const juce::Component& knob)
{
    return { knob.getX() - 10, knob.getBottom() - 1, knob.getWidth() + 20, 26 };
}
} // namespace

TEST (NordOverlayOnScreen, SectionCardsCaptionsFootagesPictureAndFullNord)
{
    ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };

    canvas::EngineWithProgram f;
    Overlay overlay (f.engine, 0);
    overlay.sectionChosenByUser = true;
    overlay.setSize (1400, 900);
    overlay.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    overlay.setVisible (true);

    const auto show = [&] (int section, const juce::String& name)
    {
        overlay.currentSection = section;
        overlay.refreshStateFromEngine();
        overlay.resized();
        overlay.repaint();
        pumpPosted();
        return overlaySnapshot (overlay, name);
    };

    // Organ: a footage under every shown drawbar, the drive's caption.
    {
        const auto image = show (0, "overlay-organ");
        int drawbarsShown = 0;
        for (const auto& bar : overlay.drawbarSliders)
            if (bar.isVisible())
            {
                ++drawbarsShown;
                EXPECT_GT (brightPixels (image, { bar.getX() - 4, bar.getBottom(), bar.getWidth() + 8, 14 }, 120), 3)
                    << "footage under the drawbar at x " << bar.getX();
            }
        EXPECT_EQ (drawbarsShown, 9);
        ASSERT_TRUE (overlay.rotaryDriveSlider.isVisible());
        EXPECT_GT (brightPixels (image, captionStrip (overlay.rotaryDriveSlider)), 10);
    }

    // Piano: the picture's box shows the instrument (its white keys), not just a dark fill.
    {
        const auto image = show (1, "overlay-piano");
        ASSERT_FALSE (overlay.pianoPhotoArea.isEmpty());
        EXPECT_GT (brightPixels (image, overlay.pianoPhotoArea.reduced (4), 180), 50);
    }

    // Synth: every shown knob has its caption and value.
    {
        const auto image = show (2, "overlay-synth");
        for (auto* knob : { &overlay.cutoffSlider, &overlay.resonanceSlider, &overlay.attackSlider, &overlay.decaySlider,
                            &overlay.eqBassSlider, &overlay.eqMidFreqSlider })
        {
            ASSERT_TRUE (knob->isVisible());
            EXPECT_GT (brightPixels (image, captionStrip (*knob)), 10) << "no caption under the knob at " << knob->getBounds().toString();
        }
    }

    // Effects: the amount knobs carry the effect names.
    {
        const auto image = show (3, "overlay-effects");
        for (const auto& knob : overlay.fxAmountSliders)
            if (knob.isVisible())
                EXPECT_GT (brightPixels (image, captionStrip (knob)), 10) << knob.getBounds().toString();
    }

    // Full Nord: no cards, the instrument over the dark background with its "Pedais" caption when the pedals pair.
    overlay.fullNordMode = true;
    overlay.resized();
    overlay.repaint();
    pumpPosted();
    const auto full = overlaySnapshot (overlay, "overlay-full-nord");
    if (! overlay.pedalCaptionArea.isEmpty())
        EXPECT_GT (brightPixels (full, overlay.pedalCaptionArea, 110), 5);
    overlay.fullNordMode = false;
    overlay.removeFromDesktop();
    overlay.detachFromProcessor();
}

TEST (NordOverlayOnScreen, EverySizeClassDrawsItsHeaderLineAndFullNordItsPedalsOverTheInstrument)
{
    ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };

    canvas::EngineWithProgram f;
    belvarion::engine::ExternalPadBridge bridge;
    bridge.setPadKey = [] (int) {};
    f.engine.hostHooks.setExternalPadBridge (bridge);
    Overlay overlay (f.engine, 0);
    overlay.sectionChosenByUser = true;
    overlay.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    overlay.setVisible (true);

    struct Case { const char* name; int w, h; bool console, fullNord; int section; };
    const Case cases[] = {
        { "overlay-studio-1400x900", 1400, 900, false, false, 1 },
        { "overlay-console-1000x620", 1000, 620, true, false, 2 },
        { "overlay-short-narrow-760x400", 760, 400, false, false, 3 },
        { "overlay-full-nord-1280x720", 1280, 720, false, true, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        overlay.currentSection = c.section;
        overlay.fullNordMode = c.fullNord;
        if (overlay.consoleMode != c.console)
            overlay.consoleButton.onClick();
        overlay.setSize (c.w, c.h);
        overlay.refreshStateFromEngine();
        overlay.resized();
        overlay.repaint();
        pumpPosted();
        const auto image = overlaySnapshot (overlay, c.name);

        // Full Nord: the pedals stand over the instrument and are drawn (their bodies are far from the dark
        // background); the other views leave the instrument free.
        const auto canvasBounds = overlay.canvas.getBounds();
        for (auto* pedal : { (juce::Component*) &overlay.reverbPedal, (juce::Component*) &overlay.padPedal })
        {
            ASSERT_EQ (pedal->isVisible(), c.fullNord);
            if (! c.fullNord)
                continue;
            EXPECT_TRUE (canvasBounds.contains (pedal->getBounds())) << pedal->getBounds().toString();
            EXPECT_GT (brightPixels (image, pedal->getBounds(), 100), 20) << pedal->getBounds().toString();
        }

        // Studio and console views: the red line along the header's top; Full Nord: none, the bar sits on the
        // dark background.
        int red = 0;
        for (int x = 0; x < c.w; x += 7)
        {
            const auto p = image.getPixelAt (x, 1);
            red += p.getRed() > 180 && p.getGreen() < 80 && p.getBlue() < 100 ? 1 : 0;
        }
        if (c.fullNord)
            EXPECT_LT (red, c.w / 7 / 4);
        else
            EXPECT_GT (red, c.w / 7 * 3 / 4);
    }

    overlay.fullNordMode = false;
    overlay.removeFromDesktop();
    overlay.detachFromProcessor();
}
