// The mixer console docked in the main window on a private X server: the strips of the desktop grid, paging by the
// arrows and the wheel, the focused view and the master section, checked in the component tree and in a snapshot;
// and the channel-effects dock adding the fixture effect plug-in from its browser by a click and by a drop, into
// insert slot 2 + 4 × channel + slot of the selected channel, where it plays in the layer's chain; and a channel a
// SoundFont or a Nord piano is loading into saying so wherever it is named.

#include "tests/app/MainComponentOnScreen.h"
#include "tests/app/MainComponentRig.h"
#include "tests/app/ScreenGrab.h"
#include "tests/app/WindowSnapshot.h"
#include "tests/engine/SoundFontLoads.h"
#include "tests/support/NordFiles.h"
#include "tests/support/SoundFontBuilder.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Xvfb.h"
#include "ui/console/VedizurEditor.h"
#include "ui/look/RoroVazuRozUder.h"

#include <mutex>

using namespace belvarion::test;
using namespace belvarion::test::app;
using belvarion::mainlayout::Control;

namespace
{
    int stripsShown (VedizurEditor& console)
    {
        int n = 0;

        for (auto& s : console.strips)
            n += s.cardBounds.isEmpty() ? 0 : 1;

        return n;
    }

}

TEST (MainComponentConsole, DockedConsoleGridPagingFocusedViewAndMaster)
{
    ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };

    MainComponentRig rig;
    auto& mc = rig.start();

    {
        MainComponentOnScreen screen (mc, 1280, 800);
        auto* console = mc.getConsole();
        ASSERT_NE (console, nullptr) << "slot 0's layer engine docks its console";
        ASSERT_TRUE (console->isShowing());
        EXPECT_EQ (&console->engine, rig.engine());
        EXPECT_TRUE (mc.componentFor (Control::editorViewport)->isVisible());

        // The desktop grid: a page of strips, the next arrow, the master section on the right.
        ASSERT_TRUE (console->desktopGridActive);
        const int perPage = console->stripsPerPage;
        EXPECT_GE (perPage, 4);
        EXPECT_LT (perPage, 14);
        EXPECT_EQ (stripsShown (*console), perPage);
        EXPECT_TRUE (console->nextChannelsButton.isShowing());
        EXPECT_FALSE (console->prevChannelsButton.isVisible());
        EXPECT_FALSE (console->masterBounds.isEmpty());
        EXPECT_TRUE (console->masterFader.isShowing());
        EXPECT_TRUE (console->panicButton.isShowing());
        EXPECT_GT (console->masterBounds.getX(), console->strips[(size_t) perPage - 1].cardBounds.getRight());

        const auto image = keepWindowSnapshot (*console, "console-desktop");
        // The console's black between the margin and the cards, the master card's warm glass, an empty strip's
        // dashed card (no glass fill) and the panic button's dark red.
        EXPECT_EQ (image.getPixelAt (2, console->getHeight() / 2), juce::Colour (0xff0a0a0du));
        const auto masterInside = console->masterBounds.withTrimmedLeft (2).withWidth (4).withTrimmedTop (60).withHeight (20);
        EXPECT_GT (shareNear (image, masterInside, juce::Colour (0xff1b1318u), 6), 0.8f);
        const auto emptyCard = console->strips[3].cardBounds;
        EXPECT_LT (meanBrightness (image, emptyCard.withTrimmedTop (60).withHeight (40).withTrimmedLeft (20).withWidth (10)), 20.0f);

        // Paging: the arrow moves one channel, the wheel another, the ends hold.
        console->nextChannelsButton.triggerClick();
        pumpMessages (30);
        EXPECT_EQ (console->firstVisibleStrip, 1);
        EXPECT_TRUE (console->strips[0].cardBounds.isEmpty());
        EXPECT_TRUE (console->prevChannelsButton.isShowing());

        juce::MouseWheelDetails wheel {};
        wheel.deltaY = -0.5f;

        for (int i = 0; i < 20; ++i)
            console->mouseWheelMove (mouseEventAt (*console, console->consoleBounds.getCentre(), 0), wheel);

        EXPECT_EQ (console->firstVisibleStrip, 14 - perPage);
        EXPECT_FALSE (console->strips[13].cardBounds.isEmpty());
        EXPECT_FALSE (console->nextChannelsButton.isVisible());
        keepWindowSnapshot (*console, "console-desktop-last-page");

        // The focused view (offered once a channel plays something): tabs for every channel and the master, one
        // large card.
        ASSERT_TRUE (rig.engine()->loadSolmeaOrganIntoLayer (0, solmeaorgan::SolmeaOrganFamily::tonewheel, nullptr, true));
        rig.engine()->sendChangeMessage();
        pumpMessages (50);
        ASSERT_TRUE (console->focusButton.isEnabled());
        console->focusButton.triggerClick();
        pumpMessages (50);
        ASSERT_TRUE (console->focusedLayoutActive);
        EXPECT_TRUE (console->channelCards[0].isShowing());
        EXPECT_TRUE (console->channelCards[13].isShowing());
        EXPECT_FALSE (console->masterTabBounds.isEmpty());
        EXPECT_EQ (stripsShown (*console), 1);
        const auto focused = keepWindowSnapshot (*console, "console-focused");
        const auto tab = console->strips[(size_t) console->selectedStrip].tabBounds;
        EXPECT_GT (meanBrightness (focused, tab.reduced (6, 10)), meanBrightness (focused, console->masterTabBounds.reduced (10, 12)))
            << "the selected tab is lighter than the others";

        console->activateMobileMasterPage();
        pumpMessages (50);
        EXPECT_TRUE (console->masterFader.isHorizontal());
        EXPECT_TRUE (console->panicButton.isShowing());
        keepWindowSnapshot (*console, "console-focused-master");

        console->focusButton.triggerClick();
        pumpMessages (50);
        EXPECT_TRUE (console->desktopGridActive);
    }

    rig.stop();
}

