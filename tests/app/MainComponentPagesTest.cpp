// The main component's pages and hooks on the fake device: the audio page and About toggles, the More sheet's
// rows, the stage notice (and the raised-rate notice through it), the load queries, the performance panel's and
// the effects dock's requests to the live engine and the pads, the header's notes and input switches, the keys of
// a live set on the continuous pad, and the MIDI device watcher around teardown.

#include "app/MainComponent.h"
#include "engine/state/VedizurProcessor.h"
#include "pads/PadProcessor.h"
#include "tests/app/MainComponentRig.h"
#include "tests/support/TestEnvironment.h"
#include "ui/about/AboutPanel.h"
#include "ui/audio/AudioSettingsHolder.h"
#include "ui/more/MoreSheet.h"

using namespace belvarion::test;
using namespace belvarion::test::app;

namespace
{
    std::unique_ptr<juce::Component> makeFakeAudioPage() { return std::make_unique<juce::Component> ("audio"); }

    juce::MouseEvent pressAt (juce::Component& c, juce::Point<int> at, bool dragged = false)
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), at.toFloat(), juce::ModifierKeys::leftButtonModifier,
                 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, at.toFloat(), now, 1, dragged };
    }
}

TEST (MainComponentPages, TheAudioPageAndTheAboutCardToggleOverTheWindow)
{
    MainComponentRig rig;
    auto& mc = rig.start();

    // The audio page itself opens by default; a second call closes it.
    mc.showAudioSettings();
    EXPECT_NE (dynamic_cast<belvarion::audiopage::AudioSettingsHolder*> (mc.getAudioSettingsPage()), nullptr);
    mc.showAudioSettings();
    EXPECT_EQ (mc.getAudioSettingsPage(), nullptr);

    mc.setAudioSettingsPageFactory (makeFakeAudioPage);
    mc.getAudioMidiButton().triggerClick();
    pumpMessages (20);
    auto* page = mc.getAudioSettingsPage();
    ASSERT_NE (page, nullptr);
    EXPECT_EQ (page->getBounds(), mc.getLocalBounds());
    EXPECT_EQ (page->getParentComponent(), &mc);
    mc.showAudioSettings();
    EXPECT_EQ (mc.getAudioSettingsPage(), nullptr);

    // The device bar's click is the audio button's.
    mc.getDeviceInfoBar().onClick();
    EXPECT_NE (mc.getAudioSettingsPage(), nullptr);
    mc.showAudioSettings();

    // The About card over the content area, closed by its "Fechar" through a posted deletion.
    mc.showAbout();
    auto* about = mc.getAboutPanel();
    ASSERT_NE (about, nullptr);
    const auto place = belvarion::mainnav::placeAboutPanel (mc.getLayout().contentArea, mc.getLocalBounds(),
                                                            AboutPanel::naturalWidth, AboutPanel::naturalHeight);
    EXPECT_EQ (about->getPosition(), place.topLeft);
    EXPECT_EQ (about->getWidth(), AboutPanel::naturalWidth);
    EXPECT_EQ (about->isTransformed(), place.transformed);

    about->getCloseButton().triggerClick();
    pumpMessages (30);
    EXPECT_EQ (mc.getAboutPanel(), nullptr);

    mc.showAbout();
    mc.showAbout();
    EXPECT_EQ (mc.getAboutPanel(), nullptr) << "a second call closes it";

    // A window too small for the card shrinks it.
    mc.setSize (420, 300);
    mc.showAbout();
    ASSERT_NE (mc.getAboutPanel(), nullptr);
    EXPECT_TRUE (mc.getAboutPanel()->isTransformed());
    const auto shown = mc.getLocalArea (mc.getAboutPanel(), mc.getAboutPanel()->getLocalBounds());
    EXPECT_TRUE (mc.getLocalBounds().contains (shown)) << shown.toString();
}

