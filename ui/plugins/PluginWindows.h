#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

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

protected:
    /** Title, title bar, the editor (or the generic one when there is none or making it threw), size limits;
        then shown and brought to the front. */
    PluginWindow (juce::AudioProcessor& processor, std::function<void()> onClose, std::optional<juce::Point<int>> topLeft);

private:
    void attachEditor (juce::AudioProcessor& processor);
};

/** The editor of a plug-in instance that lives inside the layer engine (an insert or a layer's instrument); its
    top-left corner starts at (220, 160). The instance is referenced, not owned. */
class InsertPluginWindow : public PluginWindow
{
public:
    InsertPluginWindow (juce::AudioPluginInstance& plugin, std::function<void()> onClose);

    juce::AudioPluginInstance& plugin;
};
