// The panel canvas's edit layer on a recording fake engine: button cycles and clamps, SPLIT, the FX target, layer
// effects, tap tempo, effect knobs with morph, and the LIVE store with its re-arming and its flush.

#include "tests/ui/nordpanel/CanvasFakeEngine.h"

#include <gtest/gtest.h>

using namespace belvarion::test::canvas;
using belvarion::nord::NordLayerFxState;

namespace
{

struct CanvasRig
{
    FakeEngine engine;
    double nowMs = 10000.0;
    std::unique_ptr<Canvas> canvas;
    std::vector<std::pair<int, int>> commands;
    std::vector<NordLayerFxState> fxResults;
    int edited = 0, stored = 0;
    std::vector<int> focusChanges;

    CanvasRig()
    {
        canvas = std::make_unique<Canvas> (engine, 0);
        canvas->clock = [this] { return nowMs; };
        canvas->onPanelCommand = [this] (Canvas::PanelCmd c, int arg) { commands.push_back ({ (int) c, arg }); };
        canvas->onFxEdit = [this] (const std::function<void (NordLayerFxState&)>& m)
        {
            auto state = canvas->snapshot.fx;
            m (state);
            canvas->snapshot.fx = state; // the overlay's refresh hands the new state back
            fxResults.push_back (state);
        };
        canvas->onEdited = [this] { ++edited; };
        canvas->onProgramStored = [this] (const juce::File&) { ++stored; };
        canvas->onSectionFocus = [this] (Canvas::SectionFocus s) { focusChanges.push_back ((int) s); };
    }

    void press (int id, bool right = false, bool shift = false)
    {
        int flags = 0;
        if (right) flags |= juce::ModifierKeys::rightButtonModifier;
        if (shift) flags |= juce::ModifierKeys::shiftModifier;
        canvas->handleButtonPress (id, juce::ModifierKeys (flags));
    }

    void tick (double advanceMs)
    {
        nowMs += advanceMs;
        canvas->timerCallback();
    }
};

} // namespace

TEST (PanelCanvasEdits, OrganButtonsCycleAndClamp)
{
    CanvasRig rig;
    auto& s = rig.canvas->snapshot;

    // ORGAN MODEL: a right click at B3 wraps back to B3 BASS, a plain press from B3 BASS returns to B3.
    rig.press (16, true);
    EXPECT_EQ (s.organModel, 5);
    EXPECT_EQ (rig.engine.calls.back(), "model 5");
    EXPECT_EQ (rig.canvas->hudText, "ORGAN MODEL: B3 BASS");
    rig.press (16);
    EXPECT_EQ (s.organModel, 0);

    // VIB/CHORUS on VOX: V1, V2, V3, off.
    s.organModel = 1;
    for (const char* expected : { "vib 1 0", "vib 1 2", "vib 1 4", "vib 0 4" })
    {
        rig.press (23);
        EXPECT_EQ (rig.engine.calls.back(), expected);
    }
    EXPECT_EQ (rig.canvas->hudText, "VIB/CHORUS: OFF");

    // OITAVA + stops at +4 and still says +4; the running program's organ layer holds it.
    for (int i = 0; i < 6; ++i)
        rig.press (15);
    EXPECT_EQ (s.organOctave, 4);
    EXPECT_EQ (rig.canvas->hudText, "OITAVA: +4");
    EXPECT_EQ (rig.engine.nordSession.program.organ.layers[0].octaveShift, 4);
    for (int i = 0; i < 9; ++i)
        rig.press (14);
    EXPECT_EQ (rig.canvas->hudText, "OITAVA: -4");

    // The organ got the focus once, on the first organ press.
    EXPECT_EQ (rig.focusChanges, std::vector<int> { 0 });
}

