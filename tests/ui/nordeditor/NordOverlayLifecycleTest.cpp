// The overlay's life on the real layer engine, without a window: the section it opens on, the host-parameter
// attachments and what they leave in the program when they move, the program chip in Full Nord, the hooks it puts
// on the canvas and the two pedals, the panel commands, the synth knobs of the drawn panel and the piano picture.

#include "ui/nordeditor/NordStageEditorOverlay.h"
#include "nord/library/NordLibraryResolver.h"
#include "nord/library/NordPaths.h"
#include "nord/synth/maps/NordSynthMaps.h"
#include "tests/ui/nordpanel/CanvasEngineFixture.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{

using Overlay = belvarion::nord::NordStageEditorOverlay<VedizurProcessor>;
using belvarion::test::canvas::EngineWithProgram;
using Cmd = Overlay::Canvas::PanelCmd;

using belvarion::test::canvas::EmptyEngine;

/** Switches the program's sub-layers of scene I: organ A, B, piano A, B, synth A, B, C. */
void setLayersOn (VedizurProcessor& engine, std::array<bool, 7> on)
{
    auto& p = engine.nordSession.program;
    p.activeScene = 0;
    p.organ.layers[0].on[0] = on[0];
    p.organ.layers[1].on[0] = on[1];
    p.piano.layers[0].on[0] = on[2];
    p.piano.layers[1].on[0] = on[3];
    for (size_t i = 0; i < 3; ++i)
        p.synth.layers[i].on[0] = on[4 + i];
}

} // namespace

//==============================================================================
TEST (NordOverlayOpening, TheProgramsLayersChooseTheSectionAndSubLayersAndTheCanvasFollows)
{
    EngineWithProgram f;
    Overlay overlay (f.engine, 0);

    struct Case { std::array<bool, 7> on; int section, organ, piano, synth; };
    const Case cases[] = {
        { { false, false, false, false, false, true, true }, 2, 0, 0, 1 },  // only synth B and C: SYNTH / PAD, B
        { { false, true, false, true, false, false, true }, 1, 1, 1, 2 },   // a piano plays: PIANO before the rest
        { { false, true, false, false, false, false, false }, 0, 1, 0, 0 }, // only organ B
        { { false, false, false, false, false, false, false }, 1, 0, 0, 0 },
    };
    for (const auto& c : cases)
    {
        setLayersOn (f.engine, c.on);
        overlay.organLayer = overlay.pianoLayer = overlay.synthLayer = 1;
        overlay.determineInitialSection();
        SCOPED_TRACE (testing::Message() << "section " << c.section << " organ " << c.organ << " piano " << c.piano);
        EXPECT_EQ (overlay.currentSection, c.section);
        EXPECT_EQ (overlay.organLayer, c.organ);
        EXPECT_EQ (overlay.pianoLayer, c.piano);
        EXPECT_EQ (overlay.synthLayer, c.synth);
        EXPECT_EQ ((int) overlay.canvas.focus, c.section);
        EXPECT_EQ (overlay.canvas.organSub, c.organ);
        EXPECT_EQ (overlay.canvas.pianoSub, c.piano);
        EXPECT_EQ (overlay.canvas.synthSub, c.synth);
    }
    overlay.detachFromProcessor();
}

TEST (NordOverlayOpening, WithoutAProgramTheChannelsOwnContentChoosesTheSection)
{
    EmptyEngine f;
    {
        Overlay overlay (f.engine, 4);
        EXPECT_EQ (overlay.currentSection, 1) << "an empty channel opens on PIANO";
        overlay.detachFromProcessor();
    }
    f.engine.solmeaOrgan[4].store (true);
    {
        Overlay overlay (f.engine, 4);
        EXPECT_EQ (overlay.currentSection, 0) << "a channel that plays an organ opens on ORGAN";
        EXPECT_EQ ((int) overlay.canvas.focus, 0);
        overlay.detachFromProcessor();
    }
    f.engine.solmeaOrgan[4].store (false);
}