TEST (MainComponentPages, TheMoreSheetsRowsClickTheWindowsOwnButtons)
{
    MainComponentRig rig;
    auto& mc = rig.start();
    mc.setAudioSettingsPageFactory (makeFakeAudioPage);

    mc.showMoreSheet();
    auto* sheet = mc.getMoreSheet();
    ASSERT_NE (sheet, nullptr);
    EXPECT_EQ (sheet->getBounds(), mc.getLocalBounds());
    ASSERT_EQ (sheet->getItems().size(), 5u);
    EXPECT_EQ (sheet->getItems()[4].target, &mc.getAudioMidiButton());
    EXPECT_EQ (sheet->getItems()[3].target, &mc.getLibrariesButton());
    EXPECT_GE (sheet->getCardBounds().getX(), mc.getMoreButton().getRight() + 8);

    // A second open replaces it with a fresh sheet.
    mc.showMoreSheet();
    EXPECT_NE (mc.getMoreSheet(), nullptr);
    sheet = mc.getMoreSheet();

    // "Áudio e MIDI": the sheet goes, the audio page opens.
    const auto row = sheet->getRowBounds()[4].getCentre();
    sheet->mouseDown (pressAt (*sheet, row));
    sheet->mouseUp (pressAt (*sheet, row));
    pumpMessages (50);
    EXPECT_EQ (mc.getMoreSheet(), nullptr);
    EXPECT_NE (mc.getAudioSettingsPage(), nullptr);
}

TEST (MainComponentPages, TheStageNoticeAndTheRaisedRate)
{
    FakeDeviceSpec low;
    low.sampleRates = { 22050.0, 44100.0, 48000.0 };
    MainComponentRig rig ({ low });
    MainComponentRig::writeSetting ("audioSetup", "<DEVICESETUP deviceType=\"Fake\" audioOutputDeviceName=\"Placa Teste\" "
                                                  "audioDeviceRate=\"22050.0\"/>");
    auto& mc = rig.start();

    // The device opened at 22,050 Hz is raised at its next change, and the window says so below its header strips.
    ASSERT_NE (rig.world.openDevice(), nullptr);
    ASSERT_EQ (rig.world.openDevice()->getCurrentSampleRate(), 22050.0);
    mc.getAudioDeviceHost().handleDeviceChange();
    ASSERT_TRUE (mc.getStageToast().isVisible());
    EXPECT_EQ (mc.getStageToast().getText(), juce::String::fromUTF8 ("Áudio em 44100 Hz (o driver tinha aberto em 22050 Hz)"));
    const auto& l = mc.getLayout();
    EXPECT_EQ (mc.getStageToast().getY(), l.headerHeight + l.displayRowHeight + 6);
    EXPECT_FLOAT_EQ (mc.getStageToast().getScale(), belvarion::mainnav::stageNoticeScale (mc.getWidth(), mc.getHeight()));

    mc.showStageNotice ("Cena 3 vazia");
    EXPECT_EQ (mc.getStageToast().getText(), "Cena 3 vazia");
}

TEST (MainComponentPages, TheLoadQueriesFollowTheEnginesScan)
{
    MainComponentRig rig;
    auto& mc = rig.start();
    auto* engine = rig.engine();
    ASSERT_NE (engine, nullptr);

    // Until the catalogue is read the gate waits on the libraries; after that on nothing.
    engine->entriesReady = false;
    EXPECT_TRUE (mc.isStillLoading());
    EXPECT_EQ (mc.getLoadingProgress(), 0.5f);
    EXPECT_EQ (mc.getLoadingDetail(), "Lendo as bibliotecas de samples...");

    engine->startEntriesScanAsync (false);
    ASSERT_TRUE (pumpUntil ([&] { return ! mc.isStillLoading(); }, 20000));
    EXPECT_EQ (mc.getLoadingProgress(), 1.0f);
    EXPECT_EQ (mc.getLoadingDetail(), juce::String::fromUTF8 ("Preparando áudio e plugins..."));
}