#ifdef BELVARION_SCAN_FIXTURE_DIR
TEST (MainComponentConsole, TheDockAddsTheFixtureEffectByClickAndByDropAndItPlays)
{
    ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };

    MainComponentRig rig;
    auto& mc = rig.start();

    {
        MainComponentOnScreen screen (mc, 1280, 800);
        auto* console = mc.getConsole();
        auto* engine = rig.engine();
        ASSERT_NE (console, nullptr);
        ASSERT_NE (engine, nullptr);

        // The fixture effect joins the known list as a scan would put it there.
        const auto file = juce::File (BELVARION_SCAN_FIXTURE_DIR).getChildFile ("FixtureEffect.vst3");
        ASSERT_TRUE (file.exists()) << file.getFullPathName();
        juce::VST3PluginFormat vst3;
        juce::OwnedArray<juce::PluginDescription> found;
        vst3.findAllTypesForFile (found, file.getFullPathName());
        ASSERT_EQ (found.size(), 1);
        mc.getKnownPluginList().addType (*found[0]);
        pumpMessages (100);

        // Channel 3 (layer 2) plays an organ and is the selected channel.
        ASSERT_TRUE (engine->loadSolmeaOrganIntoLayer (2, solmeaorgan::SolmeaOrganFamily::tonewheel, nullptr, true));
        engine->sendChangeMessage();
        console->selectStrip (2);
        pumpMessages (100);

        auto& dock = mc.getChannelFxDock();
        ASSERT_TRUE (dock.isShowing()) << "the dock stands in the bottom band";
        EXPECT_EQ (dock.currentChannel(), 2);
        dock.layoutParts();
        EXPECT_EQ (dock.addSlot, 0);

        // By click: the add card opens the browser; a click on the plug-in's row adds it to the first free slot.
        dock.mouseUp (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), dock.slotAreas[0].getCentre().toFloat(), {}, 1.0f,
                                        0.0f, 0.0f, 0.0f, 0.0f, &dock, &dock, juce::Time::getCurrentTime(),
                                        dock.slotAreas[0].getCentre().toFloat(), juce::Time::getCurrentTime(), 1, false));
        auto* browser = dock.getBrowser();
        ASSERT_NE (browser, nullptr);
        ASSERT_TRUE (browser->isShowing());
        ASSERT_EQ (browser->shown.size(), 1);
        EXPECT_EQ (browser->shown[0].name, "FixtureEffect");
        keepWindowSnapshot (mc, "main-with-effect-browser");
        browser->addRow (0);
        const int first = 2 + 4 * 2 + 0;
        ASSERT_TRUE (pumpUntil ([&] { return engine->insertPlugins[(size_t) first] != nullptr; }, 10000));
        EXPECT_EQ (engine->insertPlugins[(size_t) first]->getName(), "FixtureEffect");

        // By drop: the browser's drag text onto the card of slot 2 (the add card now stands at slot 1).
        pumpMessages (300);   // the poll sees the effect
        dock.layoutParts();
        ASSERT_EQ (dock.addSlot, 1);
        const juce::var text (juce::String ("solmeafx:") + found[0]->createIdentifierString());
        juce::DragAndDropTarget::SourceDetails details (text, browser, dock.slotAreas[1].getCentre());
        ASSERT_TRUE (dock.isInterestedInDragSource (details));
        dock.itemDragEnter (details);
        EXPECT_EQ (dock.dropSlot, 1);
        dock.itemDropped (details);
        const int second = 2 + 4 * 2 + 1;
        ASSERT_TRUE (pumpUntil ([&] { return engine->insertPlugins[(size_t) second] != nullptr; }, 10000));
        pumpMessages (300);
        const auto withEffects = keepWindowSnapshot (mc, "main-with-two-effects");
        EXPECT_EQ (dock.signature(), "2|" + mc.channelFxChannelName (2) + "|FixtureEffect|FixtureEffect||");
        EXPECT_GT (shareNear (withEffects, dock.getBoundsInParent().withTrimmedTop (2).withHeight (4), juce::Colour (0xff0f0f13u), 4), 0.5f);

        // The layer plays through its two effects.
        ASSERT_TRUE (engine->insertPrepared[(size_t) first].load());
        ASSERT_TRUE (engine->insertPrepared[(size_t) second].load());
        rig.world.openDevice()->resetPeak();
        rig.inject (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
        ASSERT_TRUE (rig.world.runBlocks (60));
        EXPECT_GT (rig.world.openDevice()->peakSinceReset(), 0.001f);
        rig.inject (juce::MidiMessage::noteOff (1, 60));
        rig.world.runBlocks (10);

        // Taking the first one out through the hooks empties its slot.
        dock.source.removeEffect (2, 0);
        pumpMessages (50);
        EXPECT_EQ (engine->insertPlugins[(size_t) first], nullptr);
    }

    rig.stop();
}
#endif

