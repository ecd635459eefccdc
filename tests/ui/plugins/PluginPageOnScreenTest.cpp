// The page in a real window on a private X server, scanning the fixture plug-ins with the real scanner worker:
// progress, the working fixtures as cards and the crasher under "Com erro", the "Scan complete" box, disabling and
// revalidating, the preview of the working effect and of the one that throws, a working cancel, and the picture
// checked at a few regions.

#include "plugins/BelvarionPluginScanner.h"
#include "tests/ui/plugins/PluginPageTestSupport.h"

#include <unistd.h>

using namespace belvarion::test;
using namespace belvarion::test::pluginpage;

namespace
{
    juce::File fixtureFolder() { return juce::File (BELVARION_SCAN_FIXTURE_DIR); }
    juce::File fixture (const char* name) { return fixtureFolder().getChildFile (juce::String ("Fixture") + name + ".vst3"); }

    /** The real worker, a report folder of its own, the look and its Portuguese strings, and a page over the VST3
        format whose known list has the crash-isolated coordinator installed. */
    struct FixturePage
    {
        FixturePage()
        {
            setEnv ("BELVARION_PLUGIN_SCAN_REPORT_DIR", freshFolder ("scan-report").getFullPathName());
            setEnv ("BELVARION_PLUGIN_SCAN_TIMEOUT_MS", "10000");
            juce::LookAndFeel::setDefaultLookAndFeel (&look);
            RoroVazuRozUder::installPortugueseStrings();

            rig.formats.addFormat (new juce::VST3PluginFormat());
            auto coordinator = std::make_unique<BelvarionPluginScan::BelvarionPluginScanner>();
            coordinator->setWorkerExecutable (juce::File (BELVARION_SCAN_TEST_WORKER));
            coordinator->setKnownList (&rig.known);
            rig.known.setCustomScanner (std::move (coordinator));

            // Only the fixture folder takes part: the framework's default folders are stored switched off.
            juce::String stored = "1|1|" + fixtureFolder().getFullPathName();
            const auto defaults = juce::VST3PluginFormat().getDefaultLocationsToSearch();

            for (int i = 0; i < defaults.getNumPaths(); ++i)
                stored << "\n0|0|" << defaults[i].getFullPathName();

            rig.store ("belvarionPluginScanLocations", stored);

            auto& page = rig.open();
            page.searchFunction = [] (const juce::String& format, const juce::FileSearchPath& folders, const std::atomic<bool>& cancelled)
            {
                return BelvarionPluginScan::searchPluginCandidates (format, folders, cancelled, 120000,
                                                                    juce::File (BELVARION_SCAN_TEST_WORKER));
            };

            window.setUsingNativeTitleBar (false);
            window.setContentNonOwned (&page, true);
            window.setTopLeftPosition (20, 20);
            window.setVisible (true);
            pumpUntil ([this] { return window.isShowing() && window.getPeer() != nullptr; }, 5000);
        }

        ~FixturePage()
        {
            window.clearContentComponent();
            rig.page.reset();
            juce::LocalisedStrings::setCurrentMappings (nullptr);
            juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
            setEnv ("BELVARION_PLUGIN_SCAN_REPORT_DIR", {});
            setEnv ("BELVARION_PLUGIN_SCAN_TIMEOUT_MS", {});
            setEnv ("BELVARION_QA_PLUGIN_SCAN_TIMEOUT_MS", {});
        }

        /** The hanging fixture's deadline for a test that only waits for it to pass: far above what a working
            fixture's phase takes (tens of milliseconds), far below the user's floor of ten seconds. */
        void shortenDeadline() { setEnv ("BELVARION_QA_PLUGIN_SCAN_TIMEOUT_MS", "2000"); }

        PluginListHolder& page() { return *rig.page; }

        juce::Image snapshot (const juce::String& name) { return snapshotOf (page(), name); }

        static juce::Image snapshotOf (juce::Component& c, const juce::String& name)
        {
            auto image = c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
            auto folder = juce::File (juce::SystemStats::getEnvironmentVariable ("BELVARION_SNAPSHOT_DIR", {}));

            if (! folder.isDirectory())
                folder = freshFolder ("snapshots");

            auto file = folder.getChildFile (name + ".png");
            file.deleteFile();

            if (auto out = file.createOutputStream())
                juce::PNGImageFormat().writeImageToStream (image, *out);

            return image;
        }