TEST (PanelCanvasEdits, OrganPresetTogglesTheSelectedOrganLayersPresetAndSyncForcesIt)
{
    CanvasRig rig;
    auto& organ = rig.engine.nordSession.program.organ;

    // Without a program the first press switches the preset off and makes the program; then it toggles.
    rig.press (13);
    EXPECT_TRUE (rig.engine.nordSession.active);
    EXPECT_FALSE (organ.layers[0].flag12);
    EXPECT_EQ (rig.canvas->hudText, "PRESET: OFF (DRAWBAR LIVE)");
    EXPECT_EQ (rig.engine.calls.back(), "changed");
    rig.press (13);
    EXPECT_TRUE (organ.layers[0].flag12);
    EXPECT_EQ (rig.canvas->hudText, "PRESET: ON");

    // SHIFT forces it on for organ B once B is selected.
    organ.layers[1].flag12 = false;
    rig.press (12);
    const int editsBefore = rig.edited;
    rig.press (13, false, true);
    EXPECT_TRUE (organ.layers[1].flag12);
    EXPECT_EQ (rig.canvas->hudText, "SYNC: PRESET = DRAWBARS");
    EXPECT_EQ (rig.edited, editsBefore + 1);   // a preset edit re-arms the live store
}

TEST (PanelCanvasEdits, SplitTurnsOnWithTheMiddlePointWhenNoneIsChosen)
{
    CanvasRig rig;
    rig.press (64);
    const auto& split = rig.engine.nordSession.program.split;
    EXPECT_TRUE (rig.engine.nordSession.active);
    EXPECT_TRUE (split.on);
    EXPECT_FALSE (split.lowOn);
    EXPECT_TRUE (split.midOn);
    EXPECT_FALSE (split.highOn);
    EXPECT_TRUE (rig.engine.called ("refreshSplits"));
    EXPECT_EQ (rig.canvas->hudText, "SPLIT: ON");

    rig.press (64);
    EXPECT_FALSE (rig.engine.nordSession.program.split.on);
    EXPECT_TRUE (rig.engine.nordSession.program.split.midOn); // the chosen point stays for the next time
    EXPECT_EQ (rig.canvas->hudText, "SPLIT: OFF");
}

TEST (PanelCanvasEdits, FxTargetStepsTheSubLayerOnlyWhenAlreadyTargeted)
{
    CanvasRig rig;
    std::vector<std::pair<int, int>> subs;
    rig.canvas->onSubLayerSelect = [&] (int section, int sub) { subs.push_back ({ section, sub }); };

    rig.press (139); // the synth becomes the target: no step
    EXPECT_EQ (rig.canvas->hudText, "LAYER FX: SYNTH A");
    for (const char* expected : { "LAYER FX: SYNTH B", "LAYER FX: SYNTH C", "LAYER FX: SYNTH A" })
    {
        rig.press (139);
        EXPECT_EQ (rig.canvas->hudText, expected);
    }
    EXPECT_EQ (subs, (std::vector<std::pair<int, int>> { { 2, 1 }, { 2, 2 }, { 2, 0 } }));
    EXPECT_EQ (rig.canvas->snapshot.fxTargetSection, 2);
    EXPECT_EQ (rig.focusChanges, std::vector<int> { 2 });
}

TEST (PanelCanvasEdits, LayerEffectsRememberWhatTheySwitchedOff)
{
    CanvasRig rig;
    auto& fx = rig.canvas->snapshot.fx;
    fx.mod1On = true;
    fx.reverbOn = true;

    rig.press (135);
    EXPECT_EQ (rig.canvas->rememberedFxMasks[1][0], 0b100001);
    EXPECT_FALSE (fx.mod1On);
    EXPECT_FALSE (fx.reverbOn);
    EXPECT_EQ (rig.commands.back(), (std::pair<int, int> { 16, 0 }));
    EXPECT_EQ (rig.canvas->hudText, "LAYER EFFECTS: OFF");

    rig.press (135);
    EXPECT_TRUE (fx.mod1On);
    EXPECT_TRUE (fx.reverbOn);
    EXPECT_FALSE (fx.mod2On || fx.ampEqOn || fx.compOn || fx.delayOn);
    EXPECT_EQ (rig.canvas->hudText, "LAYER EFFECTS: ON");

    // Another layer with nothing on and nothing remembered: a message, and no edit sent.
    rig.press (42); // piano B
    rig.canvas->snapshot.fx = {};
    const auto edits = rig.fxResults.size();
    rig.press (135);
    EXPECT_EQ (rig.fxResults.size(), edits);
    EXPECT_EQ (rig.canvas->hudText, "LAYER EFFECTS: nenhum efeito para religar nesta camada");
}

