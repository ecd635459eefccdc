#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

/** Makes the processor's own editor and makes it the active one; null when it makes none, or when another owner
    already shows its active editor (that editor is not ours to take). The framework's call may throw for a
    misbehaving plug-in; callers guard it. Message thread. */
juce::AudioProcessorEditor* createEditorAndMakeActive (juce::AudioProcessor& processor);

/** A desktop window that shows a hosted plug-in's editor: the plug-in's own editor when it makes one (made the
    processor's active editor), else the framework's generic parameter editor, which is also used when making the
    editor throws. The window never deletes itself: its close button only calls the owner back, and the owner posts
    the deletion. On deletion the processor is told first that its active editor goes, so it can open another
    later. Always-on-top is the owner's business.

    `PluginWindow` shows the processor of a node of the audio graph (an instrument or effect of a chain slot); its
    owner places it. `InsertPluginWindow` shows a plug-in that lives inside the layer engine and starts at (220, 160)
    on the screen.

    Message thread only. */
class PluginEditorWindowBase : public juce::DocumentWindow
{
public:
    ~PluginEditorWindowBase() override;

    /** Calls the owner's close callback; nothing else. */
    void closeButtonPressed() override;

    /** The owner's close callback. */
    std::function<void()> onClose;

    /** The processor's own editor is shown (not the generic one). */
    bool showsOwnEditor() const noexcept { return ownEditor; }

    static constexpr int titleBarHeight = 30;

protected:
    PluginEditorWindowBase (juce::AudioProcessor& processor, std::function<void()> onClose);
    /** Shows the window and brings it to the front, taking the focus. */
    void present();

private:
    bool ownEditor = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginEditorWindowBase)
};

/** The window of a graph node's processor. */
class PluginWindow : public PluginEditorWindowBase
{
public:
    PluginWindow (juce::AudioProcessorGraph::Node* node, std::function<void()> onClose);
};

/** The window of a plug-in instance inside the layer engine (an insert effect or a layer's instrument). */
class InsertPluginWindow : public PluginEditorWindowBase
{
public:
    InsertPluginWindow (juce::AudioPluginInstance& plugin, std::function<void()> onClose);

    juce::AudioPluginInstance& plugin;
};