TEST (MainComponentPages, ThePerformanceRequestsReachTheLiveEngineAndThePads)
{
    MainComponentRig rig;
    auto& mc = rig.start();
    auto* engine = rig.engine();
    auto* pad = mc.getPadProcessor();
    ASSERT_NE (engine, nullptr);
    ASSERT_NE (pad, nullptr);

    // Transposition past the top stops at 12, on the engine and on the pad.
    mc.performanceSetTranspose (15);
    EXPECT_EQ (engine->gtransp->get(), 12);
    EXPECT_EQ (pad->transposeSemitones.load(), 12);
    mc.performanceSetTranspose (-3);
    EXPECT_EQ (engine->gtransp->get(), -3);
    EXPECT_EQ (pad->transposeSemitones.load(), -3);

    mc.performanceSetSustain (true);
    EXPECT_TRUE (engine->gsus->get());
    mc.performanceSetSustain (false);
    EXPECT_FALSE (engine->gsus->get());

    // A negative pad volume mutes the pad; the parameter's range keeps what the knob sends.
    mc.performanceSetPadVolume (-0.3f);
    EXPECT_EQ (pad->gain.load(), 0.0f);
    ASSERT_NE (pad->volumeParam, nullptr);
    EXPECT_EQ (pad->volumeParam->get(), pad->volumeParam->range.start);
    mc.performanceSetPadVolume (2.0f);
    EXPECT_EQ (pad->gain.load(), 1.5f);

    // Channel choice: past the last is the last, below 0 is none.
    mc.performanceSelectChannel (20);
    EXPECT_EQ (engine->selectedLayer.load(), 13);
    EXPECT_EQ (mc.channelFxSelectedChannel(), 13);
    mc.performanceSelectChannel (-5);
    EXPECT_EQ (engine->selectedLayer.load(), -1);
    mc.showChannelEffectsSheet (20);
    EXPECT_EQ (engine->selectedLayer.load(), 13);
    mc.showChannelEffectsSheet (-5);
    EXPECT_EQ (engine->selectedLayer.load(), -1);

    // The picker opens for the first channel when none is selected.
    mc.openSidebarTimbreCategory (2);
    EXPECT_EQ (engine->selectedLayer.load(), 0);

    // The panel's panic stops the continuous pad and keeps the pad synthesizer.
    pad->selectedKey.store (4);
    mc.performancePanic();
    EXPECT_EQ (pad->selectedKey.load(), -1);
}

TEST (MainComponentPages, EffectSlotHooksIgnoreChannelsAndSlotsOutOfRange)
{
    MainComponentRig rig;
    auto& mc = rig.start();
    auto* engine = rig.engine();
    ASSERT_NE (engine, nullptr);

    struct Counter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }
        int changes = 0;
    } counter;
    engine->addChangeListener (&counter);

    // A bad channel or slot reaches nothing: not the master inserts, not a neighbour's slot.
    for (auto [channel, slot] : { std::pair { -1, 0 }, { -1, 3 }, { 0, -1 }, { 0, 4 }, { 14, 0 } })
    {
        mc.channelFxToggleBypass (channel, slot);
        EXPECT_EQ (mc.channelFxEffect (channel, slot).name, juce::String());
        EXPECT_EQ (mc.channelFxLearnAction (channel, slot).kind, 0);
    }

    for (const auto& flag : engine->insertBypass)
        EXPECT_FALSE (flag.load());

    // A good one flips its own insert and tells the engine's listeners.
    mc.channelFxToggleBypass (1, 2);
    EXPECT_TRUE (engine->insertBypass[2 + 4 * 1 + 2].load());
    EXPECT_TRUE (mc.channelFxEffect (1, 2).bypassed);
    EXPECT_FALSE (mc.channelFxEffect (1, 2).loading);
    pumpMessages (30);
    EXPECT_GE (counter.changes, 1);

    const auto learn = mc.channelFxLearnAction (0, 0);
    EXPECT_EQ (learn.kind, 12);
    EXPECT_EQ (learn.argument, 202);
    EXPECT_EQ (learn.label, "Liga/desliga   Canal 1");

    EXPECT_EQ (mc.channelFxChannelName (-1), juce::String());
    EXPECT_EQ (mc.channelFxChannelName (14), juce::String());
    engine->removeChangeListener (&counter);
}

TEST (MainComponentPages, TheNotesSwitchAndTheAudioInputSwitch)
{
    // A device without inputs: turning the input on falls back off.
    FakeDeviceSpec noInputs;
    noInputs.inputChannels = 0;
    MainComponentRig rig ({ noInputs });
    auto& mc = rig.start();

    const bool before = mc.bottomDockShowsPlayedNotes();
    mc.getNotesButton().triggerClick();
    pumpMessages (20);
    EXPECT_NE (mc.bottomDockShowsPlayedNotes(), before);
    EXPECT_EQ (mc.getUserSettings()->getValue ("bottomDock"), mc.bottomDockShowsPlayedNotes() ? "notes" : "fx");

    // The note monitor's effects area writes "fx" even when the effects were already shown.
    mc.showChannelEffectsInDock();
    mc.showChannelEffectsInDock();
    EXPECT_FALSE (mc.bottomDockShowsPlayedNotes());
    EXPECT_EQ (mc.getUserSettings()->getValue ("bottomDock"), "fx");

    mc.getAudioInputToggle().setToggleState (true, juce::dontSendNotification);
    mc.audioInputToggleClicked();
    EXPECT_FALSE (mc.getAudioInputToggle().getToggleState());
    EXPECT_FALSE (mc.isAudioInputAuthorised());
    EXPECT_TRUE (MainComponentRig::chainOnDisk().isNotEmpty()) << "the chain is saved either way";

    // Ombrast follows its button.
    const bool ombrast = mc.isOmbrastEnabled();
    mc.getOmbrastButton().triggerClick();
    pumpMessages (20);
    EXPECT_NE (mc.isOmbrastEnabled(), ombrast);
    EXPECT_EQ (mc.getOmbrastButton().getToggleState(), mc.isOmbrastEnabled());
}

