// Every page the main window shows, on a private X server at 1920 × 1080, 1280 × 720 and 960 × 600 window contents
// laid out the way the main window scales them: each page's picture is kept, and every value box on it shows its
// longest value whole in the font that draws it, never as a raw number.

#include "engine/state/VedizurProcessor.h"
#include "ui/nordeditor/NordStageEditorOverlay.h"
#include "ui/organeditor/SolmeaOrganEditor.h"
#include "ui/organeditor/VedizurSolmeaOrganOverlay.h"
#include "pads/PadProcessor.h"
#include "scenes/ScenesPage.h"
#include "services/ui/LibraryCatalogPanel.h"
#include "studio/CameraSource.h"
#include "studio/StudioWindow.h"
#include "tests/app/MainComponentOnScreen.h"
#include "ui/look/RoroVazuRozUder.h"
#include "tests/app/MainComponentRig.h"
#include "tests/app/PadFolderFixture.h"
#include "tests/app/ValueBoxFit.h"
#include "tests/app/WindowSnapshot.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Xvfb.h"
#include "ui/about/AboutPanel.h"
#include "ui/audio/AudioSettingsHolder.h"
#include "ui/console/VedizurEditor.h"
#include "ui/look/DrawnValues.h"
#include "ui/look/RoroVazuRozUder.h"
#include "ui/more/MoreSheet.h"
#include "ui/padeditor/PadEditorPanel.h"
#include "ui/padpanel/PadPanel.h"
#include "ui/plugins/PluginListHolder.h"

using namespace belvarion::test;
using namespace belvarion::test::app;
using OrganPage = belvarion::organ::SolmeaOrganLayout::Page;

namespace belvarion::test::app
{
    void ignorePluginWindowXErrors();
}

namespace
{
    struct ContentSize
    {
        int width, height;
        const char* name;
    };

    const ContentSize contentSizes[] = { { 1920, 1080, "1920x1080" }, { 1280, 720, "1280x720" }, { 960, 600, "960x600" } };

    /** The main component in a scaled window content of the first size, ready for a page. */
    struct PagesWindow
    {
        PagesWindow()
        {
            juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
            // A bare server without a window manager lacks some atoms the framework's windows ask for.
            ignorePluginWindowXErrors();
            // As in the program, the product's look is the default before the first text is measured: faces an
            // earlier test resolved without it must not be measured here.
            juce::LookAndFeel::setDefaultLookAndFeel (&look);
            juce::Typeface::clearTypefaceCache();
            // The framework's own widgets speak Portuguese in the program: the pictures show what the player reads.
            RoroVazuRozUder::installPortugueseStrings();
            rig.start();
            screen = std::make_unique<ScaledMainOnScreen> (rig.mc(), contentSizes[0].width, contentSizes[0].height);
            // The pictures show the header as a player sees it once the window's first second has gone by: the
            // device it plays through and the undo buttons as the first housekeeping tick leaves them. The tick is
            // run here rather than waited for.
            rig.mc().runHousekeepingTick();
            pumpUntil ([this] { return rig.mc().getDeviceInfoBar().audioConnected; }, waitBoundMs);
            pumpPosted();
        }

        ~PagesWindow()
        {
            screen.reset();
            juce::LookAndFeel::setDefaultLookAndFeel (&look);
            rig.stop();
            juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
            juce::LocalisedStrings::setCurrentMappings (nullptr);
        }

        MainComponent& mc() { return rig.mc(); }

        void resize (const ContentSize& size)
        {
            screen->setContentSize (size.width, size.height);
            pumpPosted();
        }

        /** Keeps the picture of the window (or of the page's own window) and checks every value box of `page`. */
        void check (juce::Component& page, const juce::String& name, const ContentSize& size,
                    juce::Component* ownWindow = nullptr)
        {
            pumpPosted();
            SCOPED_TRACE (name + " " + size.name);
            ASSERT_TRUE (page.isShowing());
            keepWindowSnapshot (ownWindow != nullptr ? *ownWindow : screen->content, "page-" + name + "-" + size.name);
            const auto misfits = findValueBoxMisfits (page);
            EXPECT_TRUE (misfits.empty()) << describeMisfits (misfits);
        }

        RoroVazuRozUder look;
        MainComponentRig rig;
        std::unique_ptr<ScaledMainOnScreen> screen;
    };
}

