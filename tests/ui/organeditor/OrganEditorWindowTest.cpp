#include "ui/organeditor/SolmeaOrganLiveCards.h"
#include "ui/organeditor/VedizurSolmeaOrganOverlay.h"
#include "tests/engine/OrganLayerFixtures.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Xvfb.h"

#include <gtest/gtest.h>

namespace belvarion::test::organeditor
{
void ignoreXErrors();
}

using namespace belvarion::test;
using EditorWindowPage = belvarion::organ::SolmeaOrganLayout::Page;

namespace
{
    bool openOrganEditorDisplay()
    {
        if (! ensureDisplay())
            return false;

        organeditor::ignoreXErrors();
        auto& displays = const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays());
        displays.refresh();
        return displays.getPrimaryDisplay() != nullptr;
    }

    void saveOrganEditorShot (const juce::Image& image, const juce::String& name)
    {
        auto folder = juce::File (juce::SystemStats::getEnvironmentVariable ("BELVARION_SNAPSHOT_DIR", {}));

        if (! folder.isDirectory())
            folder = freshFolder ("snapshots");

        auto file = folder.getChildFile (name + ".png");
        file.deleteFile();

        if (auto out = file.createOutputStream())
            juce::PNGImageFormat().writeImageToStream (image, *out);
    }

    /** Stands in for the console: opens the overlay over itself for an organ layer and closes it the way the
        console does, asynchronously, so a close asked from the overlay's own handler never deletes it mid-call. */
    struct ConsoleStandIn : juce::Component
    {
        explicit ConsoleStandIn (VedizurProcessor& p) : processor (p) {}

        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkslategrey); }

        void open (int layer)
        {
            overlay = std::make_unique<VedizurSolmeaOrganOverlay> (processor, layer);
            juce::Component::SafePointer<ConsoleStandIn> self (this);
            overlay->onClose = [self] { juce::MessageManager::callAsync ([self] { if (self != nullptr) self->close(); }); };
            addAndMakeVisible (*overlay);
            overlay->setBounds (getLocalBounds());
            overlay->toFront (true);
            overlay->grabKeyboardFocus();
        }

        void close()
        {
            if (overlay == nullptr)
                return;

            overlay->getEditor().stopModelRefresh();
            removeChildComponent (overlay.get());
            overlay.reset();
        }

        VedizurProcessor& processor;
        std::unique_ptr<VedizurSolmeaOrganOverlay> overlay;
    };

    juce::Colour organEditorPixel (const juce::Image& image, juce::Point<int> p) { return image.getPixelAt (p.x, p.y); }
}