TEST (PanelCanvasEdits, EffectButtonTable)
{
    struct Case { int id; bool right; std::function<void (NordLayerFxState&)> before; std::function<bool (const NordLayerFxState&)> after; const char* what; };
    const Case cases[] = {
        { 143, false, [] (NordLayerFxState&) {}, [] (const NordLayerFxState& f) { return f.mod1On && f.mod1Type == 4 && f.mod1Amount == 64; }, "MOD 1 TIPO off -> RING" },
        { 143, false, [] (NordLayerFxState& f) { f.mod1On = true; f.mod1Type = 11; f.mod1Amount = 9; }, [] (const NordLayerFxState& f) { return f.mod1Type == 5 && f.mod1Amount == 9; }, "PUMP wraps to RING, variation kept" },
        { 201, true, [] (NordLayerFxState& f) { f.reverbType = 4; }, [] (const NordLayerFxState& f) { return f.reverbType == 5 && f.reverbOn; }, "REVERB variation" },
        { 177, false, [] (NordLayerFxState& f) { f.delayEffect = 3; }, [] (const NordLayerFxState& f) { return f.delayEffect == 0; }, "ensemble -> none" },
        { 166, true, [] (NordLayerFxState& f) { f.ampType = 8; }, [] (const NordLayerFxState& f) { return f.ampType == 8 && f.ampEqOn; }, "AMP variation of a single" },
        { 183, false, [] (NordLayerFxState& f) { f.delayEffect = 4; }, [] (const NordLayerFxState& f) { return f.delayEffect == 0; }, "VIBE twice -> none" },
        { 191, false, [] (NordLayerFxState&) {}, [] (const NordLayerFxState& f) { return f.compOn && f.compAmount == 58; }, "COMP on takes 58" },
    };

    for (const auto& c : cases)
    {
        CanvasRig rig;
        c.before (rig.canvas->snapshot.fx);
        rig.press (c.id, c.right);
        ASSERT_EQ (rig.fxResults.size(), 1u) << c.what;
        EXPECT_TRUE (c.after (rig.fxResults.back())) << c.what;
    }
}

TEST (PanelCanvasEdits, TapTempoAveragesIntervalsAndRestartsAfterAPause)
{
    CanvasRig rig;
    rig.nowMs = 20000.0;
    rig.press (65);
    rig.nowMs += 500.0;
    rig.press (65);
    EXPECT_EQ (rig.engine.calls.back(), "clock 120");
    rig.nowMs += 600.0;
    rig.press (65);
    EXPECT_EQ (rig.engine.calls.back(), "clock 109");
    EXPECT_EQ (rig.canvas->hudText, "MASTER CLOCK: 109 BPM  (toque no ritmo)");

    const auto callsBefore = rig.engine.calls.size();
    rig.nowMs += 3000.0;
    rig.press (65);
    EXPECT_EQ (rig.engine.calls.size(), callsBefore);
    EXPECT_EQ (rig.canvas->clockTapAverageMs, 0.0);
}

