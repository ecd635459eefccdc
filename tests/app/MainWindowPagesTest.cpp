// Pages inside the real main window (the document window with its title bar and scaled content, placed as the
// program places it) on a private X server at 1920 × 1080, 1280 × 720 and 960 × 600: the organ editor's LIVE page
// with the note dock open and closed shows every value box whole and segment buttons a player can press, by the
// controls' bounds and by the pixels on the screen; the plug-in page's dialog stays inside the window, clear of its
// title bar, and none of its controls overlap.

#include "app/MainWindow.h"
#include "tests/app/MainComponentRig.h"
#include "tests/app/RealMainWindow.h"
#include "tests/app/ScreenGrab.h"
#include "tests/app/ValueBoxFit.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Xvfb.h"
#include "ui/console/VedizurEditor.h"
#include "ui/look/RoroVazuRozUder.h"
#include "ui/organeditor/SolmeaOrganEditor.h"
#include "ui/organeditor/SolmeaOrganLiveCards.h"
#include "ui/organeditor/VedizurSolmeaOrganOverlay.h"
#include "ui/plugins/PluginListHolder.h"

#include <map>
#include <typeinfo>

using namespace belvarion::test;
using namespace belvarion::test::app;

namespace
{
    juce::String nameOf (juce::Component& c)
    {
        if (auto* b = dynamic_cast<juce::Button*> (&c))
            return b->getButtonText();

        return c.getTitle().isNotEmpty() ? c.getTitle() : juce::String (typeid (c).name());
    }

    /** The part of `c` that shows inside every ancestor up to `top`, in `top`'s coordinates. */
    juce::Rectangle<int> shownPart (juce::Component& c, juce::Component& top)
    {
        auto area = c.getLocalBounds();
        auto* child = &c;

        for (auto* p = c.getParentComponent(); p != nullptr && child != &top; p = p->getParentComponent())
        {
            area = p->getLocalArea (child, area).getIntersection (p->getLocalBounds());
            child = p;
        }

        return area;
    }

    template <typename Kind>
    void collect (juce::Component& c, std::vector<Kind*>& out)
    {
        if (! c.isVisible())
            return;

        if (auto* k = dynamic_cast<Kind*> (&c))
            out.push_back (k);

        for (auto* child : c.getChildren())
            collect (*child, out);
    }

    juce::Label* valueBoxOf (juce::Slider& slider)
    {
        for (auto* child : slider.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->isVisible())
                return label;

        return nullptr;
    }

    /** The number of rows of `area` in which some pixel lies nearer `ink` than `ground`. */
    int inkRows (const juce::Image& image, juce::Rectangle<int> area, juce::Colour ink, juce::Colour ground)
    {
        const auto distance = [] (juce::Colour a, juce::Colour b)
        {
            return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
        };
        area = area.getIntersection (image.getBounds());
        int rows = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            bool inked = false;

            for (int x = area.getX(); x < area.getRight() && ! inked; ++x)
            {
                const auto p = image.getPixelAt (x, y);
                inked = distance (p, ink) < distance (p, ground);
            }

            rows += inked ? 1 : 0;
        }

        return rows;
    }

    /** The number of rows of `area` holding a pixel clearly off its ground colour, darker or lighter. */
    int rowsOffGround (const juce::Image& image, juce::Rectangle<int> area, juce::Colour ground)
    {
        area = area.getIntersection (image.getBounds());
        int rows = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            bool off = false;

            for (int x = area.getX(); x < area.getRight() && ! off; ++x)
            {
                const auto p = image.getPixelAt (x, y);
                off = std::abs (p.getRed() - ground.getRed()) + std::abs (p.getGreen() - ground.getGreen())
                          + std::abs (p.getBlue() - ground.getBlue()) > 40;
            }

            rows += off ? 1 : 0;
        }

        return rows;
    }

    /** How many pixel rows a text covers when nothing cuts it: drawn alone, in its font, at the window's scale. */
    int wholeTextRows (const juce::String& text, const juce::Font& font, float scale)
    {
        const int w = (int) std::ceil ((font.getStringWidthFloat (text) + 8.0f) * scale);
        const int h = (int) std::ceil (font.getHeight() * 3.0f * scale);
        juce::Image image (juce::Image::RGB, w, h, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.setColour (juce::Colours::white);
        g.setFont (font);
        g.drawText (text, juce::Rectangle<float> (0.0f, 0.0f, (float) w / scale, (float) h / scale), juce::Justification::centred, false);
        return inkRows (image, image.getBounds(), juce::Colours::white, juce::Colours::black);
    }

    /** The colour most pixels of an area have. */
    juce::Colour commonColour (const juce::Image& image, juce::Rectangle<int> area)
    {
        std::map<juce::uint32, int> counts;
        area = area.getIntersection (image.getBounds());

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                ++counts[image.getPixelAt (x, y).getARGB()];

        juce::uint32 best = 0;
        int most = -1;

        for (auto& [argb, n] : counts)
            if (n > most)
                std::tie (best, most) = std::tie (argb, n);

        return juce::Colour (best);
    }
}