TEST (MainComponentPages, SpaceStartsAndStopsTheContinuousPadOnItsKeptKeyAndEscapeCutsIt)
{
    MainComponentRig rig;
    auto& mc = rig.start();
    auto* pad = mc.getPadProcessor();
    ASSERT_NE (pad, nullptr);
    pad->selectedKey.store (-1);
    pad->lastKey.store (3);

    const juce::KeyPress space (juce::KeyPress::spaceKey), escape (juce::KeyPress::escapeKey);
    EXPECT_TRUE (mc.keyPressed (space));
    EXPECT_EQ (pad->selectedKey.load(), 3);
    EXPECT_TRUE (mc.keyPressed (space));
    EXPECT_EQ (pad->selectedKey.load(), -1);
    EXPECT_EQ (pad->lastKey.load(), 3) << "the last key is kept";
    EXPECT_TRUE (mc.keyPressed (space));
    EXPECT_EQ (pad->selectedKey.load(), 3);

    // Escape is the stage panic: the pad stops.
    EXPECT_TRUE (mc.keyPressed (escape));
    EXPECT_EQ (pad->selectedKey.load(), -1);

    // A pad never played starts on its first key.
    pad->lastKey.store (-1);
    mc.togglePadContinuous();
    EXPECT_EQ (pad->selectedKey.load(), 0);

    // Keys without a meaning here are left to others.
    EXPECT_FALSE (mc.keyPressed (juce::KeyPress ('9')));
}

TEST (MainComponentPages, TheBrandOpensAboutAndTheCursorMarksTheHotSpot)
{
    MainComponentRig rig;
    auto& mc = rig.start();
    const auto brand = mc.brandArea();
    ASSERT_FALSE (brand.isEmpty());

    mc.mouseMove (pressAt (mc, brand.getCentre()));
    EXPECT_TRUE (mc.isHotspotHovered());
    EXPECT_EQ (mc.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    mc.mouseMove (pressAt (mc, { mc.getWidth() / 2, mc.getHeight() - 5 }));
    EXPECT_FALSE (mc.isHotspotHovered());
    EXPECT_EQ (mc.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));

    mc.mouseDown (pressAt (mc, brand.getCentre()));
    EXPECT_NE (mc.getAboutPanel(), nullptr);

    // A press on a child is not a press on the brand.
    mc.showAbout();
    mc.mouseDown (pressAt (mc.getLiveButton(), brand.getCentre()));
    EXPECT_EQ (mc.getAboutPanel(), nullptr);
}

TEST (MainComponentPages, TheMidiDeviceWatcherRefreshesTheInputsUntilTeardown)
{
    MainComponentRig rig;
    const juce::String refreshed ("MIDI: ");

    {
        // A device plugged in during teardown: the posted refresh finds the component closing and does nothing,
        // and a report from another thread posts nothing at all.
        auto& mc = rig.start();
        rig.log.clear();
        mc.midiDevicesChanged();
        mc.beginOwnerTeardown();
        juce::Thread::launch ([&mc] { mc.midiDevicesChanged(); });
        pumpMessages (60);
        EXPECT_EQ (rig.log.count (refreshed), 0);
        rig.stop();
    }

    auto& mc = rig.start();
    rig.log.clear();
    mc.midiDevicesChanged();
    EXPECT_EQ (rig.log.count (refreshed), 0) << "the refresh runs on the message loop";
    EXPECT_TRUE (pumpUntil ([&] { return rig.log.count (refreshed) == 1; }, 2000));
}