TEST (MainComponentConsole, ReplacingSlotZerosEngineTakesItsConsoleOutFirst)
{
    MainComponentRig rig;
    auto& mc = rig.start();
    pumpMessages (100);
    ASSERT_NE (mc.getConsole(), nullptr);
    auto* before = rig.engine();
    mc.showChannelEffectsSheet (4);
    ASSERT_NE (mc.getChannelFxSheet(), nullptr);
    EXPECT_EQ (before->selectedLayer.load(), 4);

    // The old engine's node leaves: its console and the sheet bound to it go before it does.
    mc.getChain().loadInternalVedizur (0, nullptr, 0);
    EXPECT_EQ (mc.getConsole(), nullptr);
    EXPECT_EQ (mc.getDockedEditor(), nullptr);
    EXPECT_EQ (mc.getChannelFxSheet(), nullptr);
    pumpMessages (50);
    mc.resized();

    // Asking for slot 0's editor docks a console of the new engine (a message-loop turn later).
    mc.getChain().openEditorForSlot (0);
    pumpMessages (50);
    ASSERT_NE (mc.getConsole(), nullptr);
    EXPECT_EQ (&mc.getConsole()->engine, rig.engine());
    rig.stop();
}

TEST (MainComponentConsole, TheSheetClosesOnTheNextMessageAndUndoReachesTheConsole)
{
    MainComponentRig rig;
    auto& mc = rig.start();
    pumpMessages (100);
    auto* console = mc.getConsole();
    ASSERT_NE (console, nullptr);

    mc.showChannelEffectsSheet (2);
    auto* sheet = mc.getChannelFxSheet();
    ASSERT_NE (sheet, nullptr);
    EXPECT_EQ (sheet->dock.currentChannel(), 2);
    sheet->onClose();
    EXPECT_EQ (mc.getChannelFxSheet(), sheet) << "not deleted inside its own callback";
    pumpMessages (30);
    EXPECT_EQ (mc.getChannelFxSheet(), nullptr);

    // The console's Efeitos hook opens the sheet for its channel.
    ASSERT_TRUE (console->onOpenChannelEffects != nullptr);
    console->onOpenChannelEffects (5);
    ASSERT_NE (mc.getChannelFxSheet(), nullptr);
    EXPECT_EQ (rig.engine()->selectedLayer.load(), 5);

    // A gesture on the console, undone and redone through the main window's buttons.
    auto* mute = rig.engine()->layers[1].mute;
    mc.runHousekeepingTick();
    EXPECT_FALSE (mc.getUndoButtonState().first);
    console->strips[1].muteButton.triggerClick();
    pumpMessages (30);
    ASSERT_TRUE (mute->get());

    // The housekeeping tick finds the console's history through the dock: undo offered, redo not yet.
    mc.runHousekeepingTick();
    EXPECT_EQ (mc.getUndoButtonState(), std::make_pair (true, false));
    mc.undoConsoleEdit();
    EXPECT_FALSE (mute->get());
    mc.runHousekeepingTick();
    EXPECT_TRUE (mc.getUndoButtonState().second);
    mc.redoConsoleEdit();
    EXPECT_TRUE (mute->get());
    rig.stop();
}

