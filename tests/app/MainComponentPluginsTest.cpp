// The plug-in manager from the main window on a private X server: the "Plugins" button opens it once, Escape
// closes it, the quarantine keeps plug-ins out of the slot choosers, the legacy blacklist's revalidation waits for
// its backups, and where a plug-in is in use.

#include "tests/app/MainComponentRig.h"
#include "tests/engine/FakePluginInstance.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Xvfb.h"
#include "ui/look/RoroVazuRozUder.h"
#include "ui/plugins/PluginListHolder.h"

using namespace belvarion::test;
using namespace belvarion::test::app;

namespace belvarion::test::app
{
    // Declared by hand, so its namespace and signature must match the definition or the link
    // fails.
    void ignorePluginWindowXErrors();
}

namespace
{
    /** A private X server whose harmless errors do not end the test. */
    bool pluginWindowDisplay()
    {
        // The error handler goes in only once a display exists; without one the result is false
        // and the calling test's ASSERT_TRUE ends it.
        if (! ensureDisplay())
            return false;

        ignorePluginWindowXErrors();
        return true;
    }

    juce::PluginDescription storedEffect (const juce::String& name)
    {
        juce::PluginDescription d;
        d.name = d.descriptiveName = name;
        d.manufacturerName = "Tapeworks";
        d.pluginFormatName = "VST3";
        d.fileOrIdentifier = "/opt/vst3/" + name + ".vst3";
        // Every stored effect shares this uid, so it is the file path, built from the name, that
        // keeps two of them from counting as duplicates in the known list.
        d.uniqueId = d.deprecatedUid = 0x4242;
        return d;
    }

    /** The settings a start reads: a known list holding the given effects and whatever else the test adds. */
    void storeKnownList (std::initializer_list<juce::PluginDescription> effects)
    {
        // Goes through a real KnownPluginList so that the stored XML has the shape JUCE reads
        // back. Call it before the rig starts, since the settings are read at start-up.
        juce::KnownPluginList list;

        for (auto& d : effects)
            list.addType (d);

        auto s = MainComponentRig::settingsOnDisk();
        s->setValue ("pluginList", list.createXml().get());
        s->setValue ("pluginBlacklistSemanticsVersion", 3);
        // ASSERT_TRUE returns from the enclosing function without a value, so this helper has to
        // stay void.
        ASSERT_TRUE (s->save());
    }

    // Puts the main component on the desktop for the length of a scope. It keeps only a reference,
    // so declare it after the rig: it is then destroyed first, while the component still exists.
    struct OnScreenWindow
    {
        explicit OnScreenWindow (MainComponent& c) : mc (c)
        {
            juce::LookAndFeel::setDefaultLookAndFeel (&look);
            mc.setSize (1280, 720);
            // A temporary window bypasses the window manager on X11, so the position set next
            // holds and exact bounds can be checked against it.
            mc.addToDesktop (juce::ComponentPeer::windowIsTemporary);
            mc.setTopLeftPosition (40, 40);
            mc.setVisible (true);
            pumpMessages (150);
        }

        ~OnScreenWindow()
        {
            mc.setVisible (false);
            mc.removeFromDesktop();
            // The default must be let go before the look member is destroyed, which happens right
            // after this body; otherwise components would be left pointing at a dead look.
            juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        }

        juce::TextButton& pluginsButton()
        {
            // findChildWithID searches direct children only, and the result is dereferenced
            // unchecked: the button has to remain a direct child and a TextButton.
            return *dynamic_cast<juce::TextButton*> (mc.findChildWithID ("navPlugins"));
        }

        RoroVazuRozUder look;
        MainComponent& mc;
    };

    // True as soon as one slot from index 1 up offers the exact name, so a false result covers all
    // of those slots. Slot 0 is not looked at.
    bool choosersOffer (MainComponent& mc, const juce::String& name)
    {
        for (int s = 1; s < belvarion::audiohost::ChainHost::numSlots; ++s)
            for (auto& d : mc.getChain().slot (s).choices)
                if (d.name == name)
                    return true;

        return false;
    }
}

