// The preset browser's program display on screen (a private X server) over a fixture library: the piano picture
// beside a piano preset named after a known instrument, the text lines, and the empty-library hint; and the running
// editor's own program display while the section library is browsed from the panel.

#include "ui/nordeditor/NordPresetLibraryBrowser.h"
#include "ui/nordeditor/NordStageEditorOverlay.h"
#include "ui/nordpanel/PanelCanvasView.h"
#include "tests/support/TestEnvironment.h"
#include "tests/app/WindowSnapshot.h"
#include "tests/ui/nordeditor/NordEditorTestSupport.h"
#include "tests/ui/nordpanel/CanvasEngineFixture.h"
#include "tests/support/Xvfb.h"
#include "tests/ui/look/KeptPicture.h"

#include <gtest/gtest.h>

using namespace belvarion::test;
using namespace belvarion::test::nordeditor;

namespace
{
    juce::Image browserSnapshot (juce::Component& c, const juce::String& name)
    {
        return belvarion::test::app::keepWindowSnapshot (c, name);
    }

    /** The share of a region's pixels within a small distance of a colour. */
    float browserShareNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 24)
    {
        area = area.getIntersection (image.getBounds());
        int near = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto p = image.getPixelAt (x, y);
                near += std::abs (p.getRed() - colour.getRed()) + std::abs (p.getGreen() - colour.getGreen())
                                + std::abs (p.getBlue() - colour.getBlue()) <= tolerance ? 1 : 0;
            }

        return area.isEmpty() ? 0.0f : (float) near / (float) (area.getWidth() * area.getHeight());
    }

    const juce::Colour screenBackground (0xff0a1018u);
    const juce::Colour screenText (0xffd4e4f6u);
}

TEST (NordPresetBrowserOnScreen, PianoPictureTextLinesAndEmptyLibrary)
{
    ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
    // A window's class name comes from the application object; without one the framework asks for an empty name.
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };

    nordlib::ScopedNordPlaces places;
    writeBundle (places.nordFile ("Sunday.ns4b"), { { "Pianos/Velvet Grand.ns4n", parseablePreset ("ns4n", 1, 4) },
                                                    { "Pianos/Soft Keys.ns4n", parseablePreset ("ns4n", 1, 5) } });

    belvarion::nord::NordPresetLibraryBrowser browser;
    browser.setSize (640, 180);
    browser.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    browser.setVisible (true);

    browser.rebuildPresetLibrary (1);
    ASSERT_EQ (browser.libraryItems.size(), 2u);
    ASSERT_EQ (browser.libraryItems[0].displayName, "Velvet Grand");
    browser.librarySection = 1;
    browser.libraryIndex = 0;
    browser.publishPresetBrowse();
    pumpPosted();

    const auto piano = browserSnapshot (browser, "preset-browser-piano");
    ASSERT_EQ (piano.getWidth(), 640);

    // The right part holds the picture (a dark instrument with light keys): much of it differs from the background.
    const juce::Rectangle<int> pictureRegion (440, 20, 180, 140);
    EXPECT_LT (browserShareNear (piano, pictureRegion, screenBackground), 0.85f);
    EXPECT_GT (browserShareNear (piano, pictureRegion, juce::Colours::white, 150), 0.01f);
    // The header and name lines on the left carry light text on the dark display.
    EXPECT_GT (browserShareNear (piano, { 8, 8, 200, 40 }, screenText, 60), 0.03f);
    EXPECT_GT (browserShareNear (piano, { 8, 50, 200, 40 }, screenText, 60), 0.03f);
    // Between the header's end and the picture there is only background.
    EXPECT_GT (browserShareNear (piano, { 330, 8, 60, 30 }, screenBackground, 6), 0.97f);

    // A piano preset with no picture of its own leaves the right part dark.
    browser.libraryIndex = 1;
    browser.publishPresetBrowse();
    pumpPosted();
    const auto plain = browserSnapshot (browser, "preset-browser-no-picture");
    EXPECT_GT (browserShareNear (plain, pictureRegion, screenBackground, 6), 0.95f);
    EXPECT_EQ (browserShareNear (plain, pictureRegion, juce::Colours::white, 150), 0.0f);

    // An empty organ library shows the hint in place of a name.
    browser.rebuildPresetLibrary (0);
    browser.librarySection = 0;
    browser.libraryIndex = 0;
    browser.publishPresetBrowse();
    EXPECT_EQ (browser.getDisplay().subtitle, "Coloque presets ou backups (.ns4b) na pasta Nord");
    pumpPosted();
    const auto empty = browserSnapshot (browser, "preset-browser-empty");
    EXPECT_GT (browserShareNear (empty, { 8, 50, 300, 40 }, screenText, 60), 0.03f);

    browser.removeFromDesktop();
}

