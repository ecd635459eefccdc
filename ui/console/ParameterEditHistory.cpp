/*
 * Turns finished parameter gestures into undo steps and draws a strip's activity bar. A `Watch`
 * takes the value at a gesture's start and end and passes a real change to `record`, which hands
 * an `Edit` to the undo manager. Undo and redo write values back through `Edit::apply`, whose own
 * gestures the watches skip while `applying` is set.
 */
#include "ui/console/ParameterEditHistory.h"

#include <algorithm>
#include <cmath>
#include <utility>

ParameterEditHistory::ParameterEditHistory (const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    for (auto* parameter : parameters)
        if (parameter != nullptr)
            watches.push_back (std::make_unique<Watch> (*this, *parameter));
}

ParameterEditHistory::~ParameterEditHistory()
{
    // The watches leave their parameters before the undo manager's edits go.
    watches.clear();
    undoManager.clearUndoHistory();
}

//==============================================================================
ParameterEditHistory::Watch::Watch (ParameterEditHistory& o, juce::AudioProcessorParameter& p) : owner (o), parameter (p)
{
    parameter.addListener (this);
}

ParameterEditHistory::Watch::~Watch()
{
    parameter.removeListener (this);
}

void ParameterEditHistory::Watch::parameterGestureChanged (int, bool gestureIsStarting)
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    // `applying` is checked because an undo or redo opens and closes a gesture itself, which would
    // otherwise come back here as a new edit.
    if (mm == nullptr || ! mm->isThisTheMessageThread() || owner.applying)
        return;

    if (gestureIsStarting)
    {
        startValue = parameter.getValue();
        inGesture = true;
        return;
    }

    // An end whose start was ignored above has no valid `startValue` to compare with.
    if (! inGesture)
        return;

    inGesture = false;
    const float v = parameter.getValue();

    // A gesture that ends where it began leaves no undo step: 0.5 to 0.5000005 is below the
    // threshold.
    if (! std::isfinite (v) || std::abs (v - startValue) < 0.000001f)
        return;

    owner.record (parameter, startValue, v);
}

void ParameterEditHistory::record (juce::AudioProcessorParameter& parameter, float before, float after)
{
    // A player's own gesture is on something they see; a tool's step also reaches what they do not.
    if (stepDepth > 0 && seenByPlayer != nullptr && ! seenByPlayer (parameter))
        return;

    // Inside a step only its first edit opens a transaction: the rest join it.
    if (stepDepth == 0)
        undoManager.beginNewTransaction (parameter.getName (80));
    else if (! std::exchange (stepBegun, true))
        undoManager.beginNewTransaction (stepName);

    // The undo manager owns the edit and calls its `perform` at once, hence `skipFirstPerform`;
    // only a later redo applies `after`.
    undoManager.perform (new Edit (*this, parameter, before, after));

    if (onChange)
        onChange();
}

void ParameterEditHistory::beginStep (const juce::String& name)
{
    // Only the outermost call stores the name; the transaction waits for the first edit that
    // `record` accepts.
    if (stepDepth++ == 0)
    {
        stepName = name;
        stepBegun = false;
    }
}

void ParameterEditHistory::endStep()
{
    // Clamped so that an unmatched call cannot leave -1, from which the next `beginStep` would not
    // store its name.
    stepDepth = std::max (stepDepth - 1, 0);
}

//==============================================================================
ParameterEditHistory::Edit::Edit (ParameterEditHistory& o, juce::AudioProcessorParameter& p, float b, float a)
    : owner (o), parameter (p), before (b), after (a)
{
}

void ParameterEditHistory::Edit::apply (float value)
{
    const bool wasApplying = owner.applying;
    owner.applying = true;
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (value);
    parameter.endChangeGesture();
    owner.applying = wasApplying;
}

bool ParameterEditHistory::Edit::perform()
{
    // The first call records the edit: the parameter already holds the new value.
    if (skipFirstPerform)
    {
        skipFirstPerform = false;
        return true;
    }

    apply (after);
    return true;
}

bool ParameterEditHistory::Edit::undo()
{
    apply (before);
    return true;
}

//==============================================================================
void ActivityBar::paint (juce::Graphics& g)
{
    if (level <= 0.02f)
        return;

    const auto b = getLocalBounds().toFloat();
    const juce::Colour colour (0xffff5a6eu);
    g.setColour (colour.withAlpha (level * 0.3f));
    g.fillRoundedRectangle (b.getX() - 3.0f, b.getY() - 2.5f, b.getWidth() + 6.0f, b.getHeight() + 5.0f, 4.0f);
    // The core reaches full opacity at level 0.5 (0.5 · 1.5 + 0.25 = 1), while the glow is then at
    // 0.15.
    g.setColour (colour.withAlpha (std::min (level * 1.5f + 0.25f, 1.0f)));
    g.fillRoundedRectangle (b, b.getHeight() / 2.0f);
}