//==============================================================================
TEST (NordOverlayAttachments, MovingTheSynthSelectionRebindsOnceAndKeepsTheOldLayersEditsInTheProgram)
{
    EngineWithProgram f;
    auto& s = f.engine.nordSession;
    s.sectionLayers[4] = 3; // synth A plays on layer 3
    s.sectionLayers[5] = 5; // synth B on layer 5
    s.sectionLayers[2] = 6; // piano A on layer 6
    Overlay overlay (f.engine, 0);
    overlay.currentSection = 2;
    overlay.synthLayer = 0;
    overlay.rebindHostParameterAttachments (3, 6);
    ASSERT_NE (overlay.cutoffAttachment, nullptr);
    EXPECT_EQ (overlay.filterAttachmentLayer, 3);
    EXPECT_EQ (overlay.filterAttachmentSubLayer, 0);

    // The same binding again leaves the attachments alone, tick after tick.
    const auto* cutoff = overlay.cutoffAttachment.get();
    const auto* eqBass = overlay.eqBassAttachment.get();
    for (int tick = 0; tick < 3; ++tick)
        overlay.rebindHostParameterAttachments (3, 6);
    EXPECT_EQ (overlay.cutoffAttachment.get(), cutoff);
    EXPECT_EQ (overlay.eqBassAttachment.get(), eqBass);

    // A host moves synth A's resonance on its layer; choosing synth B first takes that into the program's synth A.
    auto* resonance = f.engine.layers[3].nFilterRes;
    ASSERT_NE (resonance, nullptr);
    resonance->setValueNotifyingHost (resonance->convertTo0to1 (0.8f));
    overlay.synthLayer = 1;
    overlay.rebindHostParameterAttachments (5, 6);
    EXPECT_EQ (overlay.filterAttachmentLayer, 5);
    EXPECT_EQ (overlay.filterAttachmentSubLayer, 1);
    EXPECT_NE (overlay.cutoffAttachment, nullptr);
    EXPECT_NEAR (s.program.synth.layers[0].filterResonance, 0.8 * 127.0, 1.0);

    // No layer for the selection: that group stays unbound; values outside 0..13 count as none.
    overlay.rebindHostParameterAttachments (14, -7);
    EXPECT_EQ (overlay.filterAttachmentLayer, -1);
    EXPECT_EQ (overlay.eqAttachmentLayer, -1);
    EXPECT_EQ (overlay.cutoffAttachment, nullptr);
    EXPECT_EQ (overlay.eqOnAttachment, nullptr);
    overlay.detachFromProcessor();
}

TEST (NordOverlayAttachments, AnEffectEditKeepsWhatTheHostChangedOnTheBoundEqLayer)
{
    EngineWithProgram f;
    f.engine.nordSession.sectionLayers[2] = 6; // piano A plays on layer 6
    Overlay overlay (f.engine, 0);
    overlay.currentSection = 1;
    overlay.sectionChosenByUser = true;
    overlay.pianoLayer = 0;
    overlay.rebindHostParameterAttachments (-1, 6);
    ASSERT_EQ (overlay.eqAttachmentLayer, 6);
    ASSERT_EQ (overlay.eqAttachmentSection, 1);

    // The EQ is on; the host turns the layer's bass up while the refresh is writing the controls, so the overlay's
    // own EQ handler does not take it into the program.
    auto* eqOn = f.engine.layers[6].nAmpEqOn;
    auto* bass = f.engine.layers[6].nAmpBass;
    ASSERT_NE (eqOn, nullptr);
    ASSERT_NE (bass, nullptr);
    eqOn->setValueNotifyingHost (1.0f);
    const float raised = bass->get() < 6.0f ? 9.0f : -9.0f;
    overlay.refreshing = true;
    bass->setValueNotifyingHost (bass->convertTo0to1 (raised));
    overlay.refreshing = false;

    // Switching an effect unit writes the whole effect state back: the host's bass must survive it.
    for (int unit : { 1, 3 })
    {
        overlay.toggleHardwareFxUnit (unit);
        EXPECT_NEAR (bass->get(), raised, 0.26f) << "unit " << unit;
    }
    overlay.applyFxSliderValue (4, 0.5f);
    EXPECT_NEAR (bass->get(), raised, 0.26f);

    // And the program now holds the layer's EQ: copying it in again changes nothing.
    const auto& fx = f.engine.nordSession.program.piano.layers[0].fx;
    const int programBass = fx.eqBass;
    f.engine.syncNordProgramAmpEqFromChannel (1, 0, 6);
    EXPECT_EQ (fx.eqBass, programBass);
    overlay.detachFromProcessor();
}