TEST (NordPresetBrowserOnScreen, TheEditorsProgramDisplayShowsTheBrowseAndReturnsToTheProgram)
{
    ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };

    belvarion::test::canvas::EngineWithProgram f;
    const auto pianos = f.places.nordFolder().getChildFile ("Pianos");
    writeNordFile (pianos.getChildFile ("Alto.ns4n"), parseablePreset ("ns4n", 0, 0));
    writeNordFile (pianos.getChildFile ("Brilho.ns4n"), parseablePreset ("ns4n", 1, 4));

    belvarion::nord::NordStageEditorOverlay<VedizurProcessor> overlay (f.engine, 0);
    overlay.setSize (1400, 900);
    overlay.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    overlay.setVisible (true);
    overlay.setFullNordMode (true);
    overlay.setBounds (0, 0, 1400, 900);
    pumpPosted();

    const auto& canvas = overlay.canvas;
    const auto display = belvarion::nord::canvasview::controlScreenRect (canvas.computeView(), 77).toNearestInt()
                             + canvas.getPosition();
    ASSERT_GT (display.getWidth(), 40);
    ASSERT_GT (display.getHeight(), 20);

    const auto regionOf = [&] (const juce::String& name)
    {
        overlay.repaint();
        pumpPosted();
        auto image = belvarion::test::app::keepWindowSnapshot (overlay, name);

        // The display alone, drawn four times larger, to be looked at.
        belvarion::test::look::keepPicture (overlay.canvas.createComponentSnapshot (display - canvas.getPosition(), true, 4.0f),
                                            name + "-zoomed");

        return image.getClippedImage (display);
    };

    const auto differing = [] (const juce::Image& a, const juce::Image& b)
    {
        int n = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                n += std::abs (p.getBrightness() - q.getBrightness()) > 0.2f ? 1 : 0;
            }
        return (float) n / (float) juce::jmax (1, a.getWidth() * a.getHeight());
    };

    const auto before = regionOf ("overlay-program-display");

    // Section twice plus one: the piano library of the focused layer; the display names the second preset.
    overlay.canvas.onPanelCommand (decltype (overlay.canvas)::PanelCmd::EnterLibrary, 3);
    overlay.canvas.onPanelCommand (decltype (overlay.canvas)::PanelCmd::LibraryStep, 1);
    ASSERT_EQ (canvas.libraryItemName, "Brilho");
    EXPECT_EQ (canvas.libraryPosition, "Bank 2:5  -  2/2  -  pasta Nord");
    const auto browsing = regionOf ("overlay-program-display-browsing");
    EXPECT_GT (differing (before, browsing), 0.02f);
    // Light text on the dark display: the header, the name and the three lines.
    EXPECT_GT (browserShareNear (browsing, browsing.getBounds(), screenText, 120), 0.02f);

    // Leaving with the audition kept puts the program's own display back.
    overlay.canvas.onPanelCommand (decltype (overlay.canvas)::PanelCmd::LibraryExit, 1);
    EXPECT_EQ (canvas.libraryBrowse, -1);
    const auto after = regionOf ("overlay-program-display-after");
    EXPECT_GT (differing (browsing, after), 0.02f);

    overlay.removeFromDesktop();
    overlay.detachFromProcessor();
}
