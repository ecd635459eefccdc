// The mixer console in the main window: finding it among the docked editors (it docks through the editor dock as
// slot 0's layer engine editor), the channel-effects dock and sheet with their hooks into the live engine, and the
// undo and redo buttons.

#include "app/MainComponent.h"

#include "engine/state/VedizurProcessor.h"
#include "midi/BelvarionMidiLearnTarget.h"
#include "ui/console/VedizurEditor.h"

using belvarion::mainnav::insertIndexFor;

// Null when nothing is docked, when the docked editor is a slot plug-in's, or when the engine's
// editor is of another type. The pointer is borrowed from dockedEditor and dies at the next
// undock, so the hooks below ask for it on each call instead of keeping it.
VedizurEditor* MainComponent::getConsole() const noexcept
{
    return dockedEditorIsLayerEngine ? dynamic_cast<VedizurEditor*> (dockedEditor.get()) : nullptr;
}

//==============================================================================
void MainComponent::setUpChannelFxDock()
{
    auto& source = channelFxDock.source;
    source.selectedChannel = [this] { return channelFxSelectedChannel(); };
    source.channelName = [this] (int channel) { return channelFxChannelName (channel); };
    source.effectAt = [this] (int channel, int slot)
    {
        const auto view = channelFxEffect (channel, slot);
        return ChannelFxDock::Effect { view.name, view.bypassed, view.loading };
    };
    source.effectPlugins = [this]
    {
        auto* console = getConsole();

        if (console == nullptr)
            return juce::Array<juce::PluginDescription>();

        // The list is built the first time it is asked for and then reused. While it stays empty,
        // each request builds it again.
        if (console->effectPlugins.isEmpty())
            console->rebuildPluginCaches();

        return console->effectPlugins;
    };
    source.loadEffect = [this] (int channel, int slot, const juce::PluginDescription& description)
    {
        auto* console = getConsole();
        auto* engine = chain.getSolmeaLive();
        const int insert = insertIndexFor (channel, slot);

        // A negative index means the channel and slot name no insert. Console and engine are
        // checked separately, since either can be absent without the other.
        if (console == nullptr || engine == nullptr || insert < 0)
            return;

        // The window closes before the engine replaces the plug-in, because an editor must not
        // outlive the processor it shows.
        console->closeInsertWindow (insert);
        engine->loadInsert (insert, description, nullptr, {}, false);
    };
    source.removeEffect = [this] (int channel, int slot)
    {
        auto* console = getConsole();
        auto* engine = chain.getSolmeaLive();
        const int insert = insertIndexFor (channel, slot);

        if (console == nullptr || engine == nullptr || insert < 0)
            return;

        // Same order as in loading: first the window, then the plug-in behind it.
        console->closeInsertWindow (insert);
        engine->unloadInsert (insert);
    };
    source.openEffect = [this] (int channel, int slot)
    {
        const int insert = insertIndexFor (channel, slot);

        // Opening needs only the console, so the engine is not asked for here.
        if (auto* console = getConsole(); console != nullptr && insert >= 0)
            console->openInsertEmbedded (insert);
    };
    source.toggleBypass = [this] (int channel, int slot) { channelFxToggleBypass (channel, slot); };
    source.learnActive = [this] { return midiLearnActive; };

    undoButton.onClick = [this] { undoConsoleEdit(); };
    redoButton.onClick = [this] { redoConsoleEdit(); };

    // The dock handles learn clicks on its own cards.
    channelFxDock.getProperties().set (BelvarionMidiLearnTarget::selfHandledProperty, true);
    // Added as a child but left hidden.
    addChildComponent (channelFxDock);
}

void MainComponent::showChannelEffectsSheet (int channel)
{
    // The clamped channel is selected in the engine before the sheet is built. With no live engine
    // the sheet still opens, and the selection is left alone.
    if (auto* engine = chain.getSolmeaLive())
        engine->selectedLayer.exchange (belvarion::mainnav::clampSelectedChannel (channel));

    // Resetting first destroys the old sheet before the new one is constructed; the assignment
    // alone would have both alive for a moment.
    channelFxSheet.reset();
    channelFxSheet = std::make_unique<ChannelFxSheet> (channelFxDock.source);
    auto* sheet = channelFxSheet.get();

    // During MIDI learn the learn overlay lets presses inside the sheet through to it: the sheet handles its own.
    sheet->getProperties().set (BelvarionMidiLearnTarget::selfHandledProperty, true);

    sheet->onClose = [safe = juce::Component::SafePointer<MainComponent> (this), sheet]
    {
        // Never deleted inside its own handler. The docked editor is laid out again once the sheet has gone.
        juce::MessageManager::callAsync ([safe, sheet]
        {
            // The captured pointer is only compared, not followed. If another sheet has replaced
            // this one by the time the call runs, or a second close was posted, nothing is
            // deleted.
            if (safe == nullptr || safe->channelFxSheet.get() != sheet)
                return;

            safe->channelFxSheet.reset();

            if (auto* editor = safe->dockedEditor.get())
                editor->resized();
        });
    };
    addAndMakeVisible (*sheet);
    // The sheet covers the whole component and goes above its other children.
    sheet->setBounds (getLocalBounds());
    sheet->toFront (true);
}

//==============================================================================
void MainComponent::undoConsoleEdit()
{
    if (auto* console = getConsole(); console != nullptr && console->editHistory != nullptr)
    {
        // The undo manager's result is not looked at, so onChange runs even when there was nothing
        // to undo. dockNodeNow sets that hook to queue a save of the setup, which is how an undone
        // edit reaches the file.
        console->editHistory->undoManager.undo();

        if (console->editHistory->onChange)
            console->editHistory->onChange();
    }
}

// Groups edits for as long as the caller holds the returned handle: the step begins here and ends
// when the last copy is released. With no console or history the handle is empty, and the edits go
// ungrouped.
std::shared_ptr<void> MainComponent::consoleEditsAsOneStep (const juce::String& name)
{
    auto* console = getConsole();

    if (console == nullptr || console->editHistory == nullptr)
        return {};

    auto* history = console->editHistory.get();
    history->beginStep (name);

    // The handle does not own the history; its deleter only ends the step. The console may have
    // been closed or given another history meanwhile, so endStep runs only if the history is still
    // the one where the step began.
    return std::shared_ptr<void> (history, [safe = juce::Component::SafePointer<VedizurEditor> (console)] (void* begun)
    {
        if (auto* c = safe.getComponent(); c != nullptr && c->editHistory.get() == begun)
            c->editHistory->endStep();
    });
}

void MainComponent::redoConsoleEdit()
{
    // Mirrors the undo, including the call to onChange that gets the redone state saved.
    if (auto* console = getConsole(); console != nullptr && console->editHistory != nullptr)
    {
        console->editHistory->undoManager.redo();

        if (console->editHistory->onChange)
            console->editHistory->onChange();
    }
}