TEST (PanelCanvasEdits, EffectKnobsCarryStepsAndFollowTheMorphSource)
{
    CanvasRig rig;
    for (int i = 0; i < 6; ++i)
        rig.canvas->knobDelta (142, 0.005f);
    EXPECT_EQ (rig.canvas->snapshot.fx.mod1Amount, 3);
    EXPECT_TRUE (rig.canvas->snapshot.fx.mod1On);

    // The wheel morph source: DELAY MIX edits its wheel amount, may go negative and leaves the delay off.
    rig.press (61);
    rig.canvas->knobRemainder = 0.0f;
    rig.canvas->knobDelta (176, -0.5f);
    EXPECT_EQ (rig.canvas->snapshot.fx.delayMixMorph.wheel, -63);
    EXPECT_FALSE (rig.canvas->snapshot.fx.delayOn);
    EXPECT_EQ (rig.canvas->hudText, "MORPH WHEEL -> DELAY MIX");

    // DELAY TEMPO in time steps.
    rig.press (140); // SHIFT clears the morph source
    rig.canvas->knobDelta (174, 0.001f);
    EXPECT_EQ (rig.canvas->snapshot.fx.delayTempo, 16);

    // COMP AMOUNT at 0 switches the compressor off.
    rig.canvas->snapshot.fx.compAmount = 1;
    rig.canvas->snapshot.fx.compOn = true;
    rig.canvas->knobRemainder = 0.0f;
    rig.canvas->knobDelta (189, -2.0f / 127.0f);
    EXPECT_EQ (rig.canvas->snapshot.fx.compAmount, 0);
    EXPECT_FALSE (rig.canvas->snapshot.fx.compOn);
}

TEST (PanelCanvasEdits, LiveModeStoresOnceAfterTheLastSoundEdit)
{
    CanvasRig rig;
    rig.press (75);
    EXPECT_TRUE (rig.canvas->liveMode);
    EXPECT_EQ (rig.canvas->hudText, "LIVE MODE: ON - edicoes gravadas sozinhas");

    // Three edits one second apart, of the three kinds that once escaped the store: an effect button, an EQ knob and
    // a synth knob. Each pushes the store back.
    rig.press (144);
    rig.tick (1000.0);
    rig.canvas->knobDelta (163, 0.1f);
    rig.tick (1000.0);
    rig.canvas->knobDelta (130, 0.1f);
    EXPECT_DOUBLE_EQ (rig.canvas->liveStoreDueMs, rig.nowMs + 1500.0);
    rig.tick (1400.0);
    EXPECT_EQ (rig.engine.stores, 0);
    rig.tick (200.0);
    EXPECT_EQ (rig.engine.stores, 1);
    EXPECT_EQ (rig.stored, 1);
    EXPECT_EQ (rig.canvas->hudText, "LIVE PROGRAMA GRAVADO");
    rig.tick (5000.0);
    EXPECT_EQ (rig.engine.stores, 1);

    // Navigation and library commands do not arm it.
    rig.press (74);
    rig.press (69);
    rig.canvas->encoderStep (72, 1);
    EXPECT_EQ (rig.canvas->liveStoreDueMs, 0.0);
}

TEST (PanelCanvasEdits, APendingLiveStoreIsFlushedBeforeTheCanvasGoesAway)
{
    CanvasRig rig;
    rig.press (75);
    rig.press (203); // REVERB on: an effect edit
    ASSERT_GT (rig.canvas->liveStoreDueMs, 0.0);

    rig.canvas->flushPendingLiveStore();
    EXPECT_EQ (rig.engine.stores, 1);
    EXPECT_EQ (rig.canvas->liveStoreDueMs, 0.0);
    rig.canvas->flushPendingLiveStore(); // nothing pending: nothing stored
    EXPECT_EQ (rig.engine.stores, 1);

    rig.press (28); // PERC ON: a program edit, then the host closes the editor within 1.5 s
    rig.canvas->detach();
    EXPECT_EQ (rig.engine.stores, 2);
    EXPECT_TRUE (rig.canvas->detached);
    rig.tick (5000.0);
    EXPECT_EQ (rig.engine.stores, 2);

    // Without LIVE MODE nothing is pending, and detaching stores nothing.
    CanvasRig quiet;
    quiet.press (28);
    quiet.canvas->detach();
    EXPECT_EQ (quiet.engine.stores, 0);
}