TEST (OrganEditorOnScreen, OpensOverTheConsoleSwitchesPagesAndClosesWhileTheOrganSounds)
{
    ASSERT_TRUE (openOrganEditorDisplay()) << "no screen: run each window test in a process of its own, as ctest does";

    EngineRig rig;
    auto& e = *rig.engine;
    ASSERT_NE (loadOrgan (e, 0), nullptr);
    singleDrawbar (e, 0, OrganParam::upper8);

    juce::DocumentWindow window ("Belvarion", juce::Colours::black, 0);
    window.setUsingNativeTitleBar (false);
    window.setTitleBarHeight (0);
    auto* console = new ConsoleStandIn (e);
    console->setSize (1366, 768);
    window.setContentOwned (console, true);
    window.setVisible (true);
    window.toFront (true);
    ASSERT_TRUE (pumpUntil ([&] { return window.isShowing() && window.getPeer() != nullptr; }, 5000));

    // The bare server has no window manager: the window settles its own focus first, then the console opens the
    // editor and hands it the keyboard.
    pumpMessages (300);
    console->open (0);
    pumpMessages (300);
    ASSERT_NE (console->overlay, nullptr);
    // A loaded machine may settle the window's own focus late and take the keyboard back: hand it over until it holds.
    ASSERT_TRUE (pumpUntil ([&]
    {
        if (! console->overlay->hasKeyboardFocus (true))
            console->overlay->grabKeyboardFocus();

        return console->overlay->hasKeyboardFocus (true);
    }, 5000));
    auto& overlay = *console->overlay;
    auto& editor = overlay.getEditor();
    EXPECT_TRUE (overlay.isShowing());
    EXPECT_TRUE (editor.isModelRefreshRunning());

    // The component tree: editor under the overlay, its button on top, the LIVE cards on the page.
    EXPECT_EQ (editor.getParentComponent(), &overlay);
    EXPECT_EQ (overlay.getIndexOfChildComponent (&overlay.getMixerButton()), overlay.getNumChildComponents() - 1);
    EXPECT_TRUE (editor.getLiveCard (belvarion::organ::LivePerformanceCard::percussion)->isShowing());
    EXPECT_EQ (editor.getHeaderButton ("preset")->getButtonText(), "CLASSIC  Velvet Chapel");

    const auto shot = console->createComponentSnapshot (console->getLocalBounds(), true, 1.0f);
    saveOrganEditorShot (shot, "organ-editor-live");
    ASSERT_EQ (shot.getWidth(), 1366);

    // Regions: the accent line under the header, the navigation well, the canvas of the page, the mixer button.
    const auto shell = editor.getShellLayout();
    const auto line = organEditorPixel (shot, { 700, shell.header.getBottom() - 1 });
    EXPECT_GT (line.getRed(), 150);
    EXPECT_LT (line.getGreen(), 60);
    const auto mixer = overlay.getMixerButton().getBounds();
    EXPECT_EQ (mixer, juce::Rectangle<int> (1366 - 98, 5, 92, 62));
    const auto button = organEditorPixel (shot, { mixer.getX() + 4, mixer.getCentreY() });
    EXPECT_NEAR (button.getRed(), 0x25, 3);
    EXPECT_NEAR (button.getBlue(), 0x2e, 3);
    const auto drawbar = editor.getLiveDrawbarBounds (2);
    EXPECT_TRUE (shell.content.contains (drawbar));

    // A change outside the editor shows within a tenth of a second.
    solmeaOrganOf (e, 0)->processor().parameters().setPlain (OrganParam::upper16, 6.0f);
    pumpMessages (150);
    EXPECT_EQ (editor.getLiveDrawbarBank()->getValues()[0], 6);

    // Keys 1..6 through the window, as the player types them.
    auto* peer = window.getPeer();
    for (int k = 1; k <= 6; ++k)
    {
        const auto c = (juce::juce_wchar) ('0' + k);

        // The window's own focus may still arrive late (see above) and take the keyboard back between two keys.
        if (! overlay.hasKeyboardFocus (true))
            overlay.grabKeyboardFocus();

        peer->handleKeyPress (juce::KeyPress (c, {}, c));
        pumpMessages (30);
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        EXPECT_EQ (editor.getActivePage(), static_cast<EditorWindowPage> (k - 1))
            << k << " focus: " << (focused != nullptr ? typeid (*focused).name() : "none") << " "
            << (focused != nullptr ? focused->getTitle() : juce::String()).toStdString();
    }

    saveOrganEditorShot (console->createComponentSnapshot (console->getLocalBounds(), true, 1.0f), "organ-editor-presets");
    peer->handleKeyPress (juce::KeyPress ('1', {}, '1'));
    pumpMessages (30);

    // Escape closes; the organ keeps sounding.
    auto played = record (rig, 40, [] (int b, juce::MidiBuffer& m) { if (b == 0) m.addEvent (noteOn (1, 69, 100), 0); });
    const double level = rms (played, 0, 20 * rig.blockSize, 20 * rig.blockSize);
    ASSERT_GT (level, 0.001);

    if (! overlay.hasKeyboardFocus (true))
        overlay.grabKeyboardFocus();

    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (pumpUntil ([&] { return console->overlay == nullptr; }, 2000));
    EXPECT_EQ (console->getNumChildComponents(), 0);

    const auto after = record (rig, 20);
    EXPECT_TRUE (e.layers[0].on->get());
    EXPECT_GT (rms (after, 0, 10 * rig.blockSize, 10 * rig.blockSize), level * 0.5);
}
