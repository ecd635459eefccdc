// The panel canvas's pointer and wheel input on a recording fake engine, with the canvas at 2130 × 544 so that a screen
// point is its photo point moved by (−21, −97): hit testing by shape, keys with velocity, latching and glides, faders,
// drawbars, transpose, double clicks, and the telemetry that follows the engine.

#include "tests/ui/nordpanel/CanvasFakeEngine.h"

#include <gtest/gtest.h>

using namespace belvarion::test::canvas;
namespace faithful = belvarion::nord::faithful;
namespace cv = belvarion::nord::canvasview;

namespace
{

struct InputRig
{
    FakeEngine engine;
    double nowMs = 50000.0;
    Canvas canvas { engine, 0 };
    int layersChanged = 0;

    InputRig()
    {
        canvas.clock = [this] { return nowMs; };
        canvas.setBounds (0, 0, 2130, 544);
        canvas.onLayersChanged = [this] { ++layersChanged; };
    }

    static juce::Point<float> screen (float photoX, float photoY) { return { photoX - 21.0f, photoY - 97.0f }; }

    void down (float x, float y, int flags = 0) { canvas.handlePointerDownAt (screen (x, y), juce::ModifierKeys (flags)); }
    void drag (float x, float y) { canvas.handlePointerDragAt (screen (x, y), {}); }
    void wheel (float x, float y, float dy) { canvas.handleWheelDeltaAt (screen (x, y), dy); }

    static juce::Point<float> centreOf (int id) { return cv::itemPhotoRect (id).getCentre(); }
    static float whiteKeyX (int k) { return 0.5f * (faithful::whiteEdge (k - 1) + faithful::whiteEdge (k)); }
};

constexpr int whiteC4 = 23, whiteD4 = 24;

} // namespace