TEST (PanelCanvasEdits, SynthButtonsEditTheRunningProgram)
{
    CanvasRig rig;
    rig.press (114, true); // ARP MENU right click at UP -> RANDOM
    EXPECT_EQ (rig.engine.nordSession.program.synth.layers[0].arpDirection, 3);
    EXPECT_EQ (rig.canvas->hudText, "ARP DIRECTION: RANDOM");
    EXPECT_EQ (rig.focusChanges, std::vector<int> { 2 });

    rig.press (119, true); // LFO WAVEFORM right click at TRIANGLE -> S&H
    EXPECT_EQ (rig.canvas->hudText, "LFO WAVE: S&H");

    rig.engine.nordSession.program.synth.layers[0].ampEnvVelocity = 3;
    rig.press (133, false, true);
    EXPECT_EQ (rig.canvas->hudText, "AMP VELOCITY: OFF");

    rig.press (101, false, true); // SHIFT with the left button: quick presets, not the sample editor
    EXPECT_EQ (rig.commands.back(), (std::pair<int, int> { 17, 0 }));
    EXPECT_EQ (rig.focusChanges.size(), 1u);
}

TEST (PanelCanvasEdits, KeysPlayThroughTheEngineQueue)
{
    CanvasRig rig;
    rig.canvas->setBounds (0, 0, 2130, 544);
    // Middle C's white key near its front edge, in photo space (one row at 1:1 maps photo x - 21, y - 97).
    const int whiteC4 = 23; // white key index of C4
    const float x = (belvarion::nord::faithful::whiteEdge (whiteC4 - 1) + belvarion::nord::faithful::whiteEdge (whiteC4)) * 0.5f;
    const juce::Point<float> screen (x - 21.0f, 580.0f - 97.0f);
    rig.canvas->mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), screen, juce::ModifierKeys(),
                                             1.0f, 0, 0, 0, 0, rig.canvas.get(), rig.canvas.get(), juce::Time(), screen,
                                             juce::Time(), 1, false));
    ASSERT_EQ (rig.engine.midi.size(), 1u);
    EXPECT_TRUE (rig.engine.midi[0].isNoteOn());
    EXPECT_EQ (rig.engine.midi[0].getNoteNumber(), 60);
    EXPECT_EQ (rig.engine.midi[0].getChannel(), 1);
    EXPECT_GT (rig.engine.midi[0].getVelocity(), 100);

    rig.canvas->detach();
    ASSERT_EQ (rig.engine.midi.size(), 2u);
    EXPECT_TRUE (rig.engine.midi[1].isNoteOff());
    EXPECT_EQ (rig.engine.midi[1].getNoteNumber(), 60);
}