TEST (MainWindowPages, TheOrganEditorsLivePageShowsEveryValueBoxWholeAndButtonsTallEnough)
{
    ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
    RealMainWindow main;
    auto& mc = main.mc();
    auto* console = mc.getConsole();
    auto* engine = mc.getChain().getSolmeaLive();
    ASSERT_NE (console, nullptr);
    ASSERT_NE (engine, nullptr);
    ASSERT_TRUE (engine->loadSolmeaOrganIntoLayer (0, solmeaorgan::SolmeaOrganFamily::tonewheel, nullptr, true));
    engine->sendChangeMessage();
    pumpMessages (100);

    // The smallest button a player presses and reads on stage, in the window's logical pixels.
    constexpr int minimumButtonHeight = 24;

    for (const auto* size : windowSizes)
    {
        main.place (size);

        for (const bool notes : { true, false })
        {
            if (mc.bottomDockShowsPlayedNotes() != notes)
                mc.toggleNotesDock();

            console->strips[0].openButton.triggerClick();
            ASSERT_TRUE (pumpUntil ([&] { return console->getSolmeaOrganOverlay() != nullptr; }, 2000));
            auto& overlay = *console->getSolmeaOrganOverlay();
            auto& editor = overlay.getEditor();
            editor.showPage (belvarion::organ::SolmeaOrganLayout::Page::live);
            const auto screen = main.screen();
            const auto where = juce::String (size) + (notes ? " with the note dock" : " with the effects dock");
            SCOPED_TRACE (where);
            ASSERT_TRUE (overlay.isShowing());
            ASSERT_TRUE (screen.isValid());

            const auto misfits = findValueBoxMisfits (overlay);
            EXPECT_TRUE (misfits.empty()) << describeMisfits (misfits);

            const float scale = mc.getTransform().mat00;
            int valueBoxes = 0, segmentButtons = 0;

            for (int kind = 0; kind < 7; ++kind)
            {
                auto* card = editor.getLiveCard (kind);

                if (card == nullptr || ! card->isVisible())
                    continue;

                const auto title = card->getPanel().getTitle();

                // Every value box shows inside its card and the page, and its number shows whole on the screen.
                std::vector<juce::Slider*> sliders;
                collect (*card, sliders);

                for (auto* slider : sliders)
                {
                    auto* box = valueBoxOf (*slider);

                    if (box == nullptr)
                        continue;

                    ++valueBoxes;
                    const auto full = mc.getLocalArea (box, box->getLocalBounds());
                    EXPECT_EQ (shownPart (*box, mc), full) << title << ": the value box is cut by what holds it";

                    const auto font = box->getLookAndFeel().getLabelFont (*box);
                    const auto text = box->getText();
                    const auto onScreen = box->getScreenBounds().reduced (juce::roundToInt (2.0f * scale));
                    const auto ground = commonColour (screen, onScreen);
                    const int shown = inkRows (screen, onScreen, box->findColour (juce::Label::textColourId), ground);
                    const int whole = wholeTextRows (text, font, scale);
                    EXPECT_GE (shown, whole - juce::jmax (1, whole / 10))
                        << title << ": \"" << text << "\" shows " << shown << " of its " << whole << " pixel rows";
                }

                // Every segment and the percussion switch is tall enough to press and read, whole on the page, and
                // its caption is drawn.
                std::vector<juce::TextButton*> buttons;
                collect (*card, buttons);

                for (auto* button : buttons)
                {
                    ++segmentButtons;
                    const auto full = mc.getLocalArea (button, button->getLocalBounds());
                    EXPECT_GE (button->getHeight(), minimumButtonHeight) << title << " \"" << button->getButtonText() << "\"";
                    EXPECT_EQ (shownPart (*button, mc), full) << title << " \"" << button->getButtonText() << "\" is cut";

                    // A choice that is not lit (a harmonic while percussion is off) draws its caption faintly:
                    // any pixel clearly off the button's own colour counts.
                    const auto onScreen = button->getScreenBounds().reduced (juce::roundToInt (4.0f * scale));
                    EXPECT_GT (rowsOffGround (screen, onScreen, commonColour (screen, onScreen)), 0)
                        << title << " \"" << button->getButtonText() << "\" has no caption on the screen";
                }
            }

            // Every layout shows the four slider cards; the compact one leaves out percussion and chorus.
            EXPECT_EQ (valueBoxes, 4) << "drive, expression, worship blend and reverb";
            EXPECT_GE (segmentButtons, 4) << "the rotary's choices at least";

            juce::File folder (juce::SystemStats::getEnvironmentVariable ("BELVARION_SNAPSHOT_DIR", {}));

            if (folder.isDirectory())
            {
                auto file = folder.getChildFile (juce::String ("main-window-organ-live-") + size + (notes ? "-notes" : "-fx") + ".png");
                file.deleteFile();

                if (auto out = file.createOutputStream())
                    juce::PNGImageFormat().writeImageToStream (screen, *out);
            }

            console->closeSolmeaOrganEditor();
            ASSERT_TRUE (pumpUntil ([&] { return console->getSolmeaOrganOverlay() == nullptr; }, 2000));
        }
    }
}

