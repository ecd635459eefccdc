#pragma once

#include "model/PanelModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Where the drawn instrument lands on screen and the small pure rules of the panel canvas: the one-row and two-row
    placement, screen-to-photo mapping, control rectangles, hit testing, the heads-up fade and the step arithmetic of
    the panel's knobs and cycles. Nothing here holds state; any thread may call it, the canvas calls it on the message
    thread. */
namespace belvarion::nord::canvasview
{

/** The placement of the instrument for one component size. */
struct View
{
    juce::Rectangle<float> upper, lower, full, upperClip, lowerClip;
    float keysTop = 0.0f;
    float keysScaleY = 1.0f;
    bool twoRow = false;
};

/** What the placement depends on besides the bounds. */
struct ViewInputs
{
    float pixelScale = 1.0f;
    bool twoRowAllowed = false;
    float pedalReserveLeft = 0.0f;
    float pedalBlockRight = 0.0f;
    bool pedalBlockFixed = false;
};

constexpr float photoRatio = 2130.0f / 544.0f;

View computeView (juce::Rectangle<float> bounds, const ViewInputs&);

/** The photo point under a screen point; (-1000000, -1000000) in the gaps of the two-row view, (0, 0) for an empty
    view. */
juce::Point<float> screenToPhoto (const View&, juce::Point<float> screen);

/** Maps through one rectangle without the clip tests (drags keep following the row they started in). */
juce::Point<float> screenToPhotoVia (const juce::Rectangle<float>& rect, juce::Point<float> screen);

/** An item's photo rectangle (round kinds as their square). */
juce::Rectangle<float> itemPhotoRect (faithful::Id);

juce::Rectangle<float> controlScreenRect (const View&, faithful::Id);

/** The control under a photo point: the keyboard (204) over its keys, else the last item containing the point, else
    0. */
faithful::Id hitTest (juce::Point<float> photo);

/** "C4" style name; the note is clamped to 0..127. */
juce::String noteName (int note);

/** The item's label before its "(botão direito: …)" part, as UTF-8. */
juce::String knobTitle (faithful::Id);

/** Kinds shown in the program display rather than in a floating chip. */
bool isContinuousHud (faithful::Id);

/** The heads-up alpha `elapsedMs` after the message was posted: 1 for 1.1 s, then a 0.3 s fade. */
float hudAlphaAt (double elapsedMs);

/** Whole 0..127 steps from a knob delta; the fraction stays in `remainder` for the next turn of any knob. */
int stepsFromDelta (float delta, float& remainder);

/** (value + step) modulo n, never negative. */
inline int wrapChoice (int value, int step, int n) { return ((value + step) % n + n) % n; }

/** The vibrato/chorus position after a step: {on, mode}. */
struct VibSetting { bool on; int mode; };
VibSetting vibCycle (int organModel, bool vibOn, int vibMode, int direction);

/** The MOD and REVERB type columns: the row of a type's family, and the family of a row. */
int familyRow (int type);
constexpr int kFamRows[6] = { 2, 3, 1, 4, 0, 5 };

/** The AMP TIPO cycle from the current type. */
int nextAmpType (bool ampOn, int type);

/** The DELAY EFFECT cycle: the next stored value (variation cleared). */
int nextDelayEffect (int delayEffect);

/** The master-clock tap: the new running average from the interval, 0 when the tap starts a new measurement. */
double tapAverage (double intervalMs, double previousAverageMs);

} // namespace belvarion::nord::canvasview