TEST (PanelCanvasEdits, KnobsDialsAndEncoders)
{
    CanvasRig rig;
    std::vector<std::pair<int, float>> synthKnobs;
    std::vector<int> programSteps;
    rig.canvas->onSynthKnob = [&] (int k, float d) { synthKnobs.push_back ({ k, d }); };
    rig.canvas->onProgramStep = [&] (int s) { programSteps.push_back (s); };

    // ENCODER 3 on the oscillator page: 0.3 of a turn is 39 units, two unison detents of 14, 11 kept.
    rig.press (124); // DISPLAY: OSCILLATOR
    rig.canvas->snapshot.synthUnison = 1;
    rig.canvas->knobDelta (104, 0.3f);
    EXPECT_EQ (rig.commands, (std::vector<std::pair<int, int>> { { 14, 2 }, { 14, 2 } }));
    EXPECT_NEAR (rig.canvas->dialRemainder, 11.0f, 1.0e-3f);
    EXPECT_EQ (rig.canvas->hudText, "UNISON  1");

    // The amp envelope page routes ENCODER 1 to the attack knob.
    rig.press (133);
    rig.canvas->knobDelta (102, 0.25f);
    EXPECT_EQ (synthKnobs.back(), (std::pair<int, float> { 4, 0.25f }));
    EXPECT_EQ (rig.canvas->hudText, "ATTACK  32");

    // The vibrato page without a program shows "-"; after an edit the stored delay shows in seconds.
    rig.press (118);
    EXPECT_EQ (rig.canvas->encoderValueText (2), "-");
    rig.canvas->knobRemainder = 0.0f;
    rig.canvas->knobDelta (104, 8.0f / 127.0f);
    EXPECT_EQ (rig.engine.nordSession.program.synth.layers[0].vibratoDelay, 15);
    EXPECT_EQ (rig.canvas->hudText, "VIB DELAY  1.5 s");

    // PROGRAMA steps the program list, or the library cursor by raw steps while browsing.
    rig.canvas->encoderStep (72, 3);
    EXPECT_EQ (programSteps, std::vector<int> { 3 });
    rig.canvas->libraryBrowse = 0;
    rig.canvas->encoderStep (72, -2);
    EXPECT_EQ (rig.commands.back(), (std::pair<int, int> { 21, -2 }));

    // Master-clock toggles: only four knobs have one.
    EXPECT_FALSE (rig.canvas->toggleMasterClockSync (151));
    EXPECT_TRUE (rig.canvas->toggleMasterClockSync (174));
    EXPECT_TRUE (rig.fxResults.back().delayMasterClock);
    EXPECT_EQ (rig.canvas->hudText, "DELAY MST CLK: ON");

    // A knob without an engine here says so.
    rig.canvas->knobDelta (126, 0.1f);
    EXPECT_EQ (rig.canvas->hudText, "OSC ENV AMT: sem motor ligado neste app");
}

TEST (PanelCanvasEdits, SectionAndSubLayerSelection)
{
    CanvasRig rig;
    std::vector<std::pair<int, int>> subs;
    rig.canvas->onSubLayerSelect = [&] (int section, int sub) { subs.push_back ({ section, sub }); };

    rig.canvas->selectSectionAndSub (1, 5);
    EXPECT_EQ (rig.canvas->pianoSub, 1);
    rig.canvas->selectSectionAndSub (2, 7);
    EXPECT_EQ (rig.canvas->synthSub, 2);
    EXPECT_EQ (subs, (std::vector<std::pair<int, int>> { { 1, 5 }, { 2, 7 } }));
    EXPECT_EQ (rig.focusChanges, std::vector<int> { 2 }); // the piano was focused already

    // Presses on controls without a button action only repaint.
    rig.press (130);
    rig.press (9);
    rig.press (belvarion::nord::faithful::keyboardId);
    EXPECT_TRUE (rig.engine.calls.empty());
    EXPECT_TRUE (rig.commands.empty());
}

TEST (PanelCanvasEdits, StoreStoresAtOnceAndSettlesTheLiveStore)
{
    CanvasRig rig;
    int storeAs = 0;
    rig.canvas->onStoreAs = [&] { ++storeAs; };
    rig.press (75);
    rig.press (24); // VIB/CHORUS ON arms the LIVE store
    ASSERT_GT (rig.canvas->liveStoreDueMs, 0.0);

    rig.press (68);
    EXPECT_EQ (rig.engine.stores, 1);
    EXPECT_EQ (rig.stored, 1);
    EXPECT_EQ (rig.canvas->hudText, "PROGRAMA GRAVADO");
    EXPECT_EQ (rig.canvas->liveStoreDueMs, 0.0);
    rig.tick (3000.0);
    EXPECT_EQ (rig.engine.stores, 1);

    rig.press (68, true); // the second function chooses a location instead
    EXPECT_EQ (storeAs, 1);
    EXPECT_EQ (rig.engine.stores, 1);
}
