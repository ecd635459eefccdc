#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

namespace belvarion::audiohost
{

/** What the main window asks of the layer engine's own editor (its mixer console) while it is docked: three hooks
    the window fills, the console's undo history for the header's undo and redo buttons, whether the console shows
    its focused layout's master page (the program display then shows the master), and keeping the console's own
    plug-in windows above the main window. The console derives from this besides its editor base; the window finds
    it with a dynamic cast and treats any other editor as a hosted plug-in's. Message thread. */
class LayerEngineEditor
{
public:
    virtual ~LayerEngineEditor() = default;

    /** Filled by the host when the editor is docked; each may be empty. */
    std::function<void()> onOpenLibraries;
    std::function<void()> onNavigationChanged;
    std::function<void (int channel)> onOpenChannelEffects;

    /** The console's parameter edit history; null when it keeps none. */
    virtual juce::UndoManager* editUndoManager() { return nullptr; }
    /** Its focused (narrow) layout is in use. */
    virtual bool usesFocusedLayout() const { return false; }
    /** Its focused layout shows the master page. */
    virtual bool masterPageActive() const { return false; }
    /** Keeps the windows of the engine's own insert and instrument plug-ins above the main window or not. */
    virtual void setPluginWindowsOnTop (bool onTop) {}
};

} // namespace belvarion::audiohost