//==============================================================================
TEST (NordOverlayFullNord, TheTimerNamesTheProgramsStoredPlaceOnTheChip)
{
    EngineWithProgram f;
    Overlay overlay (f.engine, 0);
    overlay.fullNordMode = true;
    overlay.programsButton.setVisible (true);
    overlay.stage4Programs.clear(); // the running program is not in the list: its file's place names it

    const auto stored = belvarion::nord::readStage4StoredLocation (f.programFile);
    const auto place = belvarion::nord::NordPaths::formatStage4Location ((uint8_t) stored.bank, (uint8_t) stored.slot);
    const auto triangle = juce::String::fromUTF8 ("  \xe2\x96\xbe");
    overlay.timerCallback();
    EXPECT_EQ (overlay.programsButton.getButtonText(), place + "  " + overlay.programText + triangle);

    // Without a session the chip shows no place.
    f.engine.nordSession.active = false;
    overlay.timerCallback();
    EXPECT_FALSE (overlay.programsButton.getButtonText().startsWith (place));
    EXPECT_TRUE (overlay.programsButton.getButtonText().endsWith (triangle));
    overlay.detachFromProcessor();
}

TEST (NordOverlayFullNord, WithoutADesktopShellTheModeStillSwitchesInPlace)
{
    EmptyEngine f;
    juce::Component home;
    home.setSize (1000, 700);
    Overlay overlay (f.engine, 0);
    home.addAndMakeVisible (overlay);
    overlay.setBounds (home.getLocalBounds());
    overlay.canvas.twoRowAllowed = false; // the player chose the one-row view before

    overlay.setFullNordMode (true);
    EXPECT_TRUE (overlay.fullNordMode);
    EXPECT_EQ (overlay.getParentComponent(), &home);
    EXPECT_EQ (overlay.fullNordButton.getButtonText(), "Console");
    EXPECT_EQ (overlay.fullNordButton.findColour (juce::TextButton::textColourOffId), juce::Colour (0xfff5f3f4));
    EXPECT_EQ (overlay.fullNordButton.getTooltip(), "Sair do Full Nord (Esc)");
    EXPECT_FALSE (overlay.canvas.twoRowAllowed);

    overlay.handlePanelCommand (Cmd::Exit, 0);
    EXPECT_FALSE (overlay.fullNordMode);
    EXPECT_EQ (overlay.fullNordButton.getButtonText(), "Full Nord");
    EXPECT_EQ (overlay.fullNordButton.findColour (juce::TextButton::textColourOffId), juce::Colour (0xffa3a1ad));
    EXPECT_TRUE (overlay.canvas.twoRowAllowed) << "leaving Full Nord always brings back the two-row panel";

    int closes = 0;
    overlay.onCloseRequest = [&] { ++closes; };
    overlay.handlePanelCommand (Cmd::Exit, 0);
    EXPECT_EQ (closes, 1) << "a second exit closes the editor";
    overlay.detachFromProcessor();
    home.removeChildComponent (&overlay);
}