TEST (MainWindowPages, ThePluginDialogStaysInsideTheWindowBelowItsTitleBarWithNoControlOverAnother)
{
    ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
    RealMainWindow main (storeOneKnownEffect);
    auto& mc = main.mc();

    for (const auto* size : windowSizes)
    {
        SCOPED_TRACE (size);
        main.place (size);
        mc.showPluginScanner();
        ASSERT_TRUE (pumpUntil ([&mc] { return mc.getPluginScannerWindow() != nullptr; }, 3000));
        auto* dialog = mc.getPluginScannerWindow();
        auto* page = mc.getPluginScannerPage();
        ASSERT_NE (page, nullptr);
        const auto screen = main.screen();

        // Inside the window's content: the title bar stays clear, on the screen as in the bounds.
        auto& window = *main.window;
        const auto content = window.getContentComponent()->getScreenBounds();
        EXPECT_TRUE (content.contains (dialog->getScreenBounds()))
            << "dialog " << dialog->getScreenBounds().toString() << " in content " << content.toString();

        const auto titleBar = window.getTitleBarArea();
        const auto drawn = window.createComponentSnapshot (titleBar, true, 1.0f);
        int same = 0;

        for (int y = 0; y < titleBar.getHeight(); ++y)
            for (int x = 0; x < titleBar.getWidth(); ++x)
            {
                const auto a = drawn.getPixelAt (x, y);
                const auto b = screen.getPixelAt (window.getScreenX() + titleBar.getX() + x, window.getScreenY() + titleBar.getY() + y);
                same += std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
                        + std::abs (a.getBlue() - b.getBlue()) <= 24 ? 1 : 0;
            }

        EXPECT_GT ((float) same / (float) juce::jmax (1, titleBar.getWidth() * titleBar.getHeight()), 0.97f)
            << "the main window's title bar is covered on the screen";

        // The selected plug-in's status line shows whole on the screen above the format box: its dot and its
        // words in green, not a dot squeezed over the maker's line with the words under the box.
        const auto& l = page->getPageLayout();
        const auto detailsOnScreen = page->localAreaToGlobal (l.detailsArea.withBottom (l.formatChooser.getY()));
        int green = 0;

        for (int y = detailsOnScreen.getY(); y < detailsOnScreen.getBottom(); ++y)
            for (int x = detailsOnScreen.getX(); x < detailsOnScreen.getRight(); ++x)
            {
                const auto p = screen.getPixelAt (x, y);
                green += std::abs (p.getRed() - 0x3d) + std::abs (p.getGreen() - 0xdc) + std::abs (p.getBlue() - 0x84) < 90 ? 1 : 0;
            }

        EXPECT_GT (green, 80) << "\"Pronto para usar\" is not shown whole above the format box";

        // The page's controls: each inside the page, none over another (the clear button belongs inside the
        // search field).
        std::vector<juce::Component*> shown;

        for (auto* child : page->getChildren())
            if (child->isVisible() && ! child->getBounds().isEmpty())
                shown.push_back (child);

        const auto inField = [] (juce::Component* field, juce::Component* c)
        {
            return dynamic_cast<juce::TextEditor*> (field) != nullptr && field->getBounds().contains (c->getBounds());
        };

        for (size_t i = 0; i < shown.size(); ++i)
        {
            auto* a = shown[i];
            EXPECT_TRUE (page->getLocalBounds().contains (a->getBounds()))
                << "\"" << nameOf (*a) << "\" " << a->getBounds().toString() << " leaves the page";

            for (size_t j = i + 1; j < shown.size(); ++j)
            {
                auto* b = shown[j];

                if (inField (a, b) || inField (b, a))
                    continue;

                EXPECT_FALSE (a->getBounds().intersects (b->getBounds()))
                    << "\"" << nameOf (*a) << "\" " << a->getBounds().toString() << " and \"" << nameOf (*b) << "\" "
                    << b->getBounds().toString() << " overlap";
            }
        }

        juce::File folder (juce::SystemStats::getEnvironmentVariable ("BELVARION_SNAPSHOT_DIR", {}));

        if (folder.isDirectory())
        {
            auto file = folder.getChildFile (juce::String ("main-window-plugins-") + size + ".png");
            file.deleteFile();

            if (auto out = file.createOutputStream())
                juce::PNGImageFormat().writeImageToStream (screen, *out);
        }

        EXPECT_TRUE (page->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
        ASSERT_TRUE (pumpUntil ([&mc] { return mc.getPluginScannerWindow() == nullptr; }, 3000));
    }
}
