// The pointer and the keys of the main window: the brand and the workspace chip it paints itself, and the
// shortcuts of a live set (scenes, panic, continuous pad).

#include "app/MainComponent.h"
#include "app/SafetyDockPlacement.h"
#include "pads/PadProcessor.h"

void MainComponent::mouseDown (const juce::MouseEvent& e)
{
    // Presses on children reach here too (the component listens to all of them). The control pressed is kept: the
    // notice that answers it must not cover it.
    if (e.eventComponent != this)
    {
        for (auto* c = e.originalComponent; c != nullptr && c != this; c = c->getParentComponent())
            if (belvarion::mainlayout::isInteractiveControl (*c))
            {
                lastPressedControl = c;
                break;
            }

        return;
    }

    const auto p = e.getPosition();

    if (layout.desktopShell && layout.workspaceChipArea.contains (p))
    {
        showDesktopWorkspace();
        return;
    }

    if (brandArea().contains (p))
        showAbout();
}

void MainComponent::mouseMove (const juce::MouseEvent& e)
{
    const auto p = e.getEventRelativeTo (this).getPosition();
    const bool over = brandArea().contains (p) || layout.workspaceChipArea.contains (p);

    if (over == hotspotHover)
        return;

    hotspotHover = over;
    setMouseCursor (over ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    repaint (brandArea());
}

void MainComponent::mouseExit (const juce::MouseEvent&)
{
    if (! hotspotHover)
        return;

    hotspotHover = false;
    setMouseCursor (juce::MouseCursor::NormalCursor);
    repaint (brandArea());
}

bool MainComponent::keyPressed (const juce::KeyPress& key)
{
    using Action = belvarion::mainnav::KeyDecision::Action;

    belvarion::mainnav::KeyContext context;
    context.textEditorHasFocus = dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()) != nullptr;
    context.midiLearnActive = midiLearnActive;
    context.midiMapOn = midiMapButton.getToggleState() || midiLearnActive;
    context.activeScene = activeScene();
    context.sceneIsFilled = [this] (int scene) { return sceneIsFilled (scene); };

    const auto decision = belvarion::mainnav::decideKey (key, context);

    switch (decision.action)
    {
        case Action::finishLearn: finishMidiLearn (true); break;
        case Action::applyScene: aplicarCena (decision.scene); break;
        case Action::warnEmptyScene: avisarCenaVazia (decision.scene); break;
        case Action::panic: performGlobalPanic (false); break;
        case Action::togglePad: togglePadContinuous(); break;
        case Action::none: break;
    }

    return decision.consumed;
}

std::unique_ptr<juce::ComponentTraverser> MainComponent::createKeyboardFocusTraverser()
{
    // Every page, sheet and dock under this component that is no focus container of its own asks here.
    return std::make_unique<belvarion::mainnav::WindowFocusTraverser>();
}

void MainComponent::togglePadContinuous()
{
    if (pad == nullptr)
        return;

    if (pad->selectedKey.load() < 0)
    {
        const int scene = activeSceneIndex();
        int scenePad = -1;
        const bool filled = juce::isPositiveAndBelow (scene, 10) && scenePadKey (scene, scenePad);
        const int key = juce::jmin (belvarion::mainnav::padResumeKey (scene, filled, scenePad, pad->lastKey.load()), 11);
        pad->selectedKey.exchange (key);
        pad->lastKey.exchange (key);
    }
    else
    {
        pad->selectedKey.exchange (-1);
    }

    pad->loaderWakeEvent.signal();
    padPanelRefreshState();
}

void MainComponent::performGlobalPanic (bool keepPadSynth)
{
    if (pad != nullptr)
    {
        pad->selectedKey.exchange (-1);
        pad->loaderWakeEvent.signal();
    }

    padPanelRefreshState();

    if (! keepPadSynth)
        padSynthRequestPanic();

    resetMidiTransportState (false);
    tellSafetyAction (keepPadSynth ? belvarion::stagenotice::SafetyAction::panicKeepingPad
                                   : belvarion::stagenotice::SafetyAction::panic);
}