TEST (MainComponentConsole, AnEditOnTheConsoleIsSavedWithoutWaitingForTheNextClose)
{
    // The debounced save at 0.8 s instead of 2 s: whatever the start asked to save is on disk after it (and a
    // margin) has passed, and the edit's own save follows as soon.
    ShortSetupSaveDelay shortDelay;
    MainComponentRig rig;
    auto& mc = rig.start();
    pumpMessages (100);
    ASSERT_NE (mc.getConsole(), nullptr);
    pumpMessages (ShortSetupSaveDelay::ms + 600);
    const auto before = MainComponentRig::chainOnDisk();

    // A mute pressed on a strip: one gesture. A crash after it must not bring the layer back unmuted.
    juce::AudioProcessorParameter* mute = nullptr;

    for (auto* p : rig.engine()->getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p);
            withId != nullptr && withId->paramID.startsWith ("mute"))
        {
            mute = p;
            break;
        }

    ASSERT_NE (mute, nullptr);
    ASSERT_LT (mute->getValue(), 0.5f);
    mute->beginChangeGesture();
    mute->setValueNotifyingHost (1.0f);
    mute->endChangeGesture();

    EXPECT_TRUE (pumpUntil ([&] { return MainComponentRig::chainOnDisk() != before; }, 8000))
        << "the edit reaches the saved chain on its own";
    rig.stop();
}

