#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <optional>

/** Makes the processor's own editor and makes it the active one; null when it makes none, or when another owner
    already shows its active editor (that editor is not ours to take). The framework's call may throw for a
    misbehaving plug-in; callers guard it. Message thread. */
juce::AudioProcessorEditor* createEditorAndMakeActive (juce::AudioProcessor& processor);

/** Desktop windows that show a hosted plug-in's editor. Neither deletes itself: the close button only calls the
    owner back, and the owner deletes the window later through an asynchronous call. On destruction the editor is
    detached from its processor (when it is still the active one) before it is deleted. Message thread only. */
class PluginWindow : public juce::DocumentWindow
{
public:
    /** The editor of a graph node's processor; placed by its owner. */
    PluginWindow (juce::AudioProcessorGraph::Node* node, std::function<void()> onClose);
    ~PluginWindow() override;

    /** Calls `onClose` when set; nothing else. */
    void closeButtonPressed() override;

    std::function<void()> onClose;

    /** The processor's own editor is shown (not the generic one). */
    bool showsOwnEditor() const noexcept { return ownEditor; }

    static constexpr int titleBarHeight = 30;

protected:
    /** Title, title bar, the editor (or the generic one when there is none or making it threw), size limits;
        then shown and brought to the front. */
    PluginWindow (juce::AudioProcessor& processor, std::function<void()> onClose, std::optional<juce::Point<int>> topLeft);

private:
    void attachEditor (juce::AudioProcessor& processor);

    bool ownEditor = false;
};

/** The editor of a plug-in instance that lives inside the layer engine (an insert or a layer's instrument); its
    top-left corner starts at (220, 160). The instance is referenced, not owned. */
class InsertPluginWindow : public PluginWindow
{
public:
    InsertPluginWindow (juce::AudioPluginInstance& plugin, std::function<void()> onClose);

    juce::AudioPluginInstance& plugin;
};