TEST (ValueBoxFit, RawNumbersAreTheOnesWithMoreDecimalsThanAPlayerReads)
{
    struct Case { const char* text; bool raw; };
    const Case cases[] = {
        { "0.7837749", true }, { "0.0000000", true }, { "10.0000 s", true }, { "18000.00000 Hz", true },
        { "0.0005 s", false }, { "1.50 s", false }, { "+15.0 dB", false }, { "100%", false }, { "850 Hz", false },
        { "-24", false }, { "v1.2.3.4", false }, { "12345", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (looksLikeRawNumber (c.text), c.raw) << c.text;
}

TEST (ValueBoxFit, ASliderIsJudgedByItsWidestValueAndADrawnValueByItsBox)
{
    ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
    juce::Component root;
    root.setSize (400, 200);
    root.setVisible (true);

    // A box 60 wide (50 for text) whose slider shows "5" now but "1000000000" at the top of its range.
    juce::Slider slider;
    slider.setRange (0.0, 1.0e9, 1.0);
    slider.setValue (5.0);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 60, 20);
    slider.setBounds (0, 0, 100, 100);
    root.addAndMakeVisible (slider);

    auto misfits = findValueBoxMisfits (root);
    ASSERT_EQ (misfits.size(), 1u) << describeMisfits (misfits);
    EXPECT_EQ (misfits[0].text, "1000000000");
    EXPECT_FALSE (misfits[0].raw);
    EXPECT_FLOAT_EQ (misfits[0].room, 50.0f);
    EXPECT_TRUE (misfits[0].where.contains ("Slider"));

    // Within its box once the range is small; a raw value anywhere on its travel is flagged.
    slider.setRange (0.0, 100.0, 1.0);
    EXPECT_TRUE (findValueBoxMisfits (root).empty());
    slider.setRange (0.0, 1.0, 0.0);
    slider.setNumDecimalPlacesToDisplay (7);
    misfits = findValueBoxMisfits (root);
    ASSERT_FALSE (misfits.empty());
    EXPECT_TRUE (std::any_of (misfits.begin(), misfits.end(), [] (const ValueBoxMisfit& m) { return m.raw; }));

    // A hidden slider is not on screen.
    slider.setVisible (false);
    EXPECT_TRUE (findValueBoxMisfits (root).empty());

    // A component drawing its own value reports it; a box narrower than the text is a misfit.
    struct Readout : juce::Component, belvarion::DrawsValues
    {
        std::vector<belvarion::DrawnValue> getDrawnValues() const override
        {
            return { { text, juce::Font (14.0f), { 0.0f, 0.0f, boxWidth, boxHeight } } };
        }

        juce::String text { "100%" };
        float boxWidth = 80.0f, boxHeight = 16.0f;
    } readout;
    readout.setBounds (0, 100, 100, 20);
    root.addAndMakeVisible (readout);
    EXPECT_TRUE (findValueBoxMisfits (root).empty());
    readout.boxWidth = 10.0f;
    misfits = findValueBoxMisfits (root);
    ASSERT_EQ (misfits.size(), 1u);
    EXPECT_EQ (misfits[0].text, "100%");
    EXPECT_FLOAT_EQ (misfits[0].room, 10.0f);

    // A box too low for its font cuts the text off as surely as one too narrow.
    readout.boxWidth = 80.0f;
    readout.boxHeight = 8.0f;
    misfits = findValueBoxMisfits (root);
    ASSERT_EQ (misfits.size(), 1u);
    EXPECT_FLOAT_EQ (misfits[0].roomHeight, 8.0f);
}

TEST (PagesOnScreen, TheDeskAndTheSheetsOverIt)
{
    ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
    PagesWindow window;
    auto& mc = window.mc();
    auto* engine = window.rig.engine();
    ASSERT_NE (engine, nullptr);

    // Strips with content show their knobs and readouts: an organ, and two timbres as a finished load leaves them.
    ASSERT_TRUE (engine->loadSolmeaOrganIntoLayer (0, solmeaorgan::SolmeaOrganFamily::tonewheel, nullptr, true));
    {
        const juce::ScopedLock names (engine->namesLock);
        engine->layers[1].timbre = "Warm Pad";
        engine->layers[1].lib = "Gerada";
        engine->layers[2].timbre = "Grand Piano";
        engine->layers[2].lib = "Gerada";
    }
    engine->layersWithContent.fetch_or (6u);
    *engine->layers[1].vol = 1.5f;
    *engine->layers[2].vol = 0.0f;
    engine->sendChangeMessage();
    ASSERT_NE (mc.getConsole(), nullptr);
    mc.getConsole()->refreshFromProcessor();
    pumpPosted();

    for (const auto& size : contentSizes)
    {
        window.resize (size);
        window.check (mc, "desk", size);

        // The console's own pages over the desk: a layer's key zone and the timbre picker.
        auto* console = mc.getConsole();
        console->openZoneEditor (1);
        pumpPosted();
        ASSERT_NE (console->zoneEditor, nullptr);
        window.check (*console->zoneEditor, "zone", size);
        console->closeZoneEditor();
        console->openPickerFor (1);
        pumpPosted();
        ASSERT_NE (console->picker, nullptr);
        window.check (*console->picker, "picker", size);
        console->closePicker();
        pumpPosted();

        mc.showChannelEffectsSheet (2);
        pumpPosted();

        if (auto* sheet = mc.getChannelFxSheet())
            window.check (*sheet, "channel-effects", size);
        else
            ADD_FAILURE() << "no channel effects sheet";

        if (auto* sheet = mc.getChannelFxSheet())
            sheet->onClose();

        ASSERT_TRUE (pumpUntil ([&mc] { return mc.getChannelFxSheet() == nullptr; }, waitBoundMs));
        mc.showMoreSheet();
        pumpPosted();
        ASSERT_NE (mc.getMoreSheet(), nullptr);
        window.check (*mc.getMoreSheet(), "more", size);
        mc.getMoreSheet()->onDismiss();
        pumpPosted();

        mc.showAbout();
        ASSERT_NE (mc.getAboutPanel(), nullptr);
        window.check (*mc.getAboutPanel(), "about", size);
        mc.showAbout();

        mc.showAudioSettings();
        auto* audio = dynamic_cast<belvarion::audiopage::AudioSettingsHolder*> (mc.getAudioSettingsPage());
        ASSERT_NE (audio, nullptr);
        window.check (*audio, "audio", size);
        audio->getEditCurveButton().triggerClick();
        pumpPosted();

        if (auto* curve = audio->getCurvePanel())
            window.check (*curve, "audio-curve", size);

        mc.showAudioSettings();
        pumpPosted();
        EXPECT_EQ (mc.getAudioSettingsPage(), nullptr);
    }
}

TEST (PagesOnScreen, TheOrganEditorsPages)
{
    ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
    PagesWindow window;
    auto& mc = window.mc();
    auto* console = mc.getConsole();
    auto* engine = window.rig.engine();
    ASSERT_NE (console, nullptr);
    ASSERT_NE (engine, nullptr);
    ASSERT_TRUE (engine->loadSolmeaOrganIntoLayer (0, solmeaorgan::SolmeaOrganFamily::tonewheel, nullptr, true));
    engine->sendChangeMessage();
    pumpPosted();

    for (const auto& size : contentSizes)
    {
        window.resize (size);
        console->strips[0].openButton.triggerClick();
        ASSERT_TRUE (pumpUntil ([&] { return console->getSolmeaOrganOverlay() != nullptr; }, waitBoundMs));
        auto& overlay = *console->getSolmeaOrganOverlay();
        auto& editor = overlay.getEditor();

        for (auto page : { OrganPage::live, OrganPage::drawbars, OrganPage::character, OrganPage::rotary, OrganPage::worship,
                           OrganPage::presets })
        {
            editor.showPage (page);
            pumpPosted();
            window.check (overlay, "organ-" + belvarion::organ::SolmeaOrganLayout::pageName (page).toLowerCase(), size);
        }

        console->closeSolmeaOrganEditor();
        ASSERT_TRUE (pumpUntil ([&] { return console->getSolmeaOrganOverlay() == nullptr; }, waitBoundMs));
    }
}

TEST (PagesOnScreen, ThePadPanelAndThePadEditorsTabs)
{
    ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
    PagesWindow window;
    auto& mc = window.mc();
    const auto managed = PadProcessor::getServices().managedDataFolder();
    ASSERT_NE (managed, juce::File());
    writeOnScreenPadFolder (managed.getChildFile ("Libraries").getChildFile ("Pads"));
    ASSERT_TRUE (PadProcessor::padsFolder().isDirectory());
    auto* engine = window.rig.engine();
    ASSERT_NE (engine, nullptr);
    ASSERT_TRUE (pumpUntil ([engine] { return engine->entriesReady; }, waitBoundMs));

    for (const auto& size : contentSizes)
    {
        window.resize (size);
        auto* panel = mc.getPadPanel();
        ASSERT_NE (panel, nullptr);
        mc.getPadButton().triggerClick();
        ASSERT_TRUE (pumpUntil ([panel] { return panel->isShowing(); }, waitBoundMs));
        window.check (*panel, "pad-panel", size);
        panel->closeButton.triggerClick();
        ASSERT_TRUE (pumpUntil ([panel] { return ! panel->isVisible(); }, waitBoundMs));

        engine->requestOpenPadEditor (2);
        auto* page = mc.getPadEditorPanel();
        ASSERT_NE (page, nullptr);
        ASSERT_TRUE (pumpUntil ([page] { return page->isShowing(); }, waitBoundMs));
        auto& editor = page->getSamplePadEditor();
        const char* const tabs[] = { "sample", "filter", "amp" };

        for (int tab = 0; tab < 3; ++tab)
        {
            (tab == 0 ? editor.sampleTab : tab == 1 ? editor.filterTab : editor.ampTab).triggerClick();
            pumpPosted();
            window.check (*page, juce::String ("pad-editor-") + tabs[tab], size);
        }

        editor.sampleTab.triggerClick();
        page->closeButton.triggerClick();
        ASSERT_TRUE (pumpUntil ([&mc] { return ! mc.isPadEditorOpen(); }, waitBoundMs));
    }
}

TEST (PagesOnScreen, TheStageEditor)
{
    ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
    PagesWindow window;
    auto& mc = window.mc();
    auto* console = mc.getConsole();
    ASSERT_NE (console, nullptr);

    for (const auto& size : contentSizes)
    {
        window.resize (size);
        console->openNordStageEditor (0, true);
        pumpPosted();
        auto* overlay = console->getNordStageEditorOverlay();
        ASSERT_NE (overlay, nullptr);
        const char* const sections[] = { "organ", "piano", "synth", "fx" };

        for (int section = 0; section < 4; ++section)
        {
            overlay->sectionButtons[(size_t) section].triggerClick();
            pumpPosted();
            window.check (*overlay, juce::String ("stage-") + sections[section], size);
        }

        console->closeNordStageEditor();
        pumpPosted();
    }
}

TEST (PagesOnScreen, ScenesMappingAndLibraryPages)
{
    ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
    PagesWindow window;
    auto& mc = window.mc();
    auto& learnButton = dynamic_cast<juce::Button&> (*mc.componentFor (belvarion::mainlayout::Control::midiMapButton));

    for (const auto& size : contentSizes)
    {
        window.resize (size);

        mc.showScenesPage();
        ASSERT_TRUE (mc.isScenesPageOpen());
        ASSERT_NE (mc.getScenesPage(), nullptr);
        window.check (*mc.getScenesPage(), "scenes", size);
        mc.closeScenesPage();
        pumpPosted();

        learnButton.triggerClick();
        pumpPosted();
        ASSERT_TRUE (mc.getMappingPageButton().isShowing());
        mc.getMappingPageButton().triggerClick();
        pumpPosted();
        ASSERT_TRUE (mc.isMidiMappingPageOpen());
        window.check (*mc.getMidiMappingPage(), "midi-mapping", size);
        mc.closeMidiMappingPage();
        learnButton.triggerClick();
        pumpPosted();

        mc.showLibraries();
        ASSERT_NE (mc.getLibrariesPage(), nullptr);
        // The page asks for the catalogue as it opens; its picture shows what that check came to.
        pumpUntil ([&mc] { return ! mc.getLibrariesPage()->isRefreshRunning(); }, waitBoundMs);
        pumpPosted();
        window.check (*mc.getLibrariesPage(), "libraries", size);
        mc.getLibrariesPage()->onClose();
        ASSERT_TRUE (pumpUntil ([&mc] { return mc.getLibrariesPage() == nullptr; }, waitBoundMs));
    }
}

TEST (PagesOnScreen, ThePluginPageAndTheStudioInTheirOwnWindows)
{
    ASSERT_TRUE (ensureDisplay (DisplayNeeds::openGL)) << "Xvfb could not be started";
    solmeastudio::CameraSource::setTestPatternListed (true);
    {
        PagesWindow window;
        auto& mc = window.mc();
        mc.showPluginScanner();
        auto* plugins = mc.getPluginScannerPage();
        ASSERT_NE (plugins, nullptr);
        mc.getLiveCamButton().triggerClick();
        ASSERT_TRUE (pumpUntil ([&] { return mc.getStudioWindow() != nullptr; }, waitBoundMs));
        auto* studio = mc.getStudioWindow();
        ASSERT_NE (studio->getPanel(), nullptr);

        // Each window at the sizes its limits allow, as a player would drag it.
        for (const auto& size : contentSizes)
        {
            auto* pluginWindow = plugins->getTopLevelComponent();
            pluginWindow->setSize (size.width, size.height);
            pluginWindow->toFront (false);
            window.check (*plugins, "plugins", size, pluginWindow);

            studio->setSize (size.width, size.height);
            studio->toFront (false);
            window.check (*studio->getPanel(), "studio", size, studio->getPanel());
        }
    }
    solmeastudio::CameraSource::setTestPatternListed (false);
}