        RoroVazuRozUder look;
        PageRig rig { false, true, false };
        juce::DocumentWindow window { "Plugins", juce::Colour (0xff0a0a0du), 0, true };
    };

    float shareNearColour (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 8)
    {
        int near = 0, all = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto p = image.getPixelAt (x, y);
                near += std::abs (p.getRed() - colour.getRed()) + std::abs (p.getGreen() - colour.getGreen())
                        + std::abs (p.getBlue() - colour.getBlue()) <= tolerance ? 1 : 0;
                ++all;
            }
        }

        return all > 0 ? (float) near / (float) all : 0.0f;
    }

    /** How many times the hanging fixture has begun the call it never returns from (the scan's progress log). */
    int hangingCallsBegun (const LogCapture& log)
    {
        int count = 0;

        for (auto& line : log.all())
            count += line.contains ("call=\"VST3 IComponent::setActive(true)\" event=begin") && line.contains ("detail=\"FixtureHang\"") ? 1 : 0;

        return count;
    }

    int indexOfName (const PluginListHolder& page, const juce::String& name)
    {
        return visibleNames (page).indexOf (name);
    }
}

TEST (PluginPageOnScreen, ScansTheFixturesShowsCardsDisablesRevalidatesAndPreviews)
{
    ASSERT_TRUE (openPluginPageDisplay());
    FixturePage f;
    f.shortenDeadline();
    auto& page = f.page();
    auto& rig = f.rig;
    ASSERT_TRUE (page.isShowing());

    // The empty collection first.
    EXPECT_EQ (page.filterButtons[0].getButtonText(), "Todos os plugins     0");

    page.scanButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&page] { return page.getStatusText().startsWith ("Escaneando VST3"); }, 30000)) << page.getStatusText();
    EXPECT_EQ (page.getStatusText(), "Escaneando VST3 - 5 candidato(s)");

    double progressSeen = 0.0;
    bool redStripSeen = false;
    ASSERT_TRUE (pumpUntil ([&]
    {
        if (page.isBatchRunning() && page.getScanProgress() > 0.0 && ! redStripSeen)
        {
            progressSeen = page.getScanProgress();
            const auto image = f.snapshot ("plugin-page-scanning");
            const auto bar = page.getPageLayout().progressArea;
            redStripSeen = shareNearColour (image, bar.withWidth (juce::jmax (1, (int) (bar.getWidth() * progressSeen) - 2)),
                                            juce::Colour (0xffd92b40u)) > 0.9f;
        }

        return ! page.isBatchRunning();
    }, 90000));

    EXPECT_GT (progressSeen, 0.0);
    EXPECT_LT (progressSeen, 1.0);
    EXPECT_TRUE (redStripSeen) << "the scan's progress strip in the footer";
    EXPECT_EQ (page.getStatusText(), "Concluido - 2 plugin(s) novo(s)");
    EXPECT_EQ (visibleNames (page).joinIntoString (","), "FixtureInstrument,FixtureEffect,FixtureCrash");
    EXPECT_EQ (page.filterButtons[4].getButtonText(), "Com erro     1");
    EXPECT_EQ (rig.log.countContaining ("PLUGIN_SCAN scan_inconclusive retry_count=5"), 1) << "the hang asks for a repeat";

    pumpMessages (100);
    ASSERT_EQ (rig.alerts.size(), 1u);
    EXPECT_EQ (rig.alerts[0].title, juce::String::fromUTF8 ("Escaneamento concluído"));
    {
        // One file a line with why, by name whatever order the scans ended in. Where a hang was caught depends on
        // how far it got before its deadline; that it was a time-out does not.
        const auto rows = juce::StringArray::fromTokens (rig.alerts[0].text, "\n", {});   // empty rows included
        const auto dash = juce::String::fromUTF8 (" \xe2\x80\x94 ");
        ASSERT_EQ (rows.size(), 8) << rig.alerts[0].text;
        EXPECT_EQ (rows[2], "FixtureCrash.vst3" + dash + "crash em VST3 IPluginFactory::createInstance(IComponent)");
        EXPECT_TRUE (rows[6].startsWith ("FixtureHang.vst3" + dash + "timeout em ")) << rows[6];
        EXPECT_EQ (rows[7], "FixtureThrow.vst3" + dash + "falha em VST3 IComponent::setActive(true)");
    }

    // The picture: header band, details panel, footer and its green dot, the selected card and the crasher's red dot.
    {
        const auto image = f.snapshot ("plugin-page-after-scan");
        const auto& l = page.getPageLayout();
        EXPECT_GT (shareNearColour (image, { 4, 6, 18, 76 }, juce::Colour (0xff14141au)), 0.95f);
        EXPECT_GT (shareNearColour (image, { l.detailsArea.getX() + 16, l.detailsArea.getBottom() - 14, l.detailsArea.getWidth() - 32, 8 },
                                    juce::Colour (0xff1c1c23u)), 0.95f);
        EXPECT_GT (shareNearColour (image, { 500, l.footerArea.getY() + 8, 380, l.footerArea.getHeight() - 16 }, juce::Colour (0xff0a0a0du)), 0.95f);

        const int footerMid = l.footerArea.getCentreY();
        EXPECT_GT (shareNearColour (image, { 27, footerMid - 1, 4, 2 }, juce::Colour (0xff3ddc84u), 60), 0.5f);

        const auto cardArea = [&] (int index)
        {
            auto* row = page.getPluginRows()[index];
            return page.getLocalArea (row, row->getLocalBounds());
        };

        const auto first = cardArea (0);
        EXPECT_GT (shareNearColour (image, { first.getX() + 4, first.getBottom() - 16, 6, 8 }, juce::Colour (0xff272732u)), 0.9f)
            << "the selected card";
        const auto crashed = cardArea (2);
        EXPECT_GT (shareNearColour (image, { crashed.getRight() - 21, crashed.getBottom() - 21, 3, 3 }, juce::Colour (0xffff1744u), 60), 0.5f)
            << "the crasher's red dot";
        EXPECT_GT (shareNearColour (image, { crashed.getX() + 4, crashed.getBottom() - 16, 6, 8 }, juce::Colour (0xff1f1f27u)), 0.9f);
    }

    // The arrow keys move the selection and the keyboard focus; a focused card draws the red focus outline even
    // when another card is selected.
    page.getPluginRows()[0]->grabKeyboardFocus();
    pumpMessages (50);
    EXPECT_TRUE (page.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_EQ (page.getSelectedItem(), 1);
    pumpMessages (50);

    if (page.getPluginRows()[1]->hasKeyboardFocus (false))
    {
        page.setSelectedItem (0);
        const auto image = f.snapshot ("plugin-page-focus");
        auto* focused = page.getPluginRows()[1];
        const auto area = page.getLocalArea (focused, focused->getLocalBounds());
        EXPECT_GT (shareNearColour (image, { area.getX() + 30, area.getY() + 1, area.getWidth() - 60, 1 }, juce::Colour (0xffff5a6eu), 60), 0.8f);
    }

    // Disable the effect: it leaves the known list for the quarantine and shows as a disabled file.
    const auto effectIndex = indexOfName (page, "FixtureEffect");
    ASSERT_GE (effectIndex, 0);
    page.showPluginMenu (effectIndex);
    ASSERT_EQ (rig.menuChoices.size(), 1u);
    rig.menuChoices.back() (4);
    EXPECT_EQ (rig.known.getNumTypes(), 1);
    ASSERT_EQ (rig.quarantine.size(), 1);
    EXPECT_TRUE (rig.quarantine[0].startsWith (fixture ("Effect").getFullPathName())) << rig.quarantine[0];
    EXPECT_TRUE (page.getVisibleItems()[(size_t) indexOfName (page, "FixtureEffect")].failed);
    EXPECT_EQ (page.filterButtons[4].getButtonText(), "Com erro     2");

    // Revalidate every disabled plug-in: the effect comes back, the crasher crashes again and stays out.
    page.showOptionsMenu();
    rig.menuChoices.back() (3);
    ASSERT_TRUE (rig.waitForBatch (60000));
    EXPECT_EQ (rig.quarantine.joinIntoString ("|"), fixture ("Crash").getFullPathName()) << rig.log.all().joinIntoString ("\n");
    EXPECT_EQ (rig.known.getNumTypes(), 2);
    EXPECT_FALSE (page.getVisibleItems()[(size_t) indexOfName (page, "FixtureEffect")].failed);
    EXPECT_EQ (rig.batchResults.back(), false) << "the crasher is still disabled";

    // Preview the working effect: it has no editor of its own, so the generic one shows in a modal window.
    page.setSelectedItem (indexOfName (page, "FixtureEffect"));
    page.openButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&page] { return page.getPreviewWindow() != nullptr && page.getPreviewWindow()->isShowing(); }, 10000));
    auto* preview = page.getPreviewWindow();
    EXPECT_EQ (preview->getName(), "FixtureEffect");
    EXPECT_NE (dynamic_cast<juce::GenericAudioProcessorEditor*> (preview->getContentComponent()), nullptr);
    EXPECT_TRUE (preview->isCurrentlyModal (false));
    {
        const auto shot = FixturePage::snapshotOf (*preview, "plugin-preview-generic-editor");
        EXPECT_GT (shareNearColour (shot, { 2, 2, preview->getWidth() - 4, 3 }, juce::Colour (0xff0f0f13u), 40), 0.3f)
            << "the preview window's own title bar";
    }
    preview->closeButtonPressed();
    ASSERT_TRUE (pumpUntil ([&page] { return page.getPreviewWindow() == nullptr; }, 5000));
    EXPECT_EQ (page.getPreviewInstance(), nullptr);

    // The fixture that throws while it is prepared: one alert, the page usable.
    juce::OwnedArray<juce::PluginDescription> thrower;
    juce::VST3PluginFormat().findAllTypesForFile (thrower, fixture ("Throw").getFullPathName());
    ASSERT_EQ (thrower.size(), 1);
    rig.known.addType (*thrower[0]);
    page.rebuildPluginRows();
    page.setSelectedItem (indexOfName (page, "FixtureThrow"));
    rig.alerts.clear();
    page.openSelectedPlugin();
    ASSERT_TRUE (pumpUntil ([&rig] { return ! rig.alerts.empty(); }, 10000));
    pumpMessages (100);
    ASSERT_EQ (rig.alerts.size(), 1u);
    EXPECT_EQ (rig.alerts[0].title, juce::String::fromUTF8 ("Não foi possível abrir o plugin"));
    EXPECT_EQ (rig.alerts[0].text, "FixtureThrow\n\nfixture refuses to prepare");
    EXPECT_EQ (page.getPreviewWindow(), nullptr);
    EXPECT_TRUE (page.openButton.isEnabled());
    EXPECT_EQ (page.openButton.getButtonText(), "Abrir plugin");
    EXPECT_EQ (workerLeft(), "");
}