//==============================================================================
TEST (NordOverlayHooks, CanvasHooksEditTheProgramAndTellTheOwner)
{
    EngineWithProgram f;
    Overlay overlay (f.engine, 0);
    overlay.currentSection = 2;
    overlay.sectionChosenByUser = true;
    overlay.synthLayer = 1;
    int engineChanges = 0, programsChanges = 0;
    overlay.onEngineChanged = [&] { ++engineChanges; };
    overlay.onProgramsChanged = [&] { ++programsChanges; };

    // An effect edit from the panel lands on the effect target: synth B here.
    const bool reverb = f.engine.nordSession.program.synth.layers[1].fx.reverbOn;
    overlay.canvas.onFxEdit ([] (belvarion::nord::NordLayerFxState& s) { s.reverbOn = ! s.reverbOn; });
    EXPECT_NE (f.engine.nordSession.program.synth.layers[1].fx.reverbOn, reverb);

    // The canvas's own edits reach the console; a section choice marks the section as the player's.
    overlay.canvas.onEdited();
    EXPECT_EQ (engineChanges, 1);
    overlay.sectionChosenByUser = false;
    overlay.canvas.onSectionFocus (Overlay::Canvas::SectionFocus::Organ);
    EXPECT_EQ (overlay.currentSection, 0);
    EXPECT_TRUE (overlay.sectionChosenByUser);

    // A stored program that the list already holds as a plain file only repaints; a new one refills the lists.
    overlay.stage4Programs.clear();
    belvarion::nord::Stage4ProgramItem listed;
    listed.file = f.programFile;
    overlay.stage4Programs.push_back (listed);
    overlay.canvas.onProgramStored (f.programFile);
    EXPECT_EQ (programsChanges, 0);
    overlay.canvas.onProgramStored (f.programFile.getSiblingFile ("Novo.ns4p"));
    EXPECT_EQ (programsChanges, 1);
    overlay.detachFromProcessor();
}

TEST (NordOverlayHooks, PedalHooksReadAndWriteTheEngineAndRememberWhereThePlayerLeftThem)
{
    EmptyEngine f;
    Overlay overlay (f.engine, 0);
    overlay.setSize (1000, 500);

    // The reverb pedal shows the engine's parameters and writes its knobs through the engine.
    ASSERT_NE (f.engine.rvbdecay, nullptr);
    f.engine.rvbdecay->setValueNotifyingHost (0.25f);
    EXPECT_NEAR (overlay.reverbPedal.getState().knobs[0], 0.25f, 1.0e-4f);
    overlay.reverbPedal.onKnobChanged (3, 0.9f);
    EXPECT_NEAR (f.engine.rvbtone->convertTo0to1 (f.engine.rvbtone->get()), 0.9f, 1.0e-3f);
    const bool on = f.engine.rvbon->get();
    overlay.reverbPedal.onPowerToggled (! on);
    EXPECT_EQ (f.engine.rvbon->get(), ! on);
    EXPECT_EQ (overlay.reverbPedal.getState().on, ! on);

    // Without the pad bridge the pad pedal reads its defaults; with it, the pad's own values (gain over 1.5).
    const auto plain = overlay.padPedal.getState();
    EXPECT_EQ (plain.key, -1);
    EXPECT_EQ (plain.footswitchKey, 0);
    EXPECT_TRUE (plain.installed);
    EXPECT_FLOAT_EQ (plain.volume, 0.6f);
    EXPECT_FLOAT_EQ (plain.cutoff, 1.0f);

    float gain = 1.2f, cutoff = 0.3f;
    int key = 4;
    belvarion::engine::ExternalPadBridge bridge;
    bridge.padKey = [&] { return key; };
    bridge.setPadKey = [&] (int k) { key = k; };
    bridge.padVolume = [&] { return gain; };
    bridge.setPadVolume = [&] (float g) { gain = g; };
    bridge.padCutoff = [&] { return cutoff; };
    bridge.setPadCutoff = [&] (float c) { cutoff = c; };
    f.engine.hostHooks.setExternalPadBridge (bridge);
    const auto state = overlay.padPedal.getState();
    EXPECT_EQ (state.key, 4);
    EXPECT_FLOAT_EQ (state.volume, 0.8f);
    EXPECT_FLOAT_EQ (state.cutoff, 0.3f);
    overlay.padPedal.onKnobChanged (0, 0.5f);
    EXPECT_FLOAT_EQ (gain, 0.75f);
    overlay.padPedal.onKnobChanged (1, 0.7f);
    EXPECT_FLOAT_EQ (cutoff, 0.7f);
    overlay.padPedal.onKnobChanged (2, 0.1f);
    EXPECT_FLOAT_EQ (gain, 0.75f);
    overlay.padPedal.onKeyChanged (-1);
    EXPECT_EQ (key, -1);

    // Moved pedals keep their place as fractions of the overlay.
    overlay.reverbPedal.onMoved ({ 250, 100, 80, 120 });
    EXPECT_FLOAT_EQ (overlay.reverbPedalPosition[0], 0.25f);
    EXPECT_FLOAT_EQ (overlay.reverbPedalPosition[1], 0.2f);
    overlay.padPedal.onMoved ({ 500, 250, 80, 120 });
    EXPECT_FLOAT_EQ (overlay.padPedalPosition[0], 0.5f);
    EXPECT_FLOAT_EQ (overlay.padPedalPosition[1], 0.5f);
    f.engine.hostHooks.setExternalPadBridge ({});
    overlay.detachFromProcessor();
}