TEST (PanelCanvasInput, HitTestingFollowsEachControlsShape)
{
    struct Case { juce::Point<float> photo; int expected; const char* what; };
    const auto knob = faithful::item (130);
    const auto fader = faithful::item (39);
    const Case cases[] = {
        { InputRig::centreOf (11), 11, "a grey key" },
        { { knob.x + knob.w + 1.7f, knob.y }, 130, "a knob's rim plus its margin" },
        { { knob.x + knob.w + 2.0f, knob.y }, 0, "just outside the knob" },
        { { fader.x + fader.w * 0.5f, fader.y - 7.0f }, 39, "above a fader slot, inside its grab margin" },
        { { InputRig::whiteKeyX (whiteC4), 590.0f }, faithful::keyboardId, "a white key" },
        { { 60.0f, 590.0f }, 0, "the key band outside the keys" },
        { { std::numeric_limits<float>::quiet_NaN(), 200.0f }, 0, "not a number" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (cv::hitTest (c.photo), c.expected) << c.what;
}

TEST (PanelCanvasInput, KeysPlayWithDepthVelocityLatchAndGlide)
{
    InputRig rig;
    const float c4 = InputRig::whiteKeyX (whiteC4);

    // The front edge of a white key plays 122; its top edge 54.
    rig.down (c4, 372.0f + 213.0f);
    ASSERT_EQ (rig.engine.midi.size(), 1u);
    EXPECT_EQ (rig.engine.midi[0].getVelocity(), 122);
    rig.canvas.handlePointerUp();
    rig.down (c4, 372.5f);
    EXPECT_EQ (rig.engine.midi[2].getVelocity(), 54);

    // Gliding to D4 hands the note over; leaving far above the keys releases it.
    rig.drag (InputRig::whiteKeyX (whiteD4), 560.0f);
    ASSERT_EQ (rig.engine.midi.size(), 5u);
    EXPECT_TRUE (rig.engine.midi[3].isNoteOff());
    EXPECT_EQ (rig.engine.midi[3].getNoteNumber(), 60);
    EXPECT_EQ (rig.engine.midi[4].getNoteNumber(), 62);
    rig.drag (InputRig::whiteKeyX (whiteD4), 300.0f);
    ASSERT_EQ (rig.engine.midi.size(), 6u);
    EXPECT_TRUE (rig.engine.midi[5].isNoteOff());
    EXPECT_EQ (rig.canvas.mouseNote, -1);
    rig.canvas.handlePointerUp();
    EXPECT_EQ (rig.engine.midi.size(), 6u);

    // The right button latches middle C, SHIFT releases it; the notes stay until then.
    rig.down (c4, 560.0f, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (rig.canvas.hudText, "HOLD: C4");
    rig.canvas.handlePointerUp();
    EXPECT_TRUE (rig.engine.midi.back().isNoteOn());
    rig.down (c4, 560.0f, juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (rig.canvas.hudText, "SOLTO: C4");
    EXPECT_TRUE (rig.engine.midi.back().isNoteOff());
    EXPECT_EQ (rig.engine.midi.back().getChannel(), 1);
}

TEST (PanelCanvasInput, WheelStepsFadersDrawbarsAndTranspose)
{
    InputRig rig;
    const auto pianoA = InputRig::centreOf (39);

    // One notch moves a fader by 2, a large delta by 7; the level read back from the engine is mirrored.
    rig.engine.effectiveLevel = 102;
    rig.wheel (pianoA.x, pianoA.y, 0.1f);
    EXPECT_EQ (rig.engine.calls.back(), "level 1 0 102");
    EXPECT_EQ (rig.canvas.snapshot.layerLevel[2], 102);
    rig.engine.effectiveLevel = 109;
    rig.wheel (pianoA.x, pianoA.y, 0.5f);
    EXPECT_EQ (rig.engine.calls.back(), "level 1 0 109");
    EXPECT_EQ (rig.layersChanged, 2);

    // A drawbar pushed in at 0 stays at 0; pulled out it grows.
    const auto bar = InputRig::centreOf (29 + 3);
    rig.wheel (bar.x, bar.y, 0.1f);
    EXPECT_EQ (rig.engine.calls.back(), "drawbar 3 0");
    rig.wheel (bar.x, bar.y, -0.1f);
    EXPECT_EQ (rig.engine.calls.back(), "drawbar 3 1");
    EXPECT_EQ (rig.canvas.focus, Canvas::SectionFocus::Organ);

    // TRANSPOSE stops at +6.
    const auto transpose = InputRig::centreOf (66);
    for (int i = 0; i < 8; ++i)
        rig.wheel (transpose.x, transpose.y, 0.1f);
    EXPECT_EQ (rig.canvas.snapshot.transpose, 6);
    EXPECT_EQ (rig.canvas.hudText, "TRANSPOSE: +6");
    EXPECT_EQ (rig.engine.calls[rig.engine.calls.size() - 2], "transpose 1 6");
}

TEST (PanelCanvasInput, FaderDragsAndDoubleClicks)
{
    InputRig rig;
    rig.canvas.liveMode = true;
    const auto slot = faithful::item (10); // ORGAN B

    // A press far from the cap jumps the level to the pointer: the slot's top is full level.
    rig.down (slot.x + slot.w * 0.5f, slot.y + 6.89715f);
    EXPECT_EQ (rig.engine.calls.back(), "level 0 1 127");
    EXPECT_EQ (rig.canvas.organSub, 1);
    EXPECT_GT (rig.canvas.liveStoreDueMs, 0.0);
    rig.drag (slot.x + slot.w * 0.5f, slot.y + slot.h - 6.89715f);
    EXPECT_EQ (rig.engine.calls.back(), "level 0 1 0");
    rig.canvas.handlePointerUp();

    const auto p = InputRig::screen (slot.x + slot.w * 0.5f, slot.y + slot.h * 0.5f);
    rig.canvas.mouseDoubleClick (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, {}, 1.0f, 0, 0, 0, 0,
                                                   &rig.canvas, &rig.canvas, juce::Time(), p, juce::Time(), 2, false));
    EXPECT_EQ (rig.engine.calls.back(), "level 0 1 100");
    EXPECT_EQ (rig.canvas.hudText, "ORGAN B  79% (NOMINAL)");
}

TEST (PanelCanvasInput, TelemetryFollowsTheEngineAndFadesTheHud)
{
    InputRig rig;
    auto keys = std::make_shared<PianoVisualState>();
    rig.canvas.setKeyState (keys);
    keys->observe (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100)); // struck before the canvas looked

    // A keyboard's pitch bend moves the drawn stick, except while the pointer holds it; the wheel always follows.
    rig.engine.liveNordPitchBend = 0.5f;
    rig.engine.liveNordModWheel = 0.25f;
    rig.canvas.syncTelemetryNow();
    EXPECT_FLOAT_EQ (rig.canvas.pitchStickValue, 0.5f);
    rig.canvas.pitchTouched = true;
    rig.engine.liveNordPitchBend = -0.5f;
    rig.engine.liveNordModWheel = 0.75f;
    rig.canvas.syncTelemetryNow();
    EXPECT_FLOAT_EQ (rig.canvas.pitchStickValue, 0.5f);
    EXPECT_FLOAT_EQ (rig.canvas.modWheelValue, 0.75f);
    rig.canvas.pitchTouched = false;

    // The first pass never flashes; striking a key flashes it, and striking it again while held flashes it again.
    EXPECT_TRUE (rig.canvas.keyHeld[43]);
    EXPECT_EQ (rig.canvas.keyFlash[43], 0.0f);
    keys->observe (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    rig.canvas.syncTelemetryNow();
    EXPECT_TRUE (rig.canvas.keyHeld[39]);
    EXPECT_GT (rig.canvas.keyFlash[39], 0.8f);
    for (int i = 0; i < 40; ++i)
        rig.canvas.syncTelemetryNow();
    EXPECT_EQ (rig.canvas.keyFlash[39], 0.0f);
    keys->observe (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    rig.canvas.syncTelemetryNow();
    EXPECT_GT (rig.canvas.keyFlash[39], 0.8f);
    keys->observe (juce::MidiMessage::noteOff (1, 60, (juce::uint8) 0));
    keys->observe (juce::MidiMessage::noteOff (1, 64, (juce::uint8) 0));

    // The HUD: full for 1.1 s, half way through its fade at 1.25 s, gone at 1.4 s, and the timer slows down after.
    rig.canvas.showHud ("X");
    rig.nowMs += 1250.0;
    rig.canvas.syncTelemetryNow();
    EXPECT_NEAR (rig.canvas.hudAlpha, 0.5f, 1.0e-3f);
    EXPECT_EQ (rig.canvas.timerHz, 60);
    rig.nowMs += 150.0;
    for (int i = 0; i < 40; ++i)
        rig.canvas.syncTelemetryNow();
    EXPECT_EQ (rig.canvas.hudAlpha, 0.0f);
    EXPECT_EQ (rig.canvas.timerHz, 24);
}
