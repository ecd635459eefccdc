/*
 * Lays out and wires two emergency buttons, one that cuts the sound and one that releases held
 * notes. The layout is a pure function of width and height, which resized applies to the buttons
 * together with their skin scale. A press normally reaches a button's onClick; when a modal
 * component blocks it, the global mouse listener runs the same callback. Empty callbacks are
 * skipped, so the owner may set them at any time after construction.
 */
#include "scenes/StageSafetyDock.h"

#include "ui/look/SolmeaLiveSkin.h"

namespace belvarion::scenes
{

SafetyDockParts safetyDockParts (int w, int h)
{
    w = std::max (0, w);
    h = std::max (0, h);
    const int b = std::min (h, 44);
    using R = juce::Rectangle<int>;

    if (w < 64)
        return { R (0, (h - b) / 2, w, b), {} };

    if (w < 190)
    {
        // Stacking needs 34 pixels below the main button. At h = 100, b is 44 and the second
        // button starts at 50 with height min (56, 50) - 6 = 44.
        if (h >= b + 34)
            return { R (0, 0, w, b), R (0, b + 6, w, std::max (0, std::min (h - b, 50) - 6)) };

        return { R (0, (h - b) / 2, w, b), {} };
    }

    // Right-aligned: 96 + a gap of 6 + 88 = 190, exactly the width at which this case starts.
    return { R (w - 88, (h - b) / 2, 88, b), R (w - 190, (h - b) / 2, 96, b) };
}

} // namespace belvarion::scenes

StageSafetyDock::StageSafetyDock()
{
    setAlwaysOnTop (true);
    setWantsKeyboardFocus (false);
    setInterceptsMouseClicks (false, true);

    panic.setComponentID ("stageSafetyPanic");
    panic.setTooltip ("Corta todo o som na hora (o mesmo PANIC da Mesa)");
    release.setComponentID ("stageSafetyRelease");
    release.getProperties().set ("solmeaSkin", "pill");
    release.setTooltip ("Solta as notas presas, sem cortar o Pad nem o resto do som");

    for (auto* b : { &panic, &release })
    {
        b->setLookAndFeel (&SolmeaLiveSkin::lookAndFeel());
        b->setWantsKeyboardFocus (false);
        b->setMouseClickGrabsKeyboardFocus (false);
        addAndMakeVisible (b);
    }

    panic.onClick = [this] { if (onPanic != nullptr) onPanic(); };
    release.onClick = [this] { if (onReleaseNotes != nullptr) onReleaseNotes(); };
    juce::Desktop::getInstance().addGlobalMouseListener (&blockedPresses);
    startTimerHz (8);
}

StageSafetyDock::~StageSafetyDock()
{
    // Must be undone before the members are destroyed, since the desktop holds a plain pointer to
    // blockedPresses.
    juce::Desktop::getInstance().removeGlobalMouseListener (&blockedPresses);
    stopTimer();
    panic.setLookAndFeel (nullptr);
    release.setLookAndFeel (nullptr);
}

void StageSafetyDock::BlockedPresses::mouseDown (const juce::MouseEvent& e)
{
    // The desktop's listeners hear every press; only one that a modal box kept from a button of this dock is
    // acted on here (an ordinary press reaches the button itself, which acts when it is released).
    for (auto* button : { &dock.panic, &dock.release })
    {
        // Requiring the modal block prevents a double action, because an unblocked press also
        // fires onClick.
        if (e.eventComponent != button || ! button->isShowing() || ! button->isEnabled()
            || ! button->isCurrentlyBlockedByAnotherModalComponent())
            continue;

        if (auto& action = button == &dock.panic ? dock.onPanic : dock.onReleaseNotes; action != nullptr)
            action();

        return;
    }
}

void StageSafetyDock::timerCallback()
{
    if (onTick != nullptr)
        onTick();
}

void StageSafetyDock::resized()
{
    const auto parts = belvarion::scenes::safetyDockParts (getWidth(), getHeight());
    panic.setBounds (parts.panic);
    release.setBounds (parts.release);
    // An empty rectangle is how the layout says there is no room for this button.
    release.setVisible (parts.release.getWidth() > 0 && parts.release.getHeight() > 0);

    panic.getProperties().set ("solmeaSkin", parts.panic.getWidth() < 74 ? "primary" : "panic");
    panic.getProperties().set ("solmeaU", juce::jlimit (0.44, 0.56, parts.panic.getWidth() / 172.0));
    release.getProperties().set ("solmeaU", juce::jlimit (0.5, 0.72, parts.release.getWidth() / 130.0));
}
