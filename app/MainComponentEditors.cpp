// The slot editors: the dock below the header (one editor at a time, docked a message-loop turn after it is asked
// for so the window can settle first) and the floating plug-in windows (one per graph node, cascaded from the main
// window and kept on its display).

#include "app/MainComponent.h"
#include "app/BelvarionApplication.h"
#include "audio/host/EditorWindowPlacement.h"
#include "audio/host/LayerEngineEditor.h"
#include "engine/state/VedizurProcessor.h"
#include "ui/console/VedizurEditor.h"
#include "ui/plugins/PluginWindows.h"

using NodeID = juce::AudioProcessorGraph::NodeID;
using belvarion::audiohost::LayerEngineEditor;

//==============================================================================
void MainComponent::dockNode (NodeID node)
{
    if (node == NodeID() || (node == dockedNodeId && dockedEditor != nullptr))
        return;

    // Asked for before the editor it replaces goes, so that the pass of that undock already keeps the room of this one.
    pendingDockNodeId = node;
    closeWindowForNode (node);
    undockEditor();
    editorHolder.setSize (1, 1);

    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<MainComponent> (this)]
    {
        if (auto* self = safe.getComponent())
        {
            const auto pending = std::exchange (self->pendingDockNodeId, NodeID());

            if (pending != NodeID())
                self->dockNodeNow (pending);
        }
    });
}

void MainComponent::dockNodeNow (NodeID node)
{
    // Whatever docks now, the start's is no longer on its way.
    startDockNodeId = {};

    if (node == dockedNodeId && dockedEditor != nullptr)
        return;

    // With nothing docked the layout already keeps this editor's room: no pass without it comes in between.
    if (dockedEditor != nullptr)
        undockEditor();

    auto* graphNode = graph.getNodeForId (node);

    // Nothing docks after all: the room kept for it goes.
    if (graphNode == nullptr || graphNode->getProcessor() == nullptr)
    {
        updateDockLayout();
        return;
    }

    auto* processor = graphNode->getProcessor();
    const bool isEngine = dynamic_cast<VedizurProcessor*> (processor) != nullptr;
    std::unique_ptr<juce::AudioProcessorEditor> editor;

    // A plug-in that throws while making its editor is shown with the generic one.
    try
    {
        editor.reset (createEditorAndMakeActive (*processor));
    }
    catch (...)
    {
        editor.reset();
    }

    if (editor == nullptr)
    {
        // The layer engine's editor is its mixer console; without one linked its hundreds of parameters as a
        // generic list would only hide the slot rack, so nothing docks.
        if (isEngine)
        {
            updateDockLayout();
            return;
        }

        editor = std::make_unique<juce::GenericAudioProcessorEditor> (*processor);
    }

    dockedEditor = std::move (editor);

    if (auto* console = dynamic_cast<LayerEngineEditor*> (dockedEditor.get()))
    {
        const juce::Component::SafePointer<MainComponent> safe (this);
        console->onOpenLibraries = [safe] { if (auto* self = safe.getComponent()) self->showLibraries(); };
        console->onNavigationChanged = [safe] { if (auto* self = safe.getComponent()) self->refreshRailActive(); };
        // The rail marks Stage while the console's Nord Stage editor covers the desk.
        if (auto* mixer = dynamic_cast<VedizurEditor*> (dockedEditor.get()))
        {
            mixer->onNordEditorChanged = [safe] { if (auto* self = safe.getComponent()) self->refreshRailActive(); };
            // A finished edit on the console (a mute, a fader, an undo) is saved like any other change of the
            // setup, so a crash before the next close does not bring the old value back.
            if (mixer->editHistory != nullptr)
                mixer->editHistory->onChange = [safe] { if (auto* self = safe.getComponent()) self->agendarGravacaoDoSetup(); };
            // A damaged favourites file the console found while it was built.
            showNotice ({ mixer->pickerPreferencesNoticeTitle, mixer->pickerPreferencesNoticeMessage });
            mixer->pickerPreferencesNoticeTitle = {};
        }
        console->onOpenChannelEffects = [safe] (int channel)
        {
            if (auto* self = safe.getComponent())
                self->showChannelEffectsSheet (channel);
        };
    }

    dockedEditor->addComponentListener (this);
    editorHolder.addAndMakeVisible (*dockedEditor);
    dockedNodeId = node;
    dockedEditorIsLayerEngine = isEngine;
    editorTitle.setText (processor->getName(), juce::dontSendNotification);

    for (auto* c : std::initializer_list<juce::Component*> { &editorTitle, &undockButton, &closeEditorButton })
        c->setVisible (! isEngine);

    // In the desktop layout the console is what Mesa shows: lit, and the row of scene buttons a compact window left
    // open goes (the scene strip carries the scenes here).
    if (isEngine && layout.desktopShell)
    {
        liveButton.setToggleState (true, juce::dontSendNotification);

        if (liveScenePanel != nullptr)
            liveScenePanel->setVisible (false);
    }

    editorViewport.setVisible (true);

    updateDockLayout();
    updateDockLayout();

    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<MainComponent> (this)]
    {
        if (auto* self = safe.getComponent())
        {
            self->updateDockLayout();

            if (self->dockedEditor != nullptr)
                self->dockedEditor->repaint();
        }
    });

    refreshRailActive();
}