TEST (MainComponentConsole, DuringLearnTheSheetTakesItsOwnPressesAndClosingItLaysTheConsoleOutAgain)
{
    ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    MainComponentRig rig;
    auto& mc = rig.start();
    {
        MainComponentOnScreen screen (mc, 1280, 800);
        auto* console = mc.getConsole();
        ASSERT_NE (console, nullptr);

        dynamic_cast<juce::Button&> (*mc.componentFor (Control::midiMapButton)).triggerClick();
        pumpMessages (50);
        ASSERT_TRUE (mc.isMidiLearnActive());
        auto* overlay = mc.getMidiLearnOverlay();
        ASSERT_NE (overlay, nullptr);

        mc.showChannelEffectsSheet (2);
        auto* sheet = mc.getChannelFxSheet();
        ASSERT_NE (sheet, nullptr);

        // A layout pass puts the learn overlay in front again; a press inside the sheet still reaches the sheet.
        mc.resized();
        ASSERT_TRUE (overlay->isShowing());
        ASSERT_GT (mc.getIndexOfChildComponent (overlay), mc.getIndexOfChildComponent (sheet));
        const auto inside = sheet->getBounds().getCentre().withY (overlay->getY() + 40);
        auto* hit = mc.getComponentAt (inside);
        EXPECT_TRUE (hit == sheet || sheet->isParentOf (hit)) << "the overlay took the press meant for the sheet";

        // Closing the sheet lays the docked console out again.
        juce::Component* part = nullptr;

        for (auto* child : console->getChildren())
            if (part == nullptr && child->isVisible() && ! child->getBounds().isEmpty())
                part = child;

        ASSERT_NE (part, nullptr);
        auto& strip = *part;
        const auto placed = strip.getBounds();
        strip.setBounds ({});
        sheet->onClose();
        pumpMessages (30);
        EXPECT_EQ (mc.getChannelFxSheet(), nullptr);
        EXPECT_EQ (strip.getBounds(), placed);
    }
    rig.stop();
}