TEST (MainComponentPlugins, ThePluginsButtonOpensTheManagerOnceAndEscapeClosesIt)
{
    ASSERT_TRUE (pluginWindowDisplay());
    storeKnownList ({ storedEffect ("Echo") });
    MainComponentRig rig;
    auto& mc = rig.start();
    OnScreenWindow screen (mc);

    // triggerClick only posts a message; the window appears while messages are pumped, hence the
    // wait.
    screen.pluginsButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([&mc] { return mc.getPluginScannerWindow() != nullptr; }, 3000));
    // Both raw pointers die with the window, so after Escape the last check asks the main
    // component instead of using them.
    auto* window = mc.getPluginScannerWindow();
    auto* page = mc.getPluginScannerPage();
    ASSERT_NE (page, nullptr);
    pumpMessages (100);

    // The title holds a dash outside ASCII, which a plain juce::String literal would not decode.
    EXPECT_EQ (window->getName(), juce::String::fromUTF8 ("Plugins — VST3"));
    EXPECT_TRUE (window->isShowing());
    EXPECT_TRUE (window->isCurrentlyModal (false));
    EXPECT_EQ (window->getTitleBarHeight(), 0);
    EXPECT_FALSE (page->isBatchRunning()) << "a known list that holds plug-ins is not scanned on opening";
    EXPECT_EQ (page->getVisibleItems().size(), 1u);

    // At most 1240 × 790, centred over the main component (at 40, 40, 1280 × 720 on the screen) inset by 16.
    EXPECT_EQ (window->getBounds(), juce::Rectangle<int> (60, 56, 1240, 688));

    // The page fills the window: its header band, its footer with the green idle dot, the single card selected.
    {
        // At scale 1 one image pixel is one window unit, so page areas need only be shifted into
        // window coordinates.
        const auto image = window->createComponentSnapshot (window->getLocalBounds(), true, 1.0f);
        const auto inPage = [&] (juce::Rectangle<int> r) { return window->getLocalArea (page, r); };
        // Gives the share of pixels whose red, green and blue differences add up to no more than
        // the tolerance. Pixels outside the image read as black and an empty area gives 0, so a
        // misplaced sample fails the checks below.
        const auto near = [&image] (juce::Rectangle<int> area, juce::Colour c, int tolerance)
        {
            int hits = 0;

            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                {
                    const auto p = image.getPixelAt (x, y);
                    hits += std::abs (p.getRed() - c.getRed()) + std::abs (p.getGreen() - c.getGreen())
                            + std::abs (p.getBlue() - c.getBlue()) <= tolerance ? 1 : 0;
                }

            return (float) hits / (float) juce::jmax (1, area.getWidth() * area.getHeight());
        };

        const auto& l = page->getPageLayout();
        EXPECT_GT (near (inPage ({ 4, 6, 18, 76 }), juce::Colour (0xff14141au), 8), 0.95f);
        // The sample has 8 pixels, so at least 5 must be close to green; the wide tolerance allows
        // for softened edges.
        EXPECT_GT (near (inPage ({ 27, l.footerArea.getCentreY() - 1, 4, 2 }), juce::Colour (0xff3ddc84u), 60), 0.5f);
        auto* card = page->getPluginRows()[0];
        const auto cardArea = page->getLocalArea (card, card->getLocalBounds());
        EXPECT_GT (near (inPage ({ cardArea.getX() + 4, cardArea.getBottom() - 16, 6, 8 }), juce::Colour (0xff272732u), 8), 0.9f);
    }

    // A second click brings the same window forward.
    screen.pluginsButton().triggerClick();
    pumpMessages (50);
    EXPECT_EQ (mc.getPluginScannerWindow(), window);

    // Escape on the page closes it: the modal state ends and the window is deleted afterwards.
    EXPECT_TRUE (page->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    ASSERT_TRUE (pumpUntil ([&mc] { return mc.getPluginScannerWindow() == nullptr; }, 3000));
}

TEST (MainComponentPlugins, TheQuarantineKeepsPluginsOutOfTheSlotChoosers)
{
    ASSERT_TRUE (pluginWindowDisplay());
    storeKnownList ({ storedEffect ("Echo"), storedEffect ("Chorus") });
    // The path differs in case from the stored Chorus.vst3, so the test also shows that matching
    // ignores case.
    MainComponentRig::writeSetting ("pluginBlacklistMigrationQuarantine", "/opt/vst3/CHORUS.vst3");
    MainComponentRig rig;
    auto& mc = rig.start();
    pumpMessages (50);

    // Quarantined at start-up but never blacklisted: the choosers still leave it out.
    EXPECT_TRUE (choosersOffer (mc, "Echo"));
    EXPECT_FALSE (choosersOffer (mc, "Chorus"));

    OnScreenWindow screen (mc);
    mc.showPluginScanner();
    auto* page = mc.getPluginScannerPage();
    ASSERT_NE (page, nullptr);
    ASSERT_EQ (page->getVisibleItems().size(), 2u);
    // Echo was stored first yet comes second here, and the quarantined Chorus is still listed by
    // the manager.
    ASSERT_EQ (page->getVisibleItems()[1].displayName(), "Echo");

    page->disablePlugin (page->getVisibleItems()[1]);
    pumpMessages (100);

    EXPECT_FALSE (choosersOffer (mc, "Echo"));
    // Read again from disk, which proves the change was saved. The new path is appended on its own
    // line and the older entry keeps its spelling.
    const auto stored = MainComponentRig::settingsOnDisk()->getValue ("pluginBlacklistMigrationQuarantine");
    EXPECT_EQ (stored, "/opt/vst3/CHORUS.vst3\n/opt/vst3/Echo.vst3");
}