//==============================================================================
TEST (NordOverlayCommands, LibraryAndVoiceCommandsFollowTheirArguments)
{
    EngineWithProgram f;
    Overlay overlay (f.engine, 0);
    overlay.synthLayer = 0;

    // The library's step and slot commands on a list of 11 items (nothing to load: the program stays).
    const auto withLibrary = [&] (int index)
    {
        overlay.presetLibrarySection = 1;
        overlay.presetLibrary.assign (11, {});
        overlay.presetLibraryIndex = index;
    };
    struct Step { Cmd command; int from, arg, to; };
    const Step steps[] = {
        { Cmd::LibraryStep, 1, -3, 9 }, { Cmd::LibraryStep, 10, 1, 0 }, { Cmd::LibraryStep, 4, 25, 7 },
        { Cmd::LibrarySlot, 9, 9, 10 }, { Cmd::LibrarySlot, 2, 5, 5 },  { Cmd::LibrarySlot, 3, -4, 0 },
    };
    for (const auto& s : steps)
    {
        withLibrary (s.from);
        overlay.handlePanelCommand (s.command, s.arg);
        EXPECT_EQ (overlay.presetLibraryIndex, s.to) << (int) s.command << " from " << s.from << " by " << s.arg;
    }

    // A closed library ignores them.
    overlay.presetLibrarySection = -1;
    overlay.presetLibraryIndex = 3;
    overlay.handlePanelCommand (Cmd::LibraryStep, 1);
    EXPECT_EQ (overlay.presetLibraryIndex, 3);

    // Voice and vibrato modes: a negative argument keeps the program's value; without a session nothing happens.
    const auto& synth = f.engine.nordSession.program.synth.layers[0];
    overlay.handlePanelCommand (Cmd::SynthVoiceMode, 2);
    EXPECT_EQ (synth.voiceMode, 2);
    overlay.handlePanelCommand (Cmd::SynthVibrato, 1);
    EXPECT_EQ (synth.vibratoMode, 1);
    EXPECT_EQ (synth.voiceMode, 2);
    overlay.handlePanelCommand (Cmd::SynthVoiceMode, -1);
    EXPECT_EQ (synth.voiceMode, 2);

    // Filter types and engines outside their rows do nothing; inside they act on the selected synth.
    const int type = synth.filterType;
    overlay.handlePanelCommand (Cmd::SynthFilterType, 6);
    overlay.handlePanelCommand (Cmd::SynthFilterType, -1);
    EXPECT_EQ (synth.filterType, type);
    overlay.handlePanelCommand (Cmd::SynthFilterType, (type + 2) % 6);
    EXPECT_EQ (synth.filterType, (type + 2) % 6);
    overlay.handlePanelCommand ((Cmd) 40, 1);
    overlay.detachFromProcessor();
}