void MainComponent::undockEditor()
{
    const bool wasEngine = dockedEditorIsLayerEngine && dockedEditor != nullptr;

    if (dockedEditor != nullptr)
    {
        dockedEditor->removeComponentListener (this);

        if (dockedEditor->processor.getActiveEditor() == dockedEditor.get())
            dockedEditor->processor.editorBeingDeleted (dockedEditor.get());

        dockedEditor.reset();
    }

    dockedNodeId = {};
    dockedEditorIsLayerEngine = false;

    for (auto* c : std::initializer_list<juce::Component*> { &editorTitle, &editorViewport, &undockButton, &closeEditorButton })
        c->setVisible (false);

    if (wasEngine && layout.desktopShell)
        liveButton.setToggleState (false, juce::dontSendNotification);

    // The console's scene strip held the display row; the program display takes it back unless mapping holds it.
    if (wasEngine)
        programDisplay.setVisible (! midiMapButton.getToggleState());

    updateDockLayout();
}

juce::AudioProcessor* MainComponent::editorOnItsWay()
{
    for (auto node : { pendingDockNodeId, startDockNodeId })
        if (auto* graphNode = node != NodeID() ? graph.getNodeForId (node) : nullptr)
            return graphNode->getProcessor();

    return nullptr;
}

void MainComponent::updateDockLayout()
{
    resized();
    repaint();
}

void MainComponent::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    if (! wasResized || &component != dockedEditor.get())
        return;

    const int width = std::max (dockedEditor->getWidth(), editorViewport.getMaximumVisibleWidth());
    const int height = std::max (dockedEditor->getHeight(), editorViewport.getMaximumVisibleHeight());
    editorHolder.setSize (width, height);
    dockedEditor->setTopLeftPosition ((width - dockedEditor->getWidth()) / 2, (height - dockedEditor->getHeight()) / 2);
}

//==============================================================================
PluginWindow* MainComponent::getPluginWindow (NodeID node) const
{
    const auto it = pluginWindows.find (node.uid);
    return it != pluginWindows.end() ? it->second.get() : nullptr;
}

void MainComponent::openFloatingWindowForNode (NodeID node)
{
    if (node == NodeID())
        return;

    if (auto* open = getPluginWindow (node))
    {
        open->toFront (true);
        return;
    }

    auto* graphNode = graph.getNodeForId (node);

    if (graphNode == nullptr || graphNode->getProcessor() == nullptr)
        return;

    // The window never goes inside its own close button: the deletion is posted, and dropped once this component
    // is gone.
    auto window = std::make_unique<PluginWindow> (graphNode, [safe = juce::Component::SafePointer<MainComponent> (this), node]
    {
        juce::MessageManager::callAsync ([safe, node]
        {
            if (auto* self = safe.getComponent())
                self->closeWindowForNode (node);
        });
    });

    std::optional<juce::Rectangle<int>> displayArea;
    const auto screenBounds = getScreenBounds();

    if (auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (screenBounds))
        if (display->totalArea.intersects (screenBounds))
            displayArea = display->userArea;

    window->setBoundsConstrained (belvarion::audiohost::floatingWindowBounds (
        screenBounds.getPosition(), (int) pluginWindows.size(), { window->getWidth(), window->getHeight() }, displayArea));
    pluginWindows[node.uid] = std::move (window);
}

void MainComponent::closeWindowForNode (NodeID node)
{
    const auto it = pluginWindows.find (node.uid);

    if (it == pluginWindows.end())
        return;

    auto window = std::move (it->second);
    pluginWindows.erase (it);
    window.reset();
}

void MainComponent::setHostedPluginWindowsOnTop (bool onTop)
{
    if (dockedEditorIsLayerEngine)
        if (auto* console = dynamic_cast<LayerEngineEditor*> (dockedEditor.get()))
            console->setPluginWindowsOnTop (onTop);

    for (auto& [uid, window] : pluginWindows)
    {
        window->setAlwaysOnTop (onTop);

        if (onTop)
            window->toFront (false);
    }
}

//==============================================================================
void MainComponent::showSlotEditor (int slot)
{
    if (! juce::isPositiveAndBelow (slot, belvarion::audiohost::ChainHost::numSlots))
        return;

    const auto node = chain.slot (slot).nodeId;

    if (auto* window = getPluginWindow (node))
        window->toFront (true);
    else
        dockNode (node);
}

void MainComponent::nodeLeaving (NodeID node)
{
    if (node == NodeID())
        return;

    // A channel-effects sheet bound to a leaving layer engine (the docked console's or the live one) goes while the
    // engine still exists.
    if (channelFxSheet != nullptr)
        if (auto* graphNode = graph.getNodeForId (node))
            if (auto* engine = dynamic_cast<VedizurProcessor*> (graphNode->getProcessor()))
                if ((node == dockedNodeId && dockedEditorIsLayerEngine) || engine == chain.getSolmeaLive())
                    channelFxSheet.reset();

    if (node == dockedNodeId)
        undockEditor();

    // An editor on its way that will not come: the room the layout kept for it goes.
    if (node == pendingDockNodeId || node == startDockNodeId)
    {
        if (node == pendingDockNodeId)
            pendingDockNodeId = {};

        if (node == startDockNodeId)
            startDockNodeId = {};

        updateDockLayout();
    }

    closeWindowForNode (node);
}

void MainComponent::showPluginAlert (const juce::String& title, const juce::String& message)
{
    // The log already has the line; a box needs a display to lay itself out on.
    if (belvarionDisplayAvailable())
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message, "OK", this);
}

void MainComponent::setUpEditorDock()
{
    undockButton.onClick = [this]
    {
        const auto node = dockedNodeId;
        undockEditor();
        openFloatingWindowForNode (node);
    };

    closeEditorButton.onClick = [this] { undockEditor(); };
}