TEST (PluginPageOnScreen, CancellingDuringTheHangEndsTheBatchAndLeavesNoChild)
{
    ASSERT_TRUE (openPluginPageDisplay());
    FixturePage f;
    auto& page = f.page();

    page.scanNow();

    // The moment to cancel: the hanging fixture is inside the call it never returns from. What was scanned before
    // it depends on the order its folder lists the fixtures in.
    ASSERT_TRUE (pumpUntil ([&f] { return hangingCallsBegun (f.rig.log) > 0; }, 60000));
    const auto typesBeforeTheHang = f.rig.known.getNumTypes();
    const auto candidatesBeforeTheHang = f.rig.log.countContaining ("PLUGIN_SCAN candidate_done");

    page.closeButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&page] { return page.getStatusText() == "Cancelando o escaneamento..."; }, waitBoundMs));
    f.snapshot ("plugin-page-cancelling");
    ASSERT_TRUE (f.rig.waitForBatch (waitBoundMs));

    EXPECT_EQ (f.rig.log.countContaining ("PLUGIN_SCAN result status=timeout"), 0)
        << "the hang's own deadline ran out: the cancel did not stop it";
    EXPECT_EQ (page.getStatusText(), "Escaneamento cancelado");
    EXPECT_EQ (f.rig.known.getNumTypes(), typesBeforeTheHang) << "nothing after the hang was scanned";
    EXPECT_EQ (f.rig.log.countContaining ("PLUGIN_SCAN candidate_done"), candidatesBeforeTheHang)
        << "the hang's examination ended without its summary, and none began after it";
    EXPECT_EQ (f.rig.batchResults, std::vector<bool> { false });
    EXPECT_EQ (page.scanButton.getButtonText(), "Escanear plugins");
    EXPECT_TRUE (f.rig.alerts.empty()) << "a cancelled scan lists no failed files";
    EXPECT_EQ (workerLeft(), "");
}