TEST (NordOverlayCommands, SynthKnobTurnsStayWithinTheirTravel)
{
    EngineWithProgram f;
    Overlay overlay (f.engine, 0);
    overlay.refreshing = true; // the knobs' own handlers are the studio controls' concern: here only the values

    using belvarion::nord::nordKnobToCutoffHz;
    using belvarion::nord::nordCutoffHzToKnob;
    struct Case { int knob; double start; float delta; double expected; };
    const Case cases[] = {
        { 1, 0.5, 0.2f, 0.7 },   { 1, 0.9, 0.5f, 1.0 },   { 2, 0.1, -0.4f, 0.0 },
        { 3, 10.0, 0.4f, 61.0 }, { 4, 120.0, 0.5f, 127.0 }, { 5, 3.0, -0.1f, 0.0 }, { 6, 45.0, 10.0f / 127.0f, 55.0 },
    };
    juce::Slider* const sliders[] = { &overlay.cutoffSlider, &overlay.resonanceSlider, &overlay.envAmountSlider,
                                      &overlay.oscCtrlSlider, &overlay.attackSlider, &overlay.decaySlider,
                                      &overlay.releaseSlider };
    for (const auto& c : cases)
    {
        sliders[c.knob]->setValue (c.start, juce::dontSendNotification);
        overlay.applyHardwareSynthKnobDelta (c.knob, c.delta);
        EXPECT_NEAR (sliders[c.knob]->getValue(), c.expected, 1.0e-6) << "knob " << c.knob;
    }

    // The cutoff moves in whole knob steps and never past the top: 126.6 plus one step is 127.
    overlay.cutoffSlider.setValue (nordKnobToCutoffHz (126.6f), juce::dontSendNotification);
    overlay.applyHardwareSynthKnobDelta (0, 1.0f / 127.0f);
    EXPECT_NEAR (nordCutoffHzToKnob ((float) overlay.cutoffSlider.getValue()), 127.0f, 0.05f);
    overlay.applyHardwareSynthKnobDelta (0, 1.0f);
    EXPECT_NEAR (nordCutoffHzToKnob ((float) overlay.cutoffSlider.getValue()), 127.0f, 0.05f);

    // Knob numbers outside 0..6 leave every knob alone.
    std::vector<double> before;
    for (auto* s : sliders) before.push_back (s->getValue());
    overlay.applyHardwareSynthKnobDelta (7, 0.5f);
    overlay.applyHardwareSynthKnobDelta (-1, 0.5f);
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ (sliders[i]->getValue(), before[i]) << i;
    overlay.refreshing = false;
    overlay.detachFromProcessor();
}

//==============================================================================
TEST (NordOverlayPianoPicture, ALeftClickStepsToTheNextModelAndARightClickBack)
{
    EngineWithProgram f;
    // Walked as a first Nord load walks it, so that each click steps through the library's list at once.
    f.engine.refreshNordLibraryIndex();
    Overlay overlay (f.engine, 0);
    overlay.currentSection = 1;
    overlay.sectionChosenByUser = true;
    overlay.setSize (1400, 900);
    overlay.resized();
    ASSERT_FALSE (overlay.pianoPhotoArea.isEmpty());
    int engineChanges = 0;
    overlay.onEngineChanged = [&] { ++engineChanges; };

    const auto click = [&] (juce::Point<int> at, juce::ModifierKeys mods)
    {
        const auto p = at.toFloat();
        overlay.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, mods, 1.0f, 0, 0, 0, 0,
                                             &overlay, &overlay, juce::Time(), p, juce::Time(), 1, false));
    };
    const auto& piano = f.engine.nordSession.program.piano.layers[0];
    const auto inside = overlay.pianoPhotoArea.getCentre();

    // No piano to step to: the selection fails, and nothing is told.
    const auto before = piano.pianoHash;
    click (inside, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (piano.pianoHash, before);
    EXPECT_EQ (engineChanges, 0);

    const auto folder = f.places.data.getChildFile ("Pianos");
    for (const char* name : { "Alpha Grand", "Bravo Grand", "Charlie Grand" })
        belvarion::test::nordlib::writeFileBytes (folder.getChildFile (juce::String (name) + ".npno"),
                                                  belvarion::test::nordlib::playablePiano (name));
    f.engine.nordResolver->scanDirectory (folder, 3);

    click (inside, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
    const auto next = piano.pianoHash;
    EXPECT_EQ (engineChanges, 1);
    click (inside, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
    EXPECT_NE (piano.pianoHash, next);
    click (inside, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (piano.pianoHash, next) << "a right click steps back";
    EXPECT_EQ (engineChanges, 3);

    // Outside the picture, or with another section shown, a click changes no piano.
    click (overlay.pianoPhotoArea.getBottomRight() + juce::Point<int> (5, 5), juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
    overlay.currentSection = 0;
    click (inside, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (piano.pianoHash, next);
    EXPECT_EQ (engineChanges, 3);
    overlay.detachFromProcessor();
}