TEST (MainComponentPlugins, TheLegacyRevalidationWaitsForItsBackupsThenRuns)
{
    ASSERT_TRUE (pluginWindowDisplay());

    {
        // Without backups: nothing is scanned, not even an empty list.
        auto s = MainComponentRig::settingsOnDisk();
        s->setValue ("pluginBlacklistSemanticsVersion", 3);
        s->setValue ("pluginBlacklistMigrationPending", true);
        s->setValue ("pluginBlacklistMigrationBackupsReady", false);
        ASSERT_TRUE (s->save());

        MainComponentRig rig;
        auto& mc = rig.start();
        OnScreenWindow screen (mc);
        mc.showPluginScanner();
        ASSERT_NE (mc.getPluginScannerPage(), nullptr);
        EXPECT_FALSE (mc.getPluginScannerPage()->isBatchRunning());
        EXPECT_EQ (rig.log.count ("PLUGIN_SCAN legacy_revalidation_blocked reason=backup_not_ready"), 1);
    }

    {
        // With them: the quarantine is revalidated; an entry no format claims stays, and the result is stored.
        auto s = MainComponentRig::settingsOnDisk();
        // Only the differences are written: the version and the pending flag carry over from the
        // first block, whose rig is gone by now.
        s->setValue ("pluginBlacklistMigrationBackupsReady", true);
        s->setValue ("pluginBlacklistMigrationQuarantine", "/opt/old/Relic.so");
        ASSERT_TRUE (s->save());

        MainComponentRig rig;
        auto& mc = rig.start();
        OnScreenWindow screen (mc);
        mc.showPluginScanner();
        pumpMessages (50);

        EXPECT_EQ (rig.log.count ("PLUGIN_SCAN quarantine_unmatched count=1 ids=/opt/old/Relic.so"), 1);
        ASSERT_NE (mc.getPluginScannerPage(), nullptr);
        EXPECT_FALSE (mc.getPluginScannerPage()->isBatchRunning());
        const auto after = MainComponentRig::settingsOnDisk();
        EXPECT_EQ (after->getValue ("pluginBlacklistMigrationQuarantine"), "/opt/old/Relic.so");
        // The unmatched entry is unresolved, so the migration remains pending.
        EXPECT_TRUE (after->getBoolValue ("pluginBlacklistMigrationPending"));
    }
}

TEST (MainComponentPlugins, TheInUseTextNamesSlotsChannelsAndInserts)
{
    MainComponentRig rig;
    auto& mc = rig.start();
    auto* engine = rig.engine();
    ASSERT_NE (engine, nullptr);

    std::unique_ptr<juce::AudioPluginInstance> instance = std::make_unique<FakePluginInstance> ("Shimmer", juce::MemoryBlock());
    juce::PluginDescription d;
    // Filling the description from the instance itself makes the identifiers agree when the main
    // component looks for it.
    instance->fillInPluginDescription (d);

    EXPECT_EQ (mc.pluginUseText (d), "");

    mc.getChain().slot (1).slotId = d.createIdentifierString();
    // Processing is suspended while the insert is swapped in and out, so the audio callback does
    // not use the array meanwhile.
    engine->suspendProcessing (true);
    // Index 2 + 4 * 2 + 1 = 11 is the entry the text calls channel 3, effect 2. Names count from
    // one, as with slot(1), which reads "Slot 2".
    engine->insertPlugins[2 + 4 * 2 + 1] = std::move (instance);
    const auto text = mc.pluginUseText (d);
    // The text is taken while the plug-in is in place; ownership then returns here before
    // processing resumes.
    instance = std::move (engine->insertPlugins[2 + 4 * 2 + 1]);
    engine->suspendProcessing (false);
    mc.getChain().slot (1).slotId = {};

    EXPECT_EQ (text, "Slot 2, Canal 3 (efeito 2)");
}