// A channel a SoundFont or a Nord piano is loading into says so wherever the channel is named: its strip, its tab,
// the picker's current line, the channel-effects dock and the preset menu; once the sound lands, each names what plays.
// So does an empty channel, and one whose SoundFont is built again for the device's new rate, which plays nothing
// until it lands. (The test takes the engine's turn at the disk, so the load waits where a slow disk would keep it.)
TEST (MainComponentConsole, AChannelASoundIsLoadingIntoSaysSoWhereverItIsNamed)
{
    ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };

    const auto folder = freshFolder ("loading-channel");
    SoundFontBuilder b;
    b.addPreset ("Coro", 0, 52, b.addInstrument ("coro", { { b.addSineSample ("coro", 100, 40, 44100, 60) } }));
    const auto font = folder.getChildFile ("Coral.sf2");
    ASSERT_TRUE (b.writeTo (font));
    const auto piano = folder.getChildFile ("Sala.npno");
    ASSERT_TRUE (nordfiles::writeBytes (piano, nordfiles::pianoFile (nordfiles::oneStrokePiano ("Piano da Sala", 4000, 6000.0))));

    MainComponentRig rig;
    auto& mc = rig.start();
    MainComponentOnScreen screen (mc, 1280, 800);
    auto* console = mc.getConsole();
    auto* engine = rig.engine();
    ASSERT_NE (console, nullptr);
    ASSERT_NE (engine, nullptr);
    auto& dock = mc.getChannelFxDock();
    ASSERT_TRUE (dock.source.channelName != nullptr);

    // The device is set to the other rate it offers; the graph prepares the engine for it on the window's thread.
    const auto changeTheDeviceRate = [&mc]
    {
        auto& manager = mc.getDeviceManager();
        auto setup = manager.getAudioDeviceSetup();
        setup.sampleRate = setup.sampleRate == 44100.0 ? 48000.0 : 44100.0;
        return manager.setAudioDeviceSetup (setup, true).isEmpty();
    };

    const auto presetMenu = [console] (int layer)
    {
        juce::StringArray lines;
        const auto menu = console->soundFontPresetMenu (layer);

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            lines.add (it.getItem().text + (it.getItem().isEnabled ? "" : " (inativo)"));

        return lines;
    };

    const struct
    {
        const char* what;
        /** What the channel holds before, loaded and landed. */
        std::function<bool (VedizurProcessor&, int)> before;
        std::function<bool (VedizurProcessor&, int)> load;
        const char* loadingName;
        const char* landedName;
        /** The channel holds a SoundFont: its preset menu says it loads, its strip's box shows the word. */
        bool rebuild;
    } cases[] = {
        { "a SoundFont", {}, [&] (VedizurProcessor& e, int l) { return e.loadSoundFontIntoLayer (l, font, 0, true); }, "Coral", "Coro", false },
        { "a Nord piano", {}, [&] (VedizurProcessor& e, int l) { return e.loadNordIntoLayer (l, piano, {}, true); }, "Sala", "Piano da Sala", false },
        { "a SoundFont built again at the device's new rate",
          [&] (VedizurProcessor& e, int l) { return loadSoundFontAndWait (e, l, font, 0, true); },
          [&] (VedizurProcessor&, int) { return changeTheDeviceRate(); }, "Coral", "Coro", true },
    };

    for (int i = 0; i < (int) std::size (cases); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.what);
        const int layer = 3 + i;
        auto& strip = console->strips[(size_t) layer];
        const auto loading = juce::String::fromUTF8 ("Carregando ") + c.loadingName + juce::String::fromUTF8 ("\xe2\x80\xa6");
        const auto word = juce::String::fromUTF8 ("Carregando\xe2\x80\xa6");

        if (c.before)
        {
            ASSERT_TRUE (c.before (*engine, layer));
            ASSERT_TRUE (pumpUntil ([&] { return engine->loadsInFlight->load() == 0; }, waitBoundMs));
        }

        {
            const std::lock_guard<std::mutex> turn (*engine->decodeMutex);
            ASSERT_TRUE (c.load (*engine, layer));
            pumpMessages (20);
            console->refreshFromProcessor();

            if (c.rebuild)
            {
                ASSERT_EQ (engine->soundFontPlayers[(size_t) layer], nullptr) << "built again on the window's thread";
                EXPECT_TRUE (strip.instrumentBox.isVisible());
                EXPECT_EQ (strip.instrumentBox.getText(), word);
                EXPECT_EQ (strip.instrumentBox.getTooltip(), loading);
                EXPECT_EQ (presetMenu (layer), juce::StringArray (loading + " (inativo)"));
            }
            else
            {
                EXPECT_TRUE (strip.addButton.isVisible());
                EXPECT_EQ (strip.addButton.getButtonText(), word);
                EXPECT_EQ (strip.addButton.getTooltip(), loading);
            }

            EXPECT_EQ (dock.source.channelName (layer), loading);
            EXPECT_EQ (console->channelTabCaption (layer), word);

            console->openPickerFor (layer);
            ASSERT_NE (console->timbrePicker, nullptr);
            EXPECT_EQ (console->timbrePicker->currentName, loading);
            console->pickerOpenedAtMs -= 401;
            console->openPickerFor (layer);
            EXPECT_EQ (console->timbrePicker, nullptr);
        }

        ASSERT_TRUE (pumpUntil ([&] { return engine->loadsInFlight->load() == 0; }, waitBoundMs));
        console->refreshFromProcessor();
        EXPECT_FALSE (strip.addButton.isVisible()) << "the channel holds its sound";
        EXPECT_EQ (dock.source.channelName (layer), c.landedName);
        EXPECT_EQ (console->channelTabCaption (layer), c.landedName);

        if (c.rebuild)
        {
            EXPECT_EQ (strip.instrumentBox.getText(), c.landedName);
            EXPECT_TRUE (strip.instrumentBox.getTooltip().isEmpty());
            EXPECT_EQ (presetMenu (layer), juce::StringArray (c.landedName)) << "the presets are back in the menu";
        }
    }
}
